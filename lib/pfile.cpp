#include "pfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "helpwords.h"

namespace sheetkit {

namespace {

// A buffer that must grow grows to twice this at least, then doubles.
constexpr std::size_t kFirstGrowth = 1024;

std::string ReportName(std::string_view name) {
  return std::string(name.substr(0, kReportNameLength));
}

void ReleaseBuffer(BufferedFile& file) {
  delete[] file.Buffer;
  file.Buffer = file.Pos = file.Limit = nullptr;
  file.Capacity = 0;
}

// Closes an object still open, reporting nothing (a reused object, or one
// abandoned by a failure that a harness caught).
void Abandon(BufferedFile& file) {
  if (file.Handle != platform::kNoHandle) platform::CloseFileHandle(file.Handle);
  file.Handle = platform::kNoHandle;
  ReleaseBuffer(file);
}

// Gives the file a buffer of `size` bytes, keeping the first `keep` bytes of
// the old one.
void Reallocate(IoState& io, BufferedFile& file, std::size_t size, std::size_t keep) {
  auto* buffer = new (std::nothrow) std::uint8_t[size == 0 ? 1 : size];
  if (buffer == nullptr) {
    FailNaming(io, kOutOfMemoryText, file.Name);
  }
  if (keep > 0) std::memcpy(buffer, file.Buffer, keep);
  delete[] file.Buffer;
  file.Buffer = buffer;
  file.Capacity = size;
}

// Fails the current operation when `error` is not 0.
void Check(IoState& io, BufferedFile& file, int error) {
  SetStatus(io, error);
  CheckIO(io, file);
}

// Writes `count` bytes; a device that takes fewer counts as full.
void WriteAll(IoState& io, BufferedFile& file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t put = 0;
    int error = platform::WriteSome(file.Handle, bytes, count, &put);
    if (error == 0 && put == 0) error = kDiskFullCode;
    Check(io, file, error);
    bytes += put;
    count -= put;
  }
}

// Reads the whole file into a buffer of at least `capacity` bytes, and
// returns 0 or the error number of a failed read. The size
// found when the file was opened is taken as a hint only: a file that turns
// out longer is read on into a larger buffer (kReadWhole) or no further
// (kRefuse). A file without a size of its own (a pipe, a device) may never
// end, so it is taken only while it fits in `capacity`. A file to be refused
// is refused on that size before any of it is read, so that a sheet far too
// large for the tools costs neither its size in memory nor the time to read
// it.
int ReadWhole(IoState& io, BufferedFile& file, std::size_t capacity, const platform::FileFacts& facts,
              Oversize oversize) {
  const bool size_known = facts.sized;
  const std::uint64_t size = facts.size;
  bool refuse = oversize == Oversize::kRefuse;
  if (refuse && size_known && size > capacity) {
    Reallocate(io, file, capacity, 0);
    file.Pos = file.Limit = file.Buffer;
    file.Oversized = true;
    return 0;
  }
  if (size_known && size > std::numeric_limits<std::size_t>::max()) {
    FailNaming(io, kOutOfMemoryText, file.Name);
  }
  std::size_t want = capacity;
  if (size_known && size > capacity) want = static_cast<std::size_t>(size);
  Reallocate(io, file, want, 0);
  std::size_t got = 0;
  bool grew = false;
  for (;;) {
    std::size_t n = 0;
    if (got == file.Capacity) {
      std::uint8_t extra = 0;
      if (int error = platform::ReadSome(file.Handle, &extra, 1, &n); error != 0) return error;
      if (n == 0) break;
      if (!size_known) return platform::TooLargeError();
      if (refuse) {
        grew = true;
        break;
      }
      Reallocate(io, file, got < kFirstGrowth ? 2 * kFirstGrowth : got * 2, got);
      file.Buffer[got++] = extra;
      continue;
    }
    if (int error = platform::ReadSome(file.Handle, file.Buffer + got, file.Capacity - got, &n);
        error != 0) {
      return error;
    }
    if (n == 0) break;
    got += n;
    if (size_known && got >= size && got < file.Capacity) break;
  }
  file.Pos = file.Buffer;
  file.Limit = file.Buffer + got;
  file.Oversized = grew || got > capacity;
  return 0;
}

// The file `name` is the one in hand from here on.
void TakeInHand(IoState& io, BufferedFile& file, const std::string& name) {
  Abandon(file);
  file.Name = ReportName(name);
  file.Oversized = false;
  io.InHand = ConsoleName(io, file.Name);
}

// What opening a file to read it whole came to: the error number of the
// open (nothing read then) or of the read, 0 for none.
struct ReadOutcome {
  int open_error = 0;
  int read_error = 0;
};

// Opens an existing file and reads it whole, for the caller to report what
// failed.
ReadOutcome OpenToRead(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                       const std::string& name, Oversize oversize) {
  TakeInHand(io, file, name);
  platform::FileFacts facts;
  ReadOutcome outcome;
  outcome.open_error = platform::OpenExisting(name, mode == OpenMode::kRead, &file.Handle, &facts);
  if (outcome.open_error != 0) return outcome;
  file.Identity = facts.identity;
  outcome.read_error = ReadWhole(io, file, capacity, facts, oversize);
  return outcome;
}

}  // namespace

