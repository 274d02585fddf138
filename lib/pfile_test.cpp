/*
 * Runs the buffered files, the pending I/O status and the failure path in-process, on temporary
 * directories and on the devices /dev/null and /dev/full. A call that is expected to end the
 * program runs inside EndCode, which turns the thrown Ended into an exit code; the Harness stays
 * usable afterwards, so its captured output can be compared byte for byte with the message. Many
 * tests drive one BufferedFile through several openings, and captured output piles up until it is
 * cleared, so checks that it is still empty also cover the earlier steps. The error numbers and
 * devices are those of Linux.
 */
#include "pfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/in_process.h"

namespace sheetkit {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using test::Ended;
// An IoState whose failures throw and whose console output is kept.
using Harness = test::CapturedIo;

// Runs `body`; returns the exit code it ended with, or -1 when it returned.
template <typename Body>
int EndCode(Body&& body) {
  // Ended is the one exception caught; anything else escapes to the test framework and fails the
  // test instead of passing for an exit code.
  try {
    body();
  } catch (const Ended& ended) {
    return ended.code;
  }
  // The exit codes expected in these tests are 1 and 7, so -1 cannot be mistaken for one of them.
  return -1;
}

// Copies Limit - Buffer bytes, which is the data for a file opened for reading; while writing,
// Limit is the end of the buffer and the copy would take in bytes not yet filled. The length is
// passed explicitly, so zero bytes in the data do not cut the string short. The file must be open.
std::string Contents(const BufferedFile& file) {
  return std::string(reinterpret_cast<const char*>(file.Buffer), file.DataSize());
}

// The code is an int printed in hexadecimal: 101 is 6 * 16 + 5 and gives 65, and 13 is padded to
// 0D. The limit of 79 counts the name alone, not the text before it, and an empty name leaves the
// space after the code in place.
TEST(IoErrorReportTest, CodeInTwoUpperCaseHexDigitsThenTheNameCutTo79) {
  const std::string long_name(100, 'n');
  struct Case {
    int code;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {2, "A.SCH", "\r\nI/O error 02 A.SCH"},
      {101, "P.tie", "\r\nI/O error 65 P.tie"},
      {0xAB, "x", "\r\nI/O error AB x"},
      {0x1FE, "x", "\r\nI/O error FE x"},  // codes above 255 show their low 8 bits
      {13, "", "\r\nI/O error 0D "},
      {2, long_name, "\r\nI/O error 02 " + std::string(79, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(IoErrorReport(c.code, c.name), c.expected) << c.code;
}

// A name in a message goes to a terminal with its control bytes shown, and
// a report cuts it at 79 bytes first, as a file or a pipe gets it: what the
// two show is the same part of the name.
TEST(ConsoleNameTest, ATerminalGetsTheNameShownAPipeItsBytes) {
  // The escape byte is the 79th of these 82 bytes, the last one a report keeps. Cutting comes
  // before showing: the terminal's report ends in ^[ and is one character longer than the pipe's.
  // Showing first and cutting afterwards would split that pair. FailNaming's message is not cut at
  // all.
  const std::string name = std::string(78, 'n') + "\x1b[2J";
  struct Case {
    bool terminal;
    std::string failed;  // FailNaming's message
    std::string report;  // the I/O error report
  };
  const Case cases[] = {
      {false, "Not here: " + name, "\r\nI/O error 02 " + name.substr(0, 79)},
      {true, "Not here: " + std::string(78, 'n') + "^[[2J", "\r\nI/O error 02 " + std::string(78, 'n') + "^["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    Harness h;
    h.io.CaptureAsTerminal = c.terminal;
    EXPECT_EQ(EndCode([&] { FailNaming(h.io, "Not here: ", name); }), 1);
    EXPECT_EQ(h.out, c.failed);
    // IoErrorReportFor returns the text and ends nothing, so it needs no EndCode and leaves h.out
    // as FailNaming left it.
    EXPECT_EQ(IoErrorReportFor(h.io, 2, name), c.report);
  }
}

TEST(IoStatusTest, LaterFailureReplacesEarlierAndTakingClearsIt) {
  IoState io;
  SetStatus(io, 2);
  SetStatus(io, 0);  // success changes nothing
  EXPECT_EQ(io.Status, 2);
  SetStatus(io, 13);
  EXPECT_EQ(TakeStatus(io), 13);
  EXPECT_EQ(TakeStatus(io), 0);
  // ENOSPC is 28 on Linux and would print as 1C; recorded as kDiskFullCode it prints as 65, as the
  // /dev/full tests further down show.
  SetStatus(io, ENOSPC);  // a full device, however the system says it
  EXPECT_EQ(TakeStatus(io), kDiskFullCode);
}

TEST(CheckIOTest, APendingFailureIsReportedWithTheFileAtHand) {
  Harness h;
  BufferedFile file;
  // No file is opened here: CheckIO needs nothing but the name and the pending status.
  file.Name = "CPU.SCH";
  SetStatus(h.io, 5);
  EXPECT_EQ(EndCode([&] { CheckIO(h.io, file); }), 1);
  EXPECT_EQ(h.out, "\r\nI/O error 05 CPU.SCH");
  // The status is taken before the run ends, so the same failure cannot be reported a second time.
  EXPECT_EQ(h.io.Status, 0);
}

TEST(ConsoleHoldTest, HeldTextGoesWithTheNextWriteOrTheFailure) {
  Harness h;
  // Holding and writing leave the bytes as they are: the escape byte reaches the output unchanged.
  ConsoleHold(h.io, "\rToo long: 2:A:3\x1b\r\n");
  EXPECT_EQ(h.out, "");
  ConsoleWrite(h.io, ".");
  EXPECT_EQ(h.out, "\rToo long: 2:A:3\x1b\r\n.");
  ConsoleWrite(h.io, ".");
  EXPECT_EQ(h.out, "\rToo long: 2:A:3\x1b\r\n..") << "held once, sent once";

  h.out.clear();
  // Held text must leave with the failure's message and ahead of it; otherwise what the program
  // had to say about its last sheet would be lost when it ends.
  ConsoleHold(h.io, "kept ");
  EXPECT_EQ(EndCode([&] { Fail(h.io, "Output buffer overflow !\r\n"); }), 1);
  EXPECT_EQ(h.out, "kept Output buffer overflow !\r\n");
}

TEST(OpenFileIfPresentTest, OnlyAMissingNameIsPassedOver) {
  TempDir dir;
  WriteBytes(dir.Root() / "a.sch", "sheet");
  // A directory under a sheet's name exists but cannot be read as a file, which makes it the
  // counterpart to the missing b.sch.
  fs::create_directory(dir.Root() / "sub.sch");
  Harness h;
  BufferedFile file;
  EXPECT_FALSE(OpenFileIfPresent(h.io, file, 64, OpenMode::kRead, (dir.Root() / "b.sch").string()));
  EXPECT_FALSE(file.IsOpen());
  // A status left pending here would make the next CheckIO end the program over a file that was
  // allowed to be missing.
  EXPECT_EQ(h.io.Status, 0);
  EXPECT_EQ(h.out, "");
  ASSERT_TRUE(OpenFileIfPresent(h.io, file, 64, OpenMode::kRead, (dir.Root() / "a.sch").string()));
  EXPECT_EQ(Contents(file), "sheet");
  CloseFile(h.io, file);
  const std::string sub = (dir.Root() / "sub.sch").string();
  // The name exists, so this is not the case that returns false: it takes the ordinary failure
  // path and ends with code 1.
  EXPECT_EQ(EndCode([&] { OpenFileIfPresent(h.io, file, 64, OpenMode::kRead, sub); }), 1);
  EXPECT_EQ(h.out, IoErrorReport(EISDIR, sub));
}

// A file that cannot be read ends nothing: the caller gets the error number
// to report as it sees fit.
TEST(TryReadFileTest, GivesTheFailureInsteadOfEnding) {
  TempDir dir;
  WriteBytes(dir.Root() / "a.sch", "sheet");
  fs::create_directory(dir.Root() / "sub.sch");
  struct Case {
    const char* name;
    int error;
    std::string contents;
  };
  const Case cases[] = {
      {"a.sch", 0, "sheet"},
      {"b.sch", ENOENT, ""},
      {"sub.sch", EISDIR, ""},  // opened, then not read
  };
  for (const Case& c : cases) {
    Harness h;
    BufferedFile file;
    const std::string name = (dir.Root() / c.name).string();
    EXPECT_EQ(TryReadFile(h.io, file, 64, OpenMode::kReadOnly, name), c.error) << c.name;
    // The directory case matters most here: its opening succeeds and the read fails, so the object
    // has to be closed again on the way out.
    EXPECT_EQ(file.IsOpen(), c.error == 0) << c.name;
    // Contents is called only for an open file, because Buffer is null after a failure.
    EXPECT_EQ(file.IsOpen() ? Contents(file) : "", c.contents) << c.name;
    EXPECT_EQ(h.io.Status, 0) << c.name;
    EXPECT_EQ(h.out, "") << c.name;
    // InHand is set even when the opening fails. It is cut to kReportNameLength, so comparing it
    // with the uncut name relies on a temporary path short enough to fit.
    EXPECT_EQ(h.io.InHand, name) << c.name;
  }
}

TEST(FailTest, AFailedOperationIsReportedWithTheNameGiven) {
  Harness h;
  const std::string long_name(100, 'd');
  // An int as second argument selects the overload that builds the I/O error report; text in that
  // place is written as it stands, as in the last case below. Nothing is left pending by either
  // route.
  EXPECT_EQ(EndCode([&] { Fail(h.io, ENOENT, long_name); }), 1);
  EXPECT_EQ(h.out, IoErrorReport(ENOENT, long_name));
  EXPECT_EQ(h.io.Status, 0);
  Harness full;
  EXPECT_EQ(EndCode([&] { Fail(full.io, ENOSPC, "out"); }), 1);
  EXPECT_EQ(full.out, IoErrorReport(kDiskFullCode, "out"));
  Harness coded;
  // The default exit code is 1, so 7 proves that the code handed in is the one that reaches the
  // end of the program.
  EXPECT_EQ(EndCode([&] { Fail(coded.io, "stop", 7); }), 7);
  EXPECT_EQ(coded.out, "stop");
}

// A program whose standard output holds only documents takes the same
// failure path to standard error: the message as one line, held text first.
TEST(FailTest, AProgramOfDocumentsFailsOnStandardError) {
  struct Case {
    const char* what;
    std::string message;
    std::string line;
  };
  // The line end in front of a report is dropped and one is added behind it. The usage text
  // already ends in a line end and gets no second one. The line end is taken off the message
  // itself, not off the held text that precedes it.
  const Case kCases[] = {
      {"a report after its line end", IoErrorReport(ENOENT, "none.L"), "I/O error 02 none.L\n"},
      {"a usage of two lines", "Usage: a\n       b\n", "Usage: a\n       b\n"},
      {"words without a line end", "Not a directory: out", "Not a directory: out\n"},
  };
  for (const Case& c : kCases) {
    Harness h;
    std::string err;
    // Without ErrorCapture the text for standard error would be dropped while Capture is set, and
    // there would be nothing to compare.
    h.io.ErrorCapture = &err;
    h.io.FailsOnStandardError = true;
    ConsoleHold(h.io, "held ");
    EXPECT_EQ(EndCode([&] { Fail(h.io, c.message); }), 1) << c.what;
    EXPECT_EQ(err, "held " + c.line) << c.what;
    EXPECT_EQ(h.out, "") << c.what;
  }
}

TEST(FlushRunsTest, RunsGoOutInOrderHoweverManyThereAre) {
  TempDir dir;
  fs::path path = dir.Root() / "out.tie";
  // More runs than one gathered write takes, empty ones among them.
  std::string bytes;
  // The letters repeat only every 26 bytes, so a run that is lost or out of place changes the
  // result.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>('a' + i % 26);
  std::vector<platform::ByteRun> runs;
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Cuts the 3000 bytes into 1500 runs of two and puts an empty run behind each one whose offset
  // is a multiple of 14, which makes 215 more. The total of 1715 is above the 1024 pieces that
  // Linux takes in one gathered write, so the list has to go out in several.
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    runs.push_back({at + i, 2});
    if (i % 7 == 0) runs.push_back({at, 0});
  }
  Harness h;
  BufferedFile file;
  // A buffer of 8 bytes is enough for 3000 bytes of output, since the runs point into `bytes` and
  // do not pass through the buffer.
  OpenFile(h.io, file, 8, OpenMode::kWrite, path.string());
  FlushRuns(h.io, file, runs);
  CloseFile(h.io, file);
  EXPECT_EQ(ReadBytes(path), bytes);

  // Opening again empties the file, so an empty result means that the empty list wrote nothing,
  // not even the unfilled buffer.
  OpenFile(h.io, file, 8, OpenMode::kWrite, path.string());
  FlushRuns(h.io, file, {});
  CloseFile(h.io, file);
  EXPECT_EQ(ReadBytes(path), "") << "no runs, no bytes";
  EXPECT_EQ(h.out, "");

  // /dev/full can be opened, but each write of data to it fails with ENOSPC, so the failure comes
  // from FlushRuns and not from OpenFile.
  OpenFile(h.io, file, 8, OpenMode::kWrite, "/dev/full");
  EXPECT_EQ(EndCode([&] { FlushRuns(h.io, file, {{at, 1}}); }), 1);
  EXPECT_EQ(h.out, "\r\nI/O error 65 /dev/full");
}

TEST(DiskWatchTest, FilesWrittenUnderAWatchAreSyncedWithIt) {
  TempDir dir;
  Harness h;
  BufferedFile file;
  {
    DiskWatch watch;
    // The watch has to be in place before the first file is written, and the sync comes after the
    // last one is closed.
    WatchDisk(h.io, file, watch, dir.Root().string());
    for (const char* name : {"a.tie", "b.tie"}) {
      OpenFile(h.io, file, 8, OpenMode::kWrite, (dir.Root() / name).string());
      *file.Pos++ = static_cast<std::uint8_t>(name[0]);
      // FlushFile must come first: until then the byte exists only in the buffer, and there is
      // nothing for the system to put on stable storage.
      FlushFile(h.io, file);
      FlushToDiskUnlessWatched(h.io, file);
      CloseFile(h.io, file);
    }
    SyncWatchedDisk(h.io, file, watch);
    // The sync gives up the handle, so the destructor of the watch finds nothing left to close.
    EXPECT_EQ(watch.Handle, platform::kNoHandle);
  }
  EXPECT_EQ(ReadBytes(dir.Root() / "a.tie"), "a");
  EXPECT_EQ(ReadBytes(dir.Root() / "b.tie"), "b");
  EXPECT_EQ(h.out, "");

  DiskWatch missing;
  const std::string nowhere = (dir.Root() / "nowhere").string();
  // The report has to name the directory, although the same BufferedFile last held b.tie.
  EXPECT_EQ(EndCode([&] { WatchDisk(h.io, file, missing, nowhere); }), 1);
  EXPECT_EQ(h.out, IoErrorReport(ENOENT, nowhere));
}

TEST(OpenFileTest, MissingFileReportsCode02AndEnds) {
  TempDir dir;
  Harness h;
  BufferedFile file;
  std::string name = (dir.Root() / "missing.sch").string();
  EXPECT_EQ(EndCode([&] { OpenFile(h.io, file, 131072, OpenMode::kRead, name); }), 1);
  EXPECT_EQ(h.out, IoErrorReport(2, name));
  // The 15 characters before the name are spelled out, so the wording is checked without relying
  // on IoErrorReport.
  EXPECT_EQ(h.out.substr(0, 15), "\r\nI/O error 02 ");
}

TEST(OpenFileTest, DirectoryIsNoFileWithOrWithoutWriteAccess) {
  TempDir dir;
  // The two modes fail at different points: asking for write access makes the opening of a
  // directory fail, while a read-only opening succeeds and the read fails. The user must see the
  // same report for both.
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadOnly}) {
    Harness h;
    BufferedFile file;
    std::string name = dir.Root().string();
    EXPECT_EQ(EndCode([&] { OpenFile(h.io, file, 16, mode, name); }), 1);
    EXPECT_EQ(h.out, IoErrorReport(EISDIR, name));
  }
}

TEST(OpenFileTest, ReadsTheWholeFileWhateverItsSize) {
  TempDir dir;
  struct Case {
    std::size_t capacity;
    std::size_t size;
    bool oversized;
  };
  // The sizes lie on both sides of the capacity: a file of exactly 16 bytes still fits, and 17 is
  // the first size that sets Oversized.
  const Case cases[] = {
      {16, 0, false},  {16, 5, false},           {16, 16, false},
      {16, 17, true},  {16, 5000, true},          {131072, 131072, false},
      {131072, 131073, true},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // i * 7 alone would repeat every 256 bytes and hide a block read to the wrong place. The term
    // i / 251 breaks that: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in its low 8 bits.
    for (std::size_t i = 0; i < c.size; ++i) bytes += static_cast<char>(i * 7 + i / 251);
    fs::path path = dir.Root() / "s.sch";
    WriteBytes(path, bytes);
    Harness h;
    BufferedFile file;
    OpenFile(h.io, file, c.capacity, OpenMode::kRead, path.string());
    // Pos must point into the final buffer, also when the file was larger than the capacity asked
    // for.
    EXPECT_EQ(file.Pos, file.Buffer);
    EXPECT_EQ(Contents(file), bytes) << c.size;
    EXPECT_EQ(file.Oversized, c.oversized) << c.size;
    EXPECT_GE(file.Capacity, file.DataSize());
    CloseFile(h.io, file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(h.out, "");
  }
}

TEST(OpenFileTest, ARefusedFileLargerThanTheCapacityIsNotRead) {
  TempDir dir;
  struct Case {
    std::size_t capacity;
    std::uint64_t size;
    bool oversized;
  };
  // The last is sparse: reading it whole would take 256 MB.
  const Case cases[] = {{16, 0, false}, {16, 16, false}, {16, 17, true}, {16, 5000, true},
                        {131072, 131073, true}, {131072, std::uint64_t{1} << 28, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fs::path path = dir.Root() / "s.sch";
    // Writes at most 5000 real bytes and lets resize_file extend the file to its full size, so the
    // largest case costs hardly any disk space. For the smaller sizes the resize changes nothing.
    WriteBytes(path, std::string(static_cast<std::size_t>(std::min<std::uint64_t>(c.size, 5000)), 'b'));
    fs::resize_file(path, c.size);
    Harness h;
    BufferedFile file;
    OpenFile(h.io, file, c.capacity, OpenMode::kRead, path.string(), Oversize::kRefuse);
    EXPECT_EQ(file.Oversized, c.oversized);
    EXPECT_EQ(file.Capacity, c.capacity);
    EXPECT_EQ(file.Pos, file.Buffer);
    // A refused file has the same DataSize as an empty one, 0, so a caller has to look at
    // Oversized to tell them apart. Not even the first 16 bytes are handed over.
    EXPECT_EQ(file.DataSize(), c.oversized ? 0 : c.size);
    CloseFile(h.io, file);
    EXPECT_EQ(h.out, "");
  }
}

TEST(OpenFileTest, ReadingAFileThatHasNoSizeOfItsOwn) {
  // A character device has no size of its own: it is read up to its end.
  Harness h;
  BufferedFile file;
  OpenFile(h.io, file, 16, OpenMode::kReadOnly, "/dev/null");
  EXPECT_EQ(file.DataSize(), 0u);
  EXPECT_FALSE(file.Oversized);
  CloseFile(h.io, file);
}

TEST(FlushFileTest, WritesTheFilledPartOnceAndNothingWhenEmpty) {
  TempDir dir;
  fs::path path = dir.Root() / "out.tie";
  WriteBytes(path, "old contents");
  Harness h;
  BufferedFile file;
  OpenFile(h.io, file, 64, OpenMode::kWrite, path.string());
  // While writing, Limit marks the end of the buffer, not of the data; Pos alone tells how much
  // has been filled.
  EXPECT_EQ(file.Limit - file.Buffer, 64);
  // Pos is still at Buffer, so nothing is written, yet the old contents are gone: it is the
  // opening that empties the file.
  FlushFile(h.io, file);
  CloseFile(h.io, file);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  OpenFile(h.io, file, 64, OpenMode::kWrite, path.string());
  for (char c : std::string("new")) *file.Pos++ = static_cast<std::uint8_t>(c);
  FlushFile(h.io, file);
  // The flush leaves Pos behind the three bytes; a caller that wants to fill the buffer again has
  // to set it back.
  EXPECT_EQ(file.Pos, file.Buffer + 3);
  FlushToDisk(h.io, file);
  CloseFile(h.io, file);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(h.out, "");
}

TEST(FlushFileTest, AFileLargerThanItsBufferIsWrittenInPieces) {
  TempDir dir;
  fs::path path = dir.Root() / "index.html";
  Harness h;
  BufferedFile file;
  OpenFile(h.io, file, 4, OpenMode::kWrite, path.string());
  // The pieces are 4, 2, 0, 4 and 3 bytes long: two fill the buffer exactly, and the empty one in
  // the middle must neither write anything nor disturb the place where the next piece goes.
  for (const std::string piece : {"<htm", "l>", "", "</ht", "ml>"}) {
    for (char c : piece) *file.Pos++ = static_cast<std::uint8_t>(c);
    FlushFile(h.io, file);
    // Without this the next piece would be stored behind the old one, and after a full piece that
    // is past the end of the buffer.
    file.Pos = file.Buffer;
  }
  CloseFile(h.io, file);
  EXPECT_EQ(ReadBytes(path), "<html></html>");
  EXPECT_EQ(h.out, "");
}

// A file opened to write anew is always a new file of the program's own:
// whatever entry had the name goes first (the entry alone, never what it
// leads to), and the bytes land in a file no other name reaches.
TEST(OpenFileTest, WritingANewFileRemovesTheEntryInTheWayAndFollowsNoLink) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& dir);  // makes the entry "new.tie"
  };
  // The links are what make removal necessary. Opening through the symbolic link would empty
  // victim.txt, and opening through the dangling one would create nowhere.txt. A hard link shares
  // its data with victim.txt, so emptying new.tie in place would empty both.
  const Case kCases[] = {
      {"no entry", [](const fs::path&) {}},
      {"a file", [](const fs::path& dir) { WriteBytes(dir / "new.tie", "left over"); }},
      {"a link to a file", [](const fs::path& dir) { fs::create_symlink("victim.txt", dir / "new.tie"); }},
      {"a link to nowhere", [](const fs::path& dir) { fs::create_symlink("nowhere.txt", dir / "new.tie"); }},
      {"a second name of a file", [](const fs::path& dir) { fs::create_hard_link(dir / "victim.txt", dir / "new.tie"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir.Root() / "victim.txt", "the victim");
    c.make(dir.Root());
    Harness h;
    BufferedFile file;
    OpenFile(h.io, file, 8, OpenMode::kWriteNew, (dir.Root() / "new.tie").string());
    for (char ch : std::string("new")) *file.Pos++ = static_cast<std::uint8_t>(ch);
    FlushFile(h.io, file);
    CloseFile(h.io, file);
    EXPECT_EQ(h.out, "");
    // Asked separately because reading follows links: new.tie could read as "new" and still be a
    // link.
    EXPECT_FALSE(fs::is_symlink(dir.Root() / "new.tie"));
    EXPECT_EQ(ReadBytes(dir.Root() / "new.tie"), "new");
    EXPECT_EQ(ReadBytes(dir.Root() / "victim.txt"), "the victim");
    EXPECT_FALSE(fs::exists(dir.Root() / "nowhere.txt"));
  }
}

TEST(OpenFileTest, WritingANewFileOverADirectoryFails) {
  TempDir dir;
  fs::create_directory(dir.Root() / "new.tie");
  Harness h;
  BufferedFile file;
  std::string name = (dir.Root() / "new.tie").string();
  EXPECT_EQ(EndCode([&] { OpenFile(h.io, file, 8, OpenMode::kWriteNew, name); }), 1);
  // 11 is hexadecimal for 17, EEXIST on Linux: the directory is not removed, so the name is still
  // taken when the file is to be created exclusively.
  EXPECT_EQ(h.out, "\r\nI/O error 11 " + name.substr(0, 79));
  EXPECT_TRUE(fs::is_directory(name));
}

TEST(RemoveFileEntryTest, DeletesAndReportsEveryFailure) {
  TempDir dir;
  WriteBytes(dir.Root() / "kalvo.journal", "j");
  Harness h;
  BufferedFile file;
  RemoveFileEntry(h.io, file, (dir.Root() / "kalvo.journal").string());
  EXPECT_FALSE(fs::exists(dir.Root() / "kalvo.journal"));
  EXPECT_EQ(h.out, "");
  // Unlike EraseFile, a missing file counts as a failure here and ends the program.
  EXPECT_EQ(EndCode([&] { RemoveFileEntry(h.io, file, "missing.journal"); }), 1);
  EXPECT_EQ(h.out, "\r\nI/O error 02 missing.journal");
}

// Two holders of one design's lock: the second is refused with the line
// that names the root sheet, until the first lets go.
TEST(LockDesignTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  TempDir dir;
  Harness h;
  {
    DesignLock first;
    LockDesign(h.io, first, dir.Root().string(), "CPU.sch");
    Harness other;
    // Both holders live in one process, so the lock has to belong to the handle that took it; a
    // lock owned by the process would let the second one through.
    DesignLock second;
    EXPECT_EQ(EndCode([&] { LockDesign(other.io, second, dir.Root().string(), "CPU.sch"); }), 1);
    EXPECT_EQ(other.out, "\r\nThe design is being changed by another run: CPU.sch");
  }
  DesignLock again;
  LockDesign(h.io, again, dir.Root().string(), "CPU.sch");
  EXPECT_EQ(h.out, "");
  // The lock is taken on the directory itself, so no lock file can be left behind by a run that
  // dies.
  EXPECT_TRUE(fs::is_empty(dir.Root())) << "the lock leaves no file";
  Harness missing;
  DesignLock none;
  // A directory that cannot be opened is an ordinary I/O error, not a design in use, and the
  // report names the directory instead of the root sheet.
  EXPECT_EQ(EndCode([&] { LockDesign(missing.io, none, (dir.Root() / "nodir").string(), "CPU.sch"); }), 1);
  EXPECT_EQ(missing.out, "\r\nI/O error 02 " + (dir.Root() / "nodir").string().substr(0, 79));
}

TEST(FlushFileTest, FullDeviceIsCode65) {
  Harness h;
  BufferedFile file;
  OpenFile(h.io, file, 8, OpenMode::kWrite, "/dev/full");
  *file.Pos++ = 'x';
  // The byte put into the buffer is needed: a flush with Pos at Buffer writes nothing and would
  // not notice the full device.
  EXPECT_EQ(EndCode([&] { FlushFile(h.io, file); }), 1);
  EXPECT_EQ(h.out, "\r\nI/O error 65 /dev/full");
}

TEST(WriteInPlaceTest, OverwritesOnlyTheBytesAtPosAndNeverPastTheData) {
  TempDir dir;
  fs::path path = dir.Root() / "t.sch";
  WriteBytes(path, "0123456789");
  Harness h;
  BufferedFile file;
  // The buffer is far larger than the ten bytes of data. An uncut count of 338 from offset 8 would
  // therefore stay inside the buffer and lengthen the file to 346 bytes.
  OpenFile(h.io, file, 131072, OpenMode::kRead, path.string());
  // Pos is both the source of the bytes and, less Buffer, their offset in the file: at 3, the
  // bytes "ab" replace "34".
  file.Pos = file.Buffer + 3;
  file.Pos[0] = 'a';
  file.Pos[1] = 'b';
  WriteInPlace(h.io, file, 2);
  // Limit - Pos is 10 - 8 here, so two bytes go out and replace "89".
  file.Pos = file.Buffer + 8;
  file.Pos[0] = 'y';
  file.Pos[1] = 'z';
  WriteInPlace(h.io, file, 338);  // cut to the two bytes left in the data
  CloseFile(h.io, file);
  EXPECT_EQ(ReadBytes(path), "012ab567yz");
  EXPECT_EQ(h.out, "");
}

TEST(WriteInPlaceTest, ReadOnlyOpeningCannotWriteBack) {
  TempDir dir;
  fs::path path = dir.Root() / "t.sch";
  WriteBytes(path, "0123456789");
  Harness h;
  BufferedFile file;
  OpenFile(h.io, file, 16, OpenMode::kReadOnly, path.string());
  // The opening succeeds; it is the write that the system refuses with EBADF, because the handle
  // has no write access.
  EXPECT_EQ(EndCode([&] { WriteInPlace(h.io, file, 2); }), 1);
  EXPECT_EQ(h.out, IoErrorReport(EBADF, path.string()));
  EXPECT_EQ(ReadBytes(path), "0123456789");
}

TEST(EraseFileTest, DeletesAndIgnoresEveryFailure) {
  TempDir dir;
  fs::path path = dir.Root() / "a.bak";
  WriteBytes(path, "x");
  Harness h;
  EraseFile(h.io, path.string());
  EXPECT_FALSE(fs::exists(path));
  // The file is already gone, so two failures meet here. If either stayed pending, the next
  // CheckIO would end the program and blame whatever file it was given.
  SetStatus(h.io, 5);  // taken and dropped along with the delete's own failure
  EraseFile(h.io, path.string());
  EXPECT_EQ(h.io.Status, 0);
  EXPECT_EQ(h.out, "");
}

TEST(RenameFileTest, MovesAFileAndNeverReplacesOne) {
  TempDir dir;
  fs::path old_path = dir.Root() / "P.sch";
  fs::path new_path = dir.Root() / "P.bak";
  WriteBytes(old_path, "sheet");
  Harness h;
  BufferedFile file;
  RenameFile(h.io, file, old_path.string(), new_path.string());
  EXPECT_FALSE(fs::exists(old_path));
  EXPECT_EQ(ReadBytes(new_path), "sheet");

  // Both names now exist with different contents. A plain POSIX rename would replace P.bak without
  // a word, and the older sheet would be lost.
  WriteBytes(old_path, "newer");
  EXPECT_EQ(EndCode([&] { RenameFile(h.io, file, old_path.string(), new_path.string()); }), 1);
  // The report names the old file although the new name is the one in the way.
  EXPECT_EQ(h.out, IoErrorReport(EEXIST, old_path.string()));
  EXPECT_EQ(h.out.substr(0, 15), "\r\nI/O error 11 ");
  EXPECT_EQ(ReadBytes(old_path), "newer");
  EXPECT_EQ(ReadBytes(new_path), "sheet");
}

TEST(RenameFileTest, MissingOldNameIsReportedWithIt) {
  TempDir dir;
  Harness h;
  BufferedFile file;
  std::string old_name = (dir.Root() / "gone.tie").string();
  // This BufferedFile was never opened, so the name in the report comes from RenameFile itself.
  EXPECT_EQ(EndCode([&] { RenameFile(h.io, file, old_name, (dir.Root() / "x").string()); }), 1);
  EXPECT_EQ(h.out, IoErrorReport(2, old_name));
}

TEST(OpenFileTest, LongNamesAreOpenedWholeAndReportedCut) {
  TempDir dir;
  // Relative names, so that the report shows the name as given.
  fs::path old_cwd = fs::current_path();
  // The working directory belongs to the whole process, so the last line puts it back before the
  // temporary directory goes and other tests run.
  fs::current_path(dir.Root());
  // The name has 86 + 4 = 90 characters, 11 more than a report keeps. Opening by the cut name
  // would not find the file.
  const std::string long_name = std::string(86, 'L') + ".sch";
  WriteBytes(long_name, "abc");
  Harness h;
  BufferedFile file;
  OpenFile(h.io, file, 16, OpenMode::kRead, long_name);
  EXPECT_EQ(Contents(file), "abc");
  EXPECT_EQ(file.Name, long_name.substr(0, 79));
  CloseFile(h.io, file);
  const std::string missing = std::string(86, 'M') + ".sch";
  EXPECT_EQ(EndCode([&] { OpenFile(h.io, file, 16, OpenMode::kRead, missing); }), 1);
  EXPECT_EQ(h.out, "\r\nI/O error 02 " + std::string(79, 'M'));
  fs::current_path(old_cwd);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The inner #if stays on a
// line of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() test.
#define SHEETKIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHEETKIT_ASAN 1
#endif
#endif

TEST(OpenFileTest, BufferThatCannotBeHadEndsWithAMessage) {
#ifdef SHEETKIT_ASAN
  GTEST_SKIP() << "the sanitizer's allocator stops the program on such a request itself";
#else
  TempDir dir;
  std::string name = (dir.Root() / "big.tie").string();
  WriteBytes(name, "earlier run");
  Harness h;
  BufferedFile file;
  // Half of SIZE_MAX is more than any allocation can get. The buffer has to be requested before
  // the file is created or emptied; in the other order, running out of memory would cost the user
  // the output of the earlier run.
  EXPECT_EQ(EndCode([&] { OpenFile(h.io, file, SIZE_MAX / 2, OpenMode::kWrite, name); }), 1);
  EXPECT_EQ(h.out, "\r\nNot enough memory for " + name);
  EXPECT_EQ(ReadBytes(name), "earlier run");  // not emptied for nothing
#endif
}

}  // namespace
}  // namespace sheetkit
