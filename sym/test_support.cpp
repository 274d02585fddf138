/*
 * Lets tests run conversion code inside their own process and inspect the result. TestFiles sends
 * the console to a string and makes the end of a run throw RunEnded, which Ends turns back into an
 * exit code. Convert combines this with a scratch directory that exists only for the call.
 */
#include "test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "device.h"

namespace sheetkit::sym::testing {

namespace {

[[noreturn]] void ThrowRunEnded(int exit_code) { throw RunEnded{exit_code}; }

}  // namespace

TestFiles::TestFiles() {
  Files.Io.Capture = &console_;
  Files.Io.End = ThrowRunEnded;
  BeginFileWork(Files.Io);
}

std::string TestFiles::Console() const { return console_; }

// The input only views the description, so it is opened on the member copy, which lives as long as
// the reader.
ReaderRig::ReaderRig(std::string description) : bytes(std::move(description)), reader(test.Files) {
  OpenInputBytes(test.Files.Input, bytes, "DESC");
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  std::random_device random;
  // create_directory returns false when the directory already exists, so a taken name leads to
  // another draw.
  do {
    dir = fs::temp_directory_path() / ("druv-unit-" + std::to_string(random()));
  } while (!fs::create_directory(dir));
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::string ScratchDir::Path(const std::string& name) const { return (dir / name).string(); }

std::string ScratchDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return Path(name);
}

Conversion Convert(std::string_view description) {
  // Declared before test, so that test closes its files before the directory is removed.
  ScratchDir scratch;
  std::string path = scratch.Path("DESC.L");
  TestFiles test;
  Conversion result;
  int ended = Ends([&] { ConvertBytes(test.Files, description, path); });
  result.exit_code = ended == kReturned ? 0 : ended;
  result.console = test.Console();
  result.output = FileBytes(path);
  return result;
}

}  // namespace sheetkit::sym::testing
