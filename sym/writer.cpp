#include "writer.h"

#include <array>
#include <cstring>
#include <charconv>

namespace sheetkit::sym {

namespace {

constexpr char kQuote = '\'';           // around a quoted field, and doubled inside it
constexpr char kFieldSeparator = '\t';  // between the fields of a pin line

// A line is put together in memory, field by field, and then written in one
// piece. Each Put returns where the next character goes.
char* Put(char* to, char c) {
  *to = c;
  return to + 1;
}

char* Put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

char* PutNumber(char* to, unsigned value) { return std::to_chars(to, to + 8, value).ptr; }

char* PutQuoted(char* to, std::string_view text) {
  to = Put(to, kQuote);
  for (char c : text) {
    if (c == kQuote) to = Put(to, kQuote);
    to = Put(to, c);
  }
  return Put(to, kQuote);
}

// Room for the longest line, a symbol's first three lines: a name whose every
// character is an apostrophe, and the texts and numbers after it.
constexpr std::size_t kMaxLine = 2 + 2 * kNameCapacity + 64;

// Puts a line together with `put` (which returns the end of what it put)
// and writes it: straight into the output's buffer when the longest line
// fits in what is left of it, else in a line of its own that is then
// written across the buffer's end.
template <typename PutLine>
void WriteLine(TextFiles& files, PutLine put) {
  TextOutput& output = files.Output;
  if (output.Buffer.size() - output.Used >= kMaxLine) {
    char* start = output.Buffer.data() + output.Used;
    output.Used += static_cast<std::size_t>(put(start) - start);
    return;
  }
  std::array<char, kMaxLine> line;
  WriteOutput(files, std::string_view(line.data(), static_cast<std::size_t>(put(line.data()) - line.data())));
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
  WriteLine(files, [&](char* to) {
    to = Put(Put(PutQuoted(to, name.View()), kLineEnd), kReferenceLine);
    to = PutNumber(Put(PutNumber(to, width), ' '), height);
    return Put(to, grid_array ? kGridArraySizeEnd : kOrdinarySizeEnd);
  });
}

void WritePinLine(TextFiles& files, std::uint16_t index, const PinSlot& slot, std::string_view type_word,
                  bool grid_array) {
  WriteLine(files, [&](char* to) {
    to = Put(to, kSideLetters[index / kSideSize]);
    to = Put(PutNumber(to, index % kSideSize), kFieldSeparator);
    to = grid_array ? PutQuoted(to, slot.Number.View()) : Put(to, slot.Number.View());
    to = Put(Put(Put(to, kFieldSeparator), type_word), kFieldSeparator);
    return Put(PutQuoted(to, slot.PinName.View()), kLineEnd);
  });
}

void WritePins(TextFiles& files, const Layout& layout, bool grid_array) {
  for (std::size_t side = kLeft; side <= kBottom; ++side) {
    std::uint16_t length = SideLength(layout, side);
    for (std::size_t position = 1; position <= length; ++position) {
      auto index = static_cast<std::uint16_t>(side * kSideSize + position);
      const PinSlot& slot = layout.Table[index];
      std::string_view word = TypeWord(slot.Kind);
      if (!word.empty()) WritePinLine(files, index, slot, word, grid_array);
    }
  }
  WriteOutput(files, kLineEnd);
}

}  // namespace sheetkit::sym
