// The POSIX side of the platform unit.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace sheetkit::platform {

namespace {

int Fd(FileHandle handle) { return static_cast<int>(handle); }

// A name with a NUL byte in it names no file: the system would take only
// the part before the NUL, which is another name.
bool NamesNoFile(const std::string& name) { return name.find('\0') != std::string::npos; }

// A rename that replaces nothing, for file systems (or kernels) without
// RENAME_NOREPLACE: a hard link fails when the new name exists.
int RenameByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) == 0) return 0;
    int error = errno;
    unlink(to.c_str());
    return error;
  }
  int error = errno;
  if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK) return error;
  // No hard links here either (FAT media): test for the new name, then
  // rename. Nothing else runs in the design directory meanwhile.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int OpenExisting(const std::string& name, bool write_access, FileHandle* handle,
                 FileFacts* facts) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ENOENT;
  // Non-blocking, so that a pipe or a terminal of the sheet's name never
  // waits for a writer or for input; a regular file is not affected.
  int flags = (write_access ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = open(name.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    close(fd);
    return error;
  }
  if (facts != nullptr) {
    facts->sized = S_ISREG(st.st_mode);
    facts->size = facts->sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    facts->identity.device = static_cast<std::uint64_t>(st.st_dev);
    facts->identity.inode = static_cast<std::uint64_t>(st.st_ino);
  }
  *handle = fd;
  return 0;
}

