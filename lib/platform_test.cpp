// The platform unit's contract, checked on whichever side is built: the same
// cases run on POSIX and, cross-built, on Windows under wine. Where the
// systems differ by design (their error numbers, letter case of names, the
// path separators), a case gives the value for each.
//
// Only the standard library is used besides the unit itself, so that this
// test builds wherever the unit does.
#include "platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace sheetkit::platform {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo, for an entry that is a pipe (POSIX alone)
#endif

#ifdef _WIN32
// Code under a plain if on this constant is still compiled on both systems, so it may name only
// what both have. Calls that exist on one system alone, such as mkfifo, need the preprocessor
// instead.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A value that differs by system.
struct PerSystem {
  // The order matters in the braces of the cases: {2, 3} is 2 on POSIX and 3 on Windows. Zero
  // stands for success, so {2, 0} is a call that fails on POSIX and works on Windows.
  int posix;
  int windows;
  int Here() const { return kWindows ? windows : posix; }
};

// A fresh directory, made the current directory for the test's run, so that
// the names in the cases are relative as the programs use them.
class PlatformTest : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so two of these tests cannot run at once
  // on threads of one process. The random number in the name keeps separate processes apart. The
  // old directory is saved before the change, since TearDown needs it to get back.
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("sheetkit-platform-" + std::to_string(random()));
    fs::create_directories(dir_);
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The test directory has to be left before it is removed, because Windows refuses to delete a
    // directory that is some process's current one.
    fs::current_path(old_cwd_);
    std::error_code ec;
    // With an error code given, a removal that fails does not throw and the test's result stands.
    // On Windows that happens when a case leaves a file open, since the unit's data handles do not
    // share deletion; each case therefore closes what it opens.
    fs::remove_all(dir_, ec);
  }

  // Binary mode keeps the C++ library from turning LF into CR LF on Windows. A failed ASSERT
  // returns from this helper only; the test that called it goes on, already marked as failed.
  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << bytes;
    ASSERT_TRUE(f.good()) << name;
  }
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. For a missing
  // file the result is an empty string and a recorded failure, so a comparison with "" cannot pass
  // on a file that is not there.
  static std::string Get(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  fs::path dir_;
  fs::path old_cwd_;
};

// Bytes a text-mode layer would change: CR LF, a lone LF, a Ctrl-Z.
const std::string kAwkwardBytes = std::string("Schematic FILE\r\n\n\x1a\0\xff end", 23);

