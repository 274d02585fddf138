// The library source writer: the prefix block, and for each symbol its three
// header lines, one line per pin in table order, and an empty line.
//
//   'COUNTER8'
//   REFERENCE 'U'
//   4 10 1                      (4 10 GRIDARRAY for a grid array)
//   L1<TAB>1<TAB>IN<TAB>'CLK'   (side and position, pin number, type, name)
//
// A grid array's pin numbers stand between apostrophes like the names. An
// apostrophe inside a quoted field is written twice, so that it cannot end the
// field early.
#pragma once

#include <cstdint>
#include <string_view>

#include "layout.h"
#include "reader.h"
#include "textfile.h"

namespace sheetkit::sym {

inline constexpr std::string_view kPrefixBlock = "PREFIX\r\nEND\r\n\r\n";
inline constexpr std::string_view kReferenceLine = "REFERENCE 'U'\r\n";
inline constexpr std::string_view kOrdinarySizeEnd = " 1\r\n";
inline constexpr std::string_view kGridArraySizeEnd = " GRIDARRAY\r\n";

// The type word written for a pin of `kind`; empty when the slot holds no pin.
std::string_view TypeWord(char kind);

void WritePrefix(TextFiles& files);
void WriteSymbolHeader(TextFiles& files, const Name& name, std::uint16_t width, std::uint16_t height,
                       bool grid_array);
// The pin line of table index `index` (0 to 1023); `type_word` is one that
// TypeWord gives.
void WritePinLine(TextFiles& files, std::uint16_t index, const PinSlot& slot, std::string_view type_word,
                  bool grid_array);
// Every pin of the symbol of `layout` in table order, then the empty line
// that ends the symbol. Only the symbol's own positions are looked at: no
// other slot can hold a pin.
void WritePins(TextFiles& files, const Layout& layout, bool grid_array);

}  // namespace sheetkit::sym
