// DRUV against the states a design directory gets into: an output name that
// leads back to the description (a symbolic or a hard link), a description
// that is no regular file (a pipe, a device, a directory), a left-over pipe
// of the output's name, and NUL bytes in a description. Each row compares the
// console, the exit code, and every entry of the directory and of a victim
// directory beside it, before and after the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "run_program.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "DRUV symbol generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";
const std::string kPrefix = "PREFIX\r\nEND\r\n\r\n";
const std::string kDescription = "DEVICE N 2 8\nI A 1\nI B 2\n";
const std::string kVictim = "a user's file\n";

// Every entry of `dir` and what it is: a file's bytes, a link's target, or
// its kind.
std::map<std::string, std::string> Entries(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      entries[name] = "file " + ReadBytes(entry.path());
    } else if (fs::is_directory(status)) {
      entries[name] = "directory";
    } else {
      entries[name] = "other";
    }
  }
  return entries;
}

struct Row {
  const char* state;
  bool posix_only;  // pipes, devices and links that the Windows build's tests cannot make
  std::function<void(const fs::path& design)> make;
  std::string argument;
  std::string console;  // after the banner
  int exit_code;
  std::map<std::string, std::string> added;  // entries of the design the run adds
};

void MakeFifo(const fs::path& path) {
#ifndef _WIN32
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
#else
  FAIL() << "no pipes here";
#endif
}

TEST(DruvDirectory, HostileStates) {
  const std::string nul(1, '\0');
  const std::string header_lines = "'N'\r\nREFERENCE 'U'\r\n2 8 1\r\n";
  const Row rows[] = {
      {"output a symbolic link to the description", true,
       [](const fs::path& d) {
         WriteBytes(d / "parts", kDescription);
         fs::create_symlink("parts", d / "parts.L");
       },
       "parts", "Couldn't create parts.L: the same file as parts", 1, {}},
      {"output a hard link to the description", true,
       [](const fs::path& d) {
         WriteBytes(d / "parts", kDescription);
         fs::create_hard_link(d / "parts", d / "parts.L");
       },
       "parts", "Couldn't create parts.L: the same file as parts", 1, {}},
      {"output a left-over pipe", true,
       [](const fs::path& d) {
         WriteBytes(d / "parts", kDescription);
         MakeFifo(d / "parts.L");
       },
       "parts", "Couldn't create parts.L", 1, {}},
      {"description a pipe", true, [](const fs::path& d) { MakeFifo(d / "parts"); }, "parts",
       "Couldn't open parts", 1, {}},
      {"description a device", true, [](const fs::path&) {}, "/dev/zero", "Couldn't open /dev/zero", 1, {}},
      {"description a directory", false, [](const fs::path& d) { fs::create_directory(d / "parts"); }, "parts",
       "Couldn't open parts", 1, {}},
      {"a line led by a NUL byte", false,
       [&](const fs::path& d) { WriteBytes(d / "parts", "DEVICE N 2 8\nLEFT\n" + nul + "I A 1\nI B 2\n"); },
       "parts", "DEVICE N 2 8\r\nUnexpected NUL character\r\n\r\n^", 1,
       {{"parts.L", "file " + kPrefix + header_lines}}},
      {"a NUL byte within a line", false,
       [&](const fs::path& d) { WriteBytes(d / "parts", "DEVICE N 2 8\nI A 1\nI B 2 3" + nul + " 4\n"); },
       "parts", "DEVICE N 2 8\r\nUnexpected NUL character\r\nI B 2 3\r\n       ^", 1,
       {{"parts.L", "file " + kPrefix + header_lines}}},
      {"a NUL byte after the end of the input", false,
       [&](const fs::path& d) { WriteBytes(d / "parts", kDescription + "\x1A" + nul); }, "parts",
       "DEVICE N 2 8\r\n", 0,
       {{"parts.L", "file " + kPrefix + header_lines + "L1\t1\tIN\t'A'\r\nL2\t2\tIN\t'B'\r\n\r\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    if (row.posix_only && ProgramsAreWindows()) continue;
    if (row.argument.rfind("/dev/", 0) == 0 && !fs::exists(row.argument)) continue;
    TempDir dir;
    fs::path design = dir.Subdir("design");
    fs::path victim = dir.Subdir("victim");
    WriteBytes(victim / "notes.txt", kVictim);
    row.make(design);
    std::map<std::string, std::string> expected = Entries(design);
    for (const auto& [name, entry] : row.added) expected[name] = entry;
    std::map<std::string, std::string> victim_before = Entries(victim);

    RunOptions options;
    options.args = {row.argument};
    options.timeout_seconds = 10;
    RunResult r = RunProgram("druv", design, options);

    EXPECT_EQ(r.out, kBanner + row.console);
    EXPECT_EQ(r.exit_code, row.exit_code);
    EXPECT_EQ(Entries(design), expected);
    EXPECT_EQ(Entries(victim), victim_before);
  }
}

}  // namespace
}  // namespace sheetkit::test
