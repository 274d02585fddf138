#include "writer.h"

namespace sheetkit::sym {

namespace {

constexpr char kQuote = '\'';           // around a quoted field, and doubled inside it
constexpr char kFieldSeparator = '\t';  // between the fields of a pin line

struct TypeWordEntry {
  char kind;
  std::string_view word;
};
constexpr TypeWordEntry kTypeWords[] = {
    {'A', "PAS"}, {'B', "I/O"}, {'H', "HiZ"}, {'I', "IN"}, {'O', "OUT"}, {kPowerKind, "PWR"},
};

void WriteQuoted(TextFiles& files, std::string_view text) {
  WriteOutputChar(files, kQuote);
  for (char c : text) {
    if (c == kQuote) WriteOutputChar(files, kQuote);
    WriteOutputChar(files, c);
  }
  WriteOutputChar(files, kQuote);
}

}  // namespace

std::string_view TypeWord(char kind) {
  for (const TypeWordEntry& entry : kTypeWords) {
    if (entry.kind == kind) return entry.word;
  }
  return {};
}

void WritePrefix(TextFiles& files) { WriteOutput(files, kPrefixBlock); }

void WriteSymbolHeader(TextFiles& files, const Name& name, std::uint16_t width, std::uint16_t height,
                       bool grid_array) {
  WriteQuoted(files, name.View());
  WriteOutput(files, kLineEnd);
  WriteOutput(files, kReferenceLine);
  WriteOutputNumber(files, width);
  WriteOutputChar(files, ' ');
  WriteOutputNumber(files, height);
  WriteOutput(files, grid_array ? kGridArraySizeEnd : kOrdinarySizeEnd);
}

void WritePinLine(TextFiles& files, std::uint16_t index, const PinSlot& slot, std::string_view type_word,
                  bool grid_array) {
  WriteOutputChar(files, kSideLetters[index / kSideSize]);
  WriteOutputNumber(files, index % kSideSize);
  WriteOutputChar(files, kFieldSeparator);
  if (grid_array) {
    WriteQuoted(files, slot.pin_number.View());
  } else {
    WriteOutput(files, slot.pin_number.View());
  }
  WriteOutputChar(files, kFieldSeparator);
  WriteOutput(files, type_word);
  WriteOutputChar(files, kFieldSeparator);
  WriteQuoted(files, slot.pin_name.View());
  WriteOutput(files, kLineEnd);
}

namespace {

// The pins among `count` slots from `first` on, in index order.
void WritePinRange(TextFiles& files, const PinTable& table, std::size_t first, std::size_t count,
                   bool grid_array) {
  for (std::size_t index = first; index < first + count; ++index) {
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
