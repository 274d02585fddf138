// Kalvo end to end: whole designs in a temporary directory, the program run
// in it, and every byte it prints and leaves compared with what the rules of
// page ties give.
#include <gtest/gtest.h>

#include "kalvo_design.h"

namespace sheetkit::test {
namespace {

class KalvoTest : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args = {}) { return RunProgram("kalvo", dir, std::move(args)); }

  // Writes `before`, runs Kalvo, and expects `console`, exit code 0, and the
  // sheets of `after` beside the old ones as backups.
  void ExpectRun(const Design& before, const Design& after, const std::string& console) {
    WriteDesign(dir, before);
    RunResult r = Run();
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(r.exit_code, 0);
    ExpectFiles(Snapshot(dir), AfterRun(before, after));
  }

  TempDir temp;
  std::filesystem::path dir = temp.Subdir("CPU");
};

TEST_F(KalvoTest, ASignalOnPages2And5And7) {
  Design before, after;
  for (int page = 1; page <= 7; ++page) {
    Sheet sheet = page == 1 ? RootOf(7) : Sheet();
    TitleBlockFields title;
    title.sheet_number = static_cast<std::uint16_t>(page);
    title.title = "BOARD";
    sheet.TitleBlock(title);
    sheet.Part("U" + std::to_string(page), "74HC00");
    Sheet expected = sheet;
    if (page == 2 || page == 5 || page == 7) {
      sheet.Port(100, 50, 30, 0, "SIG");
      std::string others = page == 2 ? "5,7" : page == 5 ? "2,7" : "2,5";
      expected.Port(100, 50, 30, 0, "SIG").PageTie(LeftOf(100, others), 55, others);
    }
    before[PageFile(page)] = sheet.End().Bytes();
    after[PageFile(page)] = expected.End().Bytes();
  }
  ExpectRun(before, after, KalvoConsole(7));
}

TEST_F(KalvoTest, TwoResetPortsOnOnePageListThatPage) {
  // Pages 3 and 4; a wire ends at the second RESET of page 3, so its tie goes
  // right of the port (x + length + 15 for style code 1).
  Sheet p3_body = Sheet().Wire(300, 80, 400, 80).Port(100, 50, 30, 0, "RESET").Port(300, 80, 20, 0x10, "reset");
  Sheet p4_body = Sheet().Port(200, 70, 30, 0, "RESET");
  Design before = {{PageFile(1), RootOf(4).End().Bytes()},
                   {PageFile(2), Sheet().End().Bytes()},
                   {PageFile(3), Sheet(p3_body).End().Bytes()},
                   {PageFile(4), Sheet(p4_body).End().Bytes()}};
  // The ties of one bucket come from the last port of the sheet to the first.
  Design after = before;
  after[PageFile(1)] = RootOf(4).End().Bytes();
  after[PageFile(3)] = Sheet(p3_body).PageTie(335, 85, "3,4").PageTie(LeftOf(100, "3,4"), 55, "3,4").End().Bytes();
  after[PageFile(4)] = Sheet(p4_body).PageTie(LeftOf(200, "3"), 75, "3").End().Bytes();
  ExpectRun(before, after, KalvoConsole(4));
}

TEST_F(KalvoTest, ABusTiesToItsLinesOnly) {
  Sheet root_body = RootOf(3).Port(100, 50, 30, 0, "D[0..7]").Port(100, 150, 30, 0, "CLK");
  Sheet p2_body = Sheet().Port(100, 50, 30, 0, "D3").Port(100, 150, 30, 0, "CLK1");
  Sheet p3_body = Sheet().Port(100, 50, 30, 0, "D8").Port(100, 150, 30, 0, "clk0");
  Design before = {{PageFile(1), Sheet(root_body).End().Bytes()},
                   {PageFile(2), Sheet(p2_body).End().Bytes()},
                   {PageFile(3), Sheet(p3_body).End().Bytes()}};
  // The ties come by bucket: D's is 34 (68 rotated right), CLK's 160.
  Design after = {
      {PageFile(1), Sheet(root_body).PageTie(LeftOf(100, "2"), 55, "2").PageTie(LeftOf(100, "3"), 155, "3").End().Bytes()},
      {PageFile(2), Sheet(p2_body).PageTie(LeftOf(100, "1"), 55, "1").End().Bytes()},
      {PageFile(3), Sheet(p3_body).PageTie(LeftOf(100, "1"), 155, "1").End().Bytes()}};
  ExpectRun(before, after, KalvoConsole(3));
}

