#include "textfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace sheetkit::sym {
namespace {

namespace fs = std::filesystem;
using testing::Ends;
using testing::FileBytes;
using testing::TestFiles;
using Scratch = testing::ScratchDir;

// Every physical line ReadRawLine gives for the open input, until the end.
std::vector<std::string> AllLines(TextFiles& files) {
  std::vector<std::string> lines;
  std::array<char, kRawLineCapacity> chars;
  std::size_t length;
  while (ReadRawLine(files, chars, length)) lines.emplace_back(chars.data(), length);
  // The end is final.
  EXPECT_FALSE(ReadRawLine(files, chars, length));
  EXPECT_EQ(length, 0u);
  return lines;
}

struct LineCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::string k300(300, 'x');
const std::string k255(255, 'x');

const LineCase kLineCases[] = {
    {"lf", "A\nB\n", {"A", "B"}},
    {"cr lf", "A\r\nB\r\n", {"A", "B"}},
    {"lone cr", "A\rB\r", {"A", "B"}},
    {"mixed ends", "A\r\rB\n\nC\r\n\r\nD", {"A", "", "B", "", "C", "", "D"}},
    {"lf cr is two ends", "A\n\rB", {"A", "", "B"}},
    {"no final line end", "A\nB", {"A", "B"}},
    {"empty", "", {}},
    {"one empty line", "\r\n", {""}},
    {"ctrl-z inside a line", "AB\x1A" "CD\nEF\n", {"AB"}},
    {"ctrl-z at a line start", "AB\n\x1A" "CD\n", {"AB"}},
    {"ctrl-z right after cr", "AB\r\x1A\nCD\n", {"AB"}},
    {"long line is cut", k300 + "\nB\n", {k255, "B"}},
    {"ctrl-z in the cut tail", k300 + "\x1A\nB\n", {k255}},
    {"nul and other bytes pass", std::string("A\0\t\xE4\n", 5), {std::string("A\0\t\xE4", 4)}},
    // The line end falls across the end of a buffer block.
    {"cr lf across blocks", std::string(kTextBufferSize - 1, 'y') + "\r\nB", {std::string(255, 'y'), "B"}},
    {"line across blocks", std::string(kTextBufferSize - 2, '\n') + "ABCD\n", [] {
       std::vector<std::string> lines(kTextBufferSize - 2, "");
       lines.push_back("ABCD");
       return lines;
     }()},
};

TEST(ReadRawLine, SplitsLinesFromMemory) {
  for (const LineCase& c : kLineCases) {
    TestFiles test;
    OpenInputBytes(test.files.input, c.bytes, "DESC");
    EXPECT_EQ(AllLines(test.files), c.lines) << c.label;
  }
}

TEST(ReadRawLine, SplitsLinesFromFile) {
  Scratch scratch;
  for (const LineCase& c : kLineCases) {
    TestFiles test;
    ASSERT_TRUE(OpenInput(test.files.input, scratch.Write("desc", c.bytes))) << c.label;
    EXPECT_EQ(AllLines(test.files), c.lines) << c.label;
  }
}

TEST(OpenInput, RefusesMissingFileAndDirectory) {
  Scratch scratch;
  TextInput input;
  EXPECT_FALSE(OpenInput(input, scratch.Path("missing")));
  EXPECT_EQ(input.handle, nullptr);
  EXPECT_FALSE(OpenInput(input, scratch.dir.string()));
  EXPECT_EQ(input.handle, nullptr);
}

TEST(ReadRawLine, ReadFailureEndsWithIoErrorReport) {
  // A directory opens as a stream on some systems but cannot be read.
  Scratch scratch;
  TestFiles test;
  test.files.input.handle = std::fopen(scratch.dir.string().c_str(), "rb");
  if (test.files.input.handle == nullptr) GTEST_SKIP() << "directories do not open as files here";
  test.files.input.name = "SUB";
  std::array<char, kRawLineCapacity> chars;
  std::size_t length;
  int code = Ends([&] { ReadRawLine(test.files, chars, length); });
  ASSERT_EQ(code, EISDIR);
  EXPECT_EQ(test.Console(), IoErrorReport(EISDIR, "SUB"));
  EXPECT_EQ(test.files.input.handle, nullptr);
}

TEST(IoErrorReport, ShowsCodeInTwoHexDigits) {
  EXPECT_EQ(IoErrorReport(2, "A"), "\r\nI/O error 02 A");
  EXPECT_EQ(IoErrorReport(kWriteFailedCode, "COUNTER8.L"), "\r\nI/O error 65 COUNTER8.L");
  EXPECT_EQ(IoErrorReport(0xAF, "x y"), "\r\nI/O error AF x y");
}

TEST(WriteOutput, WritesEveryByteAcrossBlocks) {
  Scratch scratch;
  TestFiles test;
  ASSERT_TRUE(CreateOutput(test.files.output, scratch.Path("out.L")));
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string piece = "line " + std::to_string(i) + "\r\n";
    WriteOutput(test.files, piece);
    WriteOutputChar(test.files, '\t');
    WriteOutputNumber(test.files, static_cast<unsigned>(i * 37));
    expected += piece + "\t" + std::to_string(i * 37);
  }
  WriteOutput(test.files, std::string(3 * kTextBufferSize + 5, 'z'));
  expected += std::string(3 * kTextBufferSize + 5, 'z');
  CloseFiles(test.files);
  EXPECT_EQ(FileBytes(scratch.Path("out.L")), expected);
  EXPECT_EQ(test.Console(), "");
}

