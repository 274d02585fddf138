#include "layout.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace sheetkit::sym {

namespace {

constexpr std::uint16_t kLastIndex = kPinTableSize - 1;

std::uint16_t FirstIndex(Side side) { return static_cast<std::uint16_t>(side * kSideSize + 1); }

// A slot is reset by its first eight bytes alone: its kind, and the lengths
// of its pin number and pin name, which make both empty whatever characters
// stay behind them. One store does it.
constexpr std::size_t kSlotHeadSize = 8;
static_assert(offsetof(PinSlot, pin_name) + offsetof(Name, length) < kSlotHeadSize && sizeof(PinSlot) >= kSlotHeadSize);
constexpr std::array<unsigned char, kSlotHeadSize> HeadOf(char kind) {
  std::array<unsigned char, kSlotHeadSize> head{};  // lengths 0
  head[offsetof(PinSlot, kind)] = static_cast<unsigned char>(kind);
  return head;
}
constexpr auto kFreeHead = HeadOf(kFreePosition);
constexpr auto kOutsideHead = HeadOf(kNotInSymbol);

// The head stored over the first bytes of a slot; the rest stays as it was.
void PutHead(PinSlot& slot, const std::array<unsigned char, kSlotHeadSize>& head) {
  std::memcpy(static_cast<void*>(&slot), head.data(), head.size());
}

// Readies two sides of the same length (left and right, or top and bottom)
// for the new symbol, a position of both at a time: their first `positions`
// slots become free, and the slots of the symbol before beyond them go back
// to their state outside any symbol.
void ResetSides(PinTable& table, Side side, Side other, std::size_t positions_before, std::size_t positions) {
  PinSlot* one = table.data() + FirstIndex(side);
  PinSlot* two = table.data() + FirstIndex(other);
  std::size_t i = 0;
  for (; i < positions; ++i) {
    PutHead(one[i], kFreeHead);
    PutHead(two[i], kFreeHead);
  }
  for (; i < positions_before; ++i) {
    PutHead(one[i], kOutsideHead);
    PutHead(two[i], kOutsideHead);
  }
}

// The positions of `side` in the symbol of `layout`.
std::uint16_t SideLength(const Layout& layout, std::size_t side) {
  return side == kLeft || side == kRight ? layout.height : layout.width;
}

// The first free slot at or after `position`, or an index past the table's
// end. Only the symbol's own positions can be free, and no slot that holds a
// pin of the six kinds is: the bitmap leaves few slots to ask the table
// about (a slot that holds a pin of another kind is not free either). Past a
// side's last position the search goes on at the next side's first. The
// position itself, often free when power pins fill a gap, is looked at first.
std::size_t FindFreePosition(const Layout& layout, std::size_t position) {
  constexpr std::size_t kWordsASide = kSideSize / kSlotBitsWord;
  if (position > kLastIndex || layout.table[position].kind == kFreePosition) return position;
  std::size_t word = position / kSlotBitsWord;
  std::uint64_t from = ~std::uint64_t{0} << (position % kSlotBitsWord);  // the bits at or after `position`
  while (word < layout.pin_slots.size()) {
    std::size_t side = word / kWordsASide;
    std::size_t length = SideLength(layout, side);
    std::size_t first = word % kWordsASide * kSlotBitsWord;  // the position of bit 0
    if (first > length) {
      word = (side + 1) * kWordsASide;
      from = ~std::uint64_t{0};
      continue;
    }
    // Positions 1 to `length` of the side, of those that bits 0 to 63 stand for.
    std::size_t count = length - first + 1;
    std::uint64_t in_symbol = count >= kSlotBitsWord ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    if (first == 0) in_symbol &= ~std::uint64_t{1};
    for (std::uint64_t open = in_symbol & from & ~layout.pin_slots[word]; open != 0; open &= open - 1) {
      std::size_t index = word * kSlotBitsWord + static_cast<std::size_t>(std::countr_zero(open));
      if (layout.table[index].kind == kFreePosition) return index;
    }
    ++word;
    from = ~std::uint64_t{0};
  }
  return kPinTableSize;
}

// The decimal digits of 0 to 999, the numbers that pin names nearly always
// carry, three characters each with the count of those that are used.
struct NumberText {
  std::array<char, 3> digits;
  std::uint8_t length;
};
static_assert(sizeof(NumberText) == 4);
constexpr std::array<NumberText, 1000> kNumberTexts = [] {
  std::array<NumberText, 1000> texts{};
  for (std::size_t number = 0; number < texts.size(); ++number) {
    NumberText& text = texts[number];
    text.length = number >= 100 ? 3 : number >= 10 ? 2 : 1;
    for (std::size_t i = text.length, rest = number; i-- > 0; rest /= 10) {
      text.digits[i] = static_cast<char>('0' + rest % 10);
    }
  }
  return texts;
}();

// AppendNumber for a number above 999, or a stem too long to take a whole
// table entry after it: the digits are cut where the name is full.
void AppendLongNumber(Name& name, std::uint16_t number) {
  char digits[8];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  auto count = std::min<std::size_t>(static_cast<std::size_t>(result.ptr - digits), kNameCapacity - name.length);
  std::memcpy(name.chars.data() + name.length, digits, count);
  name.length = static_cast<std::uint8_t>(name.length + count);
}

// Puts `number` in decimal after the `name` so far. The table entry is
// stored in one go when it fits; only the digits the number has are counted.
inline void AppendNumber(Name& name, std::uint16_t number) {
  if (number < kNumberTexts.size() && name.length <= kNameCapacity - sizeof(NumberText)) {
    // The whole entry in one store; its last byte is passed over.
    const NumberText& text = kNumberTexts[number];
    std::memcpy(name.chars.data() + name.length, &text, sizeof text);
    name.length = static_cast<std::uint8_t>(name.length + text.length);
  } else {
    AppendLongNumber(name, number);
  }
}

// Takes the trailing digits off `stem` and returns their value in 16 bits;
// `numbered` tells whether there was any.
std::uint16_t CutNumber(Name& stem, bool& numbered) {
  std::size_t end = stem.length;
  std::size_t first = end;
  while (first > 0 && stem.chars[first - 1] >= '0' && stem.chars[first - 1] <= '9') --first;
  numbered = first != end;
  stem.length = static_cast<std::uint8_t>(first);
  // Unsigned arithmetic wraps, so the value comes out modulo 2^16 however
  // many digits there are.
  unsigned value = 0;
  for (std::size_t i = first; i < end; ++i) value = value * 10 + static_cast<unsigned>(stem.chars[i] - '0');
  return static_cast<std::uint16_t>(value);
}

// Apostrophes are rare in descriptions, so that a pin's fields are not each
// searched for one: a line is searched once, from where its pins start, and
// only a pin whose token reaches past the apostrophe found is looked at
// closely; the search then goes on after it.
constexpr std::size_t kNoQuote = SIZE_MAX;

// The column of the first apostrophe of the current line from `column` on,
// or kNoQuote.
std::size_t FindQuote(const Reader& reader, std::size_t column) {
  if (column > reader.length) return kNoQuote;
  const char* line = reader.chars.data();
  const void* found = std::memchr(line + column - 1, kQuote, reader.length - column + 1);
  return found == nullptr ? kNoQuote : static_cast<std::size_t>(static_cast<const char*>(found) - line) + 1;
}

// The six pin kinds as bits from "A" on: all of them lie within "A" to "P".
constexpr std::uint32_t kPinKindBits = [] {
  std::uint32_t bits = 0;
  for (char kind : kPinKindLetters) bits |= std::uint32_t{1} << (kind - 'A');
  return bits;
}();
bool IsPinKind(char kind) {
  auto bit = static_cast<unsigned>(static_cast<unsigned char>(kind) - static_cast<unsigned char>('A'));
  return bit < 32 && (kPinKindBits >> bit & 1u) != 0;
}

// The name a pin line gives its pins: the stem, and whether it is numbered
// and holds an apostrophe, settled once for the line.
struct LineName {
  Name stem;
  bool numbered = false;
  bool quoted = false;
};

// Marks the slots from `first` to before `end`, a word at a time. Kept out
// of line, so that the pin loops that call MarkSlots stay small.
[[gnu::noinline]] void MarkSlotsAcrossWords(SlotBits& bits, std::size_t first, std::size_t end) {
  while (first < end) {
    std::size_t bit = first % kSlotBitsWord;
    std::size_t count = std::min(kSlotBitsWord - bit, end - first);
    std::uint64_t run = count == kSlotBitsWord ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    bits[first / kSlotBitsWord] |= run << bit;
    first += count;
  }
}

// The same; the run of a pin line nearly always lies within one word, which
// takes one mask.
inline void MarkSlots(SlotBits& bits, std::size_t first, std::size_t end) {
  std::size_t bit = first % kSlotBitsWord;
  std::size_t count = end - first;  // wraps to the largest number for none
  if (count - 1 < kSlotBitsWord - bit) {
    bits[first / kSlotBitsWord] |= ~std::uint64_t{0} >> (kSlotBitsWord - count) << bit;
  } else {
    MarkSlotsAcrossWords(bits, first, end);
  }
}

void MarkSlot(SlotBits& bits, std::size_t index) {
  bits[index / kSlotBitsWord] |= std::uint64_t{1} << (index % kSlotBitsWord);
}

// A pin that cannot be placed: its pin number is read, so that the caret of
// the report stands under its last character.
[[noreturn]] void RefusePin(Layout& layout, Reader& reader, std::size_t position, std::string_view message) {
  layout.current_position = static_cast<std::uint16_t>(position);
  char pin_number[kPinNumberCapacity];
  NextToken(reader, pin_number, sizeof pin_number, true);
  ReportError(reader, message);
}

// Fills `slot` with the pin at the cursor, of `kind` and with `number` for a
// numbered name: the pin number token goes straight into the slot, and the
// name is the line's stem stored whole, with the number's digits after it.
void FillSlot(PinSlot& slot, Reader& reader, char kind, const LineName& name, std::uint16_t number) {
  slot.pin_number.length =
      static_cast<std::uint8_t>(NextToken(reader, slot.pin_number.chars.data(), kPinNumberCapacity, true));
  slot.kind = kind;
  slot.pin_name = name.stem;
  if (name.numbered) AppendNumber(slot.pin_name, number);
}

// After a pin whose token reached past the apostrophe at `quote_column`:
// marks the pin when its pin number kept the apostrophe, and finds the next.
void NoteQuote(Layout& layout, const Reader& reader, bool marked, std::size_t position, std::size_t& quote_column) {
  if (marked && HoldsQuote(layout.table[position].pin_number)) MarkSlot(layout.quoted_slots, position);
  quote_column = FindQuote(reader, reader.cursor);
}

// How a pin list goes on after a pin. Its pin number stopped at a blank, a
// "+" or the end of the line (or a NUL byte, which reads the same); a "+"
// that ends the line carries the list on to the next line, which then is the
// current line. At the end of the list the line after it is current.
enum class ListGoesOn { kOnThisLine, kOnNextLine, kNoMore };
ListGoesOn StepList(Reader& reader) {
  std::size_t stop_column = reader.cursor;
  char stop = stop_column <= reader.length ? reader.chars[stop_column - 1] : '\0';
  if (stop == ' ' || (stop == '+' && stop_column < reader.length && reader.chars[stop_column] != '\0')) {
    ++reader.cursor;
    return ListGoesOn::kOnThisLine;
  }
  if (stop == '+') {
    ReadLine(reader);
    return AtEndOfInput(reader) ? ListGoesOn::kNoMore : ListGoesOn::kOnNextLine;
  }
  ++reader.cursor;  // past the end of the line, which is all that is left
  ReadLine(reader);
  return ListGoesOn::kNoMore;
}

// Ordinary pins take consecutive positions on the current side, so their
// slots are marked in the bitmaps as one run when the list ends, or when a
// pin of it is refused. A kind outside the six is placed but never marked.
void PlaceOrdinaryPins(Layout& layout, Reader& reader, char kind, const LineName& name, std::uint16_t number,
                       std::size_t quote_column) {
  const std::size_t side_first = layout.current_side * kSideSize;
  const bool marked = IsPinKind(kind);
  const std::size_t first = layout.current_position;
  std::size_t position = first;
  auto end_run = [&] {
    if (marked) {
      MarkSlots(layout.pin_slots, first, position);
      if (name.quoted) MarkSlots(layout.quoted_slots, first, position);
    }
    layout.current_position = static_cast<std::uint16_t>(position);
  };
  for (;; ++number) {
    // Off the side (below it only after the power line), or taken: the
    // position past the table's end is the one message apart.
    if (position - side_first >= kSideSize || layout.table[position].kind != kFreePosition) {
      end_run();
      RefusePin(layout, reader, position, position > kLastIndex ? kSymbolTooSmall : kPositionUnavailable);
    }
    FillSlot(layout.table[position], reader, kind, name, number);
    if (reader.cursor > quote_column) NoteQuote(layout, reader, marked, position, quote_column);
    ++position;
    ListGoesOn goes_on = StepList(reader);
    if (goes_on == ListGoesOn::kOnNextLine) quote_column = FindQuote(reader, reader.cursor);
    if (goes_on == ListGoesOn::kNoMore) return end_run();
  }
}

// Power pins each take the first free position from the current one on; each
// slot is marked as it is filled.
void PlacePowerPins(Layout& layout, Reader& reader, const LineName& name, std::uint16_t number,
                    std::size_t quote_column) {
  std::size_t position = layout.current_position;
  for (;; ++number) {
    position = FindFreePosition(layout, position);
    if (position > kLastIndex) RefusePin(layout, reader, position, kSymbolTooSmall);
    FillSlot(layout.table[position], reader, kPowerKind, name, number);
    MarkSlot(layout.pin_slots, position);
    if (name.quoted) MarkSlot(layout.quoted_slots, position);
    if (reader.cursor > quote_column) NoteQuote(layout, reader, true, position, quote_column);
    ++position;
    ListGoesOn goes_on = StepList(reader);
    if (goes_on == ListGoesOn::kOnNextLine) quote_column = FindQuote(reader, reader.cursor);
    if (goes_on == ListGoesOn::kNoMore) {
      layout.current_position = static_cast<std::uint16_t>(position);
      return;
    }
  }
}

// A line is read as a whole when it holds no apostrophe from its pins on:
// its windows then show where each pin number ends, and a pin costs a bit
// search in place of a scan.

// The apostrophes are looked for up to the first NUL from `first` on, the
// end of the line (or a NUL byte of it, after which nothing is read);
// `window` is the line's window at `first`.
bool QuoteBeforeEnd(const char* line, std::size_t first, LineWindow window) {
  for (;;) {
    // The bits below the first NUL, all of them when there is none.
    std::uint32_t before_end = (window.nuls - 1) & ~window.nuls;
    if ((window.quotes & before_end) != 0) return true;
    if (window.nuls != 0) return false;
    first += kWindowSize;
    window = LookAt(line + first);
  }
}

// The stops of the pin numbers of a line, from the window at `base` on, of
// which those not reached yet are left in `stops`. The line's NUL is a stop,
// so a window is only ever looked at from a column up to the line's end.
struct PinStops {
  const char* line;
  std::size_t base;
  std::uint32_t stops;