TEST_F(KalvoTest, ATieLeftOfZeroIsReportedAndLeftOut) {
  // "12,13" and the closing byte take 48 units: from x 40 the tie would begin
  // at -8, from x 48 it begins at 0.
  Design before, after;
  Sheet root_body = RootOf(13).Port(40, 50, 30, 0, "SIG").Port(48, 90, 30, 0, "SIGB");
  before[PageFile(1)] = Sheet(root_body).End().Bytes();
  after[PageFile(1)] = Sheet(root_body).PageTie(0, 95, "12,13").End().Bytes();
  for (int page = 2; page <= 13; ++page) {
    Sheet body;
    std::string others;
    if (page >= 12) {
      body.Port(500, 50, 30, 0, "SIG").Port(500, 90, 30, 0, "SIGB");
      others = page == 12 ? "1,13" : "1,12";
    }
    before[PageFile(page)] = Sheet(body).End().Bytes();
    // SIGB's bucket (81) comes before SIG's (96).
    if (page >= 12) body.PageTie(LeftOf(500, others), 95, others).PageTie(LeftOf(500, others), 55, others);
    after[PageFile(page)] = body.End().Bytes();
  }
  ExpectRun(before, after,
            kKalvoBanner + "\r\nScan  :" + std::string(13, '.') + "\r\nUpdate:" + std::string(12, '.') +
                "\rToo long: 1:SIG:12,13\x1b\r\n." + "\r\nRename:" + std::string(13, '.'));
}

// Every other command line is refused (the table of command lines in
// command_line_test.cpp).
TEST_F(KalvoTest, DeleteOptionOnlyRemovesTies) {
  struct Case {
    std::vector<std::string> args;
    bool only_delete;
  };
  const Case kCases[] = {{{"/D"}, true}, {{"/d"}, true}, {{}, false}};
  Sheet root_body = RootOf(2).Port(100, 50, 30, 0, "A").PageTie(10, 20, "7").Text(1, 2, "note");
  Sheet p2_body = Sheet().PageTie(30, 40, "1").Port(100, 50, 30, 0, "A");
  Design before = {{PageFile(1), Sheet(root_body).End().Bytes()}, {PageFile(2), Sheet(p2_body).End().Bytes()}};
  Design stripped = {
      {PageFile(1), RootOf(2).Port(100, 50, 30, 0, "A").Text(1, 2, "note").End().Bytes()},
      {PageFile(2), Sheet().Port(100, 50, 30, 0, "A").End().Bytes()}};
  Design tied = {
      {PageFile(1), RootOf(2).Port(100, 50, 30, 0, "A").Text(1, 2, "note").PageTie(84, 55, "2").End().Bytes()},
      {PageFile(2), Sheet().Port(100, 50, 30, 0, "A").PageTie(84, 55, "1").End().Bytes()}};
  for (const Case& c : kCases) {
    TempDir temp;
    std::filesystem::path design = temp.Subdir("CPU");
    WriteDesign(design, before);
    RunResult r = RunProgram("kalvo", design, c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " ..." : "");
    EXPECT_EQ(r.out, KalvoConsole(2)) << shown;
    EXPECT_EQ(r.exit_code, 0) << shown;
    ExpectFiles(Snapshot(design), AfterRun(before, c.only_delete ? stripped : tied), shown);
  }
}

