// The Windows side of the platform unit. Names are handed to the ANSI ("A")
// calls byte for byte, as the programs receive them on their command line and
// read them from sheets; error numbers are the system's own (GetLastError).
//
// Differences from POSIX that follow from the system itself: the file system
// folds letter case, so a sheet named in another case is found by its name
// as written; a directory opened as a file is refused with "access denied"
// (5), the number Windows gives for it; and since a read from a device or a
// pipe cannot be kept from waiting, a name that stands for one (CON, COM1,
// a pipe) is refused when it is opened.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <string_view>

namespace sheetkit::platform {

namespace {

HANDLE Native(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle Ours(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

int LastError() { return static_cast<int>(GetLastError()); }

// One ReadFile or WriteFile takes a 32-bit count.
DWORD ClampCount(std::size_t count) {
  constexpr std::size_t kMaxCount = 0x7FFFF000;  // the most a single call moves
  return static_cast<DWORD>(count < kMaxCount ? count : kMaxCount);
}

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A name with a NUL byte in it names no file: the system would take only
// the part before the NUL, which is another name.
bool NamesNoFile(const std::string& name) { return name.find('\0') != std::string::npos; }

// Opens `name` as CreateFileA does with `access` and `disposition`, and keeps
// it only when it is a file on a disk: a pipe or a device opens, and is then
// told by its type. Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be
// opened at all.
int OpenDiskFile(const std::string& name, DWORD access, DWORD disposition, HANDLE* opened) {
  *opened = INVALID_HANDLE_VALUE;
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  HANDLE h = CreateFileA(name.c_str(), access, kShareReadWrite, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return ERROR_INVALID_FUNCTION;
  }
  *opened = h;
  return 0;
}

}  // namespace

int OpenExisting(const std::string& name, bool write_access, FileHandle* handle,
                 FileFacts* facts) {
  *handle = kNoHandle;
  DWORD access = GENERIC_READ | (write_access ? GENERIC_WRITE : 0);
  HANDLE h;
  if (int error = OpenDiskFile(name, access, OPEN_EXISTING, &h); error != 0) return error;
  if (facts != nullptr) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
      int error = LastError();
      CloseHandle(h);
      return error;
    }
    facts->sized = true;
    facts->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts->identity.device = info.dwVolumeSerialNumber;
    facts->identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  *handle = Ours(h);
  return 0;
}

int CreateTruncate(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  *handle = Ours(h);
  return 0;
}

int CreateNew(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  // CREATE_NEW fails on any existing name, a symbolic link included.
  HANDLE h;
  if (int error = OpenDiskFile(name, GENERIC_WRITE, CREATE_NEW, &h); error != 0) return error;
  *handle = Ours(h);
  return 0;
}

int ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t* got) {
  *got = 0;
  DWORD n = 0;
  if (!ReadFile(Native(handle), buffer, ClampCount(count), &n, nullptr)) return LastError();
  *got = n;
  return 0;
}

int WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t* put) {
  *put = 0;
  DWORD n = 0;
  if (!WriteFile(Native(handle), buffer, ClampCount(count), &n, nullptr)) return LastError();
  *put = n;
  return 0;
}

int WriteAt(FileHandle handle, const void* buffer, std::size_t count, std::uint64_t offset,
            std::size_t* put) {
  *put = 0;
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return ERROR_NEGATIVE_SEEK;
  // On a handle opened for synchronous use the offset in the OVERLAPPED
  // places the write, and the call still waits for it.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!WriteFile(Native(handle), buffer, ClampCount(count), &n, &at)) return LastError();
  *put = n;
  return 0;
}

int WriteRuns(FileHandle handle, const ByteRun* runs, std::size_t count, std::size_t* put) {
  // No gathered write for ordinary files: one WriteFile per run, ending at
  // the first that is cut short.
  *put = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t run_put = 0;
    if (int error = WriteSome(handle, runs[i].bytes, runs[i].count, &run_put); error != 0) return error;
    *put += run_put;
    if (run_put < runs[i].count) break;
  }
  return 0;
}

