// DRUV run as a program: console bytes, exit code and the library source file.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "run_program.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// Runs druv in a temporary directory and compares its console bytes, exit code and library source
// with text built here. A description NAME gives the library NAME.L beside it, and the library
// starts with the prefix block whatever the description holds. The case tables leave out the
// banner, and mostly the prefix block, which the loops put in front before comparing. One larger
// description, the counter, is shared by several tests, and its expected library comes from a
// single table of pins.
const std::string kBanner = "DRUV symbol generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";
const std::string kPrefix = "PREFIX\r\nEND\r\n\r\n";

// Lines joined, each ended by CR LF.
std::string CrLf(std::initializer_list<std::string_view> lines) {
  // The last line gets its CR LF too, so an empty string at the end of a list makes the blank line
  // that closes a symbol's block.
  std::string text;
  for (std::string_view line : lines) text += std::string(line) + "\r\n";
  return text;
}

// Covers the ways a pin finds its place. "D0" with eight numbers becomes D0 to D7, and the "+"
// carries the list on to the next line. After POWER the pins fill what is still free: nine pins on
// the left, eight on the right and one on top leave L10, R9, R10 and T2 for 10, 11, 21 and 22, in
// that order.
const std::string kCounterDescription = CrLf({
    "DEVICE COUNTER8 4 10",
    "I CLK 1",
    "I D0 2 3 4 5+",
    "6 7 8 9",
    "RIGHT",
    "O Q0 12 13 14 15 16 17 18 19",
    "TOP",
    "B NC 20",
    "POWER",
    "P VCC 10 11",
    "P GND 21 22",
});

// The library source of the counter: `quote` stands around each pin number.
std::string CounterLibrary(std::string_view size_line, std::string_view quote) {
  struct Pin {
    const char* position;
    const char* number;
    const char* type;
    const char* name;
  };
  // Rows stand in order of position, left, right, then top, and not in the order of the
  // description: pin 11 follows 19, and 20 stands between the two GND pins. The unused T3 and T4
  // get no line in the library.
  const Pin pins[] = {
      {"L1", "1", "IN", "CLK"},    {"L2", "2", "IN", "D0"},     {"L3", "3", "IN", "D1"},
      {"L4", "4", "IN", "D2"},     {"L5", "5", "IN", "D3"},     {"L6", "6", "IN", "D4"},
      {"L7", "7", "IN", "D5"},     {"L8", "8", "IN", "D6"},     {"L9", "9", "IN", "D7"},
      {"L10", "10", "PWR", "VCC"}, {"R1", "12", "OUT", "Q0"},   {"R2", "13", "OUT", "Q1"},
      {"R3", "14", "OUT", "Q2"},   {"R4", "15", "OUT", "Q3"},   {"R5", "16", "OUT", "Q4"},
      {"R6", "17", "OUT", "Q5"},   {"R7", "18", "OUT", "Q6"},   {"R8", "19", "OUT", "Q7"},
      {"R9", "11", "PWR", "VCC"},  {"R10", "21", "PWR", "GND"}, {"T1", "20", "I/O", "NC"},
      {"T2", "22", "PWR", "GND"},
  };
  // The size line comes from the caller because its last field depends on the keyword, 1 for
  // DEVICE and GRIDARRAY for PGA.
  std::string text = kPrefix + CrLf({"'COUNTER8'", "REFERENCE 'U'", size_line});
  for (const Pin& pin : pins) {
    text += std::string(pin.position) + "\t" + std::string(quote) + pin.number + std::string(quote) + "\t" +
            pin.type + "\t'" + pin.name + "'\r\n";
  }
  // The blank line that closes the symbol's block.
  return text + "\r\n";
}

TEST(Druv, WorkedExample) {
  TempDir dir;
  WriteBytes(dir.Root() / "COUNTER8", kCounterDescription);
  RunResult run = RunProgram("druv", dir.Root(), {"COUNTER8"});
  EXPECT_EQ(run.out, kBanner + "DEVICE COUNTER8 4 10\r\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir.Root() / "COUNTER8.L"), CounterLibrary("4 10 1", ""));
  // The description and its library are the two entries, so a scratch file left behind would show
  // here.
  EXPECT_EQ(Snapshot(dir.Root()).size(), 2u);
}

TEST(Druv, WorkedExampleAsGridArray) {
  TempDir dir;
  std::string description = kCounterDescription;
  // Overwrites the six letters of "DEVICE" and leaves the rest alone, so the pins land as before
  // and only the size line and the quotes around the numbers may differ.
  description.replace(0, 6, "PGA");
  WriteBytes(dir.Root() / "COUNTER8", description);
  RunResult run = RunProgram("druv", dir.Root(), {"COUNTER8"});
  EXPECT_EQ(run.out, kBanner + "PGA COUNTER8 4 10\r\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir.Root() / "COUNTER8.L"), CounterLibrary("4 10 GRIDARRAY", "'"));
}

TEST(Druv, UsageTouchesNoFile) {
  // One argument too few and one too many. "A" exists and is a good description, so a run that
  // simply took its first argument would leave an A.L and change the snapshot.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"A", "B"}}) {
    TempDir dir;
    WriteBytes(dir.Root() / "A", "DEVICE N 1 1\r\n");
    auto before = Snapshot(dir.Root());
    RunResult run = RunProgram("druv", dir.Root(), args);
    EXPECT_EQ(run.out, kBanner + "Usage: DRUV infile (no extension !)");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Snapshot(dir.Root()), before);
  }
}

