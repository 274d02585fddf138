// A component description of any bytes through DRUV's whole device loop.
//
// The input is the description itself, read from memory; the library source
// goes to a file in the harness's scratch directory and the console is
// captured and dropped. A fault in the description ends the run through DRUV's one
// failure path, whose ending here throws, so the next input can follow.
// Besides the sanitizers, the library source must be well-formed whatever the
// description: the prefix block, then symbols of three header lines, their
// pin lines in table order at positions inside the symbol, and an empty line
// (the last symbol of a failed run may stop after its header lines); quoted
// fields with every apostrophe doubled; names and pin numbers within their
// capacities, in upper case, without blanks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "device.h"
#include "harness.h"
#include "textfile.h"

namespace {

constexpr std::string_view kPrefixBlock = "PREFIX\r\nEND\r\n\r\n";

// A name or pin number as the reader leaves it: upper case, no blank, no
// line end, no end-of-line marker.
bool IsToken(std::string_view text, size_t capacity) {
  if (text.size() > capacity) return false;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// Takes "'" text "'" from the front of `line`, an apostrophe inside written
// twice; false when the field is not closed.
bool TakeQuoted(std::string_view& line, std::string& text) {
  if (line.empty() || line[0] != '\'') return false;
  text.clear();
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] != '\'') {
      text += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '\'') {
      text += '\'';
      ++i;
    } else {
      line.remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

// A decimal number without leading zeros, 1 to `highest`.
bool TakeNumber(std::string_view& line, unsigned highest, unsigned& value) {
  size_t n = 0;
  value = 0;
  while (n < line.size() && n < 4 && line[n] >= '0' && line[n] <= '9') value = value * 10 + (line[n++] - '0');
  if (n == 0 || (line[0] == '0') || value < 1 || value > highest) return false;
  line.remove_prefix(n);
  return true;
}

bool TakeText(std::string_view& line, std::string_view text) {
  if (line.substr(0, text.size()) != text) return false;
  line.remove_prefix(text.size());
  return true;
}

constexpr std::string_view kTypeWords[] = {"PAS", "I/O", "HiZ", "IN", "OUT", "PWR"};

// One pin line of a symbol of `width` by `height`; `index` must exceed
// `last_index` (table order).
bool IsPinLine(std::string_view line, unsigned width, unsigned height, bool grid, int& last_index) {
  static constexpr std::string_view kSides = "LRTB";
  size_t side = kSides.find(line.empty() ? '?' : line[0]);
  if (side == std::string_view::npos) return false;
  line.remove_prefix(1);
  unsigned position = 0;
  if (!TakeNumber(line, side < 2 ? height : width, position) || !TakeText(line, "\t")) return false;
  int index = static_cast<int>(side * 256 + position);
  if (index <= last_index) return false;
  last_index = index;
  std::string pin_number;
  if (grid) {
    if (!TakeQuoted(line, pin_number)) return false;
  } else {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    pin_number = std::string(line.substr(0, tab));
    line.remove_prefix(tab);
  }
  if (!IsToken(pin_number, 4) || !TakeText(line, "\t")) return false;
  bool typed = false;
  for (std::string_view word : kTypeWords) typed = typed || TakeText(line, std::string(word) + "\t");
  std::string pin_name;
  return typed && TakeQuoted(line, pin_name) && line.empty() && IsToken(pin_name, 25);
}

// The whole library source; `finished`: the run did not end with a fault.
bool IsWellFormedLibrary(std::string_view library, bool finished) {
  if (!TakeText(library, kPrefixBlock)) return false;
  while (!library.empty()) {
    auto next_line = [&library](std::string_view& line) {
      size_t end = library.find("\r\n");
      if (end == std::string_view::npos) return false;
      line = library.substr(0, end);
      library.remove_prefix(end + 2);
      return true;
    };
    std::string_view line;
    std::string name;
    unsigned width = 0, height = 0;
    if (!next_line(line) || !TakeQuoted(line, name) || !line.empty() || !IsToken(name, 25)) return false;
    if (!next_line(line) || line != "REFERENCE 'U'") return false;
    if (!next_line(line) || !TakeNumber(line, 255, width) || !TakeText(line, " ") ||
        !TakeNumber(line, 255, height)) {
      return false;
    }
    const bool grid = line == " GRIDARRAY";
    if (!grid && line != " 1") return false;
    if (library.empty()) return !finished;  // a failed run's last symbol
    int last_index = 0;
    while (next_line(line) && !line.empty()) {
      if (!IsPinLine(line, width, height, grid, last_index)) return false;
    }
    if (!line.empty()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sheetkit::fuzz::EnterScratchDirectory("druv");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string description(reinterpret_cast<const char*>(data), size);
  bool finished = false;
  {
    sheetkit::sym::TextFiles files;
    std::string console;
    files.Io.Capture = &console;
    files.Io.End = sheetkit::fuzz::EndByThrowing;
    try {
      sheetkit::sym::ConvertBytes(files, description, "out.L");
      finished = true;
    } catch (const sheetkit::fuzz::ProgramEnded& ended) {
      SHEETKIT_FUZZ_CHECK(ended.exit_code == 1);
    }
  }
  SHEETKIT_FUZZ_CHECK(IsWellFormedLibrary(sheetkit::fuzz::ReadFile("out.L"), finished));
  return 0;
}
