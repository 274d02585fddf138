// Whole files in one buffer, and the one policy for I/O failures.
//
// A BufferedFile holds one file in one memory buffer: opened for reading, the
// file is read whole and then examined in place; opened for writing, the
// caller fills the buffer and FlushFile writes it out in one piece. Every
// failed file operation records the system's error number in the program's
// I/O status, and the CheckIO that follows it reports the failure and ends
// the program: when an operation returns, it has succeeded.
//
// The I/O status, the console writer and the ending of the program live in
// one IoState that the program's main owns and passes down. A unit test or a
// fuzz harness makes its own, sets `End` to a function that throws and
// `Capture` to a string, and so runs inner code in-process: the messages are
// the same bytes the programs print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ioreport.h"
#include "platform.h"

namespace sheetkit {

// Ends the program with the given exit code; never returns (it exits or
// throws).
using EndHook = void (*)(int exit_code);

struct IoState {
  // Readies the console (see platform::PrepareConsole).
  IoState();
  // The error code of the last failure not yet taken; 0 when none is pending.
  // A failure replaces an earlier one; success leaves it alone.
  int Status = 0;
  // Replaces the program's ending when set (tests and fuzz harnesses).
  EndHook End = nullptr;
  // When set, console output is appended here instead of going to standard
  // output (tests and fuzz harnesses).
  std::string* Capture = nullptr;
  // While Capture is set, what would go to standard error is appended here,
  // or dropped when this is not set.
  std::string* ErrorCapture = nullptr;
  // The program has begun to change files (BeginFileWork).
  bool FileWorkBegun = false;
  // A console write has failed; nothing more is written to the console.
  bool ConsoleLost = false;
  // Console text held back by ConsoleHold for the next write.
  std::string Held;
  // The name of the file last opened (cut to kReportNameLength), or what the
  // program named before it opened any: what running out of memory reports.
  std::string InHand;
  // Standard output is a terminal (asked once, when the state is made).
  bool Terminal = false;
  // While Capture is set, text goes through ConsoleName as a terminal would
  // get it when this is set, unchanged otherwise (Terminal is not used).
  bool CaptureAsTerminal = false;
  // The failure path writes to standard error instead of the console, for
  // a program whose standard output holds only its documents: the message
  // as a line, without the line end before it, with one after.
  bool FailsOnStandardError = false;
};

// The console and the files. Until a program first changes a file, a console
// write that fails ends the run at once, with exit code 1 and every file as
// it was. From BeginFileWork on, a failing console no longer stops the run:
// what is left to write to it is dropped, the file work goes to its end, and
// the exit code tells how that went. A console failure is never taken for
// the failure of a file: it does not touch the I/O status.
void BeginFileWork(IoState& io);

// The message when a file's buffer cannot be had, followed by the file name.
constexpr std::string_view kOutOfMemoryText = "\r\nNot enough memory for ";

// Records a failure with the system error number `error` (0 records
// nothing). A full device is recorded as kDiskFullCode.
void SetStatus(IoState& io, int error);

// Returns the pending error code and sets the status back to 0.
int TakeStatus(IoState& io);

// Writes `text` to the console at once (nothing is held back). A failed
// write ends the run, or drops the console, as told at BeginFileWork.
void ConsoleWrite(IoState& io, std::string_view text);

// True when console text goes to a terminal (Terminal, or CaptureAsTerminal
// while Capture is set).
bool ConsoleIsTerminal(const IoState& io);

// Bytes of a sheet or a file name (a sheet name, a part or port name, a
// match) as the console gets them: unchanged when standard output is a file
// or a pipe, every control byte shown visibly on a terminal (see
// ConsoleShown), so that no sheet can steer the user's terminal. Every text
// that puts such bytes among a program's own is built with it.
std::string ConsoleName(const IoState& io, std::string_view bytes);

// The I/O error report naming `name` (IoErrorReport), the name as
// ConsoleName gives it.
std::string IoErrorReportFor(const IoState& io, int code, std::string_view name);

// Fail with `text` followed by `name` as ConsoleName gives it.
[[noreturn]] void FailNaming(IoState& io, std::string_view text, std::string_view name);

// Keeps `text` to go to the console together with the next ConsoleWrite (or
// the message of a failure), so that what a program says about one sheet
// leaves in one write.
void ConsoleHold(IoState& io, std::string_view text);

// Writes `text` to standard error: a line that explains a failure beyond
// what the console says. A failed write is ignored.
void ErrorWrite(IoState& io, std::string_view text);

// Answers the questions of helpwords.h: for --help, -h or /? as the one
// argument writes `help_text`, for --version the version line of `program`
// ending in `line_end`, and returns the exit code 0 (a console that fails
// ends the run with 1, as before any file work). None for any other command
// line.
std::optional<int> AnswerQuestion(IoState& io, std::span<const std::string> args,
                                  std::string_view program, std::string_view help_text,
                                  std::string_view line_end = "\r\n");

// The one failure path of the programs: writes `message` to the console (or
// to standard error, see FailsOnStandardError) and ends the program with
// `exit_code` (through io.End when it is set).
[[noreturn]] void Fail(IoState& io, std::string_view message, int exit_code = 1);

// A failed operation on the file `name` that the system gave the error
// number `error` (not 0): the I/O error report naming it (cut to
// kReportNameLength), then the end of the program with exit code 1.
[[noreturn]] void Fail(IoState& io, int error, std::string_view name);

// From here on, a heap request that cannot be met, anywhere in the program,
// ends it as a buffer that cannot be had does: the console text held back,
// kOutOfMemoryText and io.InHand (`program` until a file is opened), written
// without asking for more memory, and exit code 1. For a program's main, once,
// before any work; in-process tests and harnesses keep the runtime's own
// handling.
void EndOnOutOfMemory(IoState& io, std::string_view program);

enum class OpenMode {
  kRead,      // read an existing file whole; asks for write access too, so
              // that WriteInPlace can write back through the same file
  kReadOnly,  // read an existing file whole, without write access
  kWrite,     // create the file, or empty it; the caller fills the buffer
  kWriteNew,  // as kWrite, but the file is always a new one of the
              // program's own: an entry of that name left over (a file or a
              // link, never what a link points at) is removed first, and
              // the file is created exclusively, following no link
};

// One file in one buffer. The object owns its buffer from OpenFile to
// CloseFile; pointers into it (Pos, Limit, records walked in place) are
// valid only until then. It is reused for one file after another; the
// destructor releases a buffer and a file still open, silently.
struct BufferedFile {
  // Reading: the next byte to examine. Writing: the next free byte.
  std::uint8_t* Pos = nullptr;
  // Reading: one past the last byte read. Writing: one past the buffer.
  std::uint8_t* Limit = nullptr;
  // Start of the buffer; null while the object is closed.
  std::uint8_t* Buffer = nullptr;
  // Size of the buffer in bytes.
  std::size_t Capacity = 0;
  // The name given to the last OpenFile or RenameFile, cut to
  // kReportNameLength characters; used only in the I/O error report. The
  // file itself is always opened by its whole name.
  std::string Name;
  platform::FileHandle Handle = platform::kNoHandle;
  // Reading: the file held more bytes than the capacity asked for. Opened
  // with Oversize::kReadWhole, the buffer then holds the whole file all the
  // same (Capacity is its size), so that no tool ever takes the first part of
  // a sheet for the whole; opened with Oversize::kRefuse, the buffer holds no
  // whole file and the tool refuses it.
  bool Oversized = false;
  // Reading: which file was opened (two names that give the same identity
  // name one file).
  platform::FileIdentity Identity;

