#include "layout.h"

#include <algorithm>
#include <charconv>

namespace sheetkit::sym {

namespace {

constexpr std::uint16_t kLastIndex = kPinTableSize - 1;

std::uint16_t FirstIndex(std::size_t side) { return static_cast<std::uint16_t>(side * kSideSize + 1); }

// A pin name split into the name stem and the number it ends in.
struct NumberedName {
  Name Stem;
  bool Numbered = false;     // the name ended in at least one digit
  std::uint16_t Number = 0;  // the digits' value, kept in 16 bits
};

// Splits the name as written, in `name.Stem`, into its stem and the number it
// ends in: the value of its trailing digits, in 16 bits.
void CutNumber(NumberedName& name) {
  std::size_t length = name.Stem.Length;
  std::uint16_t number = 0;
  std::uint16_t place = 1;
  for (; length > 0; --length) {
    char last = name.Stem.Chars[length - 1];
    if (last < '0' || last > '9') break;
    number = static_cast<std::uint16_t>(number + (last - '0') * place);
    place = static_cast<std::uint16_t>(place * 10);
  }
  name.Numbered = length < name.Stem.Length;
  name.Number = number;
  name.Stem.Length = static_cast<std::uint8_t>(length);
}

// The first free position at or after `position`, or an index past the
// table's end. Only the symbol's own positions can be free, so the search
// goes from a side's last position straight on to the next side's first.
std::uint16_t FindFreePosition(const Layout& layout, std::uint16_t position) {
  while (position <= kLastIndex) {
    std::size_t side = position / kSideSize;
    if (position % kSideSize > SideLength(layout, side)) {
      position = side < kBottom ? FirstIndex(side + 1) : kPinTableSize;
    } else if (layout.Table[position].Kind == kFreePosition) {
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
  std::size_t length = name.Length;
  for (const char* digit = digits; digit != result.ptr && length < kNameCapacity; ++digit) {
    name.Chars[length++] = *digit;
  }
  name.Length = static_cast<std::uint8_t>(length);
}

// Places one pin of the list, its pin number at the cursor, at the current
// position (for a power pin: the first free one from there on).
void PlacePin(Layout& layout, Reader& reader, const NumberedName& name, std::uint16_t number) {
  bool power = layout.CurrentKind == kPowerKind;
  if (power) layout.CurrentPosition = FindFreePosition(layout, layout.CurrentPosition);
  if (layout.CurrentPosition > kLastIndex) RefusePin(reader, kSymbolTooSmall);
  PinSlot& slot = layout.Table[layout.CurrentPosition];
  bool on_side = power || layout.CurrentPosition / kSideSize == layout.CurrentSide;
  if (!on_side || slot.Kind != kFreePosition) RefusePin(reader, kPositionUnavailable);
  slot.Kind = layout.CurrentKind;
  slot.Number.Length =
      static_cast<std::uint8_t>(NextToken(reader, slot.Number.Chars.data(), kPinNumberCapacity, true));
  slot.PinName = name.Stem;
  if (name.Numbered) AppendNumber(slot.PinName, number);
  ++layout.CurrentPosition;
}

}  // namespace

std::uint16_t SideLength(const Layout& layout, std::size_t side) {
  return side == kLeft || side == kRight ? layout.Height : layout.Width;
}

void StartSymbol(Layout& layout, std::uint16_t width, std::uint16_t height) {
  // Only the positions of the symbol before can hold anything: they are
  // emptied, and those of the new symbol made free.
  for (std::size_t side = kLeft; side <= kBottom; ++side) {
    PinSlot* first = &layout.Table[FirstIndex(side)];
    std::fill_n(first, SideLength(layout, side), PinSlot{});
  }
  layout.Width = width;
  layout.Height = height;
  for (std::size_t side = kLeft; side <= kBottom; ++side) {
    PinSlot* first = &layout.Table[FirstIndex(side)];
    for (std::size_t i = 0; i < SideLength(layout, side); ++i) first[i].Kind = kFreePosition;
  }
  layout.CurrentKind = kNotInSymbol;
  SelectSide(layout, kLeft);
}

void SelectSide(Layout& layout, Side side) {
  layout.CurrentSide = side;
  layout.CurrentPosition = FirstIndex(side);
}

void StartPowerSection(Layout& layout) { layout.CurrentPosition = FirstIndex(kLeft); }

void SkipPosition(Layout& layout, Reader& reader) {
  ++layout.CurrentPosition;
  if (layout.CurrentPosition > kLastIndex) ReportError(reader, kNoMessage);
}

void PlacePins(Layout& layout, Reader& reader, char kind, bool power) {
  layout.CurrentKind = kind;
  NumberedName name;
  name.Stem.Length =
      static_cast<std::uint8_t>(NextToken(reader, name.Stem.Chars.data(), kNameCapacity, false));
  if (!power) CutNumber(name);
  ExpectSpace(reader);
  for (std::uint16_t number = name.Number;; ++number) {
    PlacePin(layout, reader, name, number);
    // The pin number stopped at a blank, a "+" or the end of the line. A "+"
    // that ends the line carries the list on to the next line.
    char stop = AtCursor(reader);
    if (stop == ' ' || (stop == '+' && reader.Cursor < reader.Length)) {
      ++reader.Cursor;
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
