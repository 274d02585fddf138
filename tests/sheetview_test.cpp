// sheetview end to end: the real program on sheets and designs in a
// directory of their own; its standard output, exit code and the files it
// writes, and the design left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kUsage =
    "Usage: sheetview [--library FILE.L]... SHEET.sch\n"
    "       sheetview [--library FILE.L]... -o DIR\n";

// Runs sheetview in `dir` and checks that no file of the directory changed
// (what it writes under an output directory is not among them) and that
// standard error holds `err`.
const std::string kNoLibrary = "sheetview: no *.L file in the design directory: parts are drawn as boxes\n";

RunResult View(const fs::path& dir, std::vector<std::string> args, const std::string& err = kNoLibrary) {
  auto before = Snapshot(dir);
  RunResult result = RunProgram("sheetview", dir, std::move(args));
  EXPECT_EQ(Snapshot(dir), before) << "sheetview changed a file of the design";
  EXPECT_EQ(result.err, err);
  return result;
}

bool Holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

bool IsSvgDocument(const std::string& text) {
  return text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) == 0 &&
         text.size() > 7 && text.compare(text.size() - 7, 7, "</svg>\n") == 0;
}

std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

std::string GoodSheet(const std::string& title) {
  Sheet sheet;
  sheet.TitleBlock({.sheet_number = 1, .sheet_count = 1, .title = title});
  sheet.Part(PartFields{.reference = "U7", .value = "74HC04", .x = 300, .y = 200, .reference_dx = 20,
                        .reference_dy = -15, .value_dx = 20, .value_dy = 45});
  sheet.Port(100, 100, 40, 0x20, "CLK").Wire(100, 100, 60, 100).End();
  return sheet.Bytes();
}

TEST(SheetviewTest, HelpAndVersionAnswerWithoutTouchingAFile) {
  TempDir temp;
  RunResult version = View(temp.Root(), {"--version"}, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("sheetview (sheetkit) ") + SHEETKIT_VERSION + "\n");
  // Each of the words, as the one argument, gets the same help; "/?" is
  // no sheet's name.
  const std::string help = View(temp.Root(), {"--help"}, "").out;
  EXPECT_EQ(help.rfind(kUsage, 0), 0u) << help;
  EXPECT_GT(help.size(), kUsage.size());
  for (const char* word : {"-h", "/?"}) {
    RunResult asked = View(temp.Root(), {word}, "");
    EXPECT_EQ(asked.exit_code, 0) << word;
    EXPECT_EQ(asked.out, help) << word;
  }
  EXPECT_TRUE(fs::is_empty(temp.Root()));
}

TEST(SheetviewTest, AWrongCommandLineGetsTheUsageOnStandardError) {
  TempDir temp;
  const std::vector<std::vector<std::string>> kCases = {
      {}, {"a.sch", "b.sch"}, {"-o"}, {"-o", ""}, {"-o", "out", "a.sch"}, {"-o", "a", "-o", "b"},
      {"--library"}, {"--bogus", "a.sch"}, {"--library", "x.L"},
      // Beside other arguments a question is an argument like any other.
      {"-o", "out", "--help"}, {"-h", "a.sch"},
  };
  for (const auto& args : kCases) {
    RunResult result = View(temp.Root(), args, kUsage);
    EXPECT_EQ(result.exit_code, 1) << args.size();
    EXPECT_EQ(result.out, "") << args.size();
  }
  EXPECT_TRUE(fs::is_empty(temp.Root()));
}