TEST_F(KalvoTest, RunningTwiceGivesTheSameSheetsAndKeepsTheFirstRunAsBackup) {
  Design before = {
      {PageFile(1), RootOf(3).Port(100, 50, 30, 0, "X[0..3]").Port(200, 60, 30, 0, "Y").End().Bytes()},
      {PageFile(2), Sheet().Port(100, 50, 30, 0, "X2").PageTie(1, 1, "9").End().Bytes()},
      {PageFile(3), Sheet().Port(100, 50, 30, 0, "Y").Wire(100, 50, 10, 50).End().Bytes()}};
  WriteDesign(dir, before);
  ASSERT_EQ(Run().exit_code, 0);
  std::map<std::string, std::string> first = Snapshot(dir);
  RunResult r = Run();
  EXPECT_EQ(r.out, KalvoConsole(3));
  EXPECT_EQ(r.exit_code, 0);
  std::map<std::string, std::string> second = Snapshot(dir);
  for (int page = 1; page <= 3; ++page) {
    std::string sheet = PageFile(page);
    EXPECT_NE(first[sheet], before[sheet]) << sheet;
    EXPECT_EQ(second[sheet], first[sheet]) << sheet;
    EXPECT_EQ(second[BackupOf(sheet)], first[sheet]) << sheet;
  }
  EXPECT_EQ(second.size(), 6u);
}

TEST_F(KalvoTest, DerivedNamesFollowTheSheetsRealLetterCase) {
  // The column says P2.SCH and sub/P3.SCH; the files are p2.sch and sub/p3.sch.
  Sheet root_body = Sheet().LinkColumn(6000, 10, {"P2.SCH", "sub/P3.SCH"}).Port(100, 50, 30, 0, "Q");
  std::string p2 = Sheet().Port(100, 50, 30, 0, "q").End().Bytes();
  std::string p3 = Sheet().End().Bytes();
  WriteDesign(dir, {{"CPU.sch", Sheet(root_body).End().Bytes()}, {"p2.sch", p2}, {"sub/p3.sch", p3}});
  RunResult r = Run();
  EXPECT_EQ(r.out, KalvoConsole(3));
  EXPECT_EQ(r.exit_code, 0);
  // Windows folds letter case itself: the column's names find the files, and
  // the renamed sheets and their backups take the names the column gives.
  struct Names {
    const char* sheet;
    const char* backup;
  };
  const Names p2_names = ForSystem(Names{"p2.sch", "p2.bak"}, Names{"P2.SCH", "P2.bak"});
  const Names p3_names = ForSystem(Names{"p3.sch", "p3.bak"}, Names{"P3.SCH", "P3.bak"});
  ExpectFiles(Snapshot(dir), (std::map<std::string, std::string>{
                               {"CPU.sch", Sheet(root_body).PageTie(84, 55, "2").End().Bytes()},
                               {"CPU.bak", Sheet(root_body).End().Bytes()},
                               {p2_names.sheet, Sheet().Port(100, 50, 30, 0, "q").PageTie(84, 55, "1").End().Bytes()},
                               {p2_names.backup, p2}}));
  ExpectFiles(Snapshot(dir / "sub"),
              (std::map<std::string, std::string>{{p3_names.sheet, p3}, {p3_names.backup, p3}}));
}

