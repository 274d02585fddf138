#include "reader.h"

#include <array>
#include <cstring>
#include <string>

namespace sheetkit::sym {

namespace {

bool IsCommentLine(const Reader& reader) {
  char first = At(reader, 1);
  return first == ';' || first == '#';
}

// What each byte of a line becomes: a tab a blank, a to z upper case, every
// other byte itself.
constexpr std::array<char, 256> kNormalChars = [] {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = static_cast<char>(byte);
  table['\t'] = ' ';
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = static_cast<char>(c - 'a' + 'A');
  return table;
}();

// 1 for each byte that does not become a blank, else 0.
constexpr std::array<std::uint8_t, 256> kWordChars = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = kNormalChars[byte] == ' ' ? 0 : 1;
  return table;
}();

// Normalises a line while it is split off the input, in the same pass. Every
// character is stored at the end of what is kept, but the end moves on only
// for a character that is not a blank, or for the first blank after one; so
// there are none at the start and one for a run. A blank left at the end goes
// in Finish. `blank_before` starts true, as if a blank stood before the line.
struct LineNormaliser {
  char* to;
  std::size_t kept = 0;
  bool blank_before = true;

  const char* operator()(const char* p, const char* end) {
    std::size_t n = kept;
    // 0 or 1 as numbers, so that the step is one OR of two table values.
    std::size_t word_before = blank_before ? 0 : 1;
    for (; p != end; ++p) {
      auto byte = static_cast<unsigned char>(*p);
      if (IsLineStop(byte)) break;
      std::size_t word = kWordChars[byte];
      to[n] = kNormalChars[byte];
      n += word | word_before;
      word_before = word;
    }
    kept = n;
    blank_before = word_before == 0;
    return p;
  }

  std::size_t Finish() const { return kept > 0 && to[kept - 1] == ' ' ? kept - 1 : kept; }
};

}  // namespace

void ReadLine(Reader& reader) {
  do {
    LineNormaliser normaliser{reader.chars.data()};
    if (!ScanRawLine(reader.files, normaliser)) {
      reader.chars[0] = kCtrlZ;
      reader.length = 1;
      return;
    }
    reader.length = normaliser.Finish();
  } while (IsCommentLine(reader));
  reader.cursor = 1;
}

std::uint16_t ReadNumber(Reader& reader) {
  std::uint32_t value = 0;
  for (char c = AtCursor(reader); c >= '0' && c <= '9'; c = AtCursor(reader)) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > UINT16_MAX) value = UINT16_MAX;
    ++reader.cursor;
  }
  return static_cast<std::uint16_t>(value);
}

bool MatchKeyword(Reader& reader, std::string_view keyword) {
  if (keyword.size() > reader.length) return false;
  if (std::memcmp(reader.chars.data(), keyword.data(), keyword.size()) != 0) return false;
  reader.cursor = static_cast<std::uint16_t>(reader.cursor + keyword.size());
  return true;
}

void ExpectSpace(Reader& reader) {
  if (AtCursor(reader) != ' ') ReportError(reader, kExpectedSpace);
  ++reader.cursor;
}

void ExpectEndOfLine(Reader& reader) {
  if (!AtEndOfLine(reader)) ReportError(reader, kExpectedEndOfLine);
  ++reader.cursor;
}

void ReportError(Reader& reader, std::string_view message) {
  std::string report(message);
  report += CurrentLine(reader);
  report += kLineEnd;
  if (reader.cursor >= 3) report.append(reader.cursor - 2u, ' ');
  report += '^';
  EndRun(reader.files, report, 1);
}

}  // namespace sheetkit::sym