// The rows share one set of entries: two files with different contents and one directory. Every
// row is meant to fail without making or changing anything, so the rows do not depend on their
// order; a new row that succeeds would break that.
TEST_F(PlatformTest, FailuresGiveTheSystemsOwnErrorNumbers) {
  Put("a.sch", "A");
  Put("b.sch", "B");
  fs::create_directory("sub");
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas that capture nothing, which is why each row
    // writes its names out and declares its own handle or output.
    int (*call)();
    PerSystem error;
  };
  // POSIX: ENOENT 2, EEXIST 17, EISDIR 21, EINVAL 22. Windows:
  // ERROR_INVALID_FUNCTION 1, ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3,
  // ERROR_ACCESS_DENIED 5, ERROR_INVALID_NAME 123, ERROR_ALREADY_EXISTS 183.
  const Case kCases[] = {
      {"open a missing file",
       [] { FileHandle h; return OpenExisting("missing.sch", true, &h); }, {2, 2}},
      {"open a missing file to read only",
       [] { FileHandle h; return OpenExisting("missing.sch", false, &h); }, {2, 2}},
      {"open in a missing directory",
       [] { FileHandle h; return OpenExisting("nodir/a.sch", true, &h); }, {2, 3}},
      {"open a directory", [] { FileHandle h; return OpenExisting("sub", true, &h); }, {21, 5}},
      {"open a directory to read only",
       [] { FileHandle h; return OpenExisting("sub", false, &h); }, {21, 5}},
      {"create in a missing directory",
       [] { FileHandle h; return CreateTruncate("nodir/a.tie", &h); }, {2, 3}},
      // ERROR_FILE_EXISTS 80 for a file made only when new.
      {"create a new file over an existing one", [] { FileHandle h; return CreateNew("a.sch", &h); }, {17, 80}},
      {"create a new file over a directory", [] { FileHandle h; return CreateNew("sub", &h); }, {17, 80}},
      {"lock a missing directory", [] { FileHandle h; return LockDirectory("nodir", &h); }, {2, 2}},
      {"remove a missing file", [] { return RemoveFile("missing.sch"); }, {2, 2}},
      {"rename a missing file", [] { return RenameNoReplace("missing.sch", "c.sch"); }, {2, 2}},
      {"rename onto an existing file", [] { return RenameNoReplace("a.sch", "b.sch"); }, {17, 183}},
      {"list a missing directory",
       [] { std::vector<std::string> names; return ListDirectory("nodir", &names); }, {2, 3}},
      {"identify a missing file",
       [] { FileIdentity id; return IdentityOf("missing.sch", &id); }, {2, 2}},
      {"flush a missing directory", [] { return SyncDirectory("nodir"); }, {2, 2}},
      {"make a directory whose name a file has", [] { return MakeDirectory("a.sch"); }, {17, 183}},
      {"make a directory whose name a directory has", [] { return MakeDirectory("sub"); }, {17, 183}},
      {"make a directory in a missing directory", [] { return MakeDirectory("nodir/out"); }, {2, 3}},
      // The part before the NUL byte names a file that exists.
      {"open a name with a NUL byte",
       [] { FileHandle h; return OpenExisting(std::string("a.sch\0b", 7), true, &h); }, {2, 2}},
      {"rename onto a name with a NUL byte",
       [] { return RenameNoReplace("a.sch", std::string("c.sch\0", 6)); }, {22, 123}},
      // A device, whose reads could wait for ever, is no sheet on Windows.
      {"open the device NUL", [] { FileHandle h; return OpenExisting("NUL", true, &h); }, {2, 1}},
      {"open a missing file as a regular one",
       [] { FileHandle h; return OpenRegularFile("missing.sch", &h); }, {2, 2}},
      {"open a directory as a regular file", [] { FileHandle h; return OpenRegularFile("sub", &h); }, {22, 5}},
      {"open the device NUL as a regular file",
       [] { FileHandle h; return OpenRegularFile("NUL", &h); }, {2, 1}},
      {"open for writing in a missing directory",
       [] { FileHandle h; return OpenForWriting("nodir/a.L", &h); }, {2, 3}},
      {"open a directory for writing", [] { FileHandle h; return OpenForWriting("sub", &h); }, {21, 5}},
  };
  for (const Case& c : kCases) {
    // The row's text goes into the message, as the numbers alone would not tell which call failed.
    // EXPECT lets the remaining rows run.
    EXPECT_EQ(c.call(), c.error.Here()) << c.what;
  }
  // None of the failures touched a file.
  EXPECT_EQ(Get("a.sch"), "A");
  EXPECT_EQ(Get("b.sch"), "B");
}

TEST_F(PlatformTest, RenameMovesAFileButNeverReplacesOne) {
  Put("old.sch", kAwkwardBytes);
  Put("taken.sch", "kept");
  // Only the refusal matters here, as the exact number is in the table of failures. Both files are
  // then read, since a move that replaced the target or lost the source could still return an
  // error.
  EXPECT_NE(RenameNoReplace("old.sch", "taken.sch"), 0);
  EXPECT_EQ(Get("old.sch"), kAwkwardBytes);
  EXPECT_EQ(Get("taken.sch"), "kept");

  ASSERT_EQ(RenameNoReplace("old.sch", "new.bak"), 0);
  EXPECT_FALSE(fs::exists("old.sch"));
  EXPECT_EQ(Get("new.bak"), kAwkwardBytes);
}

