// The symbols of a library source as DRUV writes it, and where a placed
// part's pins end.
//
//   'COUNTER8'
//   REFERENCE 'U'
//   4 10 1                   width and height in pin positions
//   L1<TAB>1<TAB>IN<TAB>'CLK'  side letter and position, number, type, name
//   (an empty line ends the symbol)
//
// A symbol of width w and height h has a body of (w + 1) x (h + 1) steps of
// 10 units with its top left corner at the part's origin. Pin k of the left
// side stands at (0, 10k) and reaches 30 units outward, the right side at
// (10(w + 1), 10k), the top at (10k, 0), the bottom at (10k, 10(h + 1)); a
// pin's connection point is its outer end. A part is mirrored first (x
// becomes -x), then turned counterclockwise as the sheet is seen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sheetkit::kicad {

enum class Side { kLeft, kRight, kTop, kBottom };

struct LibraryPin {
  Side side = Side::kLeft;
  int position = 0;  // 1 to 255 along the side
  std::string number;
  std::string type;  // IN, OUT, I/O, HiZ, PAS, PWR
  std::string name;
};

struct LibrarySymbol {
  std::string name;  // as the library spells it
  int width = 0;
  int height = 0;
  std::vector<LibraryPin> pins;
};

// Symbols by name with a to z folded to capitals; a later symbol of a name
// replaces an earlier one.
using Library = std::map<std::string, LibrarySymbol>;

std::string FoldName(std::string_view name);

// Adds the symbols of one library source text.
void ReadLibrary(std::string_view text, Library& library);

const LibrarySymbol* FindLibrarySymbol(const Library& library, std::string_view name);

struct SheetPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const SheetPoint&, const SheetPoint&) = default;
  friend auto operator<=>(const SheetPoint&, const SheetPoint&) = default;
};

// The pin's connection point relative to the part's origin, before the
// part's orientation.
SheetPoint PinEnd(const LibrarySymbol& symbol, const LibraryPin& pin);

// Where a point relative to the part's origin lands with the part's
// orientation byte applied (mirror bit 0x80, turns 0x20 and 0x40).
SheetPoint Orient(SheetPoint at, std::uint8_t orientation);

}  // namespace sheetkit::kicad
