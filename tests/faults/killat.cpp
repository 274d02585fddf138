// killat: runs a program under ptrace and kills it with SIGKILL just before
// its Nth step, a step being a system call that can change a file or the
// console (open, write, close, rename, link, unlink, fsync and their kin).
// The kill lands at the system call's entry, so that call never happens: the
// files are left exactly as a crash or a power cut at that moment (short of
// what the page cache would lose) would leave them.
//
//   killat PROGRAM [ARG...]
//
// Environment:
//   SHEETKIT_KILL_AT=N      kill before step N (1 is the first); 0 or unset:
//                           never kill, only count
//   SHEETKIT_KILL_REPORT=F  write the number of steps the program began into
//                           file F when it is gone
//
// Exit code: the program's own, or 128 + the signal it died of (137 when it
// was killed here). The end-to-end tests put this in front of a program
// through the runner's SHEETKIT_EXE_WRAPPER.
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsStep(unsigned long long nr) {
  switch (nr) {
    case SYS_open: case SYS_openat: case SYS_openat2: case SYS_creat:
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
    case SYS_close:
    case SYS_rename: case SYS_renameat: case SYS_renameat2:
    case SYS_link: case SYS_linkat: case SYS_symlink: case SYS_symlinkat:
    case SYS_unlink: case SYS_unlinkat: case SYS_mkdir: case SYS_mkdirat: case SYS_rmdir:
    case SYS_fsync: case SYS_fdatasync: case SYS_sync_file_range: case SYS_syncfs:
    case SYS_truncate: case SYS_ftruncate: case SYS_fallocate:
    case SYS_copy_file_range: case SYS_sendfile:
      return true;
    default:
      return false;
  }
}

long EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? 0 : std::strtol(v, nullptr, 10);
}

void Report(long steps) {
  const char* path = std::getenv("SHEETKIT_KILL_REPORT");
  if (path == nullptr || *path == '\0') return;
  if (FILE* f = std::fopen(path, "w"); f != nullptr) {
    std::fprintf(f, "%ld\n", steps);
    std::fclose(f);
  }
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "killat: %s: %s\n", what, std::strerror(errno));
  std::_Exit(126);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: killat PROGRAM [ARG...]\n");
    return 126;
  }
  const long kill_at = EnvNumber("SHEETKIT_KILL_AT");
  // A traced program cannot have its leaks checked (the checker itself needs
  // ptrace); the killed runs never get there, the counting run would fail.
  std::string asan = "detect_leaks=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0') {
    asan = std::string(old) + ":" + asan;
  }
  setenv("ASAN_OPTIONS", asan.c_str(), 1);

  pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) Die("ptrace(TRACEME)");
    raise(SIGSTOP);
    execv(argv[1], argv + 1);
    Die("execv");
  }

  int status = 0;
  if (waitpid(child, &status, 0) < 0 || !WIFSTOPPED(status)) Die("waitpid");
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0) Die("ptrace(SETOPTIONS)");

  bool exec_done = false;  // steps count from the program's own start
  long steps = 0;
  int pass_signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, pass_signal) != 0) Die("ptrace(SYSCALL)");
    pass_signal = 0;
    if (waitpid(child, &status, 0) < 0) Die("waitpid");
    if (WIFEXITED(status)) {
      Report(steps);
      return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
      Report(steps);
      return 128 + WTERMSIG(status);
    }
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    if (sig == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC) {
      exec_done = true;
      continue;
    }
    if (sig != (SIGTRAP | 0x80)) {
      if (sig != SIGSTOP && sig != SIGTRAP) pass_signal = sig;
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
      Die("ptrace(GET_SYSCALL_INFO)");
    }
    if (!exec_done || info.op != PTRACE_SYSCALL_INFO_ENTRY || !IsStep(info.entry.nr)) continue;
    ++steps;
    if (kill_at > 0 && steps == kill_at) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      Report(steps);
      return 128 + SIGKILL;
    }
  }
}
