// Running DRUV's units in-process from tests: a console that is captured, an
// ending that throws instead of leaving the process, and whole conversions of
// description bytes into library source.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "reader.h"
#include "textfile.h"

namespace sheetkit::sym::testing {

// Thrown by the end hook of TestFiles in place of ending the process.
struct RunEnded {
  int exit_code;
};

// What Ends() returns when the code under test came back normally.
inline constexpr int kReturned = -1;

// TextFiles whose console is captured and whose run ends by throwing
// RunEnded.
struct TestFiles {
  TestFiles();
  TestFiles(const TestFiles&) = delete;
  TestFiles& operator=(const TestFiles&) = delete;

  // Everything written to the console so far.
  std::string Console() const;

 private:
  std::string console_;

 public:
  TextFiles Files;
};

// A reader over description bytes held in memory, before its first line.
struct ReaderRig {
  explicit ReaderRig(std::string description);

  TestFiles test;
  std::string bytes;
  Reader reader;
};

// Runs `step`; returns the exit code the run ended with, or kReturned.
template <class Step>
int Ends(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const RunEnded& ended) {
    return ended.exit_code;
  }
  return kReturned;
}

// The outcome of converting a description in-process.
struct Conversion {
  int exit_code = 0;  // 0, or the code the run ended with
  std::string console;
  std::string output;  // the library source file's bytes
};
Conversion Convert(std::string_view description);

// The bytes of a file, or "<missing>" when it cannot be read.
std::string FileBytes(const std::string& path);

// A fresh directory under the system's temporary folder, removed with the
// object.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const;
  // Writes `bytes` to the file `name` and returns its path.
  std::string Write(const std::string& name, std::string_view bytes) const;

  std::filesystem::path dir;
};

}  // namespace sheetkit::sym::testing