// One sheet alone (no link column): how its records come through a rewrite.
TEST_F(KalvoTest, RewriteKeepsEveryRecordButOldTies) {
  struct Case {
    const char* what;
    Sheet before;
    Sheet after;
  };
  const std::string tie_with_more(Record(11, Le16(5) + Le16(6) + Le16(1) + Str("4\x1b") + "junk"));
  const std::string cut_text(Record(11, Le16(5) + Le16(6) + Le16(1) + "\x09" "abc\x1b"));
  Sheet two_ports = Sheet().Port(100, 50, 30, 0, "S").Port(100, 90, 30, 0, "S");
  const Case kCases[] = {
      {"only an end record", Sheet().RecordAreaSize(77).End(), Sheet().End()},
      {"old ties wherever they stand, whoever wrote them",
       Sheet().PageTie(1, 2, "3").Part("R1", "10K").Text(3, 4, "x\x1b", 0).Wire(1, 1, 2, 2).PageTie(5, 6, "1,2").End(),
       Sheet().Part("R1", "10K").Wire(1, 1, 2, 2).End()},
      {"texts that are no ties stay",
       Sheet().Text(1, 2, "").Text(3, 4, "\x1b" "a").Text(5, 6, "27").End(),
       Sheet().Text(1, 2, "").Text(3, 4, "\x1b" "a").Text(5, 6, "27").End()},
      {"a tie whose length holds more goes whole", Sheet().Append(tie_with_more).Part("C1", "1N").End(),
       Sheet().Part("C1", "1N").End()},
      {"a text that runs past its record stays", Sheet().Append(cut_text).End(), Sheet().Append(cut_text).End()},
      {"a text type with high bits set is still a text", Sheet().Raw(0x1B, Le16(1) + Le16(2) + Le16(1) + Str("2\x1b")).End(),
       Sheet().End()},
      {"new ties stand right before the end record", Sheet(two_ports).Text(9, 9, "t").End(),
       Sheet(two_ports).Text(9, 9, "t").PageTie(LeftOf(100, "1"), 95, "1").PageTie(LeftOf(100, "1"), 55, "1").End()},
      {"the end record, what hides behind it and trailing bytes stay; the size counts the end record's payload",
       Sheet().Part("U9", "X").End("pay").PageTie(1, 1, "5").Port(100, 50, 30, 0, "S").Trailing("\x00\xff tail"),
       Sheet().Part("U9", "X").End("pay").PageTie(1, 1, "5").Port(100, 50, 30, 0, "S").Trailing("\x00\xff tail")},
      {"an end type with high bits set ends the walk",
       Sheet().PageTie(1, 1, "5").End({}, 0x2F).PageTie(2, 2, "6"), Sheet().End({}, 0x2F).PageTie(2, 2, "6")},
      {"a sheet without an end record gets one, and no name table", Sheet().Part("U1", "X").PageTie(1, 1, "4"),
       Sheet().Part("U1", "X").End().NoNameTable()},
      {"a sheet of its header alone gets an end record", Sheet(), Sheet().End()},
  };
  for (const Case& c : kCases) {
    TempDir temp;
    std::filesystem::path design = temp.Subdir("CPU");
    std::string before = c.before.Bytes();
    WriteDesign(design, {{"CPU.sch", before}});
    RunResult r = RunProgram("kalvo", design);
    EXPECT_EQ(r.out, KalvoConsole(1)) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what;
    ExpectFiles(Snapshot(design), {{"CPU.sch", c.after.Bytes()}, {"CPU.bak", before}}, c.what);
  }
}

// A sheet as the editor writes it for page `page` of `pages`: a title block
// with its size and date, parts whose symbols the name table names, and the
// records no tool reads.
Sheet EditorSheet(int page, int pages) {
  Sheet sheet = page == 1 ? RootOf(pages) : Sheet();
  TitleBlockFields title;
  title.sheet_number = static_cast<std::uint16_t>(page);
  title.sheet_count = static_cast<std::uint16_t>(pages);
  title.sheet_size = 2;
  title.date = "02-JAN-1994";
  title.title = "BOARD";
  sheet.TitleBlock(title);
  PartFields u{.reference = "U" + std::to_string(page), .value = "74HC04", .symbol = "74HC04_DIP14"};
  u.x = 500;
  u.y = 300;
  PartFields r{.reference = "R" + std::to_string(page), .value = "10K", .symbol = "RESISTOR"};
  r.orientation = 0xA0;
  r.flags = 0x04;
  r.attributes = std::vector<AttributeField>(7, AttributeField{0, 20, ""});
  r.attributes.push_back({0, 30, "AXIAL400"});
  sheet.Part(u).Part(r).Graphics(1000, 1000).Text(100, 60, "NOTES", 2);
  return sheet;
}