TEST(SheetviewTest, OneSheetGoesToStandardOutputAsSvg) {
  TempDir temp;
  WriteBytes(temp.Root() / "board.sch", GoodSheet("Board"));
  RunResult result = View(temp.Root(), {"board.sch"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(IsSvgDocument(result.out)) << result.out.substr(0, 200);
  EXPECT_TRUE(Holds(result.out, "<title>board.sch - Board</title>"));
  // Without its symbol the part is a box at its origin holding its names.
  EXPECT_TRUE(Holds(result.out, "<path class=\"body\" d=\"M300 200h52v30h-52z\"/><text class=\"ref\" x=\"304\" "
                                "y=\"213\">U7</text><text class=\"value\" x=\"304\" y=\"225\">74HC04</text>"))
      << result.out;
  // Alone, a sheet has no pages to link to.
  EXPECT_FALSE(Holds(result.out, "<a "));
}

TEST(SheetviewTest, ABadSheetGetsAPageSayingWhatIsWrong) {
  TempDir temp;
  Sheet cut;
  cut.TitleBlock().Wire(1, 2, 3, 4).Append(std::string("\x03\x40\x00\x01\x02", 5));
  WriteBytes(temp.Root() / "cut.sch", cut.Bytes());
  WriteBytes(temp.Root() / "text.sch", "Schematic file\r\n" + std::string(40, ' '));
  struct Case {
    const char* sheet;
    std::string note;
  };
  const Case kCases[] = {
      {"missing.sch", "missing.sch could not be read: I/O error 02 missing.sch"},
      {"text.sch", "text.sch is not a schematic file: it does not begin with the signature"},
      {"cut.sch", "the record at offset 381 (type 3) runs past the end of the file: the drawing ends there"},
  };
  for (const Case& c : kCases) {
    RunResult result = View(temp.Root(), {c.sheet});
    EXPECT_EQ(result.exit_code, 1) << c.sheet;
    EXPECT_TRUE(IsSvgDocument(result.out)) << c.sheet;
    EXPECT_TRUE(Holds(result.out, "<text class=\"note\"")) << c.sheet;
    EXPECT_TRUE(Holds(result.out, ">" + c.note + "</text>")) << c.sheet << "\n" << result.out;
  }
  // The cut sheet is drawn as far as it can be read.
  EXPECT_TRUE(Holds(View(temp.Root(), {"cut.sch"}).out, "<path class=\"wire\" d=\"M1 2L3 4\"/>"));
}

// A design in a directory "BOARD": the root, then CPU.SCH (the file is
// cpu.sch), gone.sch (missing) and io.sch.
Design BoardDesign() {
  Sheet root;
  root.TitleBlock({.sheet_number = 1, .sheet_count = 4, .title = "Overview <script>alert(1)</script>"})
      .Port(500, 100, 40, 0x20, "RESET")
      .PageTie(545, 105, "2,4")
      .Text(100, 60, "caf\x82 \xb3 <b>&")
      .LinkColumn(900, 50, {"CPU.SCH", "gone.sch", "io.sch"})
      .SheetSymbol(600, 300, 100, 60, "IO.sch", "I/O")
      .End();
  Sheet cpu;
  cpu.TitleBlock({.sheet_number = 2, .sheet_count = 4, .title = "CPU"}).Port(100, 100, 40, 0x10, "reset").End();
  Sheet io;
  io.TitleBlock({.sheet_number = 4, .sheet_count = 4, .title = "I/O"})
      .Port(100, 100, 40, 0x10, "RESET")
      .Label(200, 200, "NET<1>")
      .End();
  return {{"BOARD.sch", root.Bytes()}, {"cpu.sch", cpu.Bytes()}, {"io.sch", io.Bytes()}};
}

TEST(SheetviewTest, ADesignBecomesPagesAndAnIndex) {
  TempDir temp;
  fs::path dir = temp.Subdir("BOARD");
  WriteDesign(dir, BoardDesign());
  RunResult result = View(dir, {"-o", "view"});
  // gone.sch is missing: its page says so, the others are drawn.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "view/index.html\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "view")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"index.html", "page1.js", "page1.svg", "page2.js", "page2.svg",
                                              "page3.js", "page3.svg", "page4.js", "page4.svg", "search.js"}));

  const std::string page1 = ReadBytes(dir / "view" / "page1.svg");
  const std::string page3 = ReadBytes(dir / "view" / "page3.svg");
  for (const std::string* page : {&page1, &page3}) EXPECT_TRUE(IsSvgDocument(*page));
  EXPECT_TRUE(Holds(page3, ">gone.sch could not be read: I/O error 02 gone.sch</text>")) << page3;
  // The tie's page numbers lead to their pages; the port leads to the
  // other pages of its signal.
  EXPECT_TRUE(Holds(page1, "<a href=\"page2.svg\" data-page=\"2\">2</a>,<a href=\"page4.svg\" data-page=\"4\">4</a>"));
  EXPECT_TRUE(Holds(page1, "<title>RESET is also on pages 2, 4</title>"));
  // The link texts and the sheet symbol lead to the sheets they name.
  EXPECT_TRUE(Holds(page1, "<a href=\"page2.svg\" data-page=\"2\" class=\"sheetlink\"><text class=\"text\" "
                           "x=\"900\" y=\"60\">|CPU.SCH</text></a>"));
  EXPECT_TRUE(Holds(page1, "<a href=\"page4.svg\" data-page=\"4\" class=\"sheetlink\"><rect class=\"box\" "
                           "x=\"600\" y=\"300\""));
  EXPECT_TRUE(Holds(page1, ">|LINK</text>"));
  EXPECT_FALSE(Holds(page1, "\"sheetlink\"><text class=\"text\" x=\"900\" y=\"50\""));
  // Sheet text is shown, never run; the old code page comes out as UTF-8.
  EXPECT_TRUE(Holds(page1, "Overview &lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_TRUE(Holds(page1, ">caf\xc3\xa9 \xe2\x94\x82 &lt;b&gt;&amp;</text>"));

  // What the viewer needs of page 1: the box it shows, the findable objects'
  // boxes (the port, the sheet symbol), the places that lead to other pages,
  // each named, the port and its tie with the port's net (the design's net
  // RESET, on pages 1, 2 and 4).
  const std::string script1 = ReadBytes(dir / "view" / "page1.js");
  EXPECT_EQ(script1.rfind("sheetviewPage(1,{\"v\":[-20,-20,1740,1140],\n\"o\":[[500,94,40,12],[600,287,100,73]],\n"
                          "\"s\":[[500,94,40,12,2,\"RESET is also on pages 2, 4\",\"n0\",\"\",0,[]],\n"
                          "[545,93,8,15,2,\"page 2\",\"n0\"],\n[559,93,8,15,4,\"page 4\",\"n0\"],\n"
                          "[900,48,58,15,2,\"page 2\",\"\"],\n",
                          0),
            0u)
      << script1;
  EXPECT_TRUE(Holds(script1, "[600,300,100,60,4,\"page 4\",\"\"]]")) << script1;
  EXPECT_TRUE(Holds(script1, "\"on\":[\"n0\",\"\"]")) << script1;
  EXPECT_TRUE(Holds(script1, "\"n0\":[\"RESET\",\"1, 2, 4\",\"\",[]]")) << script1;
  const std::string search = ReadBytes(dir / "view" / "search.js");
  EXPECT_EQ(search, "sheetviewSearch([\"oRESET\x1esIO.sch\tI/O\",\n\"oreset\",\n\"\",\n"
                    "\"oRESET\x1elNET\\u003c1\\u003e\"]);\n");

  const std::string index = ReadBytes(dir / "view" / "index.html");
  // The form's own script, the page list and the viewer.
  EXPECT_EQ(Occurrences(index, "<script"), 3u);
  EXPECT_FALSE(Holds(index, "<script>alert"));
  // The sheet goes by its file's name where the system tells letter case
  // apart, by the link's where it does not.
  EXPECT_TRUE(Holds(index, "<li data-page=\"2\"><a href=\"#page=2\"><span class=\"num\">2</span>"
                           "<span class=\"file\">" + ForSystem<std::string>("cpu.sch", "CPU.SCH") +
                           "</span><span class=\"title\">CPU</span>"));
  EXPECT_TRUE(Holds(index, "<li data-page=\"3\" class=\"bad\"><a href=\"#page=3\"><span class=\"num\">3</span>"
                           "<span class=\"file\">gone.sch</span><span class=\"title\">(missing)</span>"));
  // Nothing is fetched from anywhere but the design's own output.
  EXPECT_FALSE(Holds(index, "src=\""));
  EXPECT_FALSE(Holds(index, "http://") && !Holds(index, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(SheetviewTest, AGoodDesignEndsWithZero) {
  TempDir temp;
  fs::path dir = temp.Subdir("ONE");
  WriteDesign(dir, {{"ONE.sch", GoodSheet("Only")}});
  fs::create_directory(dir / "out");
  RunResult result = View(dir, {"-o", "out"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "out/index.html\n");
  EXPECT_TRUE(IsSvgDocument(ReadBytes(dir / "out" / "page1.svg")));

  // What stands in the output directory under a page's name is replaced,
  // never followed.
  if (!ProgramsAreWindows()) {
    WriteBytes(dir / "victim.txt", "kept");
    fs::remove(dir / "out" / "page1.svg");
    fs::create_symlink("../victim.txt", dir / "out" / "page1.svg");
    EXPECT_EQ(View(dir, {"-o", "out"}).exit_code, 0);
    EXPECT_EQ(ReadBytes(dir / "victim.txt"), "kept");
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "page1.svg"));
    EXPECT_TRUE(IsSvgDocument(ReadBytes(dir / "out" / "page1.svg")));
  }

  WriteBytes(dir / "file", "x");
  for (const char* out : {"file", "file/view", "file/view/more"}) {
    RunResult refused = View(dir, {"-o", out}, kNoLibrary + "Not a directory: file\n");
    EXPECT_EQ(refused.exit_code, 1) << out;
    EXPECT_EQ(refused.out, "") << out;
  }
}

TEST(SheetviewTest, TheOutputDirectoryIsMadeWithEveryLevelAboveIt) {
  TempDir temp;
  fs::path dir = temp.Subdir("ONE");
  WriteDesign(dir, {{"ONE.sch", GoodSheet("Only")}});
  fs::create_directory(dir / "a");
  RunResult result = View(dir, {"-o", "a/b/c/d"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "a/b/c/d/index.html\n");
  EXPECT_TRUE(IsSvgDocument(ReadBytes(dir / "a" / "b" / "c" / "d" / "page1.svg")));
  const fs::path absolute = temp.Root() / "x" / "y";
  RunResult elsewhere = View(dir, {"-o", absolute.string()});
  EXPECT_EQ(elsewhere.exit_code, 0);
  EXPECT_TRUE(IsSvgDocument(ReadBytes(absolute / "page1.svg")));
}

// The link column stops at an entry that names no sheet: the pages before
// it are drawn, and the run ends with 1, as WUX ends.
TEST(SheetviewTest, AnEmptyLinkEntryEndsTheRunWithOne) {
  TempDir temp;
  fs::path dir = temp.Subdir("TOP");
  Sheet root;
  root.TitleBlock().LinkColumn(900, 50, {"p2.sch", "", "p4.sch"}).End();
  WriteDesign(dir, {{"TOP.sch", root.Bytes()}, {"p2.sch", GoodSheet("Two")}, {"p4.sch", GoodSheet("Four")}});
  RunResult result = View(dir, {"-o", "view"},
                          kNoLibrary + "sheetview: the link column of TOP.sch ends early at an empty entry (900,70): "
                          "the sheets after it are not drawn\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "view/index.html\n");
  EXPECT_TRUE(fs::exists(dir / "view" / "page2.svg"));
  EXPECT_FALSE(fs::exists(dir / "view" / "page3.svg"));
}

// Of two sheets whose names differ in letter case only, each link leads to
// its own page; a name that matches neither as written, but one of them
// folded, leads nowhere (the lookup could not tell which).
TEST(SheetviewTest, NamesOfOtherLetterCaseLeadToTheirOwnPages) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "one file for both names";
  TempDir temp;
  fs::path dir = temp.Subdir("TOP");
  Sheet root;
  root.TitleBlock().LinkColumn(900, 50, {"p2.sch", "P2.SCH"}).Text(100, 100, "|p2.SCH").End();
  WriteDesign(dir, {{"TOP.sch", root.Bytes()}, {"p2.sch", GoodSheet("lower")}, {"P2.SCH", GoodSheet("upper")}});
  RunResult result = View(dir, {"-o", "view"});
  EXPECT_EQ(result.exit_code, 0);
  const std::string page1 = ReadBytes(dir / "view" / "page1.svg");
  EXPECT_TRUE(Holds(page1, "<a href=\"page2.svg\" data-page=\"2\" class=\"sheetlink\"><text class=\"text\" "
                           "x=\"900\" y=\"60\">|p2.sch</text></a>")) << page1;
  EXPECT_TRUE(Holds(page1, "<a href=\"page3.svg\" data-page=\"3\" class=\"sheetlink\"><text class=\"text\" "
                           "x=\"900\" y=\"70\">|P2.SCH</text></a>"));
  EXPECT_TRUE(Holds(page1, "<text class=\"text\" x=\"100\" y=\"100\">|p2.SCH</text>"));
  EXPECT_TRUE(Holds(ReadBytes(dir / "view" / "page3.svg"), "upper"));
}

// The keys of a page script's "on": each findable object's net.
std::vector<std::string> OnKeys(const std::string& script) {
  std::vector<std::string> keys;
  const std::size_t from = script.find("\"on\":[");
  const std::size_t to = script.find(']', from);
  if (from == std::string::npos || to == std::string::npos) return keys;
  std::string list = script.substr(from + 6, to - from - 6);
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    keys.push_back(list.substr(at + 1, end - at - 2));  // without its quotes
    at = end + 1;
  }
  return keys;
}

TEST(SheetviewTest, APageTieLeadsToWhatItsPageHasOfThePortsSignal) {
  TempDir temp;
  fs::path dir = temp.Subdir("BUS");
  // A[0..3] on the root, its tie ending at its point; on p2.sch A2 (twice),
  // A0 and A[4..7], which is another signal.
  Sheet root;
  root.Port(500, 100, 40, 0x00, "A[0..3]").PageTie(484, 105, "2").LinkColumn(900, 50, {"p2.sch"}).End();
  Sheet p2;
  p2.Port(100, 100, 40, 0x00, "A2")
      .Port(100, 120, 40, 0x00, "A0")
      .Port(100, 140, 40, 0x00, "A[4..7]")
      .Port(100, 160, 40, 0x00, "a2")
      .End();
  WriteDesign(dir, {{"BUS.sch", root.Bytes()}, {"p2.sch", p2.Bytes()}});
  RunResult result = View(dir, {"-o", "view"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> on1 = OnKeys(ReadBytes(dir / "view" / "page1.js"));
  const std::vector<std::string> on2 = OnKeys(ReadBytes(dir / "view" / "page2.js"));
  ASSERT_EQ(on1.size(), 1u);
  ASSERT_EQ(on2.size(), 4u);
  // The bus, A2 (both ports), A0 and A[4..7]: four keys.
  EXPECT_EQ(on2[0], on2[3]);
  EXPECT_EQ(std::set<std::string>({on1[0], on2[0], on2[1], on2[2]}).size(), 4u);
  const std::string there = on2[0] + "," + on2[1];
  const std::string script1 = ReadBytes(dir / "view" / "page1.js");
  // The port leads to page 2's A2 and A0, not A[4..7], saying whose signal
  // they carry; so does its tie.
  EXPECT_TRUE(Holds(script1, "\"A[0..3] is also on page 2\",\"" + there + "\",\"A[0..3]\",0,[[2,\"" + there + "\"]]]"))
      << script1;
  EXPECT_TRUE(Holds(script1, "\"page 2\",\"" + there + "\",\"A[0..3]\"]")) << script1;
}

TEST(SheetviewTest, ALibraryDrawsPartsAsTheirSymbols) {
  TempDir temp;
  WriteBytes(temp.Root() / "board.sch", GoodSheet("Board"));
  WriteBytes(temp.Root() / "gates.L",
             "PREFIX\r\nEND\r\n\r\n'74HC04'\r\nREFERENCE 'U'\r\n2 2 1\r\n"
             "L1\t1\tIN\t'A'\r\nR1\t2\tOUT\t'Y'\r\nT1\t14\tPWR\t'VCC'\r\n\r\n");
  fs::create_directory(temp.Root() / "bare");
  WriteBytes(temp.Root() / "bare" / "board.sch", GoodSheet("Board"));
  RunResult plain = View(temp.Root() / "bare", {"board.sch"});
  RunResult drawn = View(temp.Root(), {"--library", "gates.L", "board.sch"}, "");
  // Without --library, the library sources of the sheet's directory.
  RunResult found = View(temp.Root(), {"board.sch"}, "sheetview: libraries: gates.L\n");
  EXPECT_EQ(found.out, drawn.out);
  RunResult found_above = View(temp.Root() / "bare", {"../board.sch"}, "sheetview: libraries: ../gates.L\n");
  EXPECT_EQ(found_above.exit_code, 0);
  EXPECT_TRUE(Holds(found_above.out, "class=\"body\""));
  EXPECT_EQ(drawn.exit_code, 0);
  EXPECT_FALSE(Holds(plain.out, "class=\"pin\""));
  EXPECT_TRUE(Holds(drawn.out, "<polygon class=\"body\" points=\"300,200 330,200 330,230 300,230\"/>")) << drawn.out;
  EXPECT_TRUE(Holds(drawn.out, "<line class=\"pin\" x1=\"300\" y1=\"210\" x2=\"270\" y2=\"210\"/>"));
  EXPECT_TRUE(Holds(drawn.out, ">VCC</text>"));
  // Beside its symbol a part's names stand at their offsets.
  EXPECT_TRUE(Holds(drawn.out, "<text class=\"ref beside\" x=\"320\" y=\"185\">U7</text>"));
  EXPECT_TRUE(Holds(drawn.out, "<text class=\"value beside\" x=\"320\" y=\"245\">74HC04</text>"));
  EXPECT_TRUE(Holds(drawn.out, ">14</text>"));

  RunResult missing = View(temp.Root(), {"--library", "none.L", "board.sch"}, "I/O error 02 none.L\n");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
}

}  // namespace
}  // namespace sheetkit::test

namespace sheetkit::test {
namespace {

// A sheet of `records` junction records without their place (3 bytes each,
// every one a note), then the end record.
std::string SheetOfShortRecords(std::size_t records) {
  Sheet sheet;
  for (std::size_t i = 0; i < records; ++i) sheet.Raw(5, "");
  return sheet.End().Bytes();
}

// A sheet of 10 MB of 3-byte records is read in 16 times its size: the
// page says what is wrong and how often, nothing runs out of memory.
TEST(SheetviewMemoryTest, TenMegabytesOfShortRecordsFitInSixteenTimesTheirSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a program built with AddressSanitizer cannot run so confined";
#endif
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine cannot run so confined";
  TempDir temp;
  const fs::path dir = temp.Subdir("BIG");
  const std::size_t records = 10'000'000 / 3;
  const std::string bytes = SheetOfShortRecords(records);
  WriteBytes(dir / "BIG.sch", bytes);
  RunOptions options;
  options.args = {"-o", "view"};
  options.address_space_limit = 16 * bytes.size();
  RunResult result = RunProgram("sheetview", dir, options);
  EXPECT_EQ(result.err, kNoLibrary);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "view/index.html\n");
  const std::string page = ReadBytes(dir / "view" / "page1.svg");
  EXPECT_TRUE(Holds(page, ">the junction record at offset 32 is too short for its fields</text>"));
  EXPECT_TRUE(Holds(page, ">... and " + std::to_string(records - 8) + " more</text>")) << page.substr(0, 2000);
}

}  // namespace
}  // namespace sheetkit::test
