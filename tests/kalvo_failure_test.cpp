// Kalvo end to end when a run cannot go through: the designs it refuses in
// its Scan pass, before any file is written, and what each pass leaves on
// disk when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "kalvo_design.h"

namespace sheetkit::test {
namespace {

std::string ScanThenStop(int dots, const std::string& message) {
  return kKalvoBanner + "\r\nScan  :" + std::string(static_cast<std::size_t>(dots), '.') + message;
}

bool NamesTheRoot(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "CPU.SCH";
}

// A root sheet naming `names`, and for each (but the blank ones and the root)
// a small sheet of its own.
Design DesignOf(const std::vector<std::string>& names) {
  Design design = {{"CPU.sch", Sheet().LinkColumn(6000, 10, names).Port(100, 50, 30, 0, "S").End().Bytes()}};
  for (const std::string& name : names) {
    if (name.find_first_not_of(' ') != std::string::npos && !NamesTheRoot(name)) {
      design[name] = Sheet().Port(100, 50, 30, 0, "S").Part("U1", name).End().Bytes();
    }
  }
  return design;
}

Design With(Design design, const std::string& name, const std::string& bytes) {
  design[name] = bytes;
  return design;
}

TEST(KalvoRefusalTest, ADesignThatCannotBeRewrittenSoundlyIsLeftAsItWas) {
  struct Case {
    const char* what;
    Design design;
    int dots;  // sheets scanned before the refusal
    std::string message;
    std::function<void(const std::filesystem::path&)> prepare = nullptr;
  };
  const Design three = DesignOf({"P2.sch", "P3.sch"});
  const std::string big_payload(65535, 'x');
  // 32 + 2 * (3 + 65535) = 131108: more than 131,072.
  const std::string too_large = Sheet().Raw(9, big_payload).Raw(9, big_payload).End().Bytes();
  std::vector<std::string> many;
  for (int page = 2; page <= 1000; ++page) many.push_back("P" + std::to_string(page) + ".sch");
  Design thousand = {{"CPU.sch", Sheet().LinkColumn(100, 0, many, 1).End().Bytes()}};

  const Case kCases[] = {
      {"a sheet larger than the buffer", With(three, "P3.sch", too_large), 2, "\r\nSheet too large: P3.sch"},
      {"a record that runs past the data", With(three, "P2.sch", Sheet().Part("U1", "X").Append("\x02\x40\x00" "abc").Bytes()),
       1, "\r\nDamaged sheet: P2.sch"},
      {"a length field cut off", With(three, "P2.sch", Sheet().Part("U1", "X").Append("\x07\x01").Bytes()), 1,
       "\r\nDamaged sheet: P2.sch"},
      {"a wire too short for its end points", With(three, "P3.sch", Sheet().Raw(3, Le16(1) + Le16(2) + Le16(3)).End().Bytes()),
       2, "\r\nDamaged sheet: P3.sch"},
      {"a type 4 wire too short", With(three, "P3.sch", Sheet().Raw(4, Le16(1)).End().Bytes()), 2,
       "\r\nDamaged sheet: P3.sch"},
      {"a port whose name runs past it",
       With(three, "P2.sch", Sheet().Raw(6, Le16(1) + Le16(2) + "\x1e\x00" "\x05" "AB").End().Bytes()), 1,
       "\r\nDamaged sheet: P2.sch"},
      {"a port without its name", With(three, "P2.sch", Sheet().Raw(6, Le16(1) + Le16(2) + "\x1e\x00").End().Bytes()), 1,
       "\r\nDamaged sheet: P2.sch"},
      {"a signature without a whole header", With(three, "CPU.sch", three.at("CPU.sch").substr(0, 24)), 0,
       "\r\nDamaged sheet: CPU.sch"},
      {"an empty name in the column", DesignOf({"P2.sch", "   ", "P3.sch"}), 2,
       "\r\nEmpty sheet name in link column: CPU.sch"},
      {"an empty name first in the column", DesignOf({"", "P2.sch"}), 1, "\r\nEmpty sheet name in link column: CPU.sch"},
      {"a sheet named twice", DesignOf({"P2.sch", "P3.sch", "P2.sch"}), 3, "\r\nSheet reached twice: P2.sch"},
      {"the root named in the column", DesignOf({"P2.sch", "CPU.sch"}), 2, "\r\nSheet reached twice: CPU.sch"},
      // Windows finds the file by the name as written, and reports that name.
      {"the root named in another case", DesignOf({"cpu.SCH"}), 1,
       ForSystem<std::string>("\r\nSheet reached twice: CPU.sch", "\r\nSheet reached twice: cpu.SCH")},
      {"two names of one file", three, 2, "\r\nSheet reached twice: P3.sch",
       [](const std::filesystem::path& dir) {
         std::filesystem::remove(dir / "P3.sch");
         std::filesystem::create_hard_link(dir / "P2.sch", dir / "P3.sch");
       }},
      {"two sheets sharing .tie and .bak", DesignOf({"P.A", "P.B"}), 2, "\r\nSheet names clash: P.B"},
      {"a sheet named as its own backup", DesignOf({"X.BAK"}), 1, "\r\nSheet names clash: X.BAK"},
      {"a sheet named as its own tie file", DesignOf({"X.TIE"}), 1, "\r\nSheet names clash: X.TIE"},
      {"names that differ only in case", DesignOf({"Q.sch", "q.x"}), 2, "\r\nSheet names clash: q.x"},
      {"a sheet named as another's tie file", DesignOf({"R.tie.sch", "R.tie"}), 2, "\r\nSheet names clash: R.tie"},
      {"more than 999 sheets", thousand, 1, "\r\nToo many sheets: CPU.sch"},
      {"a missing sheet", DesignOf({"P2.sch"}), 2, "\r\nI/O error 02 P3.sch",
       [](const std::filesystem::path& dir) {
         WriteBytes(dir / "CPU.sch", Sheet().LinkColumn(6000, 10, {"P2.sch", "P3.sch"}).End().Bytes());
       }},
      {"a sheet that is no schematic", With(three, "P2.sch", "Schematic file\r\n" + std::string(40, '\0')), 1,
       "Not a schematic file: P2.sch"},
  };
  for (const Case& c : kCases) {
    TempDir temp;
    std::filesystem::path dir = temp.Subdir("CPU");
    WriteDesign(dir, c.design);
    if (c.prepare) c.prepare(dir);
    Files before = Snapshot(dir);
    RunResult r = RunProgram("kalvo", dir);
    EXPECT_EQ(r.out, ScanThenStop(c.dots, c.message)) << c.what;
    EXPECT_EQ(r.exit_code, 1) << c.what;
    ExpectFiles(Snapshot(dir), before, c.what);
  }
}

// A sheet of 60 MB where 40 MB is all a program may have: the size alone
// refuses it, before any of it would be read into memory.
TEST(KalvoRefusalTest, ASheetLargerThanTheMemoryAtHandIsRefusedByItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a program built with AddressSanitizer cannot run in 40 MB";
#endif
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine cannot run in 40 MB";
  TempDir temp;
  std::filesystem::path dir = temp.Subdir("CPU");
  const Design design = DesignOf({"P2.sch", "P3.sch"});
  WriteDesign(dir, design);
  // Sparse: the bytes after the end record run on to 60 MB.
  const std::uint64_t size = std::uint64_t{60} << 20;
  std::filesystem::resize_file(dir / "P3.sch", size);
  RunOptions options;
  options.address_space_limit = std::uint64_t{40} << 20;
  RunResult r = RunProgram("kalvo", dir, options);
  EXPECT_EQ(r.out, ScanThenStop(2, "\r\nSheet too large: P3.sch"));
  EXPECT_EQ(r.exit_code, 1);
  // Nothing written: the small sheets as they were, the large one as large,
  // and no other file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CPU.sch", "P2.sch", "P3.sch"}));
  EXPECT_EQ(ReadBytes(dir / "CPU.sch"), design.at("CPU.sch"));
  EXPECT_EQ(ReadBytes(dir / "P2.sch"), design.at("P2.sch"));
  EXPECT_EQ(std::filesystem::file_size(dir / "P3.sch"), size);
}

TEST(KalvoScaleTest, ADesignOf999SheetsGoesThroughAndTiesThreeDigitPages) {
  TempDir temp;
  std::filesystem::path dir = temp.Subdir("CPU");
  std::vector<std::string> names;
  for (int page = 2; page <= 999; ++page) names.push_back(PageFile(page));
  Sheet root_body = Sheet().LinkColumn(100, 0, names, 1).Port(100, 2000, 30, 0, "FAR");
  Sheet last_body = Sheet().Port(100, 50, 30, 0, "FAR");
  Design before = {{"CPU.sch", Sheet(root_body).End().Bytes()}, {PageFile(999), Sheet(last_body).End().Bytes()}};
  for (int page = 2; page < 999; ++page) before[PageFile(page)] = Sheet().End().Bytes();
  Design after = before;
  after["CPU.sch"] = Sheet(root_body).PageTie(LeftOf(100, "999"), 2005, "999").End().Bytes();
  after[PageFile(999)] = Sheet(last_body).PageTie(LeftOf(100, "1"), 55, "1").End().Bytes();
  WriteDesign(dir, before);
  RunResult r = RunProgram("kalvo", dir);
  EXPECT_EQ(r.out, KalvoConsole(999));
  EXPECT_EQ(r.exit_code, 0);
  ExpectFiles(Snapshot(dir), AfterRun(before, after));
}

// The root sheet with its port S and filler records, `size` bytes in all.
Sheet RootOfSize(std::size_t size) {
  Sheet root = RootOf(2).Port(100, 50, 30, 0, "S");
  std::size_t filler = size - root.Offset() - 3;  // the end record takes 3
  for (; filler > 3 + 65535; filler -= 60003) root.Raw(9, std::string(60000, 'f'));
  root.Raw(9, std::string(filler - 3, 'g'));
  return root;
}

TEST(KalvoUpdateTest, ASheetOfExactly131072BytesWithItsTiesIsWritten) {
  TempDir temp;
  std::filesystem::path dir = temp.Subdir("CPU");
  // The root's tie "2" takes 12 bytes.
  Sheet root = RootOfSize(131072 - 12);
  Sheet p2 = Sheet().Port(100, 50, 30, 0, "S");
  Design before = {{"CPU.sch", Sheet(root).End().Bytes()}, {"P2.sch", Sheet(p2).End().Bytes()}};
  Design after = {{"CPU.sch", Sheet(root).PageTie(LeftOf(100, "2"), 55, "2").End().Bytes()},
                  {"P2.sch", Sheet(p2).PageTie(LeftOf(100, "1"), 55, "1").End().Bytes()}};
  ASSERT_EQ(after["CPU.sch"].size(), 131072u);
  WriteDesign(dir, before);
  RunResult r = RunProgram("kalvo", dir);
  EXPECT_EQ(r.out, KalvoConsole(2));
  EXPECT_EQ(r.exit_code, 0);
  ExpectFiles(Snapshot(dir), AfterRun(before, after));
}

TEST(KalvoUpdateTest, OneByteMoreOverflowsAndLeavesTheSheetsAndTheTieFilesWritten) {
  TempDir temp;
  std::filesystem::path dir = temp.Subdir("CPU");
  Sheet root = RootOfSize(131072 - 12 + 1);
  Sheet p2 = Sheet().Port(100, 50, 30, 0, "S");
  Design before = {{"CPU.sch", Sheet(root).End().Bytes()}, {"P2.sch", Sheet(p2).End().Bytes()}};
  WriteDesign(dir, before);
  RunResult r = RunProgram("kalvo", dir);
  EXPECT_EQ(r.out, kKalvoBanner + "\r\nScan  :..\r\nUpdate:.Output buffer overflow !\r\n");
  EXPECT_EQ(r.exit_code, 1);
  // Page 2 was rewritten first and its .tie file is whole; the root's is
  // empty; no sheet has changed.
  Files left = before;
  left["P2.tie"] = Sheet(p2).PageTie(LeftOf(100, "1"), 55, "1").End().Bytes();
  left["CPU.tie"] = "";
  ExpectFiles(Snapshot(dir), left);
}

// A ".tie" or ".bak" name taken by a directory could be neither replaced in
// the Update pass nor in the Rename pass, half-way through the design: the
// Scan pass refuses it, and no file is written.
TEST(KalvoScanTest, ATieOrBackupNameTakenByADirectoryIsRefusedBeforeAnyFileIsWritten) {
  struct Case {
    const char* directory;
    std::string out;
  };
  const Case kCases[] = {
      {"P2.tie", "\r\nScan  :.\r\nNot a file or a link: P2.tie"},
      {"P2.bak", "\r\nScan  :.\r\nNot a file or a link: P2.bak"},
      {"CPU.bak", "\r\nScan  :\r\nNot a file or a link: CPU.bak"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.directory);
    TempDir temp;
    std::filesystem::path dir = temp.Subdir("CPU");
    Design before = DesignOf({"P2.sch", "P3.sch"});
    WriteDesign(dir, before);
    std::filesystem::create_directory(dir / c.directory);
    RunResult r = RunProgram("kalvo", dir);
    EXPECT_EQ(r.out, kKalvoBanner + c.out);
    EXPECT_EQ(r.exit_code, 1);
    ExpectFiles(Snapshot(dir), before);
    EXPECT_TRUE(std::filesystem::is_directory(dir / c.directory));
  }
}

}  // namespace
}  // namespace sheetkit::test