// Kalvo rewrites the records and carries the end record, the name table
// and every byte behind them along unchanged.
TEST_F(KalvoTest, SheetsAsTheEditorWritesThemKeepTheirNameTables) {
  Design before, after;
  for (int page = 1; page <= 3; ++page) {
    Sheet sheet = EditorSheet(page, 3);
    Sheet expected = sheet;
    std::string others = page == 1 ? "2,3" : page == 2 ? "1,3" : "1,2";
    sheet.PageTie(400, 205, "7").Wire(300, 200, 400, 200).Port(400, 200, 40, 0x20, "CLK");
    expected.Wire(300, 200, 400, 200).Port(400, 200, 40, 0x20, "CLK").PageTie(455, 205, others);
    if (page == 2) {
      sheet.End().Trailing("behind the table");
      expected.End().Trailing("behind the table");
    } else {
      sheet.End();
      expected.End();
    }
    before[PageFile(page)] = sheet.Bytes();
    after[PageFile(page)] = expected.Bytes();
  }
  ExpectRun(before, after, KalvoConsole(3));
}

// Readers find the name table at 32 + the record-area size, so the size
// counts the end record with its payload; `kalvo /D` after `kalvo` gives the
// sheets back as they were.
TEST_F(KalvoTest, TheSizeCountsTheEndRecordsPayloadSoTheTableStaysFindable) {
  Design before;
  for (int page = 1; page <= 2; ++page) {
    Sheet sheet = EditorSheet(page, 2);
    sheet.Port(400, 200, 40, 0x20, "CLK").End(std::string("\x05\x00payload", 9));
    before[PageFile(page)] = sheet.Bytes();
  }
  const std::string table = Str("74HC04_DIP14") + Str("RESISTOR");
  WriteDesign(dir, before);
  ASSERT_EQ(Run().exit_code, 0);
  for (const auto& [name, bytes] : before) {
    std::string tied = ReadBytes(dir / name);
    ASSERT_GE(tied.size(), 26u) << name;
    std::size_t size = static_cast<std::uint8_t>(tied[22]) | static_cast<std::uint8_t>(tied[23]) << 8 |
                       static_cast<std::uint8_t>(tied[24]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(tied[25])) << 24;
    EXPECT_NE(tied, bytes) << name << " got no tie";
    EXPECT_EQ(tied.substr(std::min(tied.size(), 32 + size)), table) << name;
  }
  RunResult r = Run({"/D"});
  EXPECT_EQ(r.exit_code, 0);
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
}

// Started without its standard descriptors, Kalvo must not let a sheet or a
// ".tie" file take their numbers: its dots would land in the new sheets.
TEST_F(KalvoTest, ARunWithoutAConsoleWritesTheSameSheets) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine a program cannot start with closed standard streams: wine's own descriptors take their numbers";
  Design before, after;
  for (int page = 1; page <= 2; ++page) {
    Sheet sheet = page == 1 ? RootOf(2) : Sheet();
    Sheet expected = sheet;
    std::string others = page == 1 ? "2" : "1";
    sheet.Port(300, 40, 30, 0, "CLK");
    expected.Port(300, 40, 30, 0, "CLK").PageTie(LeftOf(300, others), 45, others);
    before[PageFile(page)] = sheet.End().Bytes();
    after[PageFile(page)] = expected.End().Bytes();
  }
  WriteDesign(dir, before);
  RunOptions options;
  options.close_standard_streams = true;
  RunResult r = RunProgram("kalvo", dir, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  ExpectFiles(Snapshot(dir), AfterRun(before, after));
}

}  // namespace
}  // namespace sheetkit::test
