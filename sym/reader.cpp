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

char NormalChar(char c) { return kNormalChars[static_cast<unsigned char>(c)]; }

}  // namespace

std::size_t NormaliseLine(const char* from, std::size_t length, char* to) {
  // Word by word: the blanks before a word are passed over, and one blank is
  // kept between two words; so none at the start, none at the end, one for a
  // run. `to` may be `from`: no character is stored ahead of the one read.
  std::size_t kept = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < length && NormalChar(from[i]) == ' ') ++i;
    if (i == length) return kept;
    if (kept > 0) to[kept++] = ' ';
    for (char c = NormalChar(from[i]); c != ' '; c = NormalChar(from[i])) {
      to[kept++] = c;
      if (++i == length) return kept;
    }
  }
}

std::size_t NormaliseLine(char* chars, std::size_t length) { return NormaliseLine(chars, length, chars); }

void ReadLine(Reader& reader) {
  do {
    std::string_view line;
    if (!NextRawLine(reader.files, reader.chars, line)) {
      reader.chars[0] = kCtrlZ;
      reader.length = 1;
      return;
    }
    reader.length = NormaliseLine(line.data(), line.size(), reader.chars.data());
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
