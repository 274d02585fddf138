// A whole design of several sheets as Kalvo scans and rewrites it.
//
// The input (formats.h) gives the "/D" option and the sheets, the root's link
// column among them; the sheets are written into the harness's scratch
// directory and Kalvo runs there in-process, its failure path ending in a
// throw. Besides the sanitizers, the harness holds Kalvo to what it promises
// a design's owner:
//   - a run that fails before its Rename pass leaves every sheet as it was,
//     and one that fails in its Scan pass writes no file at all;
//   - a run that succeeds leaves no ".tie" file, and each sheet's old bytes
//     are either still the sheet (a file the design does not reach) or its
//     ".bak";
//   - a second run on its output succeeds, says the same and changes no
//     sheet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "harness.h"
#include "kalvo.h"
#include "texts.h"

namespace {

namespace fuzz = sheetkit::fuzz;
std::filesystem::path g_dir;

struct Outcome {
  int exit_code;
  std::string console;
};

Outcome RunKalvo(bool delete_ties) {
  Outcome outcome{0, {}};
  sheetkit::kalvo::KalvoState state;
  state.io.End = fuzz::EndByThrowing;
  state.io.Capture = &outcome.console;
  std::vector<std::string> args;
  if (delete_ties) args.emplace_back("/D");
  try {
    outcome.exit_code = sheetkit::kalvo::RunKalvo(state, args);
  } catch (const fuzz::ProgramEnded& ended) {
    outcome.exit_code = ended.exit_code;
  }
  return outcome;
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string BackupName(const std::string& sheet) {
  return sheet.substr(0, sheet.rfind('.')) + std::string(sheetkit::kBackupExtension);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::EnterScratchDirectory("kalvo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (fuzz::MayLeaveDirectory(input)) return -1;
  const bool delete_ties = (data[0] & 1) != 0;

  std::map<std::string, std::string> before = fuzz::PutDesign(g_dir, input.substr(1));

  Outcome first = RunKalvo(delete_ties);
  std::map<std::string, std::string> after = fuzz::Snapshot();
  if (first.exit_code != 0) {
    SHEETKIT_FUZZ_CHECK(first.exit_code == 1);
    if (first.console.find(sheetkit::kalvo::kRenameHeading) != std::string::npos) return 0;
    const bool scanned = first.console.find(sheetkit::kalvo::kUpdateHeading) != std::string::npos;
    for (const auto& [name, bytes] : after) {
      if (before.count(name) != 0) {
        SHEETKIT_FUZZ_CHECK(bytes == before[name]);
      } else {
        SHEETKIT_FUZZ_CHECK(scanned && EndsWith(name, sheetkit::kTieExtension));
      }
    }
    for (const auto& [name, bytes] : before) SHEETKIT_FUZZ_CHECK(after.count(name) != 0);
    return 0;
  }

  for (const auto& [name, bytes] : after) SHEETKIT_FUZZ_CHECK(!EndsWith(name, sheetkit::kTieExtension));
  for (const auto& [name, bytes] : before) {
    auto backup = after.find(BackupName(name));
    SHEETKIT_FUZZ_CHECK(after.count(name) != 0);
    SHEETKIT_FUZZ_CHECK(backup != after.end() ? backup->second == bytes : after[name] == bytes);
  }

  Outcome second = RunKalvo(delete_ties);
  SHEETKIT_FUZZ_CHECK(second.exit_code == 0 && second.console == first.console);
  std::map<std::string, std::string> again = fuzz::Snapshot();
  for (const auto& [name, bytes] : before) SHEETKIT_FUZZ_CHECK(again[name] == after[name]);
  return 0;
}