int CreateTruncate(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ENOENT;
  int fd;
  do {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

int CreateNew(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ENOENT;
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd;
  do {
    fd = open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

int ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t* got) {
  *got = 0;
  if (count > SSIZE_MAX) count = SSIZE_MAX;
  ssize_t n;
  do {
    n = read(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  *got = static_cast<std::size_t>(n);
  return 0;
}

int WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t* put) {
  *put = 0;
  if (count > SSIZE_MAX) count = SSIZE_MAX;
  ssize_t n;
  do {
    n = write(Fd(handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  *put = static_cast<std::size_t>(n);
  return 0;
}

int WriteAt(FileHandle handle, const void* buffer, std::size_t count, std::uint64_t offset,
            std::size_t* put) {
  *put = 0;
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return EINVAL;
  if (count > SSIZE_MAX) count = SSIZE_MAX;
  ssize_t n;
  do {
    n = pwrite(Fd(handle), buffer, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  *put = static_cast<std::size_t>(n);
  return 0;
}

int WriteRuns(FileHandle handle, const ByteRun* runs, std::size_t count, std::size_t* put) {
  *put = 0;
  // One call takes at most IOV_MAX runs; the caller writes on from what
  // was put.
  iovec pieces[IOV_MAX];
  std::size_t used = 0;
  for (; used < count && used < IOV_MAX; ++used) {
    pieces[used].iov_base = const_cast<std::uint8_t*>(runs[used].bytes);
    pieces[used].iov_len = runs[used].count;
  }
  ssize_t n;
  do {
    n = writev(Fd(handle), pieces, static_cast<int>(used));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  *put = static_cast<std::size_t>(n);
  return 0;
}

int SyncFile(FileHandle handle) { return fsync(Fd(handle)) == 0 ? 0 : errno; }

int CloseFileHandle(FileHandle handle) {
  // A close interrupted by a signal has still released the descriptor on
  // Linux; retrying could close another file.
  if (close(Fd(handle)) == 0 || errno == EINTR) return 0;
  return errno;
}

int RemoveFile(const std::string& name) {
  if (NamesNoFile(name)) return ENOENT;
  return unlink(name.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (NamesNoFile(from)) return ENOENT;
  if (NamesNoFile(to)) return EINVAL;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) return error;
  return RenameByLink(from, to);
}

int WatchWrites(const std::string& directory, FileHandle* watch) {
  *watch = kNoHandle;
  if (NamesNoFile(directory)) return ENOENT;
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  *watch = fd;
  return 0;
}

// Files written under a watch are put on stable storage together by syncfs,
// which only Linux has: this side of the platform is Linux's.
int SyncUnlessWatched(FileHandle) { return 0; }

int SyncWatched(FileHandle watch) {
  // syncfs reports the write-back errors of the file system since the
  // descriptor was opened: the watch is opened before the first file.
  int error = syncfs(Fd(watch)) == 0 ? 0 : errno;
  close(Fd(watch));
  return error;
}

int SyncDirectory(const std::string& name) {
  if (NamesNoFile(name)) return ENOENT;
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP) error = 0;
  return error;
}

int CurrentDirectoryName(std::string* path) {
  const char* named = std::getenv("PWD");
  if (named != nullptr && named[0] == '/') {
    std::string pwd(named);
    while (pwd.size() > 1 && pwd.back() == '/') pwd.pop_back();
    const std::string framed = pwd + "/";
    struct stat by_name {};
    struct stat current {};
    if (framed.find("/./") == std::string::npos && framed.find("/../") == std::string::npos &&
        stat(pwd.c_str(), &by_name) == 0 && stat(".", &current) == 0 && by_name.st_dev == current.st_dev &&
        by_name.st_ino == current.st_ino) {
      *path = std::move(pwd);
      return 0;
    }
  }
  return CurrentDirectory(path);
}

int CurrentDirectory(std::string* path) {
  path->clear();
  std::string buffer(4096, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      *path = std::move(buffer);
      return 0;
    }
    if (errno != ERANGE) return errno;
    buffer.assign(buffer.size() * 2, '\0');
  }
}

int ListDirectory(const std::string& name, std::vector<std::string>* names) {
  names->clear();
  if (NamesNoFile(name)) return ENOENT;
  DIR* dir = opendir(name.c_str());
  if (dir == nullptr) return errno;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names->push_back(std::move(entry_name));
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  return error;
}

int MakeDirectory(const std::string& name) {
  if (NamesNoFile(name)) return ENOENT;
  return mkdir(name.c_str(), 0777) == 0 ? 0 : errno;
}

EntryKind KindOf(const std::string& name) {
  struct stat st;
  if (NamesNoFile(name) || stat(name.c_str(), &st) != 0) return EntryKind::kMissing;
  return S_ISDIR(st.st_mode) ? EntryKind::kDirectory : EntryKind::kFile;
}

int EntryTypeOf(const std::string& name, EntryType* type) {
  *type = EntryType::kMissing;
  if (NamesNoFile(name)) return 0;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  *type = S_ISREG(st.st_mode) ? EntryType::kFile : S_ISLNK(st.st_mode) ? EntryType::kLink : EntryType::kOther;
  return 0;
}

int RealPath(const std::string& name, std::string* path) {
  path->clear();
  if (NamesNoFile(name)) return ENOENT;
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  *path = resolved;
  std::free(resolved);
  return 0;
}

int IdentityOf(const std::string& name, FileIdentity* identity) {
  *identity = {};
  if (NamesNoFile(name)) return ENOENT;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return errno;
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int IdentityOfOpen(FileHandle handle, FileIdentity* identity) {
  *identity = {};
  struct stat st;
  if (fstat(Fd(handle), &st) != 0) return errno;
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int OpenRegularFile(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ENOENT;
  int fd;
  do {
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  // The flag was there for the open alone.
  if (error == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  if (error != 0) {
    close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int OpenForWriting(const std::string& name, FileHandle* handle) {
  *handle = kNoHandle;
  if (NamesNoFile(name)) return ENOENT;
  int fd;
  do {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // Opened, writes may wait as they would for any file.
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

int EmptyFile(FileHandle handle) {
  struct stat st;
  if (fstat(Fd(handle), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return 0;
  return ftruncate(Fd(handle), 0) == 0 ? 0 : errno;
}

int LockDirectory(const std::string& name, FileHandle* lock) {
  *lock = kNoHandle;
  if (NamesNoFile(name)) return ENOENT;
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    *lock = fd;
    return 0;
  }
  int error = errno;
  close(fd);
  // No locks on this file system (NFS emulates flock with locks that want a
  // descriptor open for writing, which a directory cannot have).
  if (error == ENOLCK || error == EBADF || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP) return 0;
  return error;
}

void ReleaseDirectory(FileHandle lock) {
  if (lock != kNoHandle) close(Fd(lock));
}

bool IsBusyError(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

void PrepareConsole() {
  std::signal(SIGPIPE, SIG_IGN);
  // A program started with a standard descriptor closed would hand that
  // number to the next file it opens, and its console text would go into a
  // sheet. A new descriptor takes the lowest free number, so going up from 0
  // each closed one is filled in turn with the null device.
  constexpr int kStandardDescriptors = 3;  // input, output, error
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) < 0) break;
  }
}

namespace {

int WriteAllTo(int fd, const void* bytes, std::size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    std::size_t put = 0;
    if (int error = WriteSome(fd, p, count, &put); error != 0) return error;
    if (put == 0) return ENOSPC;
    p += put;
    count -= put;
  }
  return 0;
}

}  // namespace

int WriteStandardOutput(const void* bytes, std::size_t count) {
  return WriteAllTo(STDOUT_FILENO, bytes, count);
}

int WriteStandardError(const void* bytes, std::size_t count) {
  return WriteAllTo(STDERR_FILENO, bytes, count);
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool IsPathSeparator(char c) { return c == '/'; }

bool IsMissingError(int error) { return error == ENOENT; }

bool IsNoSpaceError(int error) { return error == ENOSPC; }

bool IsAccessError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

int TooLargeError() { return EFBIG; }

}  // namespace sheetkit::platform
