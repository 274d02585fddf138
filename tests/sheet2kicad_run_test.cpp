// sheet2kicad end to end: the real program in a design directory, its
// standard output and standard error compared byte for byte, its exit code,
// the files it writes, and the design left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// Builds a small design in memory, writes it into a temporary directory, runs sheet2kicad there
// and compares what comes back with text put together from shared constants. Board supplies the
// design for the conversions and the refusals. WrittenLines, kBoardCircuit and kNoOsc are joined
// in the order the program prints: files written, pages it cannot read, circuit problems, symbols
// not found. Where a test checks that the design stays as it was, setup must be finished before
// Snapshot is taken, since the same snapshot is compared again after the run.
const std::string kUsage = "Usage: sheet2kicad [--library FILE.L]... -o DIR\n";

// RES has pin 1 (A) on the left and pin 2 (B) on the right, both of type PAS. The places of these
// pins on the sheet are the coordinates in kBoardCircuit, so a change here moves those too.
constexpr const char* kLibrary = "PREFIX\nEND\n\n'RES'\nREFERENCE 'R'\n1 1 1\nL1\t1\tPAS\t'A'\nR1\t2\tPAS\t'B'\n\n";

// A design "board": the root with R1 (in the library) and X1 (in none),
// and the page sub.sch with a port.
Design Board(bool with_sub = true) {
  Sheet root;
  root.TitleBlock({.title = "Board"})
      .Part({.reference = "R1", .value = "10k", .symbol = "RES"})
      .Part({.reference = "X1", .value = "4MHz", .symbol = "OSC"})
      .LinkColumn(900, 10, {"sub.sch"})
      .End();
  Sheet sub;
  sub.Port(100, 100, 30, 0, "CLK").End();
  // The root bears the name of the directory the tests make, "board"; the names of the files
  // written follow it.
  Design design{{"board.sch", root.Bytes()}, {"parts.L", kLibrary}};
  // Without the page the root still links to sub.sch, which is how a test gets a page that cannot
  // be read.
  if (with_sub) design["sub.sch"] = sub.Bytes();
  return design;
}

// This is the order in which the program prints the names, not the sorted order in which a
// snapshot lists them.
const std::vector<std::string> kWritten = {"board.kicad_pro", "board.kicad_sch", "sub.kicad_sch", "board.kicad_sym",
                                           "sym-lib-table"};

// What the design holds that sheetnet tells too: R1's pins meet nothing.
const std::string kBoardCircuit =
    "problem: board.sch (70, 110) single-pin: net of R1.1 has one pin (R1.1) and no no-connect\n"
    "problem: board.sch (150, 110) single-pin: net of R1.2 has one pin (R1.2) and no no-connect\n";
// This line gives no coordinates and comes after the circuit's problems.
const std::string kNoOsc = "problem: board.sch: part X1: symbol OSC is in no library; it becomes a box without pins\n";

// The directory is repeated as it was given to -o, so "out" gives "out/board.kicad_pro" and so on,
// one name to a line.
std::string WrittenLines(const std::string& dir) {
  std::string out;
  for (const std::string& name : kWritten) out += dir + "/" + name + "\n";
  return out;
}

TEST(Sheet2kicadRun, WritesTheProjectAndSaysWhatItWroteAndTheProblems) {
  TempDir temp;
  const fs::path dir = temp.Subdir("board");
  WriteDesign(dir, Board());
  fs::create_directories(dir / "out");
  WriteBytes(dir / "out" / "notes.txt", "mine");
  WriteBytes(dir / "out" / "board.kicad_sch", "an older conversion");
  // Taken with out/ already there. The comparison after the run relies on Snapshot leaving
  // subdirectories aside, because the files in out/ do change.
  const auto design = Snapshot(dir);
  RunResult run = RunProgram("sheet2kicad", dir, {"-o", "out"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, WrittenLines("out") + kBoardCircuit + kNoOsc);
  EXPECT_EQ(run.err, "sheet2kicad: libraries: parts.L\n");
  EXPECT_EQ(Snapshot(dir), design);
  std::map<std::string, std::string> out = Snapshot(dir / "out");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : out) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"board.kicad_pro", "board.kicad_sch", "board.kicad_sym", "notes.txt",
                                             "sub.kicad_sch", "sym-lib-table"}));
  EXPECT_EQ(out["notes.txt"], "mine");
  EXPECT_EQ(out["sym-lib-table"],
            "(sym_lib_table\n  (lib (name \"sheetkit\")(type \"KiCad\")(uri \"${KIPRJMOD}/board.kicad_sym\")"
            "(options \"\")(descr \"The symbols of the design\"))\n)\n");
  // Compared whole, ids included, so the sheet ids must come out the same on every run.
  EXPECT_EQ(out["board.kicad_pro"],
            "{\n  \"meta\": {\n    \"filename\": \"board.kicad_pro\",\n    \"version\": 1\n  },\n"
            "  \"sheets\": [\n    [\"00000001-0000-4000-8000-000000000000\", \"Root\"],\n"
            "    [\"00000001-0000-4000-8000-000000100002\", \"sub\"]\n  ]\n}\n");
  // The conversion planted before the run must be gone: its text does not begin like this.
  EXPECT_TRUE(out["board.kicad_sch"].starts_with("(kicad_sch (version 20230121) (generator sheet2kicad)\n"));
  // The symbol file holds the library's RES with its pins and the box of OSC.
  EXPECT_NE(out["board.kicad_sym"].find("(symbol \"RES\""), std::string::npos);
  EXPECT_NE(out["board.kicad_sym"].find("(symbol \"OSC\""), std::string::npos);
  // PAS in the library becomes KiCad's passive.
  EXPECT_NE(out["board.kicad_sym"].find("(pin passive line"), std::string::npos);
}

