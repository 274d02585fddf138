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
//     sheet;
//   - with "/D", a design of one sheet becomes exactly what a walk of the
//     format alone gives: every record but the page ties, the end record
//     and what follows it (or a new end record), the record area size set.
#include <algorithm>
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
  state.Io.End = fuzz::EndByThrowing;
  state.Io.Capture = &outcome.console;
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

// The sheet without its page ties (text records whose text ends in byte 27),
// as "/D" rewrites a sheet it accepted.
std::string WithoutTies(const std::string& sheet) {
  std::string kept;
  size_t pos = 32;
  std::string tail("\x0F\x00\x00", 3);
  while (pos < sheet.size()) {
    if ((sheet[pos] & 0x0F) == 15) {
      tail = sheet.substr(pos);
      break;
    }
    const size_t frame = 3 + (static_cast<unsigned char>(sheet[pos + 1]) | static_cast<unsigned char>(sheet[pos + 2]) << 8);
    const size_t n = frame > 9 ? static_cast<unsigned char>(sheet[pos + 9]) : 0;
    const bool tie = (sheet[pos] & 0x0F) == 11 && n > 0 && 9 + n < frame && sheet[pos + 9 + n] == 27;
    if (!tie) kept += sheet.substr(pos, frame);
    pos += frame;
  }
  // The size counts the end record as it stands: 3 bytes and its payload,
  // or the part of it that the file holds.
  size_t end_size = tail.size();
  if (tail.size() >= 3) {
    end_size = std::min<size_t>(tail.size(), 3 + (static_cast<unsigned char>(tail[1]) | static_cast<unsigned char>(tail[2]) << 8));
  }
  std::string header = sheet.substr(0, 32);
  const std::uint32_t area = static_cast<std::uint32_t>(kept.size() + end_size);
  for (int i = 0; i < 4; ++i) header[22 + i] = static_cast<char>(area >> (8 * i));
  return header + kept + tail;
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

  const std::string& root = before.at(fuzz::SheetFileName(0));
  if (delete_ties && before.size() == 1 && after.count(BackupName(fuzz::SheetFileName(0))) != 0) {
    SHEETKIT_FUZZ_CHECK(after.at(fuzz::SheetFileName(0)) == WithoutTies(root));
  }

  Outcome second = RunKalvo(delete_ties);
  SHEETKIT_FUZZ_CHECK(second.exit_code == 0 && second.console == first.console);
  std::map<std::string, std::string> again = fuzz::Snapshot();
  for (const auto& [name, bytes] : before) SHEETKIT_FUZZ_CHECK(again[name] == after[name]);
  return 0;
}
