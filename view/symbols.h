// The symbols of a library source as DRUV writes it, read so that parts can
// be drawn as their symbol:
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

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sheetkit::view {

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

}  // namespace sheetkit::view
