#include "writer.h"

#include <array>
#include <bit>
#include <cstring>

namespace sheetkit::sym {

namespace {

constexpr std::string_view kFieldSeparator = "\t";  // between the fields of a pin line

// The longest pin line: side and position, the quoted pin number, the type
// word and the quoted name, every character of a quoted field doubled.
constexpr std::size_t kMaxPinLine = 1 + 3 + 1 + (2 + 2 * kPinNumberCapacity) + 1 + 3 + 1 +
                                    (2 + 2 * kNameCapacity) + kLineEnd.size();

// The longest pin line that holds no apostrophe, no field doubled.
constexpr std::size_t kMaxPlainPinLine = 1 + 3 + 1 + (2 + kPinNumberCapacity) + 1 + 3 + 1 + (2 + kNameCapacity) +
                                         kLineEnd.size();

// Lines are put together with a pointer to where the next character goes;
// each returns the pointer after what it put.
char* Put(char* to, char c) {
  *to = c;
  return to + 1;
}

char* Put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// A short text whole: its full capacity is copied, which costs less than a
// copy of its exact length, and only its length is counted. Every line is put
// together where room is left for the longest line.
template <std::size_t Capacity>
char* Put(char* to, const ShortText<Capacity>& text) {
  std::memcpy(to, text.chars.data(), Capacity);
  return to + text.length;
}

// The positions of a side in decimal, 0 to 255.
struct PositionText {
  std::uint8_t length;
  std::array<char, 3> digits;
};
constexpr std::array<PositionText, kSideSize> kPositionTexts = [] {
  std::array<PositionText, kSideSize> texts{};
  for (std::size_t position = 0; position < kSideSize; ++position) {
    PositionText& text = texts[position];
    text.length = position >= 100 ? 3 : position >= 10 ? 2 : 1;
    for (std::size_t i = text.length, rest = position; i-- > 0; rest /= 10) {
      text.digits[i] = static_cast<char>('0' + rest % 10);
    }
  }
  return texts;
}();

char* PutPosition(char* to, std::size_t position) {
  const PositionText& text = kPositionTexts[position];
  std::memcpy(to, text.digits.data(), text.digits.size());
  return to + text.length;
}

char* PutLineEnd(char* to) {
  std::memcpy(to, kLineEnd.data(), kLineEnd.size());
  return to + kLineEnd.size();
}

char* PutQuoted(char* to, std::string_view text) {
  to = Put(to, kQuote);
  for (char c : text) {
    if (c == kQuote) to = Put(to, kQuote);
    to = Put(to, c);
  }
  return Put(to, kQuote);
}

// A few characters that every line puts the same way, kept so that they go
// out in one store of all eight bytes, of which only `length` are counted.
struct FixedText {
  std::array<char, 7> chars;
  std::uint8_t length;
};
static_assert(sizeof(FixedText) == 8);

char* Put(char* to, const FixedText& text) {
  std::memcpy(to, &text, sizeof text);
  return to + text.length;
}

// The parts one after the other; what goes beyond the seven characters is
// dropped (the texts of the tables below all fit).
constexpr FixedText MakeFixedText(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  FixedText text{};
  for (std::string_view part : {a, b, c}) {
    for (char ch : part) {
      if (text.length < text.chars.size()) text.chars[text.length++] = ch;
    }
  }
  return text;
}

// What starts the pin line of each table index: side letter, position and
// the TAB after them, "L1\t" to "B255\t".
constexpr std::array<FixedText, kPinTableSize> kIndexTexts = [] {
  std::array<FixedText, kPinTableSize> texts{};
  for (std::size_t index = 0; index < texts.size(); ++index) {
    const PositionText& position = kPositionTexts[index % kSideSize];
    texts[index] = MakeFixedText(kSideLetters.substr(index / kSideSize, 1),
                                 std::string_view(position.digits.data(), position.length), kFieldSeparator);
  }
  return texts;
}();

// The field of the type word with the separators around it and the quote that
// opens the name: "\tIN\t'" for kind "I". Empty for a slot that holds no pin.
constexpr FixedText TypeFieldOf(std::string_view word) {
  return word.empty() ? FixedText{} : MakeFixedText(kFieldSeparator, word, "\t'");
}
constexpr std::array<FixedText, 256> kTypeFields = [] {
  std::array<FixedText, 256> fields{};
  for (char kind : kPinKindLetters) fields[static_cast<unsigned char>(kind)] = TypeFieldOf(TypeWord(kind));
  return fields;
}();

// What ends every pin line: the quote that closes the name, and the line end.
constexpr FixedText kNameEnd = MakeFixedText("'", kLineEnd);

// The pin line with its fields doubling every apostrophe inside quotes.
char* PutPinLineWithQuotes(char* to, std::size_t index, const PinSlot& slot, const FixedText& type_field,
                           bool grid_array) {
  to = Put(to, kIndexTexts[index]);
  to = grid_array ? PutQuoted(to, slot.pin_number.View()) : Put(to, slot.pin_number);
  to = Put(to, type_field);
  to = PutQuoted(to - 1, slot.pin_name.View());  // over the field's own opening quote
  return PutLineEnd(to);
}

// The pin line of `index`. With no apostrophe in the pin's fields (`quotes`
// false, the common case) every field is copied at a fixed size.
template <bool kGridArray>
char* PutPinLine(char* to, std::size_t index, const PinSlot& slot, const FixedText& type_field, bool quotes) {
  if (quotes) return PutPinLineWithQuotes(to, index, slot, type_field, kGridArray);
  to = Put(to, kIndexTexts[index]);
  if constexpr (kGridArray) {
    to = Put(to, kQuote);
    to = Put(Put(to, slot.pin_number), kQuote);
  } else {
    to = Put(to, slot.pin_number);
  }
  to = Put(to, type_field);
  to = Put(to, slot.pin_name);
  return Put(to, kNameEnd);
}

bool PinHoldsQuote(const PinSlot& slot) { return HoldsQuote(slot.pin_number) || HoldsQuote(slot.pin_name); }

// One pin line, straight into the output buffer when it has room for the
// longest line, else through WriteOutput.
template <bool kGridArray>
void WriteLine(TextFiles& files, std::size_t index, const PinSlot& slot, const FixedText& type_field,
               bool quotes) {
  if (char* room = OutputRoom(files.output, kMaxPinLine)) {
    char* end = PutPinLine<kGridArray>(room, index, slot, type_field, quotes);
    TakeOutputRoom(files.output, static_cast<std::size_t>(end - room));
    return;
  }
  std::array<char, kMaxPinLine> line;
  char* end = PutPinLine<kGridArray>(line.data(), index, slot, type_field, quotes);
  WriteOutput(files, std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
}

void WriteLine(TextFiles& files, std::size_t index, const PinSlot& slot, const FixedText& type_field,
               bool grid_array, bool quotes) {
  if (grid_array) {
    WriteLine<true>(files, index, slot, type_field, quotes);
  } else {
    WriteLine<false>(files, index, slot, type_field, quotes);
  }
}

// The room in the output buffer that the pin lines of a symbol are put into:
// all that is free in it at once, so that a line needs one comparison to
// know that it fits. A line can be put at `to` while `to` is before `last`;
// both are null when there is no room for a line (then it goes through
// WriteOutput, which empties the buffer).
struct PinLineRoom {
  explicit PinLineRoom(TextOutput& output) : output(output) {}
  PinLineRoom(const PinLineRoom&) = delete;
  PinLineRoom& operator=(const PinLineRoom&) = delete;

  // Counts what was put and asks for new room.
  void Renew() {
    Give();
    std::size_t size = output.used < output.buffer.size() ? output.buffer.size() - output.used : 0;
    begin = size >= kMaxPinLine ? OutputRoom(output, size) : nullptr;
    to = begin;
    last = begin == nullptr ? nullptr : begin + (size - kMaxPinLine + 1);
  }
  // Whether `lines` lines without apostrophes, one or more, fit in the room
  // from `to` on: the last of them starts before `last`.
  bool Holds(std::size_t lines) const {
    return to < last && static_cast<std::size_t>(last - to) > (lines - 1) * kMaxPlainPinLine;
  }
  // Counts what was put, leaving no room.
  void Give() {
    if (begin != nullptr) TakeOutputRoom(output, static_cast<std::size_t>(to - begin));
    begin = to = last = nullptr;
  }

  TextOutput& output;
  char* begin = nullptr;
  char* to = nullptr;
  char* last = nullptr;
};

// The line of a pin without apostrophes, once the room is used up: into new
// room, or through WriteOutput when the buffer has none left.
template <bool kGridArray>
void PutAfterRenewing(TextFiles& files, PinLineRoom& room, std::size_t index, const PinSlot& slot,
                      const FixedText& type_field) {
  room.Renew();
  if (room.to >= room.last) return WriteLine<kGridArray>(files, index, slot, type_field, false);
  room.to = PutPinLine<kGridArray>(room.to, index, slot, type_field, false);
}

// The line of a pin without apostrophes into the room, when there is some.
template <bool kGridArray>
inline void PutInRoom(TextFiles& files, PinLineRoom& room, std::size_t index, const PinSlot& slot) {
  // The slot holds a pin of one of the six kinds, or its bit would be clear.
  const FixedText& type_field = kTypeFields[static_cast<unsigned char>(slot.kind)];
  if (room.to < room.last) {
    room.to = PutPinLine<kGridArray>(room.to, index, slot, type_field, false);
    return;
  }
  PutAfterRenewing<kGridArray>(files, room, index, slot, type_field);
}

template <bool kGridArray>
void WriteLayoutPins(TextFiles& files, const Layout& layout) {
  PinLineRoom room(files.output);
  room.Renew();
  // The words of each side up to the one of its last position: beyond it no
  // slot can hold a pin.
  for (std::size_t word = 0; word < layout.pin_slots.size(); ++word) {
    const std::size_t word_first = word * kSlotBitsWord;
    const std::size_t side = word_first / kSideSize;
    const std::size_t length = side == kLeft || side == kRight ? layout.height : layout.width;
    if (word_first % kSideSize > length) {
      word = (side + 1) * (kSideSize / kSlotBitsWord) - 1;  // on to the next side's first word
      continue;
    }
    std::uint64_t pins = layout.pin_slots[word];
    const std::uint64_t quoted = layout.quoted_slots[word];
    if (quoted == 0) {
      // No apostrophe among these pins, as nearly always. When the room
      // holds as many lines as there are slots from the first pin to the
      // last, it is not asked about each.
      auto span = static_cast<std::size_t>(std::bit_width(pins) - std::countr_zero(pins));
      if (pins != 0 && !room.Holds(span)) room.Renew();
      if (pins != 0 && room.Holds(span)) {
        for (; pins != 0; pins &= pins - 1) {
          std::size_t index = word_first + static_cast<std::size_t>(std::countr_zero(pins));
          const PinSlot& slot = layout.table[index];
          room.to = PutPinLine<kGridArray>(room.to, index, slot, kTypeFields[static_cast<unsigned char>(slot.kind)],
                                           false);
        }
        continue;
      }
      // The buffer fills up among these lines: each asks whether it fits.
      for (; pins != 0; pins &= pins - 1) {
        std::size_t index = word_first + static_cast<std::size_t>(std::countr_zero(pins));
        PutInRoom<kGridArray>(files, room, index, layout.table[index]);
      }
      continue;
    }
    for (; pins != 0; pins &= pins - 1) {
      auto bit = static_cast<unsigned>(std::countr_zero(pins));
      std::size_t index = word_first + bit;
      const PinSlot& slot = layout.table[index];
      if ((quoted >> bit & 1u) != 0) {
        // A pin with an apostrophe, seldom seen: after the lines put so far.
        room.Give();
        WriteLine<kGridArray>(files, index, slot, kTypeFields[static_cast<unsigned char>(slot.kind)], true);
        continue;
      }
      PutInRoom<kGridArray>(files, room, index, slot);
    }
  }
  room.Give();
}

}  // namespace

void WritePrefix(TextFiles& files) { WriteOutput(files, kPrefixBlock); }

void WriteSymbolHeader(TextFiles& files, const Name& name, std::uint16_t width, std::uint16_t height,
                       bool grid_array) {
  // Sizes are 1 to 255 and take three digits at the most.
  constexpr std::size_t kMaxHeader = 2 + 2 * kNameCapacity + kLineEnd.size() + kReferenceLine.size() + 3 + 1 +
                                     3 + kGridArraySizeEnd.size();
  std::array<char, kMaxHeader> text;
  char* to = text.data();
  if (HoldsQuote(name)) {
    to = PutQuoted(to, name.View());
  } else {
    to = Put(Put(Put(to, kQuote), name), kQuote);
  }
  to = Put(PutLineEnd(to), kReferenceLine);
  if (width < kSideSize && height < kSideSize) {
    to = PutPosition(Put(PutPosition(to, width), ' '), height);
    to = Put(to, grid_array ? kGridArraySizeEnd : kOrdinarySizeEnd);
    WriteOutput(files, std::string_view(text.data(), static_cast<std::size_t>(to - text.data())));
    return;
  }
  WriteOutput(files, std::string_view(text.data(), static_cast<std::size_t>(to - text.data())));
  WriteOutputNumber(files, width);
  WriteOutputChar(files, ' ');
  WriteOutputNumber(files, height);
  WriteOutput(files, grid_array ? kGridArraySizeEnd : kOrdinarySizeEnd);
}

void WritePinLine(TextFiles& files, std::uint16_t index, const PinSlot& slot, std::string_view type_word,
                  bool grid_array) {
  WriteLine(files, index, slot, TypeFieldOf(type_word), grid_array, PinHoldsQuote(slot));
}

void WritePins(TextFiles& files, const PinTable& table, bool grid_array) {
  for (std::size_t index = 0; index < table.size(); ++index) {
    const PinSlot& slot = table[index];
    const FixedText& type_field = kTypeFields[static_cast<unsigned char>(slot.kind)];
    if (type_field.length == 0) continue;
    WriteLine(files, index, slot, type_field, grid_array, PinHoldsQuote(slot));
  }
  WriteOutput(files, kLineEnd);
}

void WritePins(TextFiles& files, const Layout& layout, bool grid_array) {
  if (grid_array) {
    WriteLayoutPins<true>(files, layout);
  } else {
    WriteLayoutPins<false>(files, layout);
  }
  WriteOutput(files, kLineEnd);
}

}  // namespace sheetkit::sym
