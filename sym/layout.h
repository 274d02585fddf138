// The pin layout of the symbol being built: its table of pin positions, and
// the placement of the pins of each pin line and power pin line.
//
// A symbol is a rectangle with numbered positions on its four sides. The table
// has 256 slots a side, indexed side * 256 + position number; position 0 of a
// side, and every position beyond the symbol's height (left and right) or
// width (top and bottom), is no part of the symbol. The pins of a line take
// consecutive positions along the current side; a name that ends in a number
// counts up from pin to pin ("D0" gives D0, D1, D2 ...), also across the lines
// that continue a pin list. An ordinary pin stays on its side: a position
// beyond the side's last is refused, even where the index would fall on the
// next side. Power pins each take the first free position at or after the
// current one, over all four sides in index order, so together they fill the
// gaps the ordinary pins left.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader.h"

namespace sheetkit::sym {

inline constexpr std::string_view kSymbolTooSmall = "Symbol too small, increase size.\r\n";
inline constexpr std::string_view kPositionUnavailable =
    "Position already used, or exceeded allocated size.\r\n";

inline constexpr std::size_t kSideSize = 256;
inline constexpr std::size_t kPinTableSize = 4 * kSideSize;
inline constexpr std::uint16_t kMaxSymbolSize = 255;  // positions a side at the most

enum Side : std::uint8_t { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };
inline constexpr std::string_view kSideLetters = "LRTB";

// Kinds of a slot besides the pin kinds "A", "B", "H", "I", "O" and "P".
inline constexpr char kNotInSymbol = '\0';
inline constexpr char kFreePosition = ' ';
inline constexpr char kPowerKind = 'P';

struct PinSlot {
  char Kind = kNotInSymbol;
  PinNumber Number;
  Name PinName;
};
using PinTable = std::array<PinSlot, kPinTableSize>;

struct Layout {
  PinTable Table;
  std::uint16_t Width = 0;   // positions of the top and bottom sides
  std::uint16_t Height = 0;  // positions of the left and right sides
  std::uint16_t CurrentPosition = 1;  // where the next pin goes, or its search starts
  char CurrentKind = kNotInSymbol;
  Side CurrentSide = kLeft;  // the side ordinary pins are placed on
};

// The positions of `side` in the symbol of `layout`.
std::uint16_t SideLength(const Layout& layout, std::size_t side);

// Empties the table for a symbol of `width` by `height` (1 to 255 each) and
// starts at the left side, position 1.
void StartSymbol(Layout& layout, std::uint16_t width, std::uint16_t height);
void SelectSide(Layout& layout, Side side);
// Power pins search for free positions from the first one of the left side.
void StartPowerSection(Layout& layout);
// Leaves the current position free; an error once it passes the table's end.
void SkipPosition(Layout& layout, Reader& reader);
// Reads the pin name and pin list of the current line, from column 3, and
// places one pin of `kind` per pin number; `power` is set for power pin lines,
// whose names are never numbered. Returns with the next line current.
void PlacePins(Layout& layout, Reader& reader, char kind, bool power);

}  // namespace sheetkit::sym
