#include "reader.h"

#include <cstring>
#include <string>

namespace sheetkit::sym {

namespace {

bool IsCommentLine(const Reader& reader) {
  char first = At(reader, 1);
  return first == ';' || first == '#';
}

}  // namespace

std::size_t NormaliseLine(char* chars, std::size_t length) {
  std::size_t kept = 0;
  bool blank_pending = false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = chars[i];
    if (c == ' ' || c == '\t') {
      // A blank is kept only once something follows it: none at the start,
      // none at the end, one for a run.
      blank_pending = kept > 0;
      continue;
    }
    if (blank_pending) {
      chars[kept++] = ' ';
      blank_pending = false;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    chars[kept++] = c;
  }
  return kept;
}

void ReadLine(Reader& reader) {
  do {
    if (!ReadRawLine(reader.files, reader.chars, reader.length)) {
      reader.chars[0] = kCtrlZ;
      reader.length = 1;
      return;
    }
    reader.length = NormaliseLine(reader.chars.data(), reader.length);
  } while (IsCommentLine(reader));
  reader.cursor = 1;
}

std::size_t NextToken(Reader& reader, char* token, std::size_t capacity, bool stop_at_plus) {
  std::size_t stored = 0;
  while (!AtEndOfLine(reader)) {
    char c = AtCursor(reader);
    if (c == ' ' || (stop_at_plus && c == '+')) break;
    if (stored < capacity) token[stored++] = c;
    ++reader.cursor;
  }
  return stored;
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
