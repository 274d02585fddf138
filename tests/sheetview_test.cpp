// sheetview end to end: the real program on sheets and designs in a
// directory of their own; its standard output, exit code and the files it
// writes, and the design left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
// (what it writes under an output directory is not among them).
RunResult View(const fs::path& dir, std::vector<std::string> args) {
  auto before = Snapshot(dir);
  RunResult result = RunProgram("sheetview", dir, std::move(args));
  EXPECT_EQ(Snapshot(dir), before) << "sheetview changed a file of the design";
  EXPECT_EQ(result.err, "");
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
  RunResult version = View(temp.Root(), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "sheetview (sheetkit) 1.0.0\n");
  RunResult help = View(temp.Root(), {"-o", "out", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
  EXPECT_FALSE(fs::exists(temp.Root() / "out"));
}

TEST(SheetviewTest, AWrongCommandLineGetsTheUsage) {
  TempDir temp;
  const std::vector<std::vector<std::string>> kCases = {
      {}, {"a.sch", "b.sch"}, {"-o"}, {"-o", ""}, {"-o", "out", "a.sch"}, {"-o", "a", "-o", "b"},
      {"--library"}, {"--bogus", "a.sch"}, {"--library", "x.L"},
  };
  for (const auto& args : kCases) {
    RunResult result = View(temp.Root(), args);
    EXPECT_EQ(result.exit_code, 1) << args.size();
    EXPECT_EQ(result.out, kUsage) << args.size();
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
                          "\"s\":[[500,94,40,12,2,\"RESET is also on pages 2, 4\",\"n0\"],\n"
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
  RunResult refused = View(dir, {"-o", "file"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "Not a directory: file");
}

TEST(SheetviewTest, ALibraryDrawsPartsAsTheirSymbols) {
  TempDir temp;
  WriteBytes(temp.Root() / "board.sch", GoodSheet("Board"));
  WriteBytes(temp.Root() / "gates.L",
             "PREFIX\r\nEND\r\n\r\n'74HC04'\r\nREFERENCE 'U'\r\n2 2 1\r\n"
             "L1\t1\tIN\t'A'\r\nR1\t2\tOUT\t'Y'\r\nT1\t14\tPWR\t'VCC'\r\n\r\n");
  RunResult plain = View(temp.Root(), {"board.sch"});
  RunResult drawn = View(temp.Root(), {"--library", "gates.L", "board.sch"});
  EXPECT_EQ(drawn.exit_code, 0);
  EXPECT_FALSE(Holds(plain.out, "class=\"pin\""));
  EXPECT_TRUE(Holds(drawn.out, "<polygon class=\"body\" points=\"300,200 330,200 330,230 300,230\"/>")) << drawn.out;
  EXPECT_TRUE(Holds(drawn.out, "<line class=\"pin\" x1=\"300\" y1=\"210\" x2=\"270\" y2=\"210\"/>"));
  EXPECT_TRUE(Holds(drawn.out, ">VCC</text>"));
  // Beside its symbol a part's names stand at their offsets.
  EXPECT_TRUE(Holds(drawn.out, "<text class=\"ref\" x=\"320\" y=\"185\">U7</text>"));
  EXPECT_TRUE(Holds(drawn.out, "<text class=\"value\" x=\"320\" y=\"245\">74HC04</text>"));
  EXPECT_TRUE(Holds(drawn.out, ">14</text>"));

  RunResult missing = View(temp.Root(), {"--library", "none.L", "board.sch"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "\r\nI/O error 02 none.L");
}

}  // namespace
}  // namespace sheetkit::test