TEST(Sheet2kicadRun, AGivenLibraryIsReadInsteadOfTheDirectorysOwn) {
  TempDir temp;
  const fs::path dir = temp.Subdir("board");
  Design design = Board();
  // The library moves to a name with a small .l, so that parts.L is no longer there to be found by
  // itself.
  design["other.l"] = design["parts.L"];
  design.erase("parts.L");
  design["empty.L"] = "PREFIX\nEND\n";
  WriteDesign(dir, design);
  RunResult run = RunProgram("sheet2kicad", dir, {"--library", "other.l", "-o", "kicad"});
  EXPECT_EQ(run.exit_code, 0);
  // A library named by the user is not announced; only those the program picked itself are.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, WrittenLines("kicad") + kBoardCircuit + kNoOsc);
  // Without the option, empty.L (no RES in it) is the library: both are boxes.
  RunResult own = RunProgram("sheet2kicad", dir, {"-o", "kicad"});
  // The directory's libraries are listed in the order of their names, and the ending counts in
  // either letter case.
  EXPECT_EQ(own.err, "sheet2kicad: libraries: empty.L other.l\n");
}

TEST(Sheet2kicadRun, APageThatCannotBeReadEndsWithExitCodeOne) {
  TempDir temp;
  const fs::path dir = temp.Subdir("board");
  WriteDesign(dir, Board(false));
  RunResult run = RunProgram("sheet2kicad", dir, {"-o", "kicad"});
  EXPECT_EQ(run.exit_code, 1);
  // The project is still written in full, sub.kicad_sch included, and the unreadable page is told
  // before the circuit's problems.
  EXPECT_EQ(run.out,
            WrittenLines("kicad") + "problem: sub.sch: cannot be read: I/O error 02 sub.sch\n" + kBoardCircuit + kNoOsc);
}

// One command line that must fail: name labels the case in a failure message, with_root says
// whether board.sch is there, and out is the whole of standard output.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  bool with_root;
  std::string out;
};

TEST(Sheet2kicadRun, RefusesWhatItCannotDoAndWritesNothing) {
  const std::vector<Refusal> cases = {
      {"no output directory", {}, true, kUsage},
      {"-o without a value", {"-o"}, true, kUsage},
      {"two output directories", {"-o", "a", "-o", "b"}, true, kUsage},
      {"an unknown option", {"-x", "-o", "a"}, true, kUsage},
      {"a word beside the options", {"board.sch", "-o", "a"}, true, kUsage},
      {"the design's own directory", {"-o", "."}, true,
       "The project may not go into the design's own directory: .\n"},
      {"a file for the directory", {"-o", "board.sch"}, true, "Not a directory: board.sch\n"},
      {"no root sheet", {"-o", "a"}, false, "problem: 1.sch: cannot be read: I/O error 02 1.sch\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path dir = temp.Subdir("board");
    Design design = Board();
    // With board.sch gone the program looks for 1.sch, which is the name its message then gives.
    if (!c.with_root) design.erase("board.sch");
    WriteDesign(dir, design);
    const auto before = Snapshot(dir);
    RunResult run = RunProgram("sheet2kicad", dir, c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(Snapshot(dir), before);
    // Looked for by itself, so that a directory made before the refusal and left empty is noticed
    // too.
    EXPECT_FALSE(fs::exists(dir / "a"));
  }
}

TEST(Sheet2kicadRun, AnswersHelpAndVersion) {
  TempDir temp;
  for (const char* word : {"--help", "-h", "/?"}) {
    // Run in a directory without a design: these answers must not depend on one.
    RunResult run = RunProgram("sheet2kicad", temp.Root(), {word});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with(kUsage)) << run.out;
  }
  RunResult version = RunProgram("sheet2kicad", temp.Root(), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "sheet2kicad (sheetkit) " SHEETKIT_VERSION "\n");
}

}  // namespace
}  // namespace sheetkit::test
