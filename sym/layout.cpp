#include "layout.h"

#include <algorithm>
#include <charconv>

namespace sheetkit::sym {

namespace {

constexpr std::uint16_t kLastIndex = kPinTableSize - 1;

std::uint16_t FirstIndex(Side side) { return static_cast<std::uint16_t>(side * kSideSize + 1); }

// Gives the first `positions` slots of a side back their state outside any
// symbol.
void ClearSide(PinTable& table, Side side, std::uint16_t positions) {
  std::fill_n(table.begin() + FirstIndex(side), positions, PinSlot{});
}

void MarkFree(PinTable& table, Side side, std::uint16_t positions) {
  std::uint16_t first = FirstIndex(side);
  for (std::uint16_t i = 0; i < positions; ++i) table[first + i].kind = kFreePosition;
}

// The positions of `side` in the symbol of `layout`.
std::uint16_t SideLength(const Layout& layout, std::size_t side) {
  return side == kLeft || side == kRight ? layout.height : layout.width;
}

// Moves a power pin's position on to the next free slot, if there is one.
// Only the symbol's own positions can be free: past a side's last one the
// search goes on at the next side's first.
void FindFreePosition(Layout& layout) {
  while (layout.current_position <= kLastIndex &&
         layout.table[layout.current_position].kind != kFreePosition) {
    std::size_t side = layout.current_position / kSideSize;
    if (layout.current_position % kSideSize >= SideLength(layout, side)) {
      layout.current_position = static_cast<std::uint16_t>((side + 1) * kSideSize);
    } else {
      ++layout.current_position;
    }
  }
}

// NameWithNumber, built in place: every pin of a line has its own name.
void SetNameWithNumber(Name& full, const NumberedName& name, std::uint16_t number) {
  full = name.stem;
  if (!name.numbered) return;
  // The digits go straight into the name when they fit; else they are cut.
  char* first = full.chars.data() + full.length;
  if (auto put = std::to_chars(first, full.chars.data() + full.chars.size(), number); put.ec == std::errc{}) {
    full.length = static_cast<std::uint8_t>(put.ptr - full.chars.data());
    return;
  }
  char digits[8];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  auto count = std::min<std::size_t>(static_cast<std::size_t>(result.ptr - digits),
                                     kNameCapacity - full.length);
  for (std::size_t i = 0; i < count; ++i) full.chars[full.length + i] = digits[i];
  full.length = static_cast<std::uint8_t>(full.length + count);
}

void PlacePin(Layout& layout, Reader& reader, const NumberedName& name, std::uint16_t number) {
  PinNumber pin_number = NextToken<kPinNumberCapacity>(reader, true);
  if (layout.current_kind == kPowerKind) FindFreePosition(layout);
  if (layout.current_position > kLastIndex) ReportError(reader, kSymbolTooSmall);
  PinSlot& slot = layout.table[layout.current_position];
  bool on_side = layout.current_kind == kPowerKind ||
                 layout.current_position / kSideSize == layout.current_side;
  if (!on_side || slot.kind != kFreePosition) ReportError(reader, kPositionUnavailable);
  slot.kind = layout.current_kind;
  slot.pin_number = pin_number;
  SetNameWithNumber(slot.pin_name, name, number);
  ++layout.current_position;
}

}  // namespace

void StartSymbol(Layout& layout, std::uint16_t width, std::uint16_t height) {
  // A pin only ever goes to a free slot, and only the positions of a symbol
  // are free; so the slots of the symbol before are the only ones that can
  // hold anything, and clearing them empties the table. Clearing all 1024
  // slots for every symbol would cost more than most symbols themselves.
  ClearSide(layout.table, kLeft, layout.height);
  ClearSide(layout.table, kRight, layout.height);
  ClearSide(layout.table, kTop, layout.width);
  ClearSide(layout.table, kBottom, layout.width);
  layout.width = width;
  layout.height = height;
  MarkFree(layout.table, kLeft, height);
  MarkFree(layout.table, kRight, height);
  MarkFree(layout.table, kTop, width);
  MarkFree(layout.table, kBottom, width);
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

NumberedName SplitNumber(const Name& name) {
  NumberedName split;
  split.stem = name;
  std::uint16_t place = 1;
  while (split.stem.length > 0) {
    char last = split.stem.chars[split.stem.length - 1u];
    if (last < '0' || last > '9') break;
    split.number = static_cast<std::uint16_t>(split.number + (last - '0') * place);
    place = static_cast<std::uint16_t>(place * 10);
    --split.stem.length;
    split.numbered = true;
  }
  return split;
}

Name NameWithNumber(const NumberedName& name, std::uint16_t number) {
  Name full;
  SetNameWithNumber(full, name, number);
  return full;
}

void PlacePins(Layout& layout, Reader& reader, char kind, bool power) {
  layout.current_kind = kind;
  Name written = NextToken<kNameCapacity>(reader, false);
  NumberedName name;
  if (power) {
    name.stem = written;
  } else {
    name = SplitNumber(written);
  }
  ExpectSpace(reader);
  for (std::uint16_t number = name.number;; ++number) {
    PlacePin(layout, reader, name, number);
    // The pin number stopped at a blank, a "+" or the end of the line. A "+"
    // that ends the line carries the list on to the next line.
    char stop = AtCursor(reader);
    bool more_on_line = At(reader, reader.cursor + 1u) != '\0';
    if (stop == ' ' || (stop == '+' && more_on_line)) {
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
