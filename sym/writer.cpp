#include "writer.h"

#include <array>
#include <charconv>
#include <cstring>

namespace sheetkit::sym {

namespace {

constexpr char kQuote = '\'';           // around a quoted field, and doubled inside it
constexpr char kFieldSeparator = '\t';  // between the fields of a pin line

// The longest pin line: side and position, the quoted pin number, the type
// word and the quoted name, every character of a quoted field doubled.
constexpr std::size_t kMaxPinLine = 1 + 3 + 1 + (2 + 2 * kPinNumberCapacity) + 1 + 3 + 1 +
                                    (2 + 2 * kNameCapacity) + kLineEnd.size();

// Lines are put together with a pointer to where the next character goes;
// each returns the pointer after what it put.
char* Put(char* to, char c) {
  *to = c;
  return to + 1;
}

char* Put(char* to, std::string_view text) {
  for (char c : text) *to++ = c;
  return to;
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

char* PutPinLine(char* to, std::uint16_t index, const PinSlot& slot, std::string_view type_word,
                 bool grid_array) {
  to = Put(to, kSideLetters[index / kSideSize]);
  to = PutPosition(to, index % kSideSize);
  to = Put(to, kFieldSeparator);
  to = grid_array ? PutQuoted(to, slot.pin_number.View()) : Put(to, slot.pin_number);
  to = Put(to, kFieldSeparator);
  to = Put(to, type_word);
  to = Put(to, kFieldSeparator);
  to = PutQuoted(to, slot.pin_name.View());
  return PutLineEnd(to);
}

}  // namespace

std::string_view TypeWord(char kind) {
  switch (kind) {
    case 'A': return "PAS";
    case 'B': return "I/O";
    case 'H': return "HiZ";
    case 'I': return "IN";
    case 'O': return "OUT";
    case kPowerKind: return "PWR";
    default: return {};
  }
}

void WritePrefix(TextFiles& files) { WriteOutput(files, kPrefixBlock); }

void WriteSymbolHeader(TextFiles& files, const Name& name, std::uint16_t width, std::uint16_t height,
                       bool grid_array) {
  std::array<char, 2 + 2 * kNameCapacity + kLineEnd.size()> line;
  char* end = PutLineEnd(PutQuoted(line.data(), name.View()));
  WriteOutput(files, std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
  WriteOutput(files, kReferenceLine);
  WriteOutputNumber(files, width);
  WriteOutputChar(files, ' ');
  WriteOutputNumber(files, height);
  WriteOutput(files, grid_array ? kGridArraySizeEnd : kOrdinarySizeEnd);
}

void WritePinLine(TextFiles& files, std::uint16_t index, const PinSlot& slot, std::string_view type_word,
                  bool grid_array) {
  // Straight into the output buffer while it has room for the longest line.
  if (char* room = OutputRoom(files.output, kMaxPinLine)) {
    char* end = PutPinLine(room, index, slot, type_word, grid_array);
    TakeOutputRoom(files.output, static_cast<std::size_t>(end - room));
    return;
  }
  std::array<char, kMaxPinLine> line;
  char* end = PutPinLine(line.data(), index, slot, type_word, grid_array);
  WriteOutput(files, std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
}

namespace {

// The pins among `count` slots from `first` on, in index order.
void WritePinRange(TextFiles& files, const PinTable& table, std::size_t first, std::size_t count,
                   bool grid_array) {
  for (std::size_t index = first; index < first + count; ++index) {
    if (table[index].kind == kFreePosition) continue;  // the most common slot, and no pin
    std::string_view word = TypeWord(table[index].kind);
    if (!word.empty()) WritePinLine(files, static_cast<std::uint16_t>(index), table[index], word, grid_array);
  }
}

}  // namespace

void WritePins(TextFiles& files, const PinTable& table, bool grid_array) {
  WritePinRange(files, table, 0, table.size(), grid_array);
  WriteOutput(files, kLineEnd);
}

void WritePins(TextFiles& files, const Layout& layout, bool grid_array) {
  const std::uint16_t positions[] = {layout.height, layout.height, layout.width, layout.width};
  for (std::size_t side = 0; side < 4; ++side) {
    WritePinRange(files, layout.table, side * kSideSize + 1, positions[side], grid_array);
  }
  WriteOutput(files, kLineEnd);
}

}  // namespace sheetkit::sym
