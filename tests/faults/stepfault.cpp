// stepfault: runs a program under ptrace and, at its Nth step, either kills
// it with SIGKILL or makes that step fail with a given error number. A step
// is a system call that can change a file or the console (open, write,
// close, rename, link, unlink, fsync and their kin), counted from the
// program's first write to standard output, its banner: what the system does
// to load a program is no step of the program's own.
//
// A kill lands at the system call's entry, so that call never happens: the
// files are left exactly as a crash at that moment would leave them. A
// failed step does not happen either; the program sees the call return the
// error, as it would from a failing disk.
//
//   stepfault PROGRAM [ARG...]
//
// Environment:
//   SHEETKIT_STEP=N         the step to act on (1 is the first); 0 or unset:
//                           none, only count
//   SHEETKIT_STEP_FAULT=F   "kill" (the default), or an error number that
//                           the step fails with
//   SHEETKIT_STEP_REPORT=F  write into file F, when the program is gone, the
//                           number of steps it began
//   SHEETKIT_STEP_CONSOLE=1 the steps are the program's writes to standard
//                           output alone, and a failure holds from step N
//                           on: the console stays broken, as a closed pipe
//                           would leave it
//   SHEETKIT_STEP_TRACE=F   write into file F a line for each step: its
//                           number and what it does, as "rename A B",
//                           "unlink A", "open A", "write A", "close A",
//                           "fsync A", "syncfs A" (A, B the names the
//                           program gave, or for a call on an open file the
//                           file's path; relative to the program's current
//                           directory, "." for that directory itself;
//                           "stdout" for standard output), or "call NR"
//   SHEETKIT_STEP_AT=TEXT   the step to act on is the first whose line in
//                           the trace would read TEXT (then SHEETKIT_STEP
//                           is not looked at)
//
// Exit code: the program's own, or 128 + the signal it died of (137 when it
// was killed here); 126 when the program cannot be traced, with a line on
// standard error that begins "stepfault:". The end-to-end tests put this in
// front of a program through the runner's SHEETKIT_EXE_WRAPPER.
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

bool IsConsoleWrite(unsigned long long nr, unsigned long long fd) {
  return fd == 1 && (nr == SYS_write || nr == SYS_writev || nr == SYS_pwrite64);
}

long EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? 0 : std::strtol(v, nullptr, 10);
}

void Report(long steps) {
  const char* path = std::getenv("SHEETKIT_STEP_REPORT");
  if (path == nullptr || *path == '\0') return;
  if (FILE* f = std::fopen(path, "w"); f != nullptr) {
    std::fprintf(f, "%ld\n", steps);
    std::fclose(f);
  }
}

// A NUL-ended string of the traced program at `address`.
std::string ChildString(pid_t child, unsigned long long address) {
  std::string path = "/proc/" + std::to_string(child) + "/mem";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "?";
  std::string text;
  char buffer[256];
  for (bool ended = false; !ended && text.size() < 65536;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(address + text.size()));
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\0') {
        ended = true;
        break;
      }
      text += buffer[i];
    }
  }
  close(fd);
  return text;
}

std::string LinkTarget(const std::string& link) {
  char target[4096];
  ssize_t got = readlink(link.c_str(), target, sizeof target - 1);
  return got < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(got));
}

// The path of the traced program's open file `fd`, relative to its current
// directory.
std::string ChildFile(pid_t child, unsigned long long fd) {
  if (fd == 1) return "stdout";
  std::string proc = "/proc/" + std::to_string(child);
  std::string path = LinkTarget(proc + "/fd/" + std::to_string(fd));
  std::string cwd = LinkTarget(proc + "/cwd");
  if (path == cwd) return ".";
  if (path.size() > cwd.size() && path.compare(0, cwd.size(), cwd) == 0 && path[cwd.size()] == '/') {
    return path.substr(cwd.size() + 1);
  }
  return path;
}

