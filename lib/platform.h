// The system services the programs need, and the only place that talks to
// the operating system: a POSIX side (platform_posix.cpp) and a Windows side
// (platform_win.cpp). Every call returns 0 on success or the system's own
// error number for the failure (2 for a missing file); none of them prints or
// ends the program: what a failure means is decided by pfile and linkfile.
//
// Names are whole paths or names relative to the current directory, used
// exactly as given: nothing here adds an extension, cuts a name or looks for
// another letter case. A name with a NUL byte in it names no file (2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sheetkit {

// The end-of-file mark of the DOS text files: it ends a text input wherever
// it stands, and every sheet carries it directly after its signature.
inline constexpr char kCtrlZ = 0x1A;

}  // namespace sheetkit

namespace sheetkit::platform {

// An open file. kNoHandle while none is open.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoHandle = -1;

// A file's identity: two names with the same identity are the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// What the one status query made while a file is opened tells of it.
struct FileFacts {
  bool sized = false;       // a regular file, whose size is its own
  std::uint64_t size = 0;   // its size in bytes, when sized
  FileIdentity identity;    // which file it is
};

// Opens an existing file for reading, and for writing too when
// `write_access` is set; others may read and write it at the same time. The
// file is neither created nor emptied. A directory is refused (POSIX: EISDIR;
// Windows: access denied, 5), with or without write access. Reads through the
// handle never wait: on POSIX a pipe or a terminal without data gives what it
// has, or fails (EAGAIN); Windows refuses a name that stands for a device or
// a pipe (CON, COM1, ...) with "incorrect function" (1).
// When `facts` is given, it is filled from the status query the open makes
// anyway (no further call).
int OpenExisting(const std::string& name, bool write_access, FileHandle* handle,
                 FileFacts* facts = nullptr);

// Creates the file for writing, or empties it if it exists.
int CreateTruncate(const std::string& name, FileHandle* handle);

// Creates a new file for writing, failing with the system's "file exists"
// number when the name is taken by anything, a symbolic link (dangling or
// not) included: the file written is always the new one, never one that a
// link or an older entry leads to.
int CreateNew(const std::string& name, FileHandle* handle);

// One read call of at most `count` bytes at the file position; `*got` is the
// number of bytes read, 0 at the end of the file.
int ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t* got);

// One write call of at most `count` bytes at the file position; `*put` is the
// number of bytes written, which may be fewer than asked on a full device.
int WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t* put);

// A run of bytes to be written, one of several that follow each other in a
// file.
struct ByteRun {
  const std::uint8_t* bytes;
  std::size_t count;
};

// Writes the runs one after the other at the file position, with one call
// where the system has one for it (POSIX); `*put` is the number of bytes
// written, fewer than the runs hold on a full device.
int WriteRuns(FileHandle handle, const ByteRun* runs, std::size_t count, std::size_t* put);

// One write call of at most `count` bytes at `offset` bytes from the start
// of the file, whatever the file position; `*put` as for WriteSome.
int WriteAt(FileHandle handle, const void* buffer, std::size_t count, std::uint64_t offset,
            std::size_t* put);

// Flushes the file's data to stable storage.
int SyncFile(FileHandle handle);

int CloseFileHandle(FileHandle handle);

// Deletes the named file.
int RemoveFile(const std::string& name);

// Gives the file `from` the name `to`, failing with the system's "file
// exists" number when `to` exists: an existing file is never replaced.
int RenameNoReplace(const std::string& from, const std::string& to);

// Many files put on stable storage at once. A watch is opened on a
// directory before files are written there, and SyncWatched then puts on
// stable storage every file written on that directory's file system since,
// and reports the failure of any of their writes to the device since the
// watch began. Where the system has no such call, each file is put there as
// it is closed instead: SyncUnlessWatched does it then, and does nothing
// where the watch will.
//   Linux: the watch is the directory, opened; SyncWatched is syncfs, one
//   wait for all the files instead of one per file.
//   Windows and other systems: FlushFileBuffers or fsync per file.
int WatchWrites(const std::string& directory, FileHandle* watch);
int SyncUnlessWatched(FileHandle handle);
// Syncs and closes the watch.
int SyncWatched(FileHandle watch);

// Flushes a directory's entries (new names, renames) to stable storage. A
// file system that cannot do this for a directory counts as success.
int SyncDirectory(const std::string& name);

// The whole path of the current directory.
int CurrentDirectory(std::string* path);

// The current directory by the name the user reached it by: POSIX takes
// $PWD when it is a whole path without "." or ".." components that names
// the current directory (a design directory reached through a symbolic link
// keeps the link's name), else CurrentDirectory; Windows keeps the name the
// directory was entered by anyway, and gives CurrentDirectory.
int CurrentDirectoryName(std::string* path);