TEST_F(PlatformTest, BytesPassUnchangedThroughCreateWriteReadAndWriteInPlace) {
  FileHandle out = kNoHandle;
  ASSERT_EQ(CreateTruncate("s.tie", &out), 0);
  std::size_t put = 0;
  // WriteSome may move fewer bytes than asked and still return 0, so the count is checked apart
  // from the error. The same holds for the other calls that give a count.
  ASSERT_EQ(WriteSome(out, kAwkwardBytes.data(), kAwkwardBytes.size(), &put), 0);
  EXPECT_EQ(put, kAwkwardBytes.size());
  ASSERT_EQ(SyncFile(out), 0);
  ASSERT_EQ(CloseFileHandle(out), 0);
  EXPECT_EQ(Get("s.tie"), kAwkwardBytes);

  // Read back, then overwrite two bytes in the middle through the same file.
  FileHandle in = kNoHandle;
  FileFacts facts;
  // Write access is asked for because this one handle serves both the reads and the later WriteAt.
  ASSERT_EQ(OpenExisting("s.tie", true, &in, &facts), 0);
  EXPECT_TRUE(facts.sized);
  EXPECT_EQ(facts.size, kAwkwardBytes.size());
  FileIdentity named;
  ASSERT_EQ(IdentityOf("s.tie", &named), 0);
  // The facts come from the open handle and the other identity from the name; on Windows both are
  // the volume's serial number and the file's index, so they must agree.
  EXPECT_EQ(facts.identity, named);
  std::string buffer(64, '?');
  std::size_t got = 0;
  // The buffer of 64 bytes has room for the whole file of 23, so one read takes it all and leaves
  // the position at the end. The next read then returns 0 with a count of 0, which is how the end
  // is told from an error.
  ASSERT_EQ(ReadSome(in, buffer.data(), buffer.size(), &got), 0);
  EXPECT_EQ(buffer.substr(0, got), kAwkwardBytes);
  ASSERT_EQ(ReadSome(in, buffer.data(), buffer.size(), &got), 0);
  EXPECT_EQ(got, 0u) << "the end of the file";
  // A positioned write, wherever the file position stands.
  ASSERT_EQ(WriteAt(in, "!!", 2, 14, &put), 0);
  EXPECT_EQ(put, 2u);
  ASSERT_EQ(CloseFileHandle(in), 0);
  std::string expected = kAwkwardBytes;
  // Offset 14 is just past "Schematic FILE", so the two bytes replaced are the CR LF pair. A write
  // at the current position would have landed at 23 and made the file longer.
  expected.replace(14, 2, "!!");
  EXPECT_EQ(Get("s.tie"), expected);

  // Creating an existing file empties it.
  ASSERT_EQ(CreateTruncate("s.tie", &out), 0);
  ASSERT_EQ(CloseFileHandle(out), 0);
  EXPECT_EQ(Get("s.tie"), "");
}

TEST_F(PlatformTest, RunsAreWrittenOneAfterTheOther) {
  FileHandle out = kNoHandle;
  ASSERT_EQ(CreateTruncate("runs.tie", &out), 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kAwkwardBytes.data());
  // The runs are out of order on purpose: "ati" from offset 5, nothing, "Schem" from 0, then the
  // rest from 8. The counts 3 + 0 + 5 + 15 add up to 23. The empty run must not end the loop: on
  // Windows a run counts as cut short when fewer bytes went out than it holds, and 0 is not less
  // than 0.
  const ByteRun runs[] = {{bytes + 5, 3}, {bytes, 0}, {bytes, 5}, {bytes + 8, kAwkwardBytes.size() - 8}};
  std::size_t put = 0;
  ASSERT_EQ(WriteRuns(out, runs, std::size(runs), &put), 0);
  EXPECT_EQ(put, kAwkwardBytes.size());
  ASSERT_EQ(CloseFileHandle(out), 0);
  EXPECT_EQ(Get("runs.tie"), kAwkwardBytes.substr(5, 3) + kAwkwardBytes.substr(0, 5) + kAwkwardBytes.substr(8));
}