TEST(Druv, DescriptionThatCannotBeOpened) {
  TempDir dir;
  // A name that exists but is a directory must give the same report as NOPE, which does not exist.
  fs::create_directory(dir.Root() / "SUB");
  for (const char* name : {"NOPE", "SUB"}) {
    RunResult run = RunProgram("druv", dir.Root(), {name});
    EXPECT_EQ(run.out, kBanner + "Couldn't open " + name) << name;
    EXPECT_EQ(run.exit_code, 1) << name;
    // The description has to be opened before the output is created, or a mistyped name would
    // leave an empty library behind.
    EXPECT_FALSE(fs::exists(dir.Root() / (std::string(name) + ".L"))) << name;
  }
}

TEST(Druv, OutputThatCannotBeCreated) {
  TempDir dir;
  WriteBytes(dir.Root() / "X", "DEVICE N 1 1\r\n");
  // A directory already holding the output's name makes the creation fail although the description
  // is good.
  fs::create_directory(dir.Root() / "X.L");
  RunResult run = RunProgram("druv", dir.Root(), {"X"});
  EXPECT_EQ(run.out, kBanner + "Couldn't create X.L");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(fs::is_directory(dir.Root() / "X.L"));
}

TEST(Druv, NameIsTakenAsGivenAndOutputReplaced) {
  TempDir dir;
  WriteBytes(dir.Root() / "CPU.TXT", "DEVICE CPU 1 1\r\n");
  // Far longer than the new library, so old bytes would remain after its end if the file were
  // overwritten without being cut to nothing first.
  WriteBytes(dir.Root() / "CPU.TXT.L", std::string(20000, 'x'));
  RunResult run = RunProgram("druv", dir.Root(), {"CPU.TXT"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir.Root() / "CPU.TXT.L"), kPrefix + "'CPU'\r\nREFERENCE 'U'\r\n1 1 1\r\n\r\n");
  // ".L" is added to the whole name and does not replace ".TXT".
  EXPECT_FALSE(fs::exists(dir.Root() / "CPU.L"));
}

