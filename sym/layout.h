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
//
// Beside the table the layout keeps two bitmaps of its slots, one bit per
// index: which slots hold a pin, so that the writer visits those alone, and
// which pins have an apostrophe in their name or pin number, so that only
// those are looked at for the apostrophes a quoted field doubles. Only the
// layout's own operations fill slots, and they keep both bitmaps with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sheetkit::sym {

inline constexpr std::string_view kSymbolTooSmall = "Symbol too small, increase size.\r\n";
inline constexpr std::string_view kPositionUnavailable =
    "Position already used, or exceeded allocated size.\r\n";

inline constexpr std::size_t kSideSize = 256;
inline constexpr std::size_t kPinTableSize = 4 * kSideSize;
inline constexpr std::uint16_t kMaxSymbolSize = 255;  // positions a side at the most

enum Side : std::uint8_t { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };
inline constexpr std::string_view kSideLetters = "LRTB";

// The kinds of pin a slot can hold, each written with its own type word.
inline constexpr std::string_view kPinKindLetters = "ABHIOP";
// Kinds of a slot besides the pin kinds.
inline constexpr char kNotInSymbol = '\0';
inline constexpr char kFreePosition = ' ';
inline constexpr char kPowerKind = 'P';

// The apostrophe: the library source puts names between two of them and
// doubles one inside, so the layout notes which pins hold one.
inline constexpr char kQuote = '\'';
template <std::size_t Capacity>
bool HoldsQuote(const ShortText<Capacity>& text) {
  return text.View().find(kQuote) != std::string_view::npos;
}

struct PinSlot {
  char kind = kNotInSymbol;
  PinNumber pin_number;
  Name pin_name;
};
using PinTable = std::array<PinSlot, kPinTableSize>;

// One bit per slot of a PinTable: bit index % 64 of word index / 64.
inline constexpr std::size_t kSlotBitsWord = 64;
using SlotBits = std::array<std::uint64_t, kPinTableSize / kSlotBitsWord>;
inline bool SlotBit(const SlotBits& bits, std::size_t index) {
  return (bits[index / kSlotBitsWord] >> (index % kSlotBitsWord) & 1u) != 0;
}

struct Layout {
  PinTable table;
  SlotBits pin_slots{};     // the slots that hold a pin of one of the six pin kinds
  SlotBits quoted_slots{};  // the pins whose name or pin number holds an apostrophe
  std::uint16_t width = 0;   // positions of the top and bottom sides
  std::uint16_t height = 0;  // positions of the left and right sides
  std::uint16_t current_position = 1;  // where the next pin goes, or its search starts
  char current_kind = kNotInSymbol;
  Side current_side = kLeft;  // the side ordinary pins are placed on
};

// Empties the table and its bitmaps for a symbol of `width` by `height` (1 to 255 each) and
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
// The same, one pin at a time through the reader's own token reading, for
// every line; PlacePins takes this way for a line it cannot read as a whole.
void PlacePinsOneByOne(Layout& layout, Reader& reader, char kind, bool power);

// 16 bytes of a line looked at together: bit i of each mask stands for the
// byte at i from where the window starts. Most pin lines end within the
// window that starts at their name.
inline constexpr std::size_t kWindowSize = 16;
static_assert(kWindowSize <= kLineSlack);  // a window from any column up to the line's end
struct LineWindow {
  std::uint32_t pin_stops = 0;  // blanks, NULs and "+", where a pin number ends
  std::uint32_t nuls = 0;
  std::uint32_t quotes = 0;  // apostrophes
  std::uint32_t digits = 0;  // "0" to "9"
};
// LookAtBytes takes the window one byte at a time; LookAt, where SSE2 is at
// hand, in one piece, and is LookAtBytes elsewhere.
inline LineWindow LookAtBytes(const char* bytes) {
  LineWindow window;
  for (std::size_t i = 0; i < kWindowSize; ++i) {
    std::uint32_t bit = std::uint32_t{1} << i;
    char c = bytes[i];
    if (c == ' ' || c == '\0' || c == '+') window.pin_stops |= bit;
    if (c == '\0') window.nuls |= bit;
    if (c == '\'') window.quotes |= bit;
    if (c >= '0' && c <= '9') window.digits |= bit;
  }
  return window;
}

inline LineWindow LookAt(const char* bytes) {
#if defined(__SSE2__)
  static_assert(kWindowSize == 16);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i nuls = _mm_cmpeq_epi8(v, _mm_setzero_si128());
  const __m128i blanks_or_plus =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('+')));
  LineWindow window;
  window.pin_stops = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(nuls, blanks_or_plus)));
  window.nuls = static_cast<std::uint32_t>(_mm_movemask_epi8(nuls));
  window.quotes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\''))));
  // Bytes from 0x80 on compare as negative, below "0".
  const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  window.digits = static_cast<std::uint32_t>(_mm_movemask_epi8(digits));
  return window;
#else
  return LookAtBytes(bytes);
#endif
}

// A pin name split into the name stem and the number it ends in.
struct NumberedName {
  Name stem;
  bool numbered = false;  // the name ended in at least one digit
  std::uint16_t number = 0;  // the digits' value, kept in 16 bits
};
NumberedName SplitNumber(const Name& name);
// The name of the pin that carries `number`: the stem followed by the number
// in decimal, cut to the name's capacity; an unnumbered name as it stands.
Name NameWithNumber(const NumberedName& name, std::uint16_t number);

}  // namespace sheetkit::sym
