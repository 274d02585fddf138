// The console as the programs promise it. First, sheet and file-name bytes
// that would steer a terminal, run through every
// program twice: with standard output a pseudo-terminal, where each such
// byte must come out visibly ("^[" for ESC), and with standard output a
// pipe, where the console must carry the very bytes of the sheet. Both runs
// leave the same files (a program that refuses leaves the design as it
// was; DRUV leaves its output as it always does).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A name that sets the window's title, then erases the screen; and how a
// terminal must show it.
const std::string kForged = "\x1b]0;owned\x07\x1b[2J"s;
const std::string kForgedShown = "^[]0;owned^G^[[2J";
const std::string kForgedUpper = "\x1b]0;OWNED\x07\x1b[2J"s;
const std::string kForgedUpperShown = "^[]0;OWNED^G^[[2J";
// A C1 control written in UTF-8 (CSI), beside a letter past ASCII that stays.
const std::string kC1 = "\xc2\x9b" "1m\xc3\xa9"s;
const std::string kC1Shown = "<U+009B>1m\xc3\xa9";

const std::string kKalvoHead =
    "Kalvo V1.3 Page tie generator\r\nCopyright (c) 2026 the sheetkit authors\r\n";
const std::string kTamekHead =
    "Schematic title block update v2.0\r\nCopyright (c) 2026 the sheetkit authors\r\n";
const std::string kWuxHead = "WUX refdes/component search\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";
const std::string kDruvHead = "DRUV symbol generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";

struct Case {
  std::string what;
  std::string program;
  // The command line, `{}` standing for the hostile bytes, and the design
  // (in a directory CPU) made with them.
  std::vector<std::string> args;
  std::function<Design(const std::string& bytes)> design;
  // The console, `{}` standing for the hostile bytes as the console gets
  // them, and the exit code.
  std::string console;
  int exit_code;
  // The hostile bytes and how a terminal must show them.
  std::string raw = kForged;
  std::string shown = kForgedShown;
};

std::string Fill(std::string text, const std::string& bytes) {
  for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + bytes.size())) {
    text.replace(at, 2, bytes);
  }
  return text;
}

// A root sheet CPU.sch linking to one sheet named after `bytes`, which
// holds no sheet.
Design LinkToNoSheet(const std::string& bytes) {
  Sheet root;
  root.Port(100, 50, 30, 0, "CLK").LinkColumn(400, 10, {bytes + ".SCH"}).End();
  return {{"CPU.sch", root.Bytes()}, {bytes + ".SCH", "not a sheet"}};
}

Design PartValue(const std::string& bytes) {
  Sheet root;
  root.Part("U1", bytes + "74").Port(100, 50, 30, 0, bytes + "CLK").End();
  return {{"CPU.sch", root.Bytes()}};
}

// From x 8 the tie "2" and its closing byte would begin left of 0.
Design TieTooLong(const std::string& bytes) {
  Sheet root;
  root.Port(8, 50, 30, 0, bytes).LinkColumn(400, 10, {"P2.sch"}).End();
  Sheet p2;
  p2.Port(500, 50, 30, 0, bytes).End();
  return {{"CPU.sch", root.Bytes()}, {"P2.sch", p2.Bytes()}};
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"wux: a part's value", "wux", {"U1"}, PartValue, kWuxHead + "Page 1 U1 {}74\r\n", 0});
  cases.push_back({"wux: a C1 control in a part's value", "wux", {"U1"}, PartValue,
                   kWuxHead + "Page 1 U1 {}74\r\n", 0, kC1, kC1Shown});
  cases.push_back({"wux: a linked sheet that is no sheet", "wux", {"U1"}, LinkToNoSheet,
                   kWuxHead + "Not a schematic file: {}.SCH", 1});
  cases.push_back({"kalvo: a linked sheet that is no sheet", "kalvo", {}, LinkToNoSheet,
                   kKalvoHead + "\r\nScan  :.Not a schematic file: {}.SCH", 1});
  cases.push_back({"tamek: a linked sheet that is no sheet", "tamek", {"B"}, LinkToNoSheet,
                   kTamekHead + "Update:.Not a schematic file: {}.SCH", 1});
  cases.push_back({"kalvo: a port name in a tie too long", "kalvo", {}, TieTooLong,
                   kKalvoHead + "\r\nScan  :..\r\nUpdate:.\rToo long: 1:{}:2<ESC>\r\n.\r\nRename:..", 0,
                   // Kalvo shows a port's name in upper case.
                   kForgedUpper, kForgedUpperShown});
  cases.push_back({"sheetdump: the name of a file that is no sheet", "sheetdump", {"{}.sch"},
                   [](const std::string& bytes) { return Design{{bytes + ".sch", "not a sheet"}}; },
                   "{}.sch: 11 bytes\n", 1});
  cases.push_back({"druv: a description line refused", "druv", {"{}"},
                   [](const std::string& bytes) { return Design{{bytes, "DEVICE N" + bytes + " 4\r\n"}}; },
                   kDruvHead + "DEVICE N{} 4\r\nExpected space\r\nDEVICE N{} 4\r\n<CARET>", 1,
                   // DRUV shows the line in upper case.
                   kForgedUpper, kForgedUpperShown});
  cases.push_back({"sheetview: the name of the index page", "sheetview", {"-o", "{}"}, PartValue,
                   "{}/index.html\n", 0});
  return cases;
}