IoState::IoState() {
  platform::PrepareConsole();
  Terminal = platform::StandardOutputIsTerminal();
}

BufferedFile::~BufferedFile() { Abandon(*this); }

void SetStatus(IoState& io, int error) {
  if (error == 0) return;
  io.Status = IoErrorCode(error);
}

int TakeStatus(IoState& io) {
  int status = io.Status;
  io.Status = 0;
  return status;
}

namespace {

[[noreturn]] void EndRun(IoState& io, int exit_code) {
  if (io.End != nullptr) io.End(exit_code);
  std::exit(exit_code);
}

}  // namespace

void BeginFileWork(IoState& io) { io.FileWorkBegun = true; }

void ConsoleWrite(IoState& io, std::string_view text) {
  std::string held;
  if (!io.Held.empty()) {
    held = std::move(io.Held);
    io.Held.clear();
    held += text;
    text = held;
  }
  if (io.Capture != nullptr) {
    io.Capture->append(text);
    return;
  }
  if (io.ConsoleLost) return;
  if (platform::WriteStandardOutput(text.data(), text.size()) == 0) return;
  io.ConsoleLost = true;
  if (!io.FileWorkBegun) EndRun(io, 1);
}

bool ConsoleIsTerminal(const IoState& io) {
  return io.Capture != nullptr ? io.CaptureAsTerminal : io.Terminal;
}

std::string ConsoleName(const IoState& io, std::string_view bytes) {
  return ConsoleShown(bytes, ConsoleIsTerminal(io));
}

std::string IoErrorReportFor(const IoState& io, int code, std::string_view name) {
  return IoErrorReport(code, {}) + ConsoleName(io, name.substr(0, kReportNameLength));
}

void FailNaming(IoState& io, std::string_view text, std::string_view name) {
  std::string message(text);
  message += ConsoleName(io, name);
  Fail(io, message);
}

void ConsoleHold(IoState& io, std::string_view text) { io.Held += text; }

void ErrorWrite(IoState& io, std::string_view text) {
  if (io.Capture != nullptr) {
    if (io.ErrorCapture != nullptr) io.ErrorCapture->append(text);
    return;
  }
  static_cast<void>(platform::WriteStandardError(text.data(), text.size()));
}

std::optional<int> AnswerQuestion(IoState& io, std::span<const std::string> args,
                                  std::string_view program, std::string_view help_text,
                                  std::string_view line_end) {
  switch (AskedQuestion(args)) {
    case Question::kHelp:
      ConsoleWrite(io, help_text);
      break;
    case Question::kVersion:
      ConsoleWrite(io, VersionLine(program, line_end));
      break;
    case Question::kNone:
      return std::nullopt;
  }
  // A console that failed has ended the run already, with exit code 1.
  return 0;
}

void Fail(IoState& io, std::string_view message, int exit_code) {
  if (io.FailsOnStandardError) {
    while (!message.empty() && (message.front() == '\r' || message.front() == '\n')) message.remove_prefix(1);
    std::string line(message);
    if (line.empty() || line.back() != '\n') line += '\n';
    ErrorWrite(io, io.Held + line);
    io.Held.clear();
  } else {
    ConsoleWrite(io, message);
  }
  EndRun(io, exit_code);
}