  // The first stop not reached yet, which it then reaches.
  std::size_t Next() {
    while (stops == 0) {
      base += kWindowSize;
      stops = LookAt(line + base).pin_stops;
    }
    std::size_t stop = base + static_cast<std::size_t>(std::countr_zero(stops));
    stops &= stops - 1;
    return stop;
  }
};

// What a pin number keeps of a token of each length a line can hold: its
// first four characters.
constexpr std::array<std::uint8_t, kRawLineCapacity + 1> kKeptPinNumberLength = [] {
  std::array<std::uint8_t, kRawLineCapacity + 1> lengths{};
  for (std::size_t length = 0; length < lengths.size(); ++length) {
    lengths[length] = static_cast<std::uint8_t>(std::min(length, kPinNumberCapacity));
  }
  return lengths;
}();

// Places the pins of a list from `start` (0-based) of the current line on,
// a line at a time, for as long as the lines hold no apostrophe; a line that
// does goes on one pin at a time. The stops are the current line's from
// `start` on. Ordinary pins (kPower false) mark their run at the end, as in
// PlaceOrdinaryPins; power pins each mark their slot.
template <bool kPower>
void PlaceListByLines(Layout& layout, Reader& reader, char kind, const LineName& name, std::uint16_t number,
                      PinStops stops, std::size_t start) {
  const char* line = reader.chars.data();
  const std::size_t side_first = layout.current_side * kSideSize;
  const bool marked = !kPower && IsPinKind(kind);
  // The stem is shorter than the window, so a table entry always fits after it.
  const std::size_t stem_length = name.stem.length;
  static_assert(kWindowSize - 1 + sizeof(NumberText) <= kNameCapacity);
  const std::size_t first = layout.current_position;
  std::size_t position = first;
  auto end_run = [&] {
    if (marked) MarkSlots(layout.pin_slots, first, position);
    layout.current_position = static_cast<std::uint16_t>(position);
  };
  for (;; ++number) {
    // The cursor stands on the pin number the report shows.
    if constexpr (kPower) {
      position = FindFreePosition(layout, position);
      if (position > kLastIndex) {
        reader.cursor = static_cast<std::uint16_t>(start + 1);
        RefusePin(layout, reader, position, kSymbolTooSmall);
      }
    } else if (position - side_first >= kSideSize || layout.table[position].kind != kFreePosition) {
      reader.cursor = static_cast<std::uint16_t>(start + 1);
      end_run();
      RefusePin(layout, reader, position, position > kLastIndex ? kSymbolTooSmall : kPositionUnavailable);
    }
    std::size_t stop = stops.Next();
    PinSlot& slot = layout.table[position];
    // As NextToken would take it: all four bytes copied, the length counted.
    std::memcpy(slot.pin_number.chars.data(), line + start, kPinNumberCapacity);
    slot.pin_number.length = kKeptPinNumberLength[stop - start];
    slot.kind = kPower ? kPowerKind : kind;
    slot.pin_name = name.stem;
    if (name.numbered) {
      if (number < kNumberTexts.size()) {
        // The table entry in one store after the stem, as AppendNumber does.
        const NumberText& text = kNumberTexts[number];
        std::memcpy(slot.pin_name.chars.data() + stem_length, &text, sizeof text);
        slot.pin_name.length = static_cast<std::uint8_t>(stem_length + text.length);
      } else {
        AppendNumber(slot.pin_name, number);
      }
    }
    if constexpr (kPower) MarkSlot(layout.pin_slots, position);
    ++position;
    // As StepList goes on; the NUL after the line stands in for its bounds.
    char stop_char = line[stop];
    start = stop + 1;
    if (stop_char == ' ' || (stop_char == '+' && line[start] != '\0')) continue;
    reader.cursor = static_cast<std::uint16_t>(start);  // on the stop
    if (stop_char != '+') {
      ++reader.cursor;  // past the end of the line
      ReadLine(reader);
      return end_run();
    }
    ReadLine(reader);
    if (AtEndOfInput(reader)) return end_run();
    // The list goes on from the first column of the next line.
    LineWindow window = LookAt(line);
    if (QuoteBeforeEnd(line, 0, window)) {
      end_run();
      std::uint16_t next = static_cast<std::uint16_t>(number + 1);
      std::size_t quote_column = FindQuote(reader, reader.cursor);
      if constexpr (kPower) return PlacePowerPins(layout, reader, name, next, quote_column);
      return PlaceOrdinaryPins(layout, reader, kind, name, next, quote_column);
    }
    stops = PinStops{line, 0, window.pin_stops};
    start = 0;
  }
}

}  // namespace