// Each fault of a description: the echo of the header line, the report, the
// output closed with what was written.
TEST(Druv, ReportsFaults) {
  // Goes out once the header line has been accepted, so only faults in the lines after it have
  // these in their output. The size line differs from row to row and is added there.
  const std::string header = "'N'\r\nREFERENCE 'U'\r\n";
  struct Case {
    std::string description;
    std::string console;  // after the banner
    std::string output;   // after the prefix block
  };
  // The caret stands under the last character read: for "DEVICE N X 4" that is the space before
  // the X, for "DEVICE N 0 4" the 0 itself. 65537 and 65540 would pass as 1 and 4 if cut to 16
  // bits before the range check. A second LEFT starts again at the first position, so B meets A.
  // Blank lines move the position on, and 256 of them must not wrap a byte back to the start. A 1
  // by 1 symbol has room for four power pins, so the fifth is refused.
  const Case cases[] = {
      {"DEVICE\r\n", "DEVICE\r\nDEVICE\r\n^", ""},
      {"DEVICEX 1 1\r\n", "DEVICEX 1 1\r\nDEVICEX 1 1\r\n^", ""},
      {"\r\nRIGHT\r\n", "\r\nRIGHT\r\nRIGHT\r\n^", ""},
      {"DEVICE N 4\r\n", "DEVICE N 4\r\nExpected space\r\nDEVICE N 4\r\n         ^", ""},
      {"DEVICE N\r\n", "DEVICE N\r\nExpected space\r\nDEVICE N\r\n       ^", ""},
      {"DEVICE N 0 4\r\n", "DEVICE N 0 4\r\nBad X size:\r\nDEVICE N 0 4\r\n         ^", ""},
      {"DEVICE N X 4\r\n", "DEVICE N X 4\r\nBad X size:\r\nDEVICE N X 4\r\n        ^", ""},
      {"DEVICE N 65537 10\r\n", "DEVICE N 65537 10\r\nBad X size:\r\nDEVICE N 65537 10\r\n             ^", ""},
      {"DEVICE N 256 1\r\n", "DEVICE N 256 1\r\nBad X size:\r\nDEVICE N 256 1\r\n           ^", ""},
      {"DEVICE N 4 256\r\n", "DEVICE N 4 256\r\nBad Y size:\r\nDEVICE N 4 256\r\n             ^", ""},
      {"DEVICE N 4 65540\r\n", "DEVICE N 4 65540\r\nBad Y size:\r\nDEVICE N 4 65540\r\n               ^", ""},
      {"DEVICE N 4 0\r\n", "DEVICE N 4 0\r\nBad Y size:\r\nDEVICE N 4 0\r\n           ^", ""},
      {"DEVICE N 4 4 X\r\n", "DEVICE N 4 4 X\r\nExpected end of line\r\nDEVICE N 4 4 X\r\n           ^", ""},
      {"DEVICE N 4 4\r\nI CLK\r\n", "DEVICE N 4 4\r\nExpected space\r\nI CLK\r\n    ^", header + "4 4 1\r\n"},
      {"DEVICE N 1 4\r\nI D0 1 2 3 4 5\r\n",
       "DEVICE N 1 4\r\nPosition already used, or exceeded allocated size.\r\nI D0 1 2 3 4 5\r\n             ^",
       header + "1 4 1\r\n"},
      {"DEVICE N 1 4\r\nLEFT\r\nI A 1\r\nLEFT\r\nI B 2\r\n",
       "DEVICE N 1 4\r\nPosition already used, or exceeded allocated size.\r\nI B 2\r\n    ^",
       header + "1 4 1\r\n"},
      {"DEVICE N 1 1\r\n" + std::string(256, '\n') + "I A 1\r\n",
       "DEVICE N 1 1\r\nPosition already used, or exceeded allocated size.\r\nI A 1\r\n    ^",
       header + "1 1 1\r\n"},
      {"DEVICE N 1 1\r\nPOWER\r\nP V 1 2 3 4 5\r\n",
       "DEVICE N 1 1\r\nSymbol too small, increase size.\r\nP V 1 2 3 4 5\r\n            ^", header + "1 1 1\r\n"},
      {"DEVICE N 1 1\r\n" + std::string(1023, '\n'), "DEVICE N 1 1\r\n\r\n^", header + "1 1 1\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.Root() / "D", c.description);
    RunResult run = RunProgram("druv", dir.Root(), {"D"});
    EXPECT_EQ(run.out, kBanner + c.console) << c.description;
    EXPECT_EQ(run.exit_code, 1) << c.description;
    // Pins placed before the fault are missing from the library, as in the row with D0: a symbol's
    // pin lines are written only when its block is complete.
    EXPECT_EQ(ReadBytes(dir.Root() / "D.L"), kPrefix + c.output) << c.description;
  }
}

TEST(Druv, FaultInThirdBlockKeepsTheFirstTwo) {
  const std::string blocks = CrLf({"DEVICE A 1 1", "I X 1", "DEVICE B 1 1", "POWER", "P V 2"});
  // Pin 2 of B is a power pin, yet it lands on L1, since no other pin has taken that position.
  const std::string written = kPrefix + CrLf({"'A'", "REFERENCE 'U'", "1 1 1", "L1\t1\tIN\t'X'", "",
                                              "'B'", "REFERENCE 'U'", "1 1 1", "L1\t2\tPWR\t'V'", ""});
  struct Case {
    std::string third;
    std::string console;
    std::string output;
  };
  // The two faults differ in how much of C survives. With one position on the left, Z fails after
  // C's header lines were written, while a bad size stops the run before any of them.
  const Case cases[] = {
      {CrLf({"DEVICE C 2 1", "I Y 1", "I Z 2"}),
       "DEVICE C 2 1\r\nPosition already used, or exceeded allocated size.\r\nI Z 2\r\n    ^",
       written + CrLf({"'C'", "REFERENCE 'U'", "2 1 1"})},
      {CrLf({"DEVICE C 0 1", "I Y 1"}), "DEVICE C 0 1\r\nBad X size:\r\nDEVICE C 0 1\r\n         ^", written},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.Root() / "D", blocks + c.third);
    RunResult run = RunProgram("druv", dir.Root(), {"D"});
    EXPECT_EQ(run.out, kBanner + "DEVICE A 1 1\r\nDEVICE B 1 1\r\n" + c.console);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(ReadBytes(dir.Root() / "D.L"), c.output);
  }
}

