/*
 * Turns library source text into symbols keyed by folded name, and computes where a part's pins
 * connect. ReadLibrary moves line by line from a quoted name to a size line to pin lines, and
 * files the symbol at an empty line or at the end of the text. A line that does not fit the
 * current step is passed over without a report. PinEnd gives a point before orientation, which
 * Orient can then mirror and turn.
 */
#include "library.h"

#include <charconv>
#include <optional>

#include "records.h"

namespace sheetkit::kicad {

namespace {

// The letters stand in the order of Side's enumerators, since ReadPin casts an index in this
// string to Side.
constexpr std::string_view kSides = "LRTB";

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t at = line.find(separator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// Takes what lies between the first and the last apostrophe, so an apostrophe inside a name
// survives; a lone one gives nothing.
std::optional<std::string_view> Quoted(std::string_view field) {
  std::size_t first = field.find('\'');
  std::size_t last = field.rfind('\'');
  if (first == std::string_view::npos || last == first) return std::nullopt;
  return field.substr(first + 1, last - first - 1);
}

// The whole text must be a number that fits an int: "4x", "+4" and an empty field are refused.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// False leaves the symbol untouched, so ReadLibrary tries the next line; that is how the REFERENCE
// line is passed over.
bool ReadSize(std::string_view line, LibrarySymbol& symbol) {
  std::vector<std::string_view> words = Split(line, ' ');
  if (words.size() < 2) return false;
  std::optional<int> width = Number(words[0]), height = Number(words[1]);
  if (!width || !height || *width < 1 || *width > 255 || *height < 1 || *height > 255) return false;
  symbol.width = *width;
  symbol.height = *height;
  return true;
}

std::optional<LibraryPin> ReadPin(std::string_view line) {
  std::vector<std::string_view> fields = Split(line, '\t');
  if (fields.size() != 4 || fields[0].size() < 2) return std::nullopt;
  std::size_t side = kSides.find(fields[0][0]);
  std::optional<int> position = Number(fields[0].substr(1));
  std::optional<std::string_view> name = Quoted(fields[3]);
  if (side == std::string_view::npos || !position || *position < 1 || *position > 255 || !name) {
    return std::nullopt;
  }
  LibraryPin pin;
  pin.side = static_cast<Side>(side);
  pin.position = *position;
  std::string_view number = fields[1];
  // The pin number may stand with or without quotes, while the name must have them.
  if (std::optional<std::string_view> inner = Quoted(number)) number = *inner;
  pin.number = std::string(number);
  pin.type = std::string(fields[2]);
  pin.name = std::string(*name);
  return pin;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

void ReadLibrary(std::string_view text, Library& library) {
  std::optional<LibrarySymbol> symbol;
  bool sized = false;
  auto finish = [&] {
    // A symbol whose size was never read is dropped here.
    if (symbol && sized) library[FoldName(symbol->name)] = std::move(*symbol);
    symbol.reset();
    sized = false;
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      finish();
      continue;
    }
    if (!symbol) {
      // A symbol begins with its quoted name standing alone on its line.
      if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'') {
        symbol.emplace();
        symbol->name = std::string(line.substr(1, line.size() - 2));
      }
      continue;
    }
    if (!sized) {
      sized = ReadSize(line, *symbol);
      continue;
    }
    if (std::optional<LibraryPin> pin = ReadPin(line)) symbol->pins.push_back(std::move(*pin));
  }
  // The last symbol may lack its closing empty line.
  finish();
}

const LibrarySymbol* FindLibrarySymbol(const Library& library, std::string_view name) {
  auto it = library.find(FoldName(name));
  return it == library.end() ? nullptr : &it->second;
}

// For a width of 4, right pin 2 ends at (10 * 5 + 30, 20) = (80, 20).
SheetPoint PinEnd(const LibrarySymbol& symbol, const LibraryPin& pin) {
  const int k = 10 * pin.position;
  switch (pin.side) {
    case Side::kLeft: return {-30, k};
    case Side::kRight: return {10 * (symbol.width + 1) + 30, k};
    case Side::kTop: return {k, -30};
    case Side::kBottom: return {k, 10 * (symbol.height + 1) + 30};
  }
  return {};
}

// Both turn bits together make 270 degrees. With 0xA0, (-30, 10) is mirrored to (30, 10), then
// turned to (10, -30).
SheetPoint Orient(SheetPoint at, std::uint8_t orientation) {
  if (orientation & kPartMirrored) at.x = -at.x;
  int turns = ((orientation & kPartTurned90) ? 1 : 0) +
              ((orientation & kPartTurned180) ? 2 : 0);
  for (int i = 0; i < turns; ++i) at = {at.y, -at.x};  // 90 degrees counterclockwise, y downward
  return at;
}

}  // namespace sheetkit::kicad