TEST_F(PlatformTest, FilesWrittenUnderAWatchAreOnDiskWhenItIsSynced) {
  FileHandle watch = kNoHandle;
  // The watch is opened before the file is made and synced after the file is closed. On Windows
  // the file is flushed by SyncUnlessWatched itself, which therefore needs the handle still open.
  ASSERT_EQ(WatchWrites(".", &watch), 0);
  FileHandle out = kNoHandle;
  ASSERT_EQ(CreateTruncate("w.tie", &out), 0);
  std::size_t put = 0;
  ASSERT_EQ(WriteSome(out, "tie", 3, &put), 0);
  EXPECT_EQ(SyncUnlessWatched(out), 0);
  ASSERT_EQ(CloseFileHandle(out), 0);
  // SyncWatched also ends the watch: on Windows it closes the handle, so the old value must not be
  // used again.
  EXPECT_EQ(SyncWatched(watch), 0);
  EXPECT_EQ(Get("w.tie"), "tie");
  EXPECT_EQ(WatchWrites("nodir", &watch), PerSystem({2, 2}).Here());
  // The variable still held the finished watch before the failed call, so this shows that a
  // failure resets it to kNoHandle.
  EXPECT_EQ(watch, kNoHandle);
}

TEST_F(PlatformTest, OnlyAMissingNameIsAMissingError) {
  FileHandle h = kNoHandle;
  EXPECT_TRUE(IsMissingError(OpenExisting("missing.sch", false, &h)));
  EXPECT_FALSE(IsMissingError(0));
  fs::create_directory("sub");
  // The directory exists, so its refusal (21 on POSIX, 5 on Windows) must not be taken for a
  // missing name.
  EXPECT_FALSE(IsMissingError(OpenExisting("sub", true, &h)));
}

TEST_F(PlatformTest, AFileOpenForWritingCanBeOpenedAgainAndRead) {
  Put("shared.sch", "shared");
  FileHandle first = kNoHandle, second = kNoHandle, third = kNoHandle;
  ASSERT_EQ(OpenExisting("shared.sch", true, &first), 0);
  // All three handles are open at once, which is the point. On Windows an open fails with a
  // sharing violation unless each side shares the access the other has, so dropping either share
  // flag in the unit would fail here.
  ASSERT_EQ(OpenExisting("shared.sch", true, &second), 0);
  ASSERT_EQ(OpenExisting("shared.sch", false, &third), 0);
  std::string buffer(16, '\0');
  std::size_t got = 0;
  EXPECT_EQ(ReadSome(third, buffer.data(), buffer.size(), &got), 0);
  EXPECT_EQ(buffer.substr(0, got), "shared");
  EXPECT_EQ(CloseFileHandle(first), 0);
  EXPECT_EQ(CloseFileHandle(second), 0);
  EXPECT_EQ(CloseFileHandle(third), 0);
}

TEST_F(PlatformTest, KindAndIdentityOfNames) {
  Put("cpu.sch", "x");
  Put("other.sch", "x");
  fs::create_directory("sub");
  // alias.sch is a second name of the same file, while other.sch is another file with the same
  // contents, so an identity drawn from the contents would be caught.
  fs::create_hard_link("cpu.sch", "alias.sch");

  EXPECT_EQ(KindOf("cpu.sch"), EntryKind::kFile);
  EXPECT_EQ(KindOf("sub"), EntryKind::kDirectory);
  EXPECT_EQ(KindOf("missing.sch"), EntryKind::kMissing);
  // Windows folds letter case: the name in capitals is the same file.
  EXPECT_EQ(KindOf("CPU.SCH"), kWindows ? EntryKind::kFile : EntryKind::kMissing);

  FileIdentity cpu, alias, other, again, upper;
  ASSERT_EQ(IdentityOf("cpu.sch", &cpu), 0);
  ASSERT_EQ(IdentityOf("alias.sch", &alias), 0);
  ASSERT_EQ(IdentityOf("other.sch", &other), 0);
  ASSERT_EQ(IdentityOf("./cpu.sch", &again), 0);
  EXPECT_EQ(cpu, alias) << "two names of one file";
  EXPECT_EQ(cpu, again);
  EXPECT_FALSE(cpu == other);
  EXPECT_EQ(IdentityOf("CPU.SCH", &upper), PerSystem({2, 0}).Here());
  // On POSIX the lookup of the name in capitals has failed, so there is no identity to compare.
  if (kWindows) {
    EXPECT_EQ(upper, cpu);
  }
}