int SyncFile(FileHandle handle) { return FlushFileBuffers(Native(handle)) ? 0 : LastError(); }

int CloseFileHandle(FileHandle handle) { return CloseHandle(Native(handle)) ? 0 : LastError(); }

int RemoveFile(const std::string& name) {
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  return DeleteFileA(name.c_str()) ? 0 : LastError();
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails with ERROR_ALREADY_EXISTS
  // when `to` exists.
  if (NamesNoFile(from)) return ERROR_FILE_NOT_FOUND;
  if (NamesNoFile(to)) return ERROR_INVALID_NAME;
  return MoveFileExA(from.c_str(), to.c_str(), 0) ? 0 : LastError();
}

// No call puts the files of one volume on stable storage for an ordinary
// program: each file is flushed as it is closed, and the watch only checks
// that its directory is there.
int WatchWrites(const std::string& directory, FileHandle* watch) {
  *watch = kNoHandle;
  if (NamesNoFile(directory)) return ERROR_FILE_NOT_FOUND;
  HANDLE h = CreateFileA(directory.c_str(), GENERIC_READ, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  *watch = Ours(h);
  return 0;
}

int SyncUnlessWatched(FileHandle handle) { return SyncFile(handle); }

int SyncWatched(FileHandle watch) { return CloseHandle(Native(watch)) ? 0 : LastError(); }

int SyncDirectory(const std::string& name) {
  // The file system keeps its own journal of names; a directory can be opened
  // (to learn that it is there) but not flushed by an ordinary program.
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  CloseHandle(h);
  return 0;
}

int CurrentDirectoryName(std::string* path) { return CurrentDirectory(path); }

int CurrentDirectory(std::string* path) {
  path->clear();
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return LastError();
    if (n < buffer.size()) {
      buffer.resize(n);
      *path = std::move(buffer);
      return 0;
    }
    buffer.assign(n, '\0');  // n counts the terminating zero too
  }
}

