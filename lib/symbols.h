// The symbols of a library source as DRUV writes it, read so that parts can
// be drawn as their symbol and their pins found on the sheet:
//
//   PREFIX
//   END
//
//   'COUNTER8'
//   REFERENCE 'U'
//   4 10 1                 width and height in pin positions ("GRIDARRAY"
//   L1<TAB>1<TAB>IN<TAB>'CLK'  for a grid array, whose pin numbers stand
//   ...                    between apostrophes)
//   (an empty line ends the symbol)
//
// A pin line is its side letter (L, R, T, B) and its position on that side,
// the pin number, the pin's type word and its name. Lines of other forms are
// passed over; a symbol without a size line is left out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sheetkit {

struct SymbolPin {
  int side = 0;  // 0 left, 1 right, 2 top, 3 bottom
  int position = 0;  // 1 to 255 along the side
  std::string number;
  std::string type;  // IN, OUT, I/O, HiZ, PAS, PWR
  std::string name;
};

struct Symbol {
  std::string name;
  int width = 0;   // positions along the top and bottom
  int height = 0;  // positions along the left and right
  std::vector<SymbolPin> pins;
};

// Symbols by name, letters a to z folded to capitals; a later symbol of the
// same name replaces an earlier one.
using SymbolLibrary = std::map<std::string, Symbol>;

// The name under which a symbol is filed and looked up.
std::string SymbolKey(std::string_view name);

// Adds the symbols of one library source text.
void ReadSymbols(std::string_view text, SymbolLibrary& library);

// The symbol of that name, or none.
const Symbol* FindSymbol(const SymbolLibrary& library, std::string_view name);

// --- Where a pin meets wires ----------------------------------------------
// A symbol of width w and height h has a body of (w + 1) x (h + 1) grid steps
// of kPinPitch units, its top left corner at the part's origin. Pin k of the
// left side stands at (0, 10k) on the body's edge and reaches kPinLength
// units outward; right side (10(w + 1), 10k), top (10k, 0), bottom
// (10k, 10(h + 1)). Its connection point is its outer end.
constexpr int kPinPitch = 10;
constexpr int kPinLength = 30;

// A place in sheet units, wide enough for any place a part's pin can take
// (an origin near 65535 plus a body of 256 steps).
struct SheetPoint {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const SheetPoint&, const SheetPoint&) = default;
  friend auto operator<=>(const SheetPoint&, const SheetPoint&) = default;
};

// The pin's connection point relative to the origin of an upright part.
SheetPoint PinOffset(const Symbol& symbol, const SymbolPin& pin);

// `offset`, given relative to a part's origin, turned as the part's
// orientation byte says: mirrored first (x becomes -x) when bit 0x80 is set,
// then turned counterclockwise, as the sheet is seen (y downward), by 90
// (0x20), 180 (0x40) or 270 (both) degrees about the origin. The low 5 bits
// (the unit of a package) do not move anything.
SheetPoint Orient(SheetPoint offset, std::uint8_t orientation);

// The pin's connection point on the sheet, for a part at `origin` turned as
// `orientation` says.
SheetPoint PinPoint(const Symbol& symbol, const SymbolPin& pin, SheetPoint origin,
                    std::uint8_t orientation);

}  // namespace sheetkit