void StartSymbol(Layout& layout, std::uint16_t width, std::uint16_t height) {
  // A pin only ever goes to a free slot, and only the positions of a symbol
  // are free; so the slots of the symbol before are the only ones that can
  // hold anything, and resetting them empties the table. Clearing all 1024
  // slots for every symbol would cost more than most symbols themselves.
  ResetSides(layout.table, kLeft, kRight, layout.height, height);
  ResetSides(layout.table, kTop, kBottom, layout.width, width);
  layout.pin_slots = SlotBits{};
  layout.quoted_slots = SlotBits{};
  layout.width = width;
  layout.height = height;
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
  split.number = CutNumber(split.stem, split.numbered);
  return split;
}

Name NameWithNumber(const NumberedName& name, std::uint16_t number) {
  Name full = name.stem;
  if (name.numbered) AppendNumber(full, number);
  return full;
}

void PlacePinsOneByOne(Layout& layout, Reader& reader, char kind, bool power) {
  layout.current_kind = kind;
  LineName name;
  std::size_t name_column = reader.cursor;
  std::size_t quote_column = FindQuote(reader, name_column);
  name.stem.length =
      static_cast<std::uint8_t>(NextToken(reader, name.stem.chars.data(), kNameCapacity, false));
  // The name kept is the first characters of its token; cutting off its
  // digits takes no apostrophe away, so every name made from the stem holds
  // one exactly when the name does.
  name.quoted = quote_column < name_column + name.stem.length;
  if (quote_column < reader.cursor) quote_column = FindQuote(reader, reader.cursor);
  std::uint16_t number = power ? 0 : CutNumber(name.stem, name.numbered);
  // A blank after the name, which is all but always there; ExpectSpace
  // reports it missing.
  if (reader.cursor <= reader.length && reader.chars[reader.cursor - 1u] == ' ') {
    ++reader.cursor;
  } else {
    ExpectSpace(reader);
  }
  if (kind == kPowerKind) {
    PlacePowerPins(layout, reader, name, number, quote_column);
  } else {
    PlaceOrdinaryPins(layout, reader, kind, name, number, quote_column);
  }
}