int ListDirectory(const std::string& name, std::vector<std::string>* names) {
  names->clear();
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  std::string pattern = name;
  if (!pattern.empty() && !IsPathSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return LastError();
  do {
    std::string entry_name = entry.cFileName;
    if (entry_name != "." && entry_name != "..") names->push_back(std::move(entry_name));
  } while (FindNextFileA(find, &entry));
  int error = LastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

int MakeDirectory(const std::string& name) {
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  return CreateDirectoryA(name.c_str(), nullptr) ? 0 : LastError();
}

EntryKind KindOf(const std::string& name) {
  if (NamesNoFile(name)) return EntryKind::kMissing;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory : EntryKind::kFile;
}

int EntryTypeOf(const std::string& name, EntryType* type) {
  *type = EntryType::kMissing;
  if (NamesNoFile(name)) return 0;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    int error = LastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
  }
  bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // DeleteFile removes a link to a file; a link to a directory is not a
    // file's entry.
    *type = directory ? EntryType::kOther : EntryType::kLink;
  } else if (directory || (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    *type = EntryType::kOther;
  } else {
    *type = EntryType::kFile;
  }
  return 0;
}

int RealPath(const std::string& name, std::string* path) {
  path->clear();
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  // No access to the data is asked for: the handle serves only to name the
  // file or directory it stands for, reparse points followed.
  HANDLE h = CreateFileA(name.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  std::string buffer(MAX_PATH, '\0');
  int error = 0;
  for (;;) {
    DWORD got = GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0) {
      error = LastError();
      break;
    }
    if (got < buffer.size()) {
      buffer.resize(got);
      break;
    }
    buffer.assign(got + 1, '\0');
  }
  CloseHandle(h);
  if (error != 0) return error;
  constexpr std::string_view kUncPrefix = "\\\\?\\UNC\\";
  constexpr std::string_view kLongPrefix = "\\\\?\\";
  if (buffer.starts_with(kUncPrefix)) {
    buffer = "\\\\" + buffer.substr(kUncPrefix.size());
  } else if (buffer.starts_with(kLongPrefix)) {
    buffer.erase(0, kLongPrefix.size());
  }
  *path = std::move(buffer);
  return 0;
}

int IdentityOf(const std::string& name, FileIdentity* identity) {
  *identity = {};
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  // No access to the data is asked for, so that a file others hold open, or a
  // directory, can still be told apart.
  HANDLE h = CreateFileA(name.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  int error = GetFileInformationByHandle(h, &info) ? 0 : LastError();
  CloseHandle(h);
  if (error != 0) return error;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

int LockDirectory(const std::string& name, FileHandle* lock) {
  *lock = kNoHandle;
  FileIdentity identity;
  if (int error = IdentityOf(name, &identity); error != 0) return error;
  char mutex_name[96];
  std::snprintf(mutex_name, sizeof mutex_name, "Global\\sheetkit-design-%016llx-%016llx",
                static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, mutex_name);
  if (mutex == nullptr) {
    // Another user's run holds it, and its object is not open to us.
    int error = LastError();
    return error == ERROR_ACCESS_DENIED ? ERROR_LOCK_VIOLATION : error;
  }
  // A mutex left by a process that died is handed on (WAIT_ABANDONED).
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    *lock = Ours(mutex);
    return 0;
  }
  CloseHandle(mutex);
  return waited == WAIT_TIMEOUT ? ERROR_LOCK_VIOLATION : ERROR_INVALID_FUNCTION;
}

void ReleaseDirectory(FileHandle lock) {
  if (lock == kNoHandle) return;
  ReleaseMutex(Native(lock));
  CloseHandle(Native(lock));
}

bool IsBusyError(int error) { return error == ERROR_LOCK_VIOLATION; }

// A write to a pipe nobody reads fails (ERROR_NO_DATA) without ending the
// program on Windows, and the C runtime keeps the numbers of the standard
// streams to itself; what is left is its text mode.
int IdentityOfOpen(FileHandle handle, FileIdentity* identity) {
  *identity = {};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Native(handle), &info)) return LastError();
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

int OpenRegularFile(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  HANDLE h;
  if (int error = OpenDiskFile(name, GENERIC_READ, OPEN_EXISTING, &h); error != 0) return error;
  *handle = Ours(h);
  return 0;
}

int OpenForWriting(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ERROR_FILE_NOT_FOUND;
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  *handle = Ours(h);
  return 0;
}

int EmptyFile(FileHandle handle) {
  if (GetFileType(Native(handle)) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(Native(handle), start, nullptr, FILE_BEGIN)) return LastError();
  return SetEndOfFile(Native(handle)) ? 0 : LastError();
}

void PrepareConsole() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

int WriteAllTo(DWORD which, const void* bytes, std::size_t count) {
  // Straight to the handle: the C runtime's text mode would turn every LF
  // into CR LF.
  HANDLE out = GetStdHandle(which);
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    std::size_t put = 0;
    if (int error = WriteSome(Ours(out), p, count, &put); error != 0) return error;
    if (put == 0) return ERROR_DISK_FULL;
    p += put;
    count -= put;
  }
  return 0;
}

}  // namespace

int WriteStandardOutput(const void* bytes, std::size_t count) {
  return WriteAllTo(STD_OUTPUT_HANDLE, bytes, count);
}

int WriteStandardError(const void* bytes, std::size_t count) {
  return WriteAllTo(STD_ERROR_HANDLE, bytes, count);
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool IsMissingError(int error) { return error == ERROR_FILE_NOT_FOUND; }

bool IsNoSpaceError(int error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool IsAccessError(int error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_SHARING_VIOLATION;
}

int TooLargeError() { return ERROR_FILE_TOO_LARGE; }

}  // namespace sheetkit::platform