  BufferedFile() = default;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile();

  bool IsOpen() const { return Buffer != nullptr; }
  // Bytes read (reading) or put into the buffer so far (writing).
  std::size_t DataSize() const { return static_cast<std::size_t>(Limit - Buffer); }
};

// What reading does with a file larger than the capacity asked for.
enum class Oversize {
  kReadWhole,  // the buffer grows: the whole file is read all the same
  kRefuse,     // the buffer never grows past the capacity; a file the system
               // says is larger is not read at all (DataSize is 0), one that
               // grows while it is read is read no further. Oversized is set.
};

// Opens `name` (used whole, as given) and allocates a buffer of at least
// `capacity` bytes. Reading: the whole file is read into the buffer;
// Pos = Buffer, Limit = one past the last byte read; a file larger than
// `capacity` is taken as `oversize` says. Writing: the file is created or
// emptied; Pos = Buffer, Limit = Buffer + capacity. A failure is reported and
// ends the program; a buffer that cannot be allocated ends it with
// kOutOfMemoryText. An object still open is first closed silently.
void OpenFile(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
              const std::string& name, Oversize oversize = Oversize::kReadWhole);

// OpenFile for a file whose failure to open the caller explains first: when
// the file cannot be opened, nothing is reported yet and the system's error
// number is returned, still pending in the I/O status, so that the next
// CheckIO reports it. 0 when the file is open (and, reading, read whole);
// every other failure ends the program as in OpenFile.
int TryOpenFile(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                const std::string& name, Oversize oversize = Oversize::kReadWhole);

// Reading only: OpenFile for a file whose failure must not end the program:
// when the file cannot be opened or read, the system's error number is
// returned with nothing reported, the object closed and the status
// untouched; 0 when it is read whole. A buffer that cannot be had still ends
// the program.
int TryReadFile(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                const std::string& name, Oversize oversize = Oversize::kReadWhole);

// Reading only: OpenFile, except that when no file has the name, it returns
// false with nothing reported, the object closed and the status untouched.
bool OpenFileIfPresent(IoState& io, BufferedFile& file, std::size_t capacity, OpenMode mode,
                       const std::string& name, Oversize oversize = Oversize::kReadWhole);

// Writing: writes the bytes from Buffer up to Pos to the file (nothing when
// Pos is at Buffer); Pos stays. A file larger than its buffer is written in
// pieces: set Pos back to Buffer, fill the buffer again and flush again;
// each flush writes behind the bytes of the one before.
void FlushFile(IoState& io, BufferedFile& file);

// Writing: writes the runs one after the other to the file, in one call
// where the system allows, instead of the buffer (which need hold none of
// them). Called once, before CloseFile.
void FlushRuns(IoState& io, BufferedFile& file, const std::vector<platform::ByteRun>& runs);

// Reading: writes the `count` bytes that begin at Pos back over the bytes
// they were read from (file offset Pos - Buffer), with one positioned write.
// Bytes past Limit are never written: `count` is cut to Limit - Pos.
void WriteInPlace(IoState& io, BufferedFile& file, std::size_t count);

// Flushes the open file's data to stable storage.
void FlushToDisk(IoState& io, BufferedFile& file);

// Closes the file and releases the buffer.
void CloseFile(IoState& io, BufferedFile& file);

// Deletes the named file; every failure is ignored, and the pending I/O
// status is taken and dropped. No BufferedFile is involved: the file is
// reached by its name alone, and nothing is reported.
void EraseFile(IoState& io, const std::string& name);

// Deletes the named file; a failure is reported with the name (a missing
// file included).
void RemoveFileEntry(IoState& io, BufferedFile& file, const std::string& name);

// Gives the file `old_name` the name `new_name`; fails (reported with the
// old name) when `new_name` exists: nothing is ever replaced.
void RenameFile(IoState& io, BufferedFile& file, const std::string& old_name,
                const std::string& new_name);

// Files written and put on stable storage together, not one wait per file:
// WatchDisk on each directory that will receive them, before the first is
// written; FlushToDiskUnlessWatched on each before it is closed; then
// SyncWatchedDisk, after which every one of them is on stable storage (see
// platform::WatchWrites). Failures are reported with the directory's name.
struct DiskWatch {
  platform::FileHandle Handle = platform::kNoHandle;
  std::string Directory;

