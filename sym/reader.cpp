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
  if (past_capacity && kept > 0 && reader.chars[kept - 1] == ' ') --kept;
  reader.length = kept;
  reader.cursor = static_cast<std::uint16_t>(kept + 2);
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
  TextFiles& files = reader.files;
  TextInput& input = files.input;
  int first = input.at_end ? -1 : PeekByte(files);
  if (first < 0 || first == kCtrlZ) {
    input.at_end = true;
    return false;
  }
  char* to = reader.chars.data();
  std::size_t taken = 0;  // characters of the line looked at, up to its capacity
  std::size_t kept = 0;
  // Each character is stored at the end of what is kept, a tab as a blank
  // and a to z in upper case, but the end moves on only for a character that
  // is no blank, or for the first blank after one: so there are none at the
  // start and one for a run. A blank left at the end is dropped below.
  std::size_t word_before = 0;  // 1 after a character that is no blank
  char stop = 0;  // what ended the line; 0 for the end of the file
  while (stop == 0 && FillInput(files)) {
    const char* p = input.buffer.data() + input.pos;
    const char* end = input.buffer.data() + input.limit;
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
    input.pos = static_cast<std::size_t>(p - input.buffer.data());
  }
  if (kept > 0 && to[kept - 1] == ' ') --kept;
  reader.length = kept;
  if (stop == '\r' && PeekByte(files) == '\n') ++input.pos;
  if (stop == 0 || stop == kCtrlZ) input.at_end = true;
  return true;
}

}  // namespace

void ReadLine(Reader& reader) {
  do {
    if (!ReadPhysicalLine(reader)) {
      reader.chars[0] = kCtrlZ;
      reader.length = 1;
      return;
    }
  } while (IsCommentLine(reader));
  reader.cursor = 1;
}

std::size_t NextToken(Reader& reader, char* token, std::size_t capacity, bool stop_at_plus) {
  std::size_t stored = 0;
  std::size_t column = reader.cursor;
  const std::size_t length = reader.length;
  for (; column <= length; ++column) {
    char c = reader.chars[column - 1];
    if (c == ' ' || (stop_at_plus && c == '+')) break;
    if (stored < capacity) token[stored++] = c;
  }
  reader.cursor = static_cast<std::uint16_t>(column);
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
  const std::string_view line = CurrentLine(reader);
  report += ConsoleName(reader.files.io, line);
  report += kLineEnd;
  // The caret stands under the character as the console shows the line.
  if (reader.cursor >= 3) {
    std::size_t before = reader.cursor - 2u;
    if (ConsoleIsTerminal(reader.files.io)) before = ConsoleName(reader.files.io, line.substr(0, before)).size();
    report.append(before, ' ');
  }
  report += '^';
  FailRun(reader.files, report, 1);
}

}  // namespace sheetkit::sym
