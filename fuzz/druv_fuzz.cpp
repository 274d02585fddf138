// A component description of any bytes through DRUV's whole device loop.
//
// The input is the description itself, read from memory; the library source
// goes to a file in the harness's scratch directory and the console to
// /dev/null. A fault in the description ends the run through DRUV's one
// failure path, whose ending here throws, so the next input can follow.
// Besides the sanitizers: whatever the description, the library source begins
// with the prefix block, and a run that ends well ends with an empty line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "device.h"
#include "harness.h"
#include "textfile.h"

namespace {

constexpr std::string_view kPrefixBlock = "PREFIX\r\nEND\r\n\r\n";
std::FILE* g_null_console = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sheetkit::fuzz::EnterScratchDirectory("druv");
  g_null_console = std::fopen("/dev/null", "wb");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string description(reinterpret_cast<const char*>(data), size);
  bool finished = false;
  {
    sheetkit::sym::TextFiles files;
    files.console.stream = g_null_console;
    files.end_hook = sheetkit::fuzz::EndByThrowing;
    try {
      sheetkit::sym::ConvertBytes(files, description, "out.L");
      finished = true;
    } catch (const sheetkit::fuzz::ProgramEnded& ended) {
      SHEETKIT_FUZZ_CHECK(ended.exit_code == 1);
    }
  }
  std::string library = sheetkit::fuzz::ReadFile("out.L");
  SHEETKIT_FUZZ_CHECK(library.compare(0, kPrefixBlock.size(), kPrefixBlock) == 0);
  if (finished) {
    SHEETKIT_FUZZ_CHECK(library.size() >= 2 && library.compare(library.size() - 2, 2, "\r\n") == 0);
  }
  return 0;
}