void PlacePins(Layout& layout, Reader& reader, char kind, bool power) {
  const char* line = reader.chars.data();
  const std::size_t first = reader.cursor - std::size_t{1};
  if (first > reader.length) return PlacePinsOneByOne(layout, reader, kind, power);
  LineWindow window = LookAt(line + first);
  // A name that goes on past the window or through a "+", or an apostrophe:
  // one pin at a time.
  if (window.pin_stops == 0 || QuoteBeforeEnd(line, first, window)) {
    return PlacePinsOneByOne(layout, reader, kind, power);
  }
  auto name_length = static_cast<std::size_t>(std::countr_zero(window.pin_stops));
  const std::size_t name_stop = first + name_length;
  if (line[name_stop] == '+') return PlacePinsOneByOne(layout, reader, kind, power);
  layout.current_kind = kind;
  LineName name;
  std::memcpy(name.stem.chars.data(), line + first, kNameCapacity);
  // The name ends within the window, so it is kept whole, and the window's
  // digits show where its number starts: after its last other character.
  static_assert(kWindowSize <= kNameCapacity);
  name.stem.length = static_cast<std::uint8_t>(name_length);
  std::uint16_t number = 0;
  if (!power) {
    std::uint32_t others = ((std::uint32_t{1} << name_length) - 1) & ~window.digits;
    auto stem_length = static_cast<std::size_t>(std::bit_width(others));
    name.numbered = stem_length != name_length;
    name.stem.length = static_cast<std::uint8_t>(stem_length);
    // Unsigned arithmetic wraps, so the value comes out modulo 2^16, as in CutNumber.
    unsigned value = 0;
    for (std::size_t i = first + stem_length; i < name_stop; ++i) value = value * 10 + static_cast<unsigned>(line[i] - '0');
    number = static_cast<std::uint16_t>(value);
  }
  reader.cursor = static_cast<std::uint16_t>(name_stop + 1);
  if (line[name_stop] != ' ') ReportError(reader, kExpectedSpace);
  // The pin numbers start after the blank; the stops up to it are passed.
  PinStops stops{line, first, window.pin_stops & ~((std::uint32_t{2} << name_length) - 1)};
  if (kind == kPowerKind) {
    PlaceListByLines<true>(layout, reader, kind, name, number, stops, name_stop + 1);
  } else {
    PlaceListByLines<false>(layout, reader, kind, name, number, stops, name_stop + 1);
  }
}

}  // namespace sheetkit::sym