TEST_F(PlatformTest, AMadeDirectoryTakesFiles) {
  ASSERT_EQ(MakeDirectory("out"), 0);
  EXPECT_EQ(KindOf("out"), EntryKind::kDirectory);
  FileHandle h;
  // The forward slash serves both systems, as Windows takes it as a separator too.
  ASSERT_EQ(CreateTruncate("out/index.html", &h), 0);
  EXPECT_EQ(CloseFileHandle(h), 0);
  EXPECT_EQ(KindOf("out/index.html"), EntryKind::kFile);
}

// A file opened for writing keeps its bytes until it is emptied, and an open
// file is told by its identity from the names that lead to it.
TEST_F(PlatformTest, OpenFilesAreToldByIdentityAndEmptiedOnlyWhenAsked) {
  Put("parts", "old bytes");
  fs::create_hard_link("parts", "parts.L");
  FileHandle in, out, other;
  ASSERT_EQ(OpenRegularFile("parts", &in), 0);
  ASSERT_EQ(OpenForWriting("parts.L", &out), 0);
  // No new.L exists yet, so OpenForWriting has to make it, whereas through parts.L it opens the
  // file that stands.
  ASSERT_EQ(OpenForWriting("new.L", &other), 0);
  FileIdentity of_in, of_out, of_other;
  ASSERT_EQ(IdentityOfOpen(in, &of_in), 0);
  ASSERT_EQ(IdentityOfOpen(out, &of_out), 0);
  ASSERT_EQ(IdentityOfOpen(other, &of_other), 0);
  EXPECT_EQ(of_in, of_out) << "a hard link is the same file";
  EXPECT_FALSE(of_in == of_other);
  EXPECT_EQ(Get("parts"), "old bytes");

  std::size_t put = 0;
  ASSERT_EQ(EmptyFile(other), 0);
  ASSERT_EQ(WriteSome(other, "new", 3, &put), 0);
  EXPECT_EQ(put, 3u);
  char bytes[16];
  std::size_t got = 0;
  // This read must come before out is emptied: in and out are one file, and afterwards there would
  // be nothing left to read.
  ASSERT_EQ(ReadSome(in, bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "old bytes");
  ASSERT_EQ(EmptyFile(out), 0);
  for (FileHandle h : {in, out, other}) EXPECT_EQ(CloseFileHandle(h), 0);
  EXPECT_EQ(Get("new.L"), "new");
  // The file was emptied through parts.L and is empty under its other name too.
  EXPECT_EQ(Get("parts"), "");
}

TEST_F(PlatformTest, ANewFileIsMadeOnlyWhereNoEntryStands) {
  Put("victim.txt", "kept");
  // Making a symbolic link on Windows needs a privilege that an ordinary user may lack, so this
  // part is run on POSIX only.
  if (!kWindows) {
    // A link, leading somewhere or nowhere, is an entry: it is not followed.
    fs::create_symlink("victim.txt", "link.tie");
    fs::create_symlink("nowhere.txt", "dangling.tie");
    FileHandle h;
    EXPECT_EQ(CreateNew("link.tie", &h), EEXIST);
    EXPECT_EQ(CreateNew("dangling.tie", &h), EEXIST);
    // Creating through the dangling link would have made its target, so the target's absence shows
    // that the link was not followed.
    EXPECT_FALSE(fs::exists("nowhere.txt"));
  }
  FileHandle h;
  ASSERT_EQ(CreateNew("new.tie", &h), 0);
  std::size_t put = 0;
  ASSERT_EQ(WriteSome(h, kAwkwardBytes.data(), kAwkwardBytes.size(), &put), 0);
  EXPECT_EQ(put, kAwkwardBytes.size());
  ASSERT_EQ(CloseFileHandle(h), 0);
  EXPECT_EQ(Get("new.tie"), kAwkwardBytes);
  EXPECT_EQ(Get("victim.txt"), "kept");
}

TEST_F(PlatformTest, AnEntrysTypeIsItsOwnNotWhatItLeadsTo) {
  Put("file.sch", "x");
  fs::create_directory("sub");
  struct Case {
    const char* name;
    EntryType type;
  };
  std::vector<Case> cases = {
      {"file.sch", EntryType::kFile},
      {"sub", EntryType::kOther},
      {"missing.tie", EntryType::kMissing},
      {"nodir/missing.tie", EntryType::kMissing},
  };
#ifndef _WIN32
  fs::create_symlink("file.sch", "link.tie");
  fs::create_symlink("nowhere", "dangling.tie");
  fs::create_symlink("sub", "dirlink.tie");
  // A pipe opened for reading waits until a writer comes, so its type has to be found from the
  // entry and not by opening it.
  ASSERT_EQ(mkfifo("pipe.tie", 0666), 0);
  cases.push_back({"link.tie", EntryType::kLink});
  cases.push_back({"dangling.tie", EntryType::kLink});
  cases.push_back({"dirlink.tie", EntryType::kLink});
  cases.push_back({"pipe.tie", EntryType::kOther});
#endif
  for (const Case& c : cases) {
    // The value starts as kFile so that a call which returned 0 without setting it would fail in
    // the rows that expect another type.
    EntryType type = EntryType::kFile;
    // A missing name is an answer here and not an error: the call returns 0 with kMissing, even
    // when the directory before the name is missing too.
    EXPECT_EQ(EntryTypeOf(c.name, &type), 0) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

// The lock is the system's: a second holder, here on another thread of the
// same process as another run would be, is refused until the first lets
// go; it leaves nothing in the directory.
TEST_F(PlatformTest, ADirectoryIsLockedByOneHolderAtATime) {
  fs::create_directory("other");
  // The second try needs its own thread: on Windows the lock is a mutex, which a thread that
  // already owns it is granted again. It is released on the thread that took it, as a mutex
  // requires, and the join comes before error is read. The starting -1 is no result of the call.
  auto lock_elsewhere = [](const char* name) {
    int error = -1;
    std::thread([&] {
      FileHandle lock = kNoHandle;
      error = LockDirectory(name, &lock);
      if (error == 0) ReleaseDirectory(lock);
    }).join();
    return error;
  };
  FileHandle first = kNoHandle;
  ASSERT_EQ(LockDirectory(".", &first), 0);
  EXPECT_TRUE(IsBusyError(lock_elsewhere(".")));
  // Another spelling of the same directory must meet the same lock. On Windows the mutex is named
  // from the directory's identity, not from the text of its name.
  EXPECT_TRUE(IsBusyError(lock_elsewhere("./")));
  EXPECT_EQ(lock_elsewhere("other"), 0);
  ReleaseDirectory(first);
  EXPECT_EQ(lock_elsewhere("."), 0);
  std::vector<std::string> names;
  ASSERT_EQ(ListDirectory(".", &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"other"});
}

TEST_F(PlatformTest, ListingGivesEveryEntryButDotAndDotDot) {
  Put("A.SCH", "");
  Put("b.sch", "");
  fs::create_directory("sub");
  Put("sub/inner.sch", "");
  std::vector<std::string> names;
  ASSERT_EQ(ListDirectory(".", &names), 0);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"A.SCH", "b.sch", "sub"}));
  // The set is used because the order of a listing is not fixed, but it would hide an entry given
  // twice; the count catches that.
  EXPECT_EQ(names.size(), 3u);
  ASSERT_EQ(ListDirectory("sub", &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"inner.sch"});
  ASSERT_EQ(ListDirectory("sub/", &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"inner.sch"});
}

