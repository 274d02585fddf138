/*
 * Turns library source text into symbols filed by folded name, and works out where a part's pins
 * connect on a sheet. ReadSymbols drives the parsing line by line: a quoted name opens a symbol,
 * ReadSize must then accept a line before ReadPin sees any, and an empty line or the end of the
 * text files the result. The geometry runs from PinOffset through Orient to PinPoint, using the
 * side index and position that ReadPin stored.
 */
#include "symbols.h"

#include <charconv>
#include <optional>

#include "records.h"

namespace sheetkit {

namespace {

// A letter's index here becomes SymbolPin::side, so the order must agree with the cases in
// PinOffset.
constexpr std::string_view kSides = "LRTB";

// The views point into `text`, which must outlive them. Blank lines are kept, since they end
// symbols, but a final newline adds none: "a\r\n" gives just "a".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The text between the first and the last apostrophe, or none.
std::optional<std::string_view> Quoted(std::string_view field) {
  std::size_t first = field.find('\'');
  std::size_t last = field.rfind('\'');
  // Without an apostrophe both searches give npos; with a single one they meet. Two adjacent
  // apostrophes give an empty text, which still counts as found.
  if (first == std::string_view::npos || last == first) return std::nullopt;
  return field.substr(first + 1, last - first - 1);
}

std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits, with an optional minus: "10x" and "" both fail.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t at = line.find(separator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// "4 10 1" or "4 10 GRIDARRAY": width and height of 1 to 255.
bool ReadSize(std::string_view line, Symbol& symbol) {
  std::vector<std::string_view> words = Split(line, ' ');
  if (words.size() < 2) return false;
  std::optional<int> width = Number(words[0]), height = Number(words[1]);
  // The symbol is written only after both numbers pass, so a rejected line such as "REFERENCE 'U'"
  // leaves it untouched and the next line is tried.
  if (!width || !height || *width < 1 || *width > 255 || *height < 1 || *height > 255) return false;
  symbol.width = *width;
  symbol.height = *height;
  return true;
}

std::optional<SymbolPin> ReadPin(std::string_view line) {
  std::vector<std::string_view> fields = Split(line, '\t');
  // The length check also makes fields[0][0] valid and leaves something for the position.
  if (fields.size() != 4 || fields[0].size() < 2) return std::nullopt;
  std::size_t side = kSides.find(fields[0][0]);
  std::optional<int> position = Number(fields[0].substr(1));
  std::optional<std::string_view> name = Quoted(fields[3]);
  if (side == std::string_view::npos || !position || *position < 1 || *position > 255 || !name) {
    return std::nullopt;
  }
  SymbolPin pin;
  pin.side = static_cast<int>(side);
  pin.position = *position;
  std::string_view number = fields[1];
  if (std::optional<std::string_view> inner = Quoted(number)) number = *inner;
  pin.number = std::string(number);
  pin.type = std::string(fields[2]);
  pin.name = std::string(*name);
  return pin;
}

}  // namespace

std::string SymbolKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void ReadSymbols(std::string_view text, SymbolLibrary& library) {
  std::optional<Symbol> symbol;
  bool sized = false;
  auto finish = [&] {
    // std::move is only a cast here: the key is built from the name before the assignment empties
    // it.
    if (symbol && sized) library[SymbolKey(symbol->name)] = std::move(*symbol);
    symbol.reset();
    sized = false;
  };
  for (std::string_view line : Lines(text)) {
    if (line.empty()) {
      finish();
    } else if (!symbol) {
      // A symbol begins with its name alone between apostrophes.
      if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'') {
        symbol.emplace();
        symbol->name = std::string(line.substr(1, line.size() - 2));
      }
    } else if (!sized) {
      sized = ReadSize(line, *symbol);
    } else if (std::optional<SymbolPin> pin = ReadPin(line)) {
      symbol->pins.push_back(std::move(*pin));
    }
  }
  // Files a last symbol that no empty line follows.
  finish();
}

const Symbol* FindSymbol(const SymbolLibrary& library, std::string_view name) {
  auto it = library.find(SymbolKey(name));
  return it == library.end() ? nullptr : &it->second;
}

SheetPoint PinOffset(const Symbol& symbol, const SymbolPin& pin) {
  const std::int32_t k = pin.position * kPinPitch;
  // With width 4 the right edge is at 50, so R1 connects at (80, 10).
  const std::int32_t right = (symbol.width + 1) * kPinPitch;
  const std::int32_t bottom = (symbol.height + 1) * kPinPitch;
  switch (pin.side) {
    case 0: return {-kPinLength, k};
    case 1: return {right + kPinLength, k};
    case 2: return {k, -kPinLength};
    default: return {k, bottom + kPinLength};
  }
}

SheetPoint Orient(SheetPoint offset, std::uint8_t orientation) {
  SheetPoint p = offset;
  if (orientation & kPartMirrored) p.x = -p.x;
  const int quarters = ((orientation & kPartTurned90) ? 1 : 0) +
                       ((orientation & kPartTurned180) ? 2 : 0);
  // Three turns take (10, 0) to (0, -10), (-10, 0) and (0, 10).
  for (int i = 0; i < quarters; ++i) p = {p.y, -p.x};  // right goes up
  return p;
}

SheetPoint PinPoint(const Symbol& symbol, const SymbolPin& pin, SheetPoint origin,
                    std::uint8_t orientation) {
  // The turn is about the part's origin, so it must precede the addition.
  SheetPoint offset = Orient(PinOffset(symbol, pin), orientation);
  return {origin.x + offset.x, origin.y + offset.y};
}

}  // namespace sheetkit
