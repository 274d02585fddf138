#include "reader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sheetkit::sym {

namespace {

bool IsCommentLine(const Reader& reader) {
  char first = At(reader, 1);
  return first == ';' || first == '#';
}

// A NUL byte after the `kept` characters of the line so far: the report shows
// them and puts the caret under the NUL. A NUL past the characters that a
// line keeps is shown after the line as it is kept.
[[noreturn]] void ReportNul(Reader& reader, std::size_t kept, bool past_capacity) {
  if (past_capacity && kept > 0 && reader.Chars[kept - 1] == ' ') --kept;
  reader.Length = kept;
  reader.Cursor = static_cast<std::uint16_t>(kept + 2);
  ReportError(reader, kNulByte);
}

// Whether the control character `c` ends the line: LF, CR and Ctrl-Z do; a
// NUL byte, after the `kept` characters of the line so far, is reported; the
// others (the tab among them) are characters of the line.
bool EndsLine(Reader& reader, char c, std::size_t kept, bool past_capacity) {
  if (c == '\n' || c == '\r' || c == kCtrlZ) return true;
  if (c == '\0') ReportNul(reader, kept, past_capacity);
  return false;
}

// Reads the next physical line into the reader's line, normalised in the same
// pass, a block of the input at a time; the rest of a line longer than
// kLineCapacity is passed over. False, with nothing read, at the end of the
// input.
bool ReadPhysicalLine(Reader& reader) {
  TextFiles& files = reader.Files;
  TextInput& input = files.Input;
  int first = input.AtEnd ? -1 : PeekByte(files);
  if (first < 0 || first == kCtrlZ) {
    input.AtEnd = true;
    return false;
  }
  char* to = reader.Chars.data();
  std::size_t taken = 0;  // characters of the line looked at, up to its capacity
  std::size_t kept = 0;
  // Each character is stored at the end of what is kept, a tab as a blank
  // and a to z in upper case, but the end moves on only for a character that
  // is no blank, or for the first blank after one: so there are none at the
  // start and one for a run. A blank left at the end is dropped below.
  std::size_t word_before = 0;  // 1 after a character that is no blank
  char stop = 0;  // what ended the line; 0 for the end of the file
  while (stop == 0 && FillInput(files)) {
    const char* p = input.Buffer.data() + input.Pos;
    const char* end = input.Buffer.data() + input.Limit;
    const char* kept_end = p + std::min(static_cast<std::size_t>(end - p), kLineCapacity - taken);
    const char* start = p;
    for (; p != kept_end; ++p) {
      char c = *p;
      if (static_cast<unsigned char>(c) < ' ' && EndsLine(reader, c, kept, false)) break;
      if (c == '\t') c = ' ';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      std::size_t word = c != ' ' ? 1 : 0;
      to[kept] = c;
      kept += word | word_before;
      word_before = word;
    }
    taken += static_cast<std::size_t>(p - start);
    // The rest of a longer line is looked at only for its end.
    if (p == kept_end) {
      while (p != end && !(static_cast<unsigned char>(*p) < ' ' && EndsLine(reader, *p, kept, true))) ++p;
    }
    if (p != end) stop = *p++;
    input.Pos = static_cast<std::size_t>(p - input.Buffer.data());
  }
  if (kept > 0 && to[kept - 1] == ' ') --kept;
  reader.Length = kept;
  if (stop == '\r' && PeekByte(files) == '\n') ++input.Pos;
  if (stop == 0 || stop == kCtrlZ) input.AtEnd = true;
  return true;
}

}  // namespace

void ReadLine(Reader& reader) {
  do {
    if (!ReadPhysicalLine(reader)) {
      reader.Chars[0] = kCtrlZ;
      reader.Length = 1;
      return;
    }
  } while (IsCommentLine(reader));
  reader.Cursor = 1;
}

std::size_t NextToken(Reader& reader, char* token, std::size_t capacity, bool stop_at_plus) {
  std::size_t stored = 0;
  std::size_t column = reader.Cursor;
  const std::size_t length = reader.Length;
  for (; column <= length; ++column) {
    char c = reader.Chars[column - 1];
    if (c == ' ' || (stop_at_plus && c == '+')) break;
    if (stored < capacity) token[stored++] = c;
  }
  reader.Cursor = static_cast<std::uint16_t>(column);
  return stored;
}

std::uint16_t ReadNumber(Reader& reader) {
  std::uint32_t value = 0;
  for (char c = AtCursor(reader); c >= '0' && c <= '9'; c = AtCursor(reader)) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > UINT16_MAX) value = UINT16_MAX;
    ++reader.Cursor;
  }
  return static_cast<std::uint16_t>(value);
}

bool MatchKeyword(Reader& reader, std::string_view keyword) {
  if (keyword.size() > reader.Length) return false;
  if (std::memcmp(reader.Chars.data(), keyword.data(), keyword.size()) != 0) return false;
  reader.Cursor = static_cast<std::uint16_t>(reader.Cursor + keyword.size());
  return true;
}

void ExpectSpace(Reader& reader) {
  if (AtCursor(reader) != ' ') ReportError(reader, kExpectedSpace);
  ++reader.Cursor;
}

void ExpectEndOfLine(Reader& reader) {
  if (!AtEndOfLine(reader)) ReportError(reader, kExpectedEndOfLine);
  ++reader.Cursor;
}

void ReportError(Reader& reader, std::string_view message) {
  std::string report(message);
  const std::string_view line = CurrentLine(reader);
  report += ConsoleName(reader.Files.Io, line);
  report += kLineEnd;
  // The caret stands under the character as the console shows the line.
  if (reader.Cursor >= 3) {
    std::size_t before = reader.Cursor - 2u;
    if (ConsoleIsTerminal(reader.Files.Io)) before = ConsoleName(reader.Files.Io, line.substr(0, before)).size();
    report.append(before, ' ');
  }
  report += '^';
  FailRun(reader.Files, report, 1);
}

}  // namespace sheetkit::sym