TEST(CreateOutput, EmptiesAnExistingFileAndRefusesADirectory) {
  Scratch scratch;
  TestFiles test;
  std::string path = scratch.Write("old.L", "old contents");
  ASSERT_TRUE(CreateOutput(test.files.output, path));
  CloseFiles(test.files);
  EXPECT_EQ(FileBytes(path), "");
  fs::create_directory(scratch.dir / "dir.L");
  EXPECT_FALSE(CreateOutput(test.files.output, scratch.Path("dir.L")));
  EXPECT_EQ(test.files.output.handle, nullptr);
}

TEST(EndRun, KeepsTheOutputAndEndsWithTheCode) {
  Scratch scratch;
  TestFiles test;
  OpenInputBytes(test.files.input, "A\n", "DESC");
  ASSERT_TRUE(CreateOutput(test.files.output, scratch.Path("out.L")));
  WriteOutput(test.files, "PREFIX\r\n");
  EXPECT_EQ(Ends([&] { EndRun(test.files, "stop here", 1); }), 1);
  EXPECT_EQ(test.Console(), "stop here");
  EXPECT_EQ(FileBytes(scratch.Path("out.L")), "PREFIX\r\n");
  EXPECT_EQ(test.files.output.handle, nullptr);
}

// A full disk, in each place where the output is written.
TEST(FullDisk, EndsWithCode101) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* label;
    void (*step)(TextFiles&);
    const char* console;
  };
  const Case cases[] = {
      {"block written while writing",
       [](TextFiles& files) { WriteOutput(files, std::string(kTextBufferSize + 1, 'x')); }, ""},
      {"last block written at the close", [](TextFiles& files) {
         WriteOutput(files, "PREFIX\r\n");
         CloseFiles(files);
       }, ""},
      {"last block written when a fault ends the run", [](TextFiles& files) {
         WriteOutput(files, "PREFIX\r\n");
         EndRun(files, "fault", 1);
       }, "fault"},
  };
  for (const Case& c : cases) {
    TestFiles test;
    ASSERT_TRUE(CreateOutput(test.files.output, "/dev/full"));
    EXPECT_EQ(Ends([&] { c.step(test.files); }), kWriteFailedCode) << c.label;
    EXPECT_EQ(test.Console(), c.console + IoErrorReport(kWriteFailedCode, "/dev/full")) << c.label;
    EXPECT_EQ(test.files.output.handle, nullptr) << c.label;
  }
}

}  // namespace
}  // namespace sheetkit::sym
