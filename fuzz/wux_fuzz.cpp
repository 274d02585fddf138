// Sheets as WUX walks them, with a search word taken from the input.
//
// The input (formats.h) gives the search word and the design; the sheets are
// written into the harness's scratch directory and WUX runs there in-process,
// its failure path ending in a throw. Besides the sanitizers: WUX changes no
// file, and it ends with 0 or with 1 after its banner.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "harness.h"
#include "wux.h"

namespace {

namespace fuzz = sheetkit::fuzz;
std::filesystem::path g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::EnterScratchDirectory("wux");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (fuzz::MayLeaveDirectory(input)) return -1;
  input.remove_prefix(1);
  std::string word(input.substr(0, data[0]));
  input.remove_prefix(word.size());

  std::map<std::string, std::string> before = fuzz::PutDesign(g_dir, input);

  std::string console;
  sheetkit::IoState io;
  io.End = fuzz::EndByThrowing;
  io.Capture = &console;
  int exit_code = 0;
  try {
    exit_code = sheetkit::wux::RunSearch(io, {word});
  } catch (const fuzz::ProgramEnded& ended) {
    exit_code = ended.exit_code;
  }
  SHEETKIT_FUZZ_CHECK(exit_code == 0 || exit_code == 1);
  SHEETKIT_FUZZ_CHECK(fuzz::Snapshot() == before);

  std::string head = std::string(sheetkit::wux::kBanner) + std::string(sheetkit::wux::kCopyright);
  SHEETKIT_FUZZ_CHECK(console.compare(0, head.size(), head) == 0);
  return 0;
}
