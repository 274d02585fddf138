/*
 * Gives the end-to-end tests scratch directories, whole-file helpers and a way to run a built
 * program as a child process. A run builds the command line from the environment and the options,
 * connects the child to pipes or a pseudo-terminal, and forks. The child sets its directory, user
 * and limits before it execs; the parent feeds the input and collects the output until both
 * outputs close or the time is up, then waits for the exit status. A failed pipe, terminal or fork
 * is recorded as a non-fatal gtest failure, and the caller gets a result whose exit code is still
 * -1.
 */
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace fs = std::filesystem;

namespace sheetkit::test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "sheetkit-XXXXXX").string();
  // mkdtemp replaces the X's inside tmpl itself, so root_ may be set only after this call.
  if (mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  root_ = tmpl;
  // Let an unprivileged test user into the directory; the tests that need a
  // directory it may not write take the rights away themselves.
  fs::permissions(root_, fs::perms::all);
}

TempDir::~TempDir() {
  // Every call below reports through ec, since an exception must not leave a destructor.
  std::error_code ec;
  // Give back any rights a test took away, so that the tree can go.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The rights come back before increment() tries to enter the directory. Links are passed over
    // because fs::permissions follows them and would change a target that may lie outside the
    // tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

fs::path TempDir::Subdir(const std::string& name) const {
  fs::path p = root_ / name;
  fs::create_directories(p);
  // Set separately because the umask cuts down the mode of a new directory. Only the last
  // component is opened up: for "store/x1234", store keeps the mode it was created with.
  fs::permissions(p, fs::perms::all);
  return p;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Subdirectories and what they hold are left out, so a directory named CPU.sch does not show
    // up in the result.
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path());
  }
  return files;
}

namespace {

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

fs::path ProgramPath(const std::string& program) {
  std::string dir = Environment("SHEETKIT_BIN_DIR");
  if (dir.empty()) dir = SHEETKIT_BIN_DIR;
  return fs::path(dir) / (program + Environment("SHEETKIT_EXE_SUFFIX"));
}

ProgramSystem ProgramsBuiltFor() {
  return Environment("SHEETKIT_EXE_SUFFIX") == ".exe" ? ProgramSystem::kWindows : ProgramSystem::kPosix;
}

namespace {

// Drains both pipes while the child runs, so that neither side blocks.
void Pump(int in_fd, const std::string& input, int out_fd, int err_fd, RunResult& result,
          pid_t pid, int timeout_seconds, bool first_line_only) {
  size_t written = 0;
  // With nothing to send, the pipe is closed at once so that the program reads end of file instead
  // of waiting. From here on, -1 marks a descriptor as closed.
  if (in_fd >= 0 && input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    // Rebuilt each round, as descriptors drop out when they close; an index left at -1 means the
    // stream is not polled.
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_fd >= 0) { fds[n] = {out_fd, POLLIN, 0}; out_i = n++; }
    if (err_fd >= 0) { fds[n] = {err_fd, POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    // The deadline covers the whole run, not each wait: with a limit of 60 s and 45 s gone, poll
    // waits at most 15000 ms. When poll runs out of time, the next round finds nothing left and
    // kills the child.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "program timed out after " << timeout_seconds << " s";
      break;
    }
    if (poll(fds, n, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int i, int& fd, std::string& sink) {
      // POLLHUP can arrive without POLLIN once the writer has gone; the read is still needed to
      // see the end and close the descriptor.
      if (i < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // Errors other than EINTR count as the end too: on Linux, a pseudo-terminal whose program
        // side has closed gives EIO, not a read of 0 bytes.
        close(fd);
        fd = -1;
      }
    };
    drain(out_i, out_fd, result.out);
    if (first_line_only && out_fd >= 0 && result.out.find('\n') != std::string::npos) {
      close(out_fd);
      out_fd = -1;
    }
    drain(err_i, err_fd, result.err);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // A program that exits without reading all its input makes write fail with EPIPE; the rest
      // of the input is then dropped without failing the test.
      if (put < 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
}

// A pseudo-terminal in raw mode: ends[0] the side the test reads, ends[1]
// the terminal the program writes to.
bool OpenTerminal(int ends[2]) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master);
  int terminal = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (terminal < 0 || tcgetattr(terminal, &mode) != 0) {
    ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
    return false;
  }
  cfmakeraw(&mode);
  if (tcsetattr(terminal, TCSANOW, &mode) != 0) {
    ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
    return false;
  }
  ends[0] = master;
  ends[1] = terminal;
  return true;
}

}  // namespace

RunResult RunProgram(const std::string& program, const fs::path& cwd, const RunOptions& options) {
  RunResult result;
  std::vector<std::string> argv_s;
  if (std::string wrapper = Environment("SHEETKIT_EXE_WRAPPER"); !wrapper.empty()) {
    argv_s.push_back(std::move(wrapper));
  }
  argv_s.push_back(ProgramPath(program).string());
  for (const auto& a : options.args) argv_s.push_back(a);
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_s, which must not change or go away before the
  // exec.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the program, apart from the copies dup2 makes. If it
  // inherited the writing end of its own standard input, it would never read end of file.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  if (options.output_unread) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  if (options.output_terminal) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (!OpenTerminal(out_pipe)) return result;
  }
  // A child that dies of SIGPIPE would hide its own exit code.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (options.close_standard_streams) {
      close(0);
      close(1);
    }
    // An ignored signal stays ignored across exec, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // The program is opened before the rights are dropped and run from the
    // open file: the user run as need not be able to reach the build tree
    // (a checkout in a directory only its owner may enter).
    int program_fd = -1;
    if (options.uid) {
      program_fd = open(argv[0], O_RDONLY | O_CLOEXEC);
      if (program_fd < 0) _exit(127);
    }
    // Groups go before the user, because after setuid the process no longer has the right to
    // change them. The supplementary groups are cleared so that none of them still grants access
    // to a file.
    if (options.gid) {
      setgroups(0, nullptr);
      if (setgid(*options.gid) != 0) _exit(126);
    }
    if (options.uid && setuid(*options.uid) != 0) _exit(126);
    if (options.address_space_limit) {
      rlimit limit{static_cast<rlim_t>(*options.address_space_limit),
                   static_cast<rlim_t>(*options.address_space_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (program_fd >= 0) {
      fexecve(program_fd, argv.data(), environ);
    } else {
      execvp(argv[0], argv.data());
    }
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the test process, which would otherwise run and be flushed twice.
    _exit(127);
  }
  // The parent must give up the child's ends: while it held a writing end itself, Pump would never
  // see the output close.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Pump(in_pipe[1], options.input, out_pipe[0], err_pipe[0], result, pid, options.timeout_seconds,
       options.output_first_line_only);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed at the deadline by SIGKILL, signal 9, gives 137.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

RunResult RunProgram(const std::string& program, const fs::path& cwd, std::vector<std::string> args,
                     std::string input) {
  RunOptions options;
  options.args = std::move(args);
  options.input = std::move(input);
  return RunProgram(program, cwd, options);
}

std::optional<std::pair<uid_t, gid_t>> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  if (const passwd* pw = getpwnam("nobody"); pw != nullptr) {
    return std::make_pair(pw->pw_uid, pw->pw_gid);
  }
  return std::nullopt;
}

}  // namespace sheetkit::test