void Fail(IoState& io, int error, std::string_view name) {
  SetStatus(io, error);
  Fail(io, IoErrorReportFor(io, TakeStatus(io), name));
}

namespace {

// The program's state for the new-handler, and its message, made before any
// memory runs out.
IoState* g_memory_io = nullptr;

void EndForMemory() {
  IoState& io = *g_memory_io;
  // Only writes of what is already there: nothing here may ask for memory.
  if (io.FailsOnStandardError) {
    const std::string_view words = kOutOfMemoryText.substr(2);  // without its line end
    static_cast<void>(platform::WriteStandardError(io.Held.data(), io.Held.size()));
    static_cast<void>(platform::WriteStandardError(words.data(), words.size()));
    static_cast<void>(platform::WriteStandardError(io.InHand.data(), io.InHand.size()));
    static_cast<void>(platform::WriteStandardError("\n", 1));
  } else if (!io.ConsoleLost) {
    static_cast<void>(platform::WriteStandardOutput(io.Held.data(), io.Held.size()));
    static_cast<void>(platform::WriteStandardOutput(kOutOfMemoryText.data(), kOutOfMemoryText.size()));
    static_cast<void>(platform::WriteStandardOutput(io.InHand.data(), io.InHand.size()));
  }
  std::_Exit(1);
}

}  // namespace

void EndOnOutOfMemory(IoState& io, std::string_view program) {
  // Room for every name a report shows, so that taking a file in hand never
  // asks for memory.
  io.InHand.reserve(kReportNameLength);
  io.InHand = program.substr(0, kReportNameLength);
  g_memory_io = &io;
  std::set_new_handler(EndForMemory);
}

int TryOpenFile(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                const std::string& name, Oversize oversize) {
  if (mode == OpenMode::kWrite || mode == OpenMode::kWriteNew) {
    TakeInHand(io, file, name);
    // The buffer first: a file is never emptied for a buffer that cannot be had.
    Reallocate(io, file, capacity, 0);
    int error = 0;
    if (mode == OpenMode::kWriteNew) {
      // A left-over entry is removed only when the name is found taken,
      // and then the file is created once more; one that cannot be removed
      // makes the creation fail.
      error = platform::CreateNew(name, &file.Handle);
      if (error != 0 && platform::RemoveFile(name) == 0) error = platform::CreateNew(name, &file.Handle);
    } else {
      error = platform::CreateTruncate(name, &file.Handle);
    }
    SetStatus(io, error);
    if (error != 0) return error;
    file.Pos = file.Buffer;
    file.Limit = file.Buffer + capacity;
    return 0;
  }
  ReadOutcome outcome = OpenToRead(io, file, capacity, mode, name, oversize);
  if (outcome.read_error != 0) Fail(io, outcome.read_error, file.Name);
  SetStatus(io, outcome.open_error);
  return outcome.open_error;
}

int TryReadFile(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                const std::string& name, Oversize oversize) {
  ReadOutcome outcome = OpenToRead(io, file, capacity, mode, name, oversize);
  int error = outcome.open_error != 0 ? outcome.open_error : outcome.read_error;
  if (error != 0) Abandon(file);
  return error;
}

void OpenFile(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
              const std::string& name, Oversize oversize) {
  if (TryOpenFile(io, file, capacity, mode, name, oversize) != 0) CheckIO(io, file);
}

bool OpenFileIfPresent(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                       const std::string& name, Oversize oversize) {
  ReadOutcome outcome = OpenToRead(io, file, capacity, mode, name, oversize);
  if (platform::IsMissingError(outcome.open_error)) return false;
  Check(io, file, outcome.open_error);
  Check(io, file, outcome.read_error);
  return true;
}

void FlushFile(IoState& io, BufferedFile& file) {
  if (file.Pos > file.Buffer) {
    WriteAll(io, file, file.Buffer, static_cast<std::size_t>(file.Pos - file.Buffer));
  }
}