// What a step does, as its line in the trace reads.
std::string Describe(pid_t child, unsigned long long nr, const std::uint64_t* args) {
  switch (nr) {
    case SYS_open: case SYS_creat:
      return "open " + ChildString(child, args[0]);
    case SYS_openat: case SYS_openat2:
      return "open " + ChildString(child, args[1]);
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
      return "write " + ChildFile(child, args[0]);
    case SYS_close:
      return "close " + ChildFile(child, args[0]);
    case SYS_rename:
      return "rename " + ChildString(child, args[0]) + " " + ChildString(child, args[1]);
    case SYS_renameat: case SYS_renameat2:
      return "rename " + ChildString(child, args[1]) + " " + ChildString(child, args[3]);
    case SYS_unlink:
      return "unlink " + ChildString(child, args[0]);
    case SYS_unlinkat:
      return "unlink " + ChildString(child, args[1]);
    case SYS_fsync: case SYS_fdatasync:
      return "fsync " + ChildFile(child, args[0]);
    case SYS_syncfs:
      return "syncfs " + ChildFile(child, args[0]);
    default:
      return "call " + std::to_string(nr);
  }
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "stepfault: %s: %s\n", what, std::strerror(errno));
  std::_Exit(126);
}

// At a system call's entry: make the kernel skip it (an invalid call number
// does nothing).
void SkipCall(pid_t child) {
#if defined(__x86_64__)
  user_regs_struct regs{};
  if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) Die("ptrace(GETREGS)");
  regs.orig_rax = static_cast<unsigned long long>(-1);
  if (ptrace(PTRACE_SETREGS, child, nullptr, &regs) != 0) Die("ptrace(SETREGS)");
#else
  (void)child;
  errno = ENOTSUP;
  Die("ptrace: failing a step is not supported on this machine");
#endif
}

// At a system call's exit: the value the program sees it return.
void SetResult(pid_t child, long result) {
#if defined(__x86_64__)
  user_regs_struct regs{};
  if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) Die("ptrace(GETREGS)");
  regs.rax = static_cast<unsigned long long>(result);
  if (ptrace(PTRACE_SETREGS, child, nullptr, &regs) != 0) Die("ptrace(SETREGS)");
#else
  (void)child;
  (void)result;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stepfault PROGRAM [ARG...]\n");
    return 126;
  }
  const long step_at = EnvNumber("SHEETKIT_STEP");
  const char* fault = std::getenv("SHEETKIT_STEP_FAULT");
  const bool kill_step = fault == nullptr || std::strcmp(fault, "kill") == 0;
  const long fail_errno = kill_step ? 0 : std::strtol(fault, nullptr, 10);
  const bool console_only = EnvNumber("SHEETKIT_STEP_CONSOLE") != 0;
  const char* at_text = std::getenv("SHEETKIT_STEP_AT");
  const bool by_text = at_text != nullptr && *at_text != '\0';
  const std::string wanted = by_text ? at_text : "";
  bool wanted_met = false;
  FILE* trace = nullptr;
  if (const char* path = std::getenv("SHEETKIT_STEP_TRACE"); path != nullptr && *path != '\0') {
    trace = std::fopen(path, "we");
    if (trace == nullptr) Die("SHEETKIT_STEP_TRACE");
  }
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

  bool exec_done = false;
  bool started = false;  // the program has begun its console output
  long steps = 0;
  bool failing = false;  // the step being failed is between entry and exit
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
    if (failing && info.op == PTRACE_SYSCALL_INFO_EXIT) {
      SetResult(child, -fail_errno);
      failing = false;
      continue;
    }
    if (!exec_done || info.op != PTRACE_SYSCALL_INFO_ENTRY || !IsStep(info.entry.nr)) continue;
    if (!started) started = IsConsoleWrite(info.entry.nr, info.entry.args[0]);
    if (!started) continue;
    if (console_only && !IsConsoleWrite(info.entry.nr, info.entry.args[0])) continue;
    ++steps;
    std::string line;
    if (trace != nullptr || by_text) line = Describe(child, info.entry.nr, info.entry.args);
    if (trace != nullptr) {
      std::fprintf(trace, "%ld %s\n", steps, line.c_str());
      std::fflush(trace);
    }
    bool act = false;
    if (by_text) {
      act = !wanted_met && line == wanted;
      wanted_met = wanted_met || act;
    } else {
      act = step_at > 0 && (console_only && !kill_step ? steps >= step_at : steps == step_at);
    }
    if (!act) continue;
    if (kill_step) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      Report(steps);
      return 128 + SIGKILL;
    }
    SkipCall(child);
    failing = true;
  }
}
