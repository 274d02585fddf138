// What every fuzz harness shares: a scratch directory to run in, the ending
// that unwinds a program run instead of leaving the process, and the check
// that turns a broken promise into a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

#include "formats.h"

// A finding: the fuzzer keeps the input and stops.
#define SHEETKIT_FUZZ_CHECK(cond)                                              \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

namespace sheetkit::fuzz {

// Thrown by the programs' ending hook: the run is over with this exit code.
struct ProgramEnded {
  int exit_code;
};

[[noreturn]] inline void EndByThrowing(int exit_code) { throw ProgramEnded{exit_code}; }

// Makes a fresh directory under the system's temporary folder, makes it the
// current directory for the rest of the process, and removes it at exit.
inline const std::filesystem::path& EnterScratchDirectory(const char* harness) {
  static std::filesystem::path dir;
  std::string tmpl = (std::filesystem::temp_directory_path() /
                      (std::string("sheetkit-fuzz-") + harness + "-XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
    std::perror("scratch directory");
    std::abort();
  }
  dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return dir;
}

// Removes everything inside `dir` (rights given back first), keeping `dir`.
inline void EmptyDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every regular file of the current directory, name -> bytes.
inline std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    if (entry.is_regular_file(ec)) files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

// Empties `dir` (the current directory) and writes the sheets of `design`
// (formats.h) into it; returns them, name -> bytes.
inline std::map<std::string, std::string> PutDesign(const std::filesystem::path& dir, std::string_view design) {
  EmptyDirectory(dir);
  std::map<std::string, std::string> files;
  std::vector<std::string_view> sheets = SplitDesign(design);
  for (size_t i = 0; i < sheets.size(); ++i) {
    files[SheetFileName(i)] = std::string(sheets[i]);
    WriteFile(SheetFileName(i), sheets[i]);
  }
  return files;
}

// Sheet names that a link text may give and that could reach a file outside
// the scratch directory: an absolute name, or one with a ".." component. The
// harnesses skip inputs that could hold one (bus names like "D[0..7]" stay).
inline bool MayLeaveDirectory(std::string_view bytes) {
  if (bytes.find("../") != std::string_view::npos || bytes.find("/..") != std::string_view::npos) return true;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '|') continue;
    size_t j = i + 1;
    while (j < bytes.size() && bytes[j] == ' ') ++j;
    if (j < bytes.size() && bytes[j] == '/') return true;
  }
  return false;
}

}  // namespace sheetkit::fuzz