void FlushRuns(IoState& io, BufferedFile& file, const std::vector<platform::ByteRun>& runs) {
  std::vector<platform::ByteRun> left(runs);
  std::size_t next = 0;
  for (;;) {
    while (next < left.size() && left[next].count == 0) ++next;
    if (next == left.size()) return;
    std::size_t put = 0;
    int error = platform::WriteRuns(file.Handle, left.data() + next, left.size() - next, &put);
    if (error == 0 && put == 0) error = kDiskFullCode;
    Check(io, file, error);
    // What was put comes off the runs in order; a run written in part goes
    // on from where it stopped.
    while (put > 0) {
      std::size_t taken = std::min(put, left[next].count);
      left[next].bytes += taken;
      left[next].count -= taken;
      put -= taken;
      if (left[next].count == 0) ++next;
    }
  }
}

void WriteInPlace(IoState& io, BufferedFile& file, std::size_t count) {
  std::size_t room = file.Pos < file.Limit ? static_cast<std::size_t>(file.Limit - file.Pos) : 0;
  if (count > room) count = room;
  auto offset = static_cast<std::uint64_t>(file.Pos - file.Buffer);
  const std::uint8_t* bytes = file.Pos;
  while (count > 0) {
    std::size_t put = 0;
    int error = platform::WriteAt(file.Handle, bytes, count, offset, &put);
    if (error == 0 && put == 0) error = kDiskFullCode;
    Check(io, file, error);
    bytes += put;
    count -= put;
    offset += put;
  }
}

void FlushToDisk(IoState& io, BufferedFile& file) {
  Check(io, file, platform::SyncFile(file.Handle));
}

void CloseFile(IoState& io, BufferedFile& file) {
  int error = 0;
  if (file.Handle != platform::kNoHandle) error = platform::CloseFileHandle(file.Handle);
  file.Handle = platform::kNoHandle;
  ReleaseBuffer(file);
  Check(io, file, error);
}

void EraseFile(IoState& io, const std::string& name) {
  SetStatus(io, platform::RemoveFile(name));
  TakeStatus(io);
}

void RemoveFileEntry(IoState& io, BufferedFile& file, const std::string& name) {
  file.Name = ReportName(name);
  Check(io, file, platform::RemoveFile(name));
}

void RenameFile(IoState& io, BufferedFile& file, const std::string& old_name,
                const std::string& new_name) {
  file.Name = ReportName(old_name);
  Check(io, file, platform::RenameNoReplace(old_name, new_name));
}

DiskWatch::~DiskWatch() {
  if (Handle != platform::kNoHandle) platform::CloseFileHandle(Handle);
}

void WatchDisk(IoState& io, BufferedFile& file, DiskWatch& watch, const std::string& directory) {
  watch.Directory = directory;
  file.Name = ReportName(directory);
  Check(io, file, platform::WatchWrites(directory, &watch.Handle));
}

void FlushToDiskUnlessWatched(IoState& io, BufferedFile& file) {
  Check(io, file, platform::SyncUnlessWatched(file.Handle));
}

void SyncWatchedDisk(IoState& io, BufferedFile& file, DiskWatch& watch) {
  file.Name = ReportName(watch.Directory);
  int error = platform::SyncWatched(watch.Handle);
  watch.Handle = platform::kNoHandle;
  Check(io, file, error);
}

void FlushDirectoryToDisk(IoState& io, BufferedFile& file, const std::string& name) {
  file.Name = ReportName(name);
  Check(io, file, platform::SyncDirectory(name));
}

DesignLock::~DesignLock() { platform::ReleaseDirectory(Handle); }

void LockDesign(IoState& io, DesignLock& lock, const std::string& directory,
                const std::string& root_name) {
  platform::ReleaseDirectory(lock.Handle);
  lock.Handle = platform::kNoHandle;
  int error = platform::LockDirectory(directory, &lock.Handle);
  if (error == 0) return;
  if (platform::IsBusyError(error)) FailNaming(io, kDesignBusyText, root_name);
  Fail(io, error, directory);
}

void CheckIO(IoState& io, BufferedFile& file) {
  int status = TakeStatus(io);
  if (status == 0) return;
  Fail(io, IoErrorReportFor(io, status, file.Name));
}

}  // namespace sheetkit
