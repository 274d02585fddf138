// WUX end to end: the real program in a design directory, its standard
// output compared byte for byte, its exit code, and the design left as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kHead =
    "WUX refdes/component search\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";

// Runs wux in `dir` and checks that no file of it changed and what it wrote
// to standard error.
RunResult Wux(const fs::path& dir, std::vector<std::string> args, const std::string& err = "") {
  auto before = Snapshot(dir);
  RunResult result = RunProgram("wux", dir, std::move(args));
  EXPECT_EQ(Snapshot(dir), before) << "wux changed a file";
  EXPECT_EQ(result.err, err);
  return result;
}

// A design of three sheets in a directory "CPU": the root CPU.sch, then
// MEM.SCH and io.sch by its link column.
Design ThreeSheets() {
  Sheet root;
  root.TitleBlock({.title = "U1"})
      .Part("U1", "74HC00")
      .Part("U10", "74HC04")
      .Part("u1a", "7400")
      .Part("A*B", "CONN")
      .Part("AXB", "CONN")
      .Port(100, 50, 30, 0x10, "CLK")
      .Wire(100, 50, 200, 50)
      .NamedObject("u1")
      .Text(10, 10, "U1")
      .LinkColumn(400, 10, {"MEM.SCH", "io.sch"})
      .End();
  Sheet mem;
  mem.Part("U3", "74HC00")
      .Port(5, 5, 10, 0, "clk")
      .LinkColumn(500, 10, {"NOT-FOLLOWED.SCH"})  // only the root's column counts
      .End();
  Sheet io;
  io.Part("X1", "X1").NamedObject("CLKOUT").End().Part("U1", "HIDDEN").Trailing("U1");
  return {{"CPU.sch", root.Bytes()}, {"MEM.SCH", mem.Bytes()}, {"io.sch", io.Bytes()}};
}

