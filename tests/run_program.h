// Runs one of the real programs in a directory of its own and captures what it
// does: exit code, every byte it wrote to standard output, and the files it
// left behind. Shared by every end-to-end test of the four programs.
#pragma once

#include <filesystem>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sheetkit::test {

// A fresh directory under the system's temporary folder, removed with the
// object. `Root()` may be a parent of the design directory: a test that needs
// the directory to carry a particular name (the root sheet is named after it)
// makes `Subdir("CPU")` and runs the program there.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // Creates (if needed) and returns Root()/name.
  std::filesystem::path Subdir(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

// Whole-file helpers; paths are taken as given. ReadBytes fails the calling
// test (and returns "") when the file cannot be read.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Every regular file directly in `dir`, name -> bytes. Lets a test assert that
// a run left the design exactly as it was, extra files included.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

struct RunResult {
  int exit_code = -1;  // the program's exit code; 128 + signal when it was killed
  std::string out;     // standard output, byte for byte
  std::string err;     // standard error (the programs write nothing there)
};

struct RunOptions {
  std::vector<std::string> args;      // the command line after the program name
  std::string input;                  // standard input; closed after these bytes
  bool close_input = true;            // false: standard input is /dev/null-like empty
  std::optional<uid_t> uid;           // run as this user (and gid), when set
  std::optional<gid_t> gid;
  int timeout_seconds = 60;           // killed after this long (exit code 128 + 9)
  // Standard output is a pipe whose reading end is closed before the program
  // starts: every console write fails (or raises SIGPIPE); `out` stays empty.
  bool output_unread = false;
  // Standard output is a pseudo-terminal in raw mode (no line end is
  // changed on the way): the program sees a terminal, and `out` holds every
  // byte it wrote there.
  bool output_terminal = false;
  // Standard output is read up to its first line end and then closed, as
  // by `| head -1`; `out` holds what was read by then.
  bool output_first_line_only = false;
  // The program starts with standard input and standard output closed, so the
  // first files it opens get those descriptors.
  bool close_standard_streams = false;
  // The program runs with its address space limited to this many bytes
  // (RLIMIT_AS), as on a machine with that little memory. A program built
  // with AddressSanitizer, or run under wine, cannot start so confined.
  std::optional<std::uint64_t> address_space_limit;
};

// Path of one of the programs of this build: "druv", "kalvo", "tamek", "wux".
// SHEETKIT_BIN_DIR in the environment overrides the build's bin directory,
// SHEETKIT_EXE_SUFFIX (".exe") is appended to the program's name, and
// SHEETKIT_EXE_WRAPPER (for example "wine", looked up in PATH) is put in front
// of the program.
std::filesystem::path ProgramPath(const std::string& program);

// The system the programs under test are built for: Windows when their names
// end in ".exe" (run under wine here), else this POSIX system.
enum class ProgramSystem { kPosix, kWindows };
ProgramSystem ProgramsBuiltFor();
inline bool ProgramsAreWindows() { return ProgramsBuiltFor() == ProgramSystem::kWindows; }

// Where a result differs by system by design (the system's error numbers,
// the letter case of file names), a table gives both values and the test
// takes the one for the programs under test.
template <typename T>
T ForSystem(T posix, T windows) {
  return ProgramsAreWindows() ? windows : posix;
}

// Runs `program` with `cwd` as its current directory.
RunResult RunProgram(const std::string& program, const std::filesystem::path& cwd,
                     const RunOptions& options = {});

// Shorthand: arguments only.
RunResult RunProgram(const std::string& program, const std::filesystem::path& cwd,
                     std::vector<std::string> args, std::string input = {});

// A user other than root to run as, for tests of files a user may not write:
// "nobody" where it exists. Empty when the tests already run as a user other
// than root (then the plain run already has no rights beyond its own) or when
// no such user can be found; such tests skip when this and the plain run both
// can write everywhere.
std::optional<std::pair<uid_t, gid_t>> UnprivilegedUser();

}  // namespace sheetkit::test
