// The sheets we ship and generate are sheets as the editor writes them: the
// example design, a generated 100-sheet bench design and the realistic fuzz
// seeds are read here as another reader of the format reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats.h"
#include "records.h"
#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// What keeps `bytes` from being a sheet as the editor writes it: the
// signature and the byte 1A behind it, only the record types real sheets
// hold, each record with at least its type's known fields, an end record,
// and the part name table at 32 + the record-area size with one name per
// part and nothing else.
std::vector<std::string> Faults(std::string bytes) {
  std::vector<std::string> faults;
  records::Sheet sheet =
      records::DecodeSheet(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  if (!sheet.header.signature_ok) faults.push_back("no signature");
  if (sheet.header.byte_16 != 0x1A) faults.push_back("no byte 1A after the signature");
  for (const records::Record& r : sheet.records) {
    const std::string at = " at " + std::to_string(r.offset);
    if (r.type == 13 || r.type == 14) {
      faults.push_back("record of type " + std::to_string(r.type) + at);
    } else if (r.cut_off) {
      faults.push_back("record cut off by the end of the file" + at);
    } else if (!r.complete) {
      faults.push_back("record of type " + std::to_string(r.type) + " shorter than its fields" + at);
    }
  }
  if (sheet.end != WalkEnd::kEndRecord) faults.push_back("no end record");
  if (!sheet.table) return faults;
  for (records::TableProblem p : sheet.table->problems) faults.push_back(records::ProblemWords(sheet, p));
  return faults;
}

std::string ReadFile(const fs::path& path) { return ReadBytes(path); }

TEST(RealisticSheets, TheCheckFindsEachFault) {
  const std::string title = TitleBlockRecord({});
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {"as the editor writes it", Sheet().TitleBlock().Part("U1", "74HC04").Graphics(100, 100).End().Bytes(), {}},
      {"no name table", Sheet().Part("U1", "74HC04").End().NoNameTable().Bytes(),
       {"the part name table is missing: the file ends at 76 with 1 part to name"}},
      {"a record of type 13", Sheet().Raw(13, "x").End().Bytes(), {"record of type 13 at 32"}},
      {"a wire of three coordinates", Sheet().Raw(3, Le16(1) + Le16(2) + Le16(3)).End().Bytes(),
       {"record of type 3 shorter than its fields at 32"}},
      {"a size that counts an end record's payload as nothing",
       Sheet().RecordAreaSize(3).End("ab").Bytes(),
       {"the record-area size puts the table at 35, but the end record ends at 37",
        "the last name of the table runs past the end of the file"}},
      {"no end record", Sheet().Junction(1, 2).Bytes(),
       {"no end record", "the record-area size puts the table at 39, but the sheet has no end record"}},
      {"no byte 1A", Sheet().HeaderBytes(std::string(6, '\0'), std::string(6, '\0')).End().Bytes(),
       {"no byte 1A after the signature"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Faults(c.bytes), c.faults) << c.what;
}

TEST(RealisticSheets, EverySheetOfTheExampleDesign) {
  std::vector<std::string> sheets;
  for (const auto& entry : fs::directory_iterator(SHEETKIT_EXAMPLE_DIR)) {
    if (entry.path().extension() != ".sch") continue;
    sheets.push_back(entry.path().filename().string());
    EXPECT_EQ(Faults(ReadFile(entry.path())), std::vector<std::string>{}) << entry.path();
  }
  std::sort(sheets.begin(), sheets.end());
  EXPECT_EQ(sheets, (std::vector<std::string>{"cpu.sch", "cpuboard.sch", "io.sch", "memory.sch"}));
}

TEST(RealisticSheets, EverySheetOfAGenerated100SheetDesign) {
  TempDir temp;
  for (const char* mode : {"mixed", "same-bus"}) {
    SCOPED_TRACE(mode);
    const fs::path dir = temp.Root() / mode;
    const std::string command = std::string("\"") + SHEETKIT_MAKE_DESIGN + "\" " + mode + " 100 \"" +
                                dir.string() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream list(dir / "sheets.lst");
    std::size_t count = 0;
    for (std::string name; std::getline(list, name); ++count) {
      EXPECT_EQ(Faults(ReadFile(dir / name)), std::vector<std::string>{}) << name;
    }
    EXPECT_EQ(count, 100u);
  }
}

// The seeds of Kalvo's harness: an option byte, then the design's sheets.
TEST(RealisticSheets, TheRealisticFuzzSeeds) {
  std::size_t seeds = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(SHEETKIT_CORPUS_DIR) / "kalvo")) {
    if (entry.path().filename().string().rfind("realistic", 0) != 0) continue;
    ++seeds;
    const std::string seed = ReadFile(entry.path());
    ASSERT_FALSE(seed.empty()) << entry.path();
    for (std::string_view sheet : fuzz::SplitDesign(std::string_view(seed).substr(1))) {
      EXPECT_EQ(Faults(std::string(sheet)), std::vector<std::string>{}) << entry.path();
    }
  }
  EXPECT_GE(seeds, 2u) << "realistic seeds in " << SHEETKIT_CORPUS_DIR;
}

}  // namespace
}  // namespace sheetkit::test