TEST_F(PlatformTest, CurrentDirectoryAndItsSeparators) {
  fs::create_directory("BOARD.V2");
  fs::current_path("BOARD.V2");
  std::string path;
  ASSERT_EQ(CurrentDirectory(&path), 0);
  EXPECT_EQ(fs::path(path), fs::current_path());
  // "BOARD.V2" has 8 characters, 9 with the separator before it. The check comes first and stops
  // the test, since on a shorter path the subtraction below would wrap round.
  ASSERT_GT(path.size(), 9u);
  EXPECT_EQ(path.substr(path.size() - 9), std::string(kWindows ? "\\" : "/") + "BOARD.V2");
  EXPECT_TRUE(IsPathSeparator(path[path.size() - 9]));

  struct Case {
    char c;
    bool posix, windows;
  };
  const Case kCases[] = {{'/', true, true}, {'\\', false, true}, {':', false, false},
                         {'.', false, false}};
  for (const Case& c : kCases) {
    // On POSIX a backslash is an ordinary character of a name, so only Windows may split a path
    // there.
    EXPECT_EQ(IsPathSeparator(c.c), kWindows ? c.windows : c.posix) << c.c;
  }
}

// A real path is whole, resolves "." and "..", and, on POSIX, follows
// links on the way and at the end; the same file by every name.
TEST_F(PlatformTest, ARealPathIsWholeAndTheSameByEveryName) {
  fs::create_directories("D/sub");
  Put("D/sub/x.sch", "x");
  std::string here;
  ASSERT_EQ(RealPath(".", &here), 0);
  // The expected value is made canonical as well, because the temporary directory may itself be
  // reached through a link.
  EXPECT_EQ(fs::path(here), fs::canonical(fs::current_path()));
  std::string real;
  ASSERT_EQ(RealPath("D/sub/x.sch", &real), 0);
  EXPECT_EQ(real, here + (kWindows ? "\\D\\sub\\x.sch" : "/D/sub/x.sch"));
  std::vector<std::string> names = {"D/./sub/x.sch", "D/sub/../sub/x.sch", "./D/sub/x.sch"};
#ifndef _WIN32
  fs::create_directory_symlink("D/sub", "sublink");
  fs::create_symlink("D/sub/x.sch", "x.sch");
  // The last name tells following links from editing text: sublink leads to D/sub, whose ".." is
  // D, so the path ends at D/sub/x.sch. Striking out "sublink/.." as text would leave sub/x.sch,
  // which does not exist here.
  names.insert(names.end(), {"sublink/x.sch", "x.sch", "sublink/../sub/x.sch"});
#endif
  for (const std::string& name : names) {
    std::string other;
    EXPECT_EQ(RealPath(name, &other), 0) << name;
    EXPECT_EQ(other, real) << name;
  }
  std::string missing;
  // The directory D exists and only the last part is missing, which gives 2 on both systems. A
  // missing directory on the way could give 3 on Windows, which IsMissingError does not accept.
  EXPECT_TRUE(IsMissingError(RealPath("D/none.sch", &missing)));
  EXPECT_TRUE(missing.empty());
}

TEST_F(PlatformTest, AFullDeviceIsKnownByTheSystemsNumbers) {
  struct Case {
    int error;
    bool posix, windows;
  };
  // ENOSPC 28; ERROR_HANDLE_DISK_FULL 39 and ERROR_DISK_FULL 112.
  const Case kCases[] = {{28, true, false}, {39, false, true}, {112, false, true},
                         {2, false, false}, {5, false, false}};
  for (const Case& c : kCases) {
    // Each system must also refuse the other's numbers, as the same integer means something else
    // there; 2 and 5 are failures that have nothing to do with space on either.
    EXPECT_EQ(IsNoSpaceError(c.error), kWindows ? c.windows : c.posix) << c.error;
  }
}

TEST_F(PlatformTest, DirectoriesCanBeFlushed) {
  fs::create_directory("sub");
  // On Windows success means only that the directory could be opened, as nothing is flushed there.
  EXPECT_EQ(SyncDirectory("."), 0);
  EXPECT_EQ(SyncDirectory("sub"), 0);
}

}  // namespace
}  // namespace sheetkit::platform