// The library source is written to a device that is always full.
TEST(Druv, FullDiskEndsWithIoError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::string description;
    std::string console;  // after the banner
  };
  // Libraries this small stay in the buffer until the files are closed, so the write fails after
  // the console text of the run. In the second row the fault in the description is reported first,
  // and the I/O error then follows and replaces exit code 1 with 101.
  const Case cases[] = {
      {"DEVICE N 1 1\r\nI A 1\r\n", "DEVICE N 1 1\r\n\r\nI/O error 65 X.L"},
      {"DEVICE N 1 1\r\nI A\r\n", "DEVICE N 1 1\r\nExpected space\r\nI A\r\n  ^\r\nI/O error 65 X.L"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.Root() / "X", c.description);
    // Opening the link succeeds, so the failure comes from the write and not from creating the
    // file.
    fs::create_symlink("/dev/full", dir.Root() / "X.L");
    RunResult run = RunProgram("druv", dir.Root(), {"X"});
    EXPECT_EQ(run.out, kBanner + c.console) << c.description;
    EXPECT_EQ(run.exit_code, 101) << c.description;
    EXPECT_EQ(ReadBytes(dir.Root() / "X"), c.description);
  }
}

// The console is only a view of the run: whether nobody reads it or it is not
// there at all, the library source comes out whole and holds nothing else.
TEST(Druv, ConsoleNobodySeesLeavesTheOutputWhole) {
  struct Case {
    const char* label;
    bool output_unread;
    bool close_standard_streams;
  };
  // With the standard streams closed, a POSIX system gives the lowest free descriptors to the next
  // files opened. Console text sent to descriptor 1 could then end up in the library, which the
  // comparison of the whole file would reveal.
  const Case cases[] = {
      {"standard output a pipe nobody reads", true, false},
      {"standard input and output closed", false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.Root() / "COUNTER8", kCounterDescription);
    RunOptions options;
    options.args = {"COUNTER8"};
    options.output_unread = c.output_unread;
    options.close_standard_streams = c.close_standard_streams;
    RunResult run = RunProgram("druv", dir.Root(), options);
    EXPECT_EQ(run.exit_code, 0) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(ReadBytes(dir.Root() / "COUNTER8.L"), CounterLibrary("4 10 1", "")) << c.label;
  }
}

TEST(Druv, ReadsTheFileAsText) {
  struct Case {
    const char* label;
    std::string description;
    std::string console;  // after the banner
    std::string output;   // after the prefix block
  };
  // 256 characters; the last, a further pin number, is past the cut.
  const std::string long_line = "I A 1" + std::string(250, ' ') + "2";
  // The end of the input is echoed as a line holding 0x1A when no symbol came before it. Comment
  // lines vanish, even inside a continued list, while blank ones are echoed ahead of the first
  // header. The name A has no digit to count up, so both its pins are called A. The literal is
  // split after \x1A because the D and E of DEVICE would be read as more hex digits. In the last
  // row pin 2 is cut off with the line's end, which leaves L2 free for B.
  const Case cases[] = {
      {"empty", "", "\x1A\r\n", ""},
      {"comments and blank lines", "; quad nand\r\n\r\n  # power\r\n \t \r\n", "\r\n\r\n\x1A\r\n", ""},
      {"lf, lone cr, tabs, case and comments",
       "# made by hand\ndevice\tnand2  1\t2\r; inputs\ri a 1+\n  ; still the list\n2\n\tpower\nP  Vcc 3\n",
       "DEVICE NAND2 1 2\r\n",
       CrLf({"'NAND2'", "REFERENCE 'U'", "1 2 1", "L1\t1\tIN\t'A'", "L2\t2\tIN\t'A'", "R1\t3\tPWR\t'VCC'", ""})},
      {"ctrl-z ends the input", "DEVICE N 2 1\r\nI A 1\r\n\x1A" "DEVICE M 9 9\r\nI B 1 1 1\r\n", "DEVICE N 2 1\r\n",
       CrLf({"'N'", "REFERENCE 'U'", "2 1 1", "L1\t1\tIN\t'A'", ""})},
      {"long line cut at 255", "DEVICE N 1 2\r\n" + long_line + "\r\nI B 5\r\n", "DEVICE N 1 2\r\n",
       CrLf({"'N'", "REFERENCE 'U'", "1 2 1", "L1\t1\tIN\t'A'", "L2\t5\tIN\t'B'", ""})},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.Root() / "D", c.description);
    RunResult run = RunProgram("druv", dir.Root(), {"D"});
    EXPECT_EQ(run.out, kBanner + c.console) << c.label;
    // An input without a single symbol is no fault: the run succeeds and the library holds the
    // prefix block alone.
    EXPECT_EQ(run.exit_code, 0) << c.label;
    EXPECT_EQ(ReadBytes(dir.Root() / "D.L"), kPrefix + c.output) << c.label;
  }
}

}  // namespace
}  // namespace sheetkit::test
