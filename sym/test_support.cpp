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
  files.console.stream = std::tmpfile();
  if (files.console.stream == nullptr) throw std::runtime_error("no temporary file for the console");
  files.end_hook = ThrowRunEnded;
}

TestFiles::~TestFiles() { std::fclose(files.console.stream); }

std::string TestFiles::Console() const {
  std::FILE* stream = files.console.stream;
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) text.append(block, got);
  std::fseek(stream, 0, SEEK_END);
  return text;
}

ReaderRig::ReaderRig(std::string description) : bytes(std::move(description)), reader(test.files) {
  OpenInputBytes(test.files.input, bytes, "DESC");
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

Conversion Convert(std::string_view description) {
  namespace fs = std::filesystem;
  std::random_device random;
  fs::path path = fs::temp_directory_path() / ("druv-unit-" + std::to_string(random()) + ".L");
  TestFiles test;
  Conversion result;
  int ended = Ends([&] { ConvertBytes(test.files, description, path.string()); });
  result.exit_code = ended == kReturned ? 0 : ended;
  result.console = test.Console();
  result.output = FileBytes(path.string());
  std::error_code ignored;
  fs::remove(path, ignored);
  return result;
}

}  // namespace sheetkit::sym::testing
