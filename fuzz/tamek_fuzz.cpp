// Sheets as TAMEK reads them and writes their title blocks back in place.
//
// The input (formats.h) gives the mode, the answers (or the argument) and the
// design; the sheets are written into the harness's scratch directory and
// TAMEK runs there in-process, its failure path ending in a throw. Besides
// the sanitizers, the harness holds TAMEK to its promises:
//   - no file is created or removed, and every sheet keeps its size;
//   - the bytes that change in a sheet lie within one title block's 338;
//   - a second run with the same answers changes nothing more and says the
//     same.
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "harness.h"
#include "titleupdate.h"

namespace {

namespace fuzz = sheetkit::fuzz;
std::filesystem::path g_dir;

struct Outcome {
  int exit_code;
  std::string console;
};

Outcome RunTamek(bool argument_mode, const std::string& answers) {
  Outcome outcome{0, {}};
  sheetkit::IoState io;
  io.End = fuzz::EndByThrowing;
  io.Capture = &outcome.console;
  sheetkit::LinkState links;
  sheetkit::tamek::TamekState state;
  std::vector<std::string> args;
  if (argument_mode) args.push_back(answers);
  std::istringstream in(argument_mode ? std::string() : answers);
  try {
    outcome.exit_code = sheetkit::tamek::RunTamek(io, links, state, args, in);
  } catch (const fuzz::ProgramEnded& ended) {
    outcome.exit_code = ended.exit_code;
  }
  return outcome;
}

// True when `now` differs from `was` only within one span of `window` bytes.
bool ChangedWithin(const std::string& was, const std::string& now, size_t window) {
  if (was.size() != now.size()) return false;
  size_t first = 0;
  while (first < was.size() && was[first] == now[first]) ++first;
  if (first == was.size()) return true;
  size_t last = was.size() - 1;
  while (was[last] == now[last]) --last;
  return last - first < window;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::EnterScratchDirectory("tamek");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (fuzz::MayLeaveDirectory(input)) return -1;
  const bool argument_mode = (data[0] & 1) != 0;
  input.remove_prefix(1);
  size_t nul = input.find('\0');
  std::string answers(input.substr(0, nul));
  std::string_view design = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  std::map<std::string, std::string> before = fuzz::PutDesign(g_dir, design);

  Outcome first = RunTamek(argument_mode, answers);
  SHEETKIT_FUZZ_CHECK(first.exit_code == 0 || first.exit_code == 1);
  std::map<std::string, std::string> after = fuzz::Snapshot();
  SHEETKIT_FUZZ_CHECK(after.size() == before.size());
  for (const auto& [name, bytes] : before) {
    SHEETKIT_FUZZ_CHECK(after.count(name) != 0);
    SHEETKIT_FUZZ_CHECK(ChangedWithin(bytes, after[name], sheetkit::kTitleBlockSize));
  }

  Outcome second = RunTamek(argument_mode, answers);
  SHEETKIT_FUZZ_CHECK(second.exit_code == first.exit_code && second.console == first.console);
  SHEETKIT_FUZZ_CHECK(fuzz::Snapshot() == after);
  return 0;
}
