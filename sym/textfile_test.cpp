/*
 * Exercises block-wise file input and output against real files, links, a pipe and devices. The
 * tests set up a TestFiles, drive the open, write and close functions on it, and catch a failing
 * run with Ends. They then compare the exit code, the captured console and the bytes on disk, and
 * several also check that no handle stays open. Output is buffered, so the bytes on disk are
 * complete only after CloseFiles or FailRun.
 */
#include "textfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "ioreport.h"
#include "reader.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sheetkit::sym {
namespace {

namespace fs = std::filesystem;
using sheetkit::IoErrorReport;
using testing::Ends;
using testing::FileBytes;
using testing::TestFiles;
using Scratch = testing::ScratchDir;

// What cannot be opened as a description: no file, a directory, and on POSIX
// systems a pipe and a device, which would wait or never end.
TEST(OpenInput, RefusesAllButARegularFile) {
  Scratch scratch;
  std::vector<std::string> names = {scratch.Path("missing"), scratch.dir.string()};
#ifndef _WIN32
  ASSERT_EQ(mkfifo(scratch.Path("fifo").c_str(), 0600), 0);
  names.push_back(scratch.Path("fifo"));
  if (fs::exists("/dev/zero")) names.push_back("/dev/zero");
#endif
  for (const std::string& name : names) {
    TextInput input;
    EXPECT_FALSE(OpenInput(input, name)) << name;
    EXPECT_EQ(input.Handle, platform::kNoHandle) << name;
  }
  TextInput input;
  EXPECT_TRUE(OpenInput(input, scratch.Write("desc", "A\n")));
}

#ifndef _WIN32
TEST(ReadLine, ReadFailureEndsWithIoErrorReport) {
  // A directory opened as a file cannot be read.
  Scratch scratch;
  TestFiles test;
  // Sets the handle directly because OpenInput refuses a directory; the failure has to come from
  // the first read, inside ReadBlock.
  test.Files.Input.Handle = open(scratch.dir.string().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_NE(test.Files.Input.Handle, platform::kNoHandle);
  test.Files.Input.Name = "SUB";
  Reader reader(test.Files);
  int code = Ends([&] { ReadLine(reader); });
  // EISDIR fits in two hexadecimal digits, so it is itself the exit code and kReadFailedCode is
  // not used.
  ASSERT_EQ(code, EISDIR);
  EXPECT_EQ(test.Console(), IoErrorReport(EISDIR, "SUB"));
  EXPECT_EQ(test.Files.Input.Handle, platform::kNoHandle);
}
#endif

TEST(WriteOutput, WritesEveryByteAcrossBlocks) {
  Scratch scratch;
  TestFiles test;
  ASSERT_EQ(CreateOutput(test.Files, scratch.Path("out.L")), Created::kYes);
  std::string expected;
  // The pieces add up to 31890 bytes, so some straddle a block's end; three full blocks are
  // flushed and 7314 bytes stay buffered.
  for (int i = 0; i < 3000; ++i) {
    std::string piece = "line " + std::to_string(i) + "\r\n";
    WriteOutput(test.Files, piece);
    expected += piece;
  }
  // One call larger than the whole buffer: it fills the 878 bytes left, flushes three times on its
  // way, and leaves 7319 bytes for CloseFiles to write.
  WriteOutput(test.Files, std::string(3 * kTextBufferSize + 5, 'z'));
  expected += std::string(3 * kTextBufferSize + 5, 'z');
  CloseFiles(test.Files);
  EXPECT_EQ(FileBytes(scratch.Path("out.L")), expected);
  EXPECT_EQ(test.Console(), "");
}

TEST(CreateOutput, EmptiesAnExistingFileAndRefusesADirectory) {
  Scratch scratch;
  TestFiles test;
  std::string path = scratch.Write("old.L", "old contents");
  ASSERT_EQ(CreateOutput(test.Files, path), Created::kYes);
  // Nothing was written, so the close adds no bytes and the file stays as CreateOutput emptied it.
  CloseFiles(test.Files);
  EXPECT_EQ(FileBytes(path), "");
  fs::create_directory(scratch.dir / "dir.L");
  EXPECT_EQ(CreateOutput(test.Files, scratch.Path("dir.L")), Created::kNot);
  EXPECT_EQ(test.Files.Output.Handle, platform::kNoHandle);
}

// The output leads to the open description itself: it is neither emptied
// nor written, and nothing of it is left open.
TEST(CreateOutput, RefusesTheDescriptionItself) {
  struct Case {
    const char* label;
    void (*make)(const fs::path& description, const fs::path& output);
  };
  // Each way leads to the same file under CreateOutput's identity check, which compares the open
  // handles and not the names. The symbolic link holds only the file name, which resolves within
  // the scratch directory where the link lies.
  const Case cases[] = {
      {"the same name", [](const fs::path&, const fs::path&) {}},
      {"a hard link", [](const fs::path& d, const fs::path& o) { fs::create_hard_link(d, o); }},
      {"a symbolic link", [](const fs::path& d, const fs::path& o) { fs::create_symlink(d.filename(), o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch scratch;
    std::string description = scratch.Write("parts", "DEVICE N 1 1\n");
    std::string output = std::string(c.label) == "the same name" ? description : scratch.Path("parts.L");
    try {
      c.make(description, output);
    } catch (const fs::filesystem_error& e) {
      // Skipping leaves the whole test, not just this case; the same-name case comes first and
      // needs no link, so it has run by then.
      GTEST_SKIP() << "no links here: " << e.what();
    }
    TestFiles test;
    ASSERT_TRUE(OpenInput(test.Files.Input, description));
    EXPECT_EQ(CreateOutput(test.Files, output), Created::kIsTheInput);
    EXPECT_EQ(test.Files.Output.Handle, platform::kNoHandle);
    EXPECT_EQ(FileBytes(description), "DEVICE N 1 1\n");
  }
}

TEST(FailRun, KeepsTheOutputAndEndsWithTheCode) {
  Scratch scratch;
  TestFiles test;
  OpenInputBytes(test.Files.Input, "A\n", "DESC");
  ASSERT_EQ(CreateOutput(test.Files, scratch.Path("out.L")), Created::kYes);
  // These bytes fit in the buffer, so they reach the file only when FailRun finishes the output.
  WriteOutput(test.Files, "PREFIX\r\n");
  EXPECT_EQ(Ends([&] { FailRun(test.Files, "stop here", 1); }), 1);
  EXPECT_EQ(test.Console(), "stop here");
  EXPECT_EQ(FileBytes(scratch.Path("out.L")), "PREFIX\r\n");
  EXPECT_EQ(test.Files.Output.Handle, platform::kNoHandle);
}

// A full disk, in each place where the output is written.
TEST(FullDisk, EndsWithCode101) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* label;
    void (*step)(TextFiles&);
    const char* console;
  };
  // The three cases fail in WriteOutputBlocks, in CloseFiles and in FailRun itself. The first
  // needs one byte more than the buffer holds, since a full buffer is flushed only when another
  // byte follows.
  const Case cases[] = {
      {"block written while writing",
       [](TextFiles& files) { WriteOutput(files, std::string(kTextBufferSize + 1, 'x')); }, ""},
      {"last block written at the close", [](TextFiles& files) {
         WriteOutput(files, "PREFIX\r\n");
         CloseFiles(files);
       }, ""},
      {"last block written when a fault ends the run", [](TextFiles& files) {
         WriteOutput(files, "PREFIX\r\n");
         // The failed flush replaces exit code 1 with the write failure's code, and its report
         // follows the message.
         FailRun(files, "fault", 1);
       }, "fault"},
  };
  for (const Case& c : cases) {
    TestFiles test;
    ASSERT_EQ(CreateOutput(test.Files, "/dev/full"), Created::kYes);
    EXPECT_EQ(Ends([&] { c.step(test.Files); }), kWriteFailedCode) << c.label;
    // The report must appear exactly once: the output is already closed when the first two cases
    // reach FailRun, so it does not try the write again.
    EXPECT_EQ(test.Console(), c.console + IoErrorReport(kWriteFailedCode, "/dev/full")) << c.label;
    EXPECT_EQ(test.Files.Output.Handle, platform::kNoHandle) << c.label;
  }
}

}  // namespace
}  // namespace sheetkit::sym