// The names of the entries of a directory ("." and ".." left out).
int ListDirectory(const std::string& name, std::vector<std::string>* names);

// Makes a directory; fails (the system's "file exists" number) when the
// name is taken.
int MakeDirectory(const std::string& name);

enum class EntryKind { kMissing, kFile, kDirectory };

// What a name stands for, following symbolic links. A name that cannot be
// resolved is kMissing; anything that is not a directory counts as a file.
EntryKind KindOf(const std::string& name);

// What an entry of a directory is, the entry itself looked at (a symbolic
// link is not followed).
enum class EntryType {
  kMissing,  // no entry of that name
  kFile,     // a regular file
  kLink,     // a symbolic link, wherever it points (Windows: a reparse point
             // on a file)
  kOther,    // a directory, a pipe, a device, a socket, a reparse point on
             // a directory
};
// The type of the entry `name`; a name that cannot be looked at for another
// reason than its absence gives that error.
int EntryTypeOf(const std::string& name, EntryType* type);

// The whole real path of an existing file or directory: every symbolic link
// on the way to it and at its end followed, "." and ".." resolved. Programs
// compare it with the real path of the design's directory to keep what they
// write inside the design.
//   POSIX: realpath.
//   Windows: the final path of a handle opened on it
//   (GetFinalPathNameByHandleA), without its "\\?\" prefix.
int RealPath(const std::string& name, std::string* path);

// The identity of the file the name stands for (links followed).
int IdentityOf(const std::string& name, FileIdentity* identity);

// The identity of an open file.
int IdentityOfOpen(FileHandle handle, FileIdentity* identity);

// Opens an existing regular file for reading only. Anything else is refused
// without waiting and without being read: a directory, a pipe (POSIX opens
// it without blocking, then looks at what the handle stands for), a device.
// POSIX refuses it with EINVAL; Windows with "incorrect function" (1).
int OpenRegularFile(const std::string& name, FileHandle* handle);

// Opens a file for writing, creating it when it is missing; an existing file
// keeps its bytes until EmptyFile. A name that is a symbolic link opens what
// it points at. Never waits: a pipe that nobody reads is refused (POSIX:
// ENXIO).
int OpenForWriting(const std::string& name, FileHandle* handle);

// Empties a regular file opened for writing; anything else (a device) is
// left as it is.
int EmptyFile(FileHandle handle);

// An exclusive lock that the system holds for this process on the directory
// `name` (a design), until ReleaseDirectory or the process's end, however it
// ends; it leaves no file behind. A directory that another process holds
// gives an error for which IsBusyError is true. A file system that cannot
// lock at all counts as success, with no lock: the run goes on unguarded, as
// it would on a system without locks.
//   POSIX: flock on the directory's own descriptor.
//   Windows: a named mutex of the session's system, named after the
//   directory's volume and file index. A handle held on the directory itself
//   cannot serve: its share mode would have to refuse the other run's open,
//   and the system's own open of the directory, made for every rename into
//   it, would then be refused as well.
int LockDirectory(const std::string& name, FileHandle* lock);
void ReleaseDirectory(FileHandle lock);

// True for the error LockDirectory gives for a directory held by another
// process.
bool IsBusyError(int error);

// Readies the standard streams, for the library's console writer and for
// programs that use them through the C and C++ streams (DRUV; TAMEK's
// answers). POSIX: a write to a closed pipe fails with an error number
// instead of ending the program, and a standard descriptor the program was
// started without is filled with the null device, so that no file opened
// later takes its number. Windows: standard input and output pass bytes
// unchanged (binary mode: no LF made CR LF, no CR dropped, no end of input at
// a Ctrl-Z); the C runtime keeps the numbers of the standard streams to
// itself already. Harmless to call more than once.
void PrepareConsole();

// Writes all `count` bytes to standard output, unbuffered and unchanged.
int WriteStandardOutput(const void* bytes, std::size_t count);

// The same for standard error, where the programs explain a failure beyond
// what their console text says.
int WriteStandardError(const void* bytes, std::size_t count);

// True when standard output is a terminal (a console window on Windows), not
// a file or a pipe.
bool StandardOutputIsTerminal();

// True for a character that separates the components of a path.
bool IsPathSeparator(char c);

// True for the error number by which the system tells that no file has the
// name (its directory exists).
bool IsMissingError(int error);

// True for the error number by which the system tells that a device is full.
bool IsNoSpaceError(int error);

// True for the error numbers by which the system refuses a file that exists
// the access asked for: no permission, or a medium that may not be written.
bool IsAccessError(int error);

// The system's number for a file too large to be taken.
int TooLargeError();

}  // namespace sheetkit::platform