  DiskWatch() = default;
  DiskWatch(const DiskWatch&) = delete;
  DiskWatch& operator=(const DiskWatch&) = delete;
  // A watch not synced is closed silently.
  ~DiskWatch();
};
void WatchDisk(IoState& io, BufferedFile& file, DiskWatch& watch, const std::string& directory);
void FlushToDiskUnlessWatched(IoState& io, BufferedFile& file);
void SyncWatchedDisk(IoState& io, BufferedFile& file, DiskWatch& watch);

// Flushes the entries of the directory `name` (new files, renames) to
// stable storage; a failure is reported with the directory's name.
void FlushDirectoryToDisk(IoState& io, BufferedFile& file, const std::string& name);

// The message when another run holds the design, followed by the name of
// its root sheet.
constexpr std::string_view kDesignBusyText = "\r\nThe design is being changed by another run: ";

// The operating system's exclusive lock on a design directory, held from
// LockDesign until the object goes or the process ends (however it ends).
struct DesignLock {
  platform::FileHandle Handle = platform::kNoHandle;
  DesignLock() = default;
  DesignLock(const DesignLock&) = delete;
  DesignLock& operator=(const DesignLock&) = delete;
  ~DesignLock();
};

// Takes the lock on the directory `directory` for the programs that change
// a design. When another run holds it, ends the program with
// kDesignBusyText and `root_name`; another failure is an I/O error report
// naming the directory.
void LockDesign(IoState& io, DesignLock& lock, const std::string& directory,
                const std::string& root_name);

// Takes the I/O status; if a failure is pending, writes the I/O error report
// naming file.Name and ends the program.
void CheckIO(IoState& io, BufferedFile& file);

}  // namespace sheetkit