TEST(WuxTest, SearchesEverySheetInVisitingOrder) {
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  WriteDesign(dir, ThreeSheets());
  struct Case {
    const char* word;
    std::string lines;
  };
  const Case cases[] = {
      {"u1", "Page 1 U1 74HC00\r\nPage 1 u1\r\n"},
      {"U1*", "Page 1 U1 74HC00\r\nPage 1 U10 74HC04\r\nPage 1 u1a 7400\r\nPage 1 u1\r\n"},
      {"a*b", "Page 1 A*B CONN\r\n"},
      {"u3", "Page 2 U3 74HC00\r\n"},
      {"clk", "Page 1 CLK\r\nPage 2 clk\r\n"},
      {"clk*", "Page 1 CLK\r\nPage 2 clk\r\nPage 3 CLKOUT\r\n"},
      {"x1", "Page 3 X1 X1\r\n"},
      {"74hc00", "Page 1 U1 74HC00\r\nPage 2 U3 74HC00\r\n"},
      {"conn*", "Page 1 A*B CONN\r\nPage 1 AXB CONN\r\n"},
      {"hidden", ""},
      {"nothing", ""},
      {"*",
       "Page 1 U1 74HC00\r\nPage 1 U10 74HC04\r\nPage 1 u1a 7400\r\nPage 1 A*B CONN\r\n"
       "Page 1 AXB CONN\r\nPage 1 CLK\r\nPage 1 u1\r\n"
       "Page 2 U3 74HC00\r\nPage 2 clk\r\n"
       "Page 3 X1 X1\r\nPage 3 CLKOUT\r\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Wux(dir, {c.word});
    EXPECT_EQ(r.out, kHead + c.lines) << c.word;
    EXPECT_EQ(r.exit_code, 0) << c.word;
  }
}

// Sheets as the editor writes them: WUX finds parts by their reference
// designator and value; the symbol names of the name table behind the end
// record, and the sheet symbol's names, are not searched.
TEST(WuxTest, SheetsAsTheEditorWritesThem) {
  TempDir temp;
  fs::path dir = temp.Subdir("BOARD");
  Sheet root;
  root.TitleBlock({.title = "BOARD", .sheet_size = 2, .date = "02-JAN-1994"})
      .Part({.reference = "U1", .value = "74HC04", .symbol = "HEX_INVERTER"})
      .Part({.reference = "R1", .value = "10K", .symbol = "RESISTOR"})
      .Graphics(400, 400)
      .Port(100, 50, 30, 0x10, "CLK")
      .LinkColumn(1300, 60, {"IO.SCH"}, 20)
      .End();
  Sheet io;
  io.Part({.reference = "U7", .value = "HEX", .symbol = "U1"}).Label(200, 200, "RESET", -1).End();
  WriteDesign(dir, {{"BOARD.sch", root.Bytes()}, {"IO.SCH", io.Bytes()}});
  struct Case {
    const char* word;
    std::string lines;
  };
  const Case cases[] = {
      {"u1", "Page 1 U1 74HC04\r\n"},
      {"10k", "Page 1 R1 10K\r\n"},
      {"hex*", "Page 2 U7 HEX\r\n"},
      {"resistor", ""},
      {"sub*", ""},
      {"d3", "Page 1 D3\r\n"},
      {"reset", "Page 2 RESET\r\n"},
      {"*", "Page 1 U1 74HC04\r\nPage 1 R1 10K\r\nPage 1 D3\r\nPage 1 CLK\r\n"
            "Page 2 U7 HEX\r\nPage 2 RESET\r\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Wux(dir, {c.word});
    EXPECT_EQ(r.out, kHead + c.lines) << c.word;
    EXPECT_EQ(r.exit_code, 0) << c.word;
  }
}

TEST(WuxTest, UsageUnlessExactlyOneArgument) {
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  const std::vector<std::vector<std::string>> command_lines = {{}, {"U1", "U2"}, {"", ""}};
  for (const auto& args : command_lines) {
    RunResult r = Wux(dir, args);
    EXPECT_EQ(r.out, kHead + "Usage: WUX search_word\r\n") << args.size();
    EXPECT_EQ(r.exit_code, 1);
  }
}

TEST(WuxTest, LongWordIsCutBeforeTheStarIsSeen) {
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  const std::string name(79, 'N');
  WriteDesign(dir, {{"CPU.sch", Sheet().Part(name, "X").Part(name + "2", "Y").End().Bytes()}});
  RunResult exact = Wux(dir, {std::string(79, 'n') + "*"});
  EXPECT_EQ(exact.out, kHead + "Page 1 " + name + " X\r\n");
  RunResult prefix = Wux(dir, {std::string(78, 'n') + "*"});
  EXPECT_EQ(prefix.out, kHead + "Page 1 " + name + " X\r\nPage 1 " + name + "2 Y\r\n");
}

// One design per row: the root sheet D.sch in a directory "D", and what a
// search for every name ("*") prints.
struct DesignCase {
  const char* what;
  Design design;
  std::string out;  // after the banner
  int exit_code;
  std::string err = "";  // standard error
};

std::string SheetOf(Sheet sheet) { return sheet.Bytes(); }

TEST(WuxTest, SheetsThatEndTheRunOrTheWalk) {
  const std::string part_fixed(28, 'f');
  Sheet big;
  big.Part("U1", "SMALL").Raw(5, std::string(65535, 'z')).Raw(9, std::string(65535, 'z'));
  big.Part("BIG", "ONE").End();
  const std::string big_bytes = big.Bytes();
  ASSERT_GT(big_bytes.size(), 131072u);
  const std::string good = Sheet().Part("OK", "1").End().Bytes();
  const DesignCase cases[] = {
      {"root sheet missing", {{"other.sch", good}}, "\r\nI/O error 02 1.sch", 1,
       "wux: no root sheet: D.sch (named after the directory) does not exist; 1.sch does not exist\n"},
      {"fallback root", {{"1.sch", good}}, "Page 1 OK 1\r\n", 0},
      {"directory of the root's name", {{"D.sch/x", good}, {"1.sch", good}}, "Page 1 OK 1\r\n", 0},
      {"linked sheet missing",
       {{"D.sch", SheetOf(Sheet().Part("U1", "A").LinkColumn(9, 9, {"GONE.SCH", "1.sch"}).End())},
        {"1.sch", good}},
       "Page 1 U1 A\r\n\r\nI/O error 02 GONE.SCH", 1},
      {"linked name holds a NUL byte",
       {{"D.sch", SheetOf(Sheet().LinkColumn(9, 9, {std::string("1.sch\0X", 7)}).End())},
        {"1.sch", good}},
       std::string("\r\nI/O error 02 1.sch\0X", 22), 1},
      {"linked name is a directory",
       {{"D.sch", SheetOf(Sheet().LinkColumn(9, 9, {"SUB"}).End())}, {"SUB/x", good}},
       // EISDIR; Windows: access denied
       ForSystem<std::string>("\r\nI/O error 15 SUB", "\r\nI/O error 05 SUB"), 1},
      {"not a schematic file",
       {{"D.sch", SheetOf(Sheet().Part("U1", "A").LinkColumn(9, 9, {"BAD.SCH", "1.sch"}).End())},
        {"BAD.SCH", SheetOf(Sheet().Signature("schematic FILE\r\n").Part("U2", "B").End())},
        {"1.sch", good}},
       "Page 1 U1 A\r\nNot a schematic file: BAD.SCH", 1},
      {"shorter than the signature", {{"D.sch", good.substr(0, 15)}}, "Not a schematic file: D.sch", 1},
      {"empty file", {{"D.sch", ""}}, "Not a schematic file: D.sch", 1},
      {"header only", {{"D.sch", good.substr(0, 32)}}, "", 0},
      {"ends inside the header", {{"D.sch", good.substr(0, 20)}}, "", 0},
      {"end record in the middle",
       {{"D.sch", SheetOf(Sheet().Part("U1", "A").End("", 0x2F).Part("U2", "B").End())}},
       "Page 1 U1 A\r\n", 0},
      {"high bits of the type byte",
       {{"D.sch", SheetOf(Sheet().Raw(0x12, part_fixed + Str("U7") + Str("C")).Raw(0xF6,
                          Le16(1) + Le16(1) + "\x01\x02" + Str("P")).Raw(0x97, "123456" + Str("N"))
                          .End())}},
       "Page 1 U7 C\r\nPage 1 P\r\nPage 1 N\r\n", 0},
      {"no end record", {{"D.sch", SheetOf(Sheet().Raw(9, "").Part("U1", "A"))}}, "Page 1 U1 A\r\n", 0},
      {"last frame runs past the data",
       {{"D.sch", SheetOf(Sheet().Part("U1", "A").Append(Record(2, part_fixed + Str("U2") + Str("B"))
                                                             .substr(0, 33)))}},
       "Page 1 U1 A\r\n", 0},
      {"names that run past their records",
       {{"D.sch", SheetOf(Sheet()
                              .Raw(6, Le16(1) + Le16(2) + "\x00\x00" + "\x09" "CLK")
                              .Raw(7, "123456" + std::string("\x05" "ABC"))
                              .Raw(2, part_fixed + Str("U1") + "\x07" "74")
                              .Raw(2, part_fixed.substr(0, 10))
                              .Port(1, 2, 3, 4, "OK")
                              .End())}},
       "Page 1 OK\r\n", 0},
      {"sheet larger than the buffer", {{"D.sch", big_bytes}}, "Page 1 U1 SMALL\r\nPage 1 BIG ONE\r\n", 0},
  };
  for (const DesignCase& c : cases) {
    TempDir temp;
    fs::path dir = temp.Subdir("D");
    WriteDesign(dir, c.design);
    RunResult r = Wux(dir, {"*"}, c.err);
    EXPECT_EQ(r.out, kHead + c.out) << c.what;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
  }
}

// A linked name that is no regular file: a pipe nobody writes to, a device
// that never ends. Neither may hold the run up or take all memory. Windows
// refuses every name that stands for a device or a pipe ("incorrect
// function"), its null device NUL too; to POSIX, NUL is a name no file has.
TEST(WuxTest, LinkedNamesThatAreNoRegularFiles) {
  struct Case {
    const char* name;
    std::string posix_out;  // after the banner
    std::string windows_out;
  };
  const Case cases[] = {
      {"PIPE", "Page 1 U1 A\r\nNot a schematic file: PIPE", "Page 1 U1 A\r\n\r\nI/O error 01 PIPE"},
      {"/dev/zero", "Page 1 U1 A\r\n\r\nI/O error 1B /dev/zero",
       "Page 1 U1 A\r\n\r\nI/O error 01 /dev/zero"},
      {"NUL", "Page 1 U1 A\r\n\r\nI/O error 02 NUL", "Page 1 U1 A\r\n\r\nI/O error 01 NUL"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    fs::path dir = temp.Subdir("D");
    WriteDesign(dir, {{"D.sch", SheetOf(Sheet().Part("U1", "A").LinkColumn(9, 9, {c.name}).End())}});
    ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0600), 0);
    RunResult r = RunProgram("wux", dir, {"*"});
    EXPECT_EQ(r.out, kHead + ForSystem(c.posix_out, c.windows_out)) << c.name;
    EXPECT_EQ(r.exit_code, 1) << c.name;
  }
}

TEST(WuxTest, LinkColumnRules) {
  // Texts of the root sheet, and the pages a search for "*" reaches.
  Sheet root;
  root.Text(100, 70, "|   B.SCH")
      .Text(200, 60, "|C.SCH")   // another column
      .Text(100, 40, "|Z.SCH")   // above the heading
      .Raw(0x1B, Le16(100) + Le16(50) + Le16(0) + Str("|link"))
      .Text(100, 60, "|A.SCH")
      .Text(100, 65, "x|Y.SCH")  // no link text
      .Text(100, 90, "|   ")     // an empty name ends the walk here, and the run
      .Text(100, 95, "|C.SCH")
      .End();
  Design design = {{"R.sch", root.Bytes()},
                   {"A.SCH", SheetOf(Sheet().Port(1, 1, 1, 0, "IN_A").End())},
                   {"B.SCH", SheetOf(Sheet().Port(1, 1, 1, 0, "IN_B").End())}};
  TempDir temp;
  fs::path dir = temp.Subdir("R");
  WriteDesign(dir, design);
  RunResult r = Wux(dir, {"in*"});
  EXPECT_EQ(r.out, kHead + "Page 2 IN_A\r\nPage 3 IN_B\r\n\r\nLink column ends early at an empty entry: R.sch (100,90)");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(WuxTest, SheetNamesInAnotherLetterCase) {
  TempDir temp;
  fs::path dir = temp.Subdir("cpu");
  WriteDesign(dir, {{"CPU.SCH", SheetOf(Sheet().Part("U1", "A").LinkColumn(9, 9, {"Mem.Sch"}).End())},
                    {"MEM.SCH", SheetOf(Sheet().Part("U2", "B").End())}});
  RunResult r = Wux(dir, {"u*"});
  EXPECT_EQ(r.out, kHead + "Page 1 U1 A\r\nPage 2 U2 B\r\n");
  EXPECT_EQ(r.exit_code, 0);

  // Two files that both fold to the link's name: neither is taken.
  if (ProgramsAreWindows()) GTEST_SKIP() << "on Windows two names that differ in letter case only are one file";
  WriteBytes(dir / "mem.sch", SheetOf(Sheet().Part("U3", "C").End()));
  RunResult two = Wux(dir, {"u*"});
  EXPECT_EQ(two.out, kHead + "Page 1 U1 A\r\n\r\nI/O error 02 Mem.Sch");
  EXPECT_EQ(two.exit_code, 1);
}

TEST(WuxTest, ReadOnlyDesign) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine runs only as the owner of its prefix, and gives root every right";
  auto user = UnprivilegedUser();
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without root's rights to run as";
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  WriteDesign(dir, {{"CPU.sch", SheetOf(Sheet().Part("U1", "A").LinkColumn(9, 9, {"P2.SCH", "P3.SCH"})
                                            .End())},
                    {"P2.SCH", SheetOf(Sheet().Part("U2", "B").End())},
                    {"P3.SCH", SheetOf(Sheet().Part("U3", "C").End())},
                    {"1.sch", SheetOf(Sheet().Part("WRONG", "ROOT").End())}});
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  RunOptions options;
  options.args = {"u*"};
  if (user) {
    options.uid = user->first;
    options.gid = user->second;
  }
  auto before = Snapshot(dir);
  RunResult r = RunProgram("wux", dir, options);
  EXPECT_EQ(r.out, kHead + "Page 1 U1 A\r\nPage 2 U2 B\r\nPage 3 U3 C\r\n");
  EXPECT_EQ(r.exit_code, 0);

  // A sheet the user may not read at all stops the run there.
  fs::permissions(dir / "P3.SCH", fs::perms::none);
  r = RunProgram("wux", dir, options);
  EXPECT_EQ(r.out, kHead + "Page 1 U1 A\r\nPage 2 U2 B\r\n\r\nI/O error 0D P3.SCH");
  EXPECT_EQ(r.exit_code, 1);
  fs::permissions(dir / "P3.SCH", fs::perms::owner_read);
  EXPECT_EQ(Snapshot(dir), before);
}

}  // namespace
}  // namespace sheetkit::test