// The console a case must give: the closing byte of a tie and the caret's
// column depend on the form the hostile bytes take.
std::string Console(const Case& c, const std::string& bytes, bool terminal) {
  std::string console = Fill(c.console, bytes);
  if (std::size_t at = console.find("<ESC>"); at != std::string::npos) {
    console.replace(at, 5, terminal ? "^[" : "\x1b");
  }
  if (std::size_t at = console.find("<CARET>"); at != std::string::npos) {
    console.replace(at, 7, std::string(std::string("DEVICE N").size() + bytes.size() + 1, ' ') + "^");
  }
  return console;
}

TEST(TerminalConsole, ControlBytesReachATerminalVisiblyAndAPipeUnchanged) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "a pseudo-terminal is no console window";
  for (const Case& c : Cases()) {
    std::map<std::string, std::string> left[2];
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(c.what + (terminal ? " (terminal)" : " (pipe)"));
      TempDir temp;
      fs::path dir = temp.Subdir("CPU");
      const Design design = c.design(c.raw);
      WriteDesign(dir, design);
      RunOptions options;
      for (const std::string& arg : c.args) options.args.push_back(Fill(arg, c.raw));
      options.output_terminal = terminal;
      std::map<std::string, std::string> before = Snapshot(dir);

      RunResult r = RunProgram(c.program, dir, options);

      EXPECT_EQ(r.out, Console(c, terminal ? c.shown : c.raw, terminal));
      EXPECT_EQ(r.exit_code, c.exit_code);
      left[terminal ? 1 : 0] = Snapshot(dir);
      if (c.exit_code != 0 && c.program != "druv") {
        EXPECT_EQ(left[terminal ? 1 : 0], before);
      }
    }
    EXPECT_EQ(left[1], left[0]) << c.what << ": the files differ between the two runs";
  }
}

// A reader that stops after the first line (`kalvo | head -1`) is no way
// to stop a run: whichever write it fails, the run either ends with status 1
// and every file as it was (a console write before the first file changed),
// or goes to its end as a run with its whole console does (a write after).
// Never is it left half done. How far the program got when the reader went
// varies from run to run; every run must give one of the two.
TEST(ClosedConsole, AReaderThatStopsEarlyGetsAWholeRunOrNone) {
  Sheet root;
  root.TitleBlock({.title = "CPU"}).Port(100, 50, 30, 0, "CLK").LinkColumn(400, 10, {"P2.sch", "P3.sch"}).End();
  Sheet other;
  other.TitleBlock({.title = "P"}).Port(500, 50, 30, 0, "CLK").End();
  const Design design = {{"CPU.sch", root.Bytes()}, {"P2.sch", other.Bytes()}, {"P3.sch", other.Bytes()}};
  constexpr int kRuns = 10;
  for (const std::vector<std::string>& run : {std::vector<std::string>{"kalvo"}, {"tamek", "B"}}) {
    SCOPED_TRACE(run[0]);
    std::map<std::string, std::string> whole;
    std::string whole_console;
    {
      TempDir temp;
      fs::path dir = temp.Subdir("CPU");
      WriteDesign(dir, design);
      RunResult r = RunProgram(run[0], dir, std::vector<std::string>(run.begin() + 1, run.end()));
      ASSERT_EQ(r.exit_code, 0);
      whole = Snapshot(dir);
      whole_console = r.out;
    }
    for (int i = 0; i < kRuns; ++i) {
      TempDir temp;
      fs::path dir = temp.Subdir("CPU");
      WriteDesign(dir, design);
      const std::map<std::string, std::string> before = Snapshot(dir);
      RunOptions options;
      options.args.assign(run.begin() + 1, run.end());
      options.output_first_line_only = true;
      RunResult r = RunProgram(run[0], dir, options);
      EXPECT_EQ(r.out, whole_console.substr(0, r.out.size()));
      std::map<std::string, std::string> after = Snapshot(dir);
      if (r.exit_code == 1) {
        EXPECT_EQ(after, before) << "run " << i << " failed and changed files";
      } else {
        EXPECT_EQ(r.exit_code, 0) << "run " << i;
        EXPECT_EQ(after, whole) << "run " << i << " was left half done";
      }
    }
  }
}

}  // namespace
}  // namespace sheetkit::test
