// Sheets as TAMEK reads them and writes their title blocks back in place.
//
// The input (formats.h) gives the mode, the answers (or the argument) and the
// design; the sheets are written into the harness's scratch directory and
// TAMEK runs there in-process, its failure path ending in a throw. Besides
// the sanitizers, the harness holds TAMEK to its promises:
//   - no file is created or removed, and every sheet keeps its size;
//   - the bytes that change in a sheet lie within its title blocks' first
//     338 bytes (one title block for each time the sheet is reached);
//   - a second run with the same answers changes nothing more and says the
//     same;
//   - with the argument on a design of one sheet that went through, the
//     sheet is exactly what a walk of the format alone says: the revision
//     field of its last title block set, or nothing changed when it has none.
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

// The title block records of a sheet, by a walk from the format alone: the
// offset of each, up to the end record or the first record cut off by the
// end of the data (which counts all the same).
std::vector<size_t> TitleBlocksOf(const std::string& sheet) {
  std::vector<size_t> found;
  size_t pos = 32;
  while (pos < sheet.size()) {
    const int type = sheet[pos] & 0x0F;
    if (type == 15) break;
    if (type == 0) found.push_back(pos);
    const size_t left = sheet.size() - pos;
    if (left < 3) break;
    const size_t frame = 3 + (static_cast<unsigned char>(sheet[pos + 1]) | static_cast<unsigned char>(sheet[pos + 2]) << 8);
    if (frame > left) break;
    pos += frame;
  }
  return found;
}

// True when `now` differs from `was` only within the first 338 bytes of
// title block records. A sheet that the link column names more than once
// is updated once for each time it is reached, so more than one of its title
// blocks may change.
bool ChangedOnlyInTitleBlocks(const std::string& was, const std::string& now) {
  if (was.size() != now.size()) return false;
  const std::vector<size_t> blocks = TitleBlocksOf(was);
  for (size_t i = 0; i < was.size(); ++i) {
    if (was[i] == now[i]) continue;
    bool inside = false;
    for (size_t at : blocks) inside = inside || (i >= at && i < at + sheetkit::kTitleBlockSize);
    if (!inside) return false;
  }
  return true;
}

// The root sheet after the argument `argument` set its revision: the last
// title block record met (a walk from the format alone, to the end record or
// the first record cut off by the end of the data) gets the argument's first
// 3 of its first 44 characters, zero filled, at offset 64. False when that
// record could not take the 338 bytes.
bool RevisionSet(std::string sheet, const std::string& argument, std::string& result) {
  size_t pos = 32;
  size_t title_at = std::string::npos;
  bool fits = true;
  while (pos < sheet.size()) {
    const int type = sheet[pos] & 0x0F;
    if (type == 15) break;
    const size_t left = sheet.size() - pos;
    const size_t frame =
        left < 3 ? 3 : 3 + (static_cast<unsigned char>(sheet[pos + 1]) | static_cast<unsigned char>(sheet[pos + 2]) << 8);
    if (type == 0) {
      title_at = pos;
      fits = frame <= left && frame >= sheetkit::kTitleBlockSize;
    }
    if (frame > left) break;
    pos += frame;
  }
  if (title_at != std::string::npos) {
    if (!fits) return false;
    std::string value = argument.substr(0, 44).substr(0, 3);
    std::string field(1, static_cast<char>(value.size()));
    field += value;
    field.resize(4, '\0');
    sheet.replace(title_at + 64, 4, field);
  }
  result = sheet;
  return true;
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
    SHEETKIT_FUZZ_CHECK(ChangedOnlyInTitleBlocks(bytes, after[name]));
  }

  const std::string& root = before.at(fuzz::SheetFileName(0));
  const bool one_sheet_done = before.size() == 1 && first.exit_code == 0 &&
                              first.console.size() >= 10 && first.console.substr(first.console.size() - 10) == "Update:.\r\n";
  if (argument_mode && one_sheet_done) {
    std::string expected;
    SHEETKIT_FUZZ_CHECK(RevisionSet(root, answers, expected));
    SHEETKIT_FUZZ_CHECK(after.at(fuzz::SheetFileName(0)) == expected);
  }

  Outcome second = RunTamek(argument_mode, answers);
  SHEETKIT_FUZZ_CHECK(second.exit_code == first.exit_code && second.console == first.console);
  SHEETKIT_FUZZ_CHECK(fuzz::Snapshot() == after);
  return 0;
}
