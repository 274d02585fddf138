#include "layout.h"

#include <algorithm>
#include <charconv>

namespace sheetkit::sym {

namespace {

constexpr std::uint16_t kLastIndex = kPinTableSize - 1;

std::uint16_t FirstIndex(std::size_t side) { return static_cast<std::uint16_t>(side * kSideSize + 1); }

// Splits the name as written, in `name.stem`, into its stem and the number it
// ends in: the value of its trailing digits, in 16 bits.
void CutNumber(NumberedName& name) {
  std::size_t length = name.stem.length;
  std::uint16_t number = 0;
  std::uint16_t place = 1;
  for (; length > 0; --length) {
    char last = name.stem.chars[length - 1];
    if (last < '0' || last > '9') break;
    number = static_cast<std::uint16_t>(number + (last - '0') * place);
    place = static_cast<std::uint16_t>(place * 10);
  }
  name.numbered = length < name.stem.length;
  name.number = number;
  name.stem.length = static_cast<std::uint8_t>(length);
}

// The first free position at or after `position`, or an index past the
// table's end. Only the symbol's own positions can be free, so the search
// goes from a side's last position straight on to the next side's first.
std::uint16_t FindFreePosition(const Layout& layout, std::uint16_t position) {
  while (position <= kLastIndex) {
    std::size_t side = position / kSideSize;
    if (position % kSideSize > SideLength(layout, side)) {
      position = side < kBottom ? FirstIndex(side + 1) : kPinTableSize;
    } else if (layout.table[position].kind == kFreePosition) {
      return position;
    } else {
      ++position;
    }
  }
  return position;
}

// A pin that cannot be placed: its pin number is read, so that the caret of
// the report stands under its last character.
[[noreturn]] void RefusePin(Reader& reader, std::string_view message) {
  char pin_number[kPinNumberCapacity];
  NextToken(reader, pin_number, sizeof pin_number, true);
  ReportError(reader, message);
}

// Puts `number` in decimal after the name, as far as the name has room.
void AppendNumber(Name& name, std::uint16_t number) {
  char digits[8];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  std::size_t length = name.length;
  for (const char* digit = digits; digit != result.ptr && length < kNameCapacity; ++digit) {
    name.chars[length++] = *digit;
  }
  name.length = static_cast<std::uint8_t>(length);
}

// Places one pin of the list, its pin number at the cursor, at the current
// position (for a power pin: the first free one from there on).
void PlacePin(Layout& layout, Reader& reader, const NumberedName& name, std::uint16_t number) {
  bool power = layout.current_kind == kPowerKind;
  if (power) layout.current_position = FindFreePosition(layout, layout.current_position);
  if (layout.current_position > kLastIndex) RefusePin(reader, kSymbolTooSmall);
  PinSlot& slot = layout.table[layout.current_position];
  bool on_side = power || layout.current_position / kSideSize == layout.current_side;
  if (!on_side || slot.kind != kFreePosition) RefusePin(reader, kPositionUnavailable);
  slot.kind = layout.current_kind;
  slot.pin_number.length =
      static_cast<std::uint8_t>(NextToken(reader, slot.pin_number.chars.data(), kPinNumberCapacity, true));
  slot.pin_name = name.stem;
  if (name.numbered) AppendNumber(slot.pin_name, number);
  ++layout.current_position;
}

}  // namespace

std::uint16_t SideLength(const Layout& layout, std::size_t side) {
  return side == kLeft || side == kRight ? layout.height : layout.width;
}

void StartSymbol(Layout& layout, std::uint16_t width, std::uint16_t height) {
  // Only the positions of the symbol before can hold anything: they are
  // emptied, and those of the new symbol made free.
  for (std::size_t side = kLeft; side <= kBottom; ++side) {
    PinSlot* first = &layout.table[FirstIndex(side)];
    std::fill_n(first, SideLength(layout, side), PinSlot{});
  }
  layout.width = width;
  layout.height = height;
  for (std::size_t side = kLeft; side <= kBottom; ++side) {
    PinSlot* first = &layout.table[FirstIndex(side)];
    for (std::size_t i = 0; i < SideLength(layout, side); ++i) first[i].kind = kFreePosition;
  }
  layout.current_kind = kNotInSymbol;
  SelectSide(layout, kLeft);
}

void SelectSide(Layout& layout, Side side) {
  layout.current_side = side;
  layout.current_position = FirstIndex(side);
}

void StartPowerSection(Layout& layout) { layout.current_position = FirstIndex(kLeft); }

void SkipPosition(Layout& layout, Reader& reader) {
  ++layout.current_position;
  if (layout.current_position > kLastIndex) ReportError(reader, kNoMessage);
}

Name NameWithNumber(const NumberedName& name, std::uint16_t number) {
  Name full = name.stem;
  if (name.numbered) AppendNumber(full, number);
  return full;
}

void PlacePins(Layout& layout, Reader& reader, char kind, bool power) {
  layout.current_kind = kind;
  NumberedName name;
  name.stem.length =
      static_cast<std::uint8_t>(NextToken(reader, name.stem.chars.data(), kNameCapacity, false));
  if (!power) CutNumber(name);
  ExpectSpace(reader);
  for (std::uint16_t number = name.number;; ++number) {
    PlacePin(layout, reader, name, number);
    // The pin number stopped at a blank, a "+" or the end of the line. A "+"
    // that ends the line carries the list on to the next line.
    char stop = AtCursor(reader);
    if (stop == ' ' || (stop == '+' && reader.cursor < reader.length)) {
      ++reader.cursor;
    } else if (stop == '+') {
      ReadLine(reader);
      if (AtEndOfInput(reader)) return;
    } else {
      ExpectEndOfLine(reader);
      ReadLine(reader);
      return;
    }
  }
}

}  // namespace sheetkit::sym
