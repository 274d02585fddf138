// The description reader: DRUV's input, one normalised line at a time, with a
// cursor in it, the small readers that the device loop and the pin placement
// build on, and the error report through which every fault of a description
// ends the run.
//
// A description is a text of device blocks. Each line is normalised as it is
// read: tabs count as blanks, leading and trailing blanks go, a run of blanks
// becomes one, and a to z become upper case; so fields are always one blank
// apart and keywords may be written in any case. A line whose first character
// is ";" or "#" is a comment and never leaves the reader. The end of the input
// shows as a line holding the single character Ctrl-Z.
//
// Columns are 1-based. The column after the last character is the end of the
// line; reading there, or anywhere beyond, gives NUL. Nothing is allocated
// while lines are read.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textfile.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sheetkit::sym {

inline constexpr std::size_t kNameCapacity = 25;      // symbol and pin names
inline constexpr std::size_t kPinNumberCapacity = 4;  // pin numbers

inline constexpr std::string_view kExpectedSpace = "Expected space\r\n";
inline constexpr std::string_view kExpectedEndOfLine = "Expected end of line\r\n";
// The report of a line that is wrong as a whole shows only the line and caret.
inline constexpr std::string_view kNoMessage = "";

// A string of at most Capacity characters, held in place.
template <std::size_t Capacity>
struct ShortText {
  std::uint8_t length = 0;
  std::array<char, Capacity> chars{};

  std::string_view View() const { return {chars.data(), length}; }
};
using Name = ShortText<kNameCapacity>;
using PinNumber = ShortText<kPinNumberCapacity>;

// Bytes the line's array holds past the longest line: a NUL always stands
// right after the line's last character, the line normaliser stores 16 bytes
// at a time, a token is copied in one piece of its full capacity from any
// column up to the end of the line, and Echo puts the line end after the line.
inline constexpr std::size_t kLineSlack = 32;
static_assert(kNameCapacity <= kLineSlack && kWideSlack <= kLineSlack);

struct Reader {
  explicit Reader(TextFiles& files) : files(files) {}

  TextFiles& files;  // the description is read from files.input
  // The current line, normalised: `length` characters, then a NUL; what stands
  // after the NUL is left over from earlier lines.
  std::array<char, kRawLineCapacity + kLineSlack> chars{};
  std::size_t length = 0;
  std::uint16_t cursor = 1;  // column of the next character to read
};

// The character in `column` of the current line; NUL at the end of the line
// and beyond.
inline char At(const Reader& reader, std::size_t column) {
  // Column 0 wraps around to the largest number, past every line.
  return column - 1 < reader.length ? reader.chars[column - 1] : '\0';
}
inline char AtCursor(const Reader& reader) { return At(reader, reader.cursor); }
// Every scan of a line stops at a NUL: the end-of-line marker, or a NUL byte
// of the description itself, which reads the same. What follows such a byte
// is never taken into a name, a pin number or a keyword, so it cannot reach
// the library source.
inline bool AtEndOfLine(const Reader& reader) { return AtCursor(reader) == '\0'; }
inline std::string_view CurrentLine(const Reader& reader) { return {reader.chars.data(), reader.length}; }
// A line whose first character is the end-of-line marker (or a NUL byte).
inline bool IsBlank(const Reader& reader) { return At(reader, 1) == '\0'; }
inline bool AtEndOfInput(const Reader& reader) { return At(reader, 1) == kCtrlZ; }

// Makes the next line that is not a comment the current line and puts the
// cursor in column 1. At the end of the input the current line becomes the
// end-of-input line, and stays so, and the cursor keeps its column.
void ReadLine(Reader& reader);

// Where a token that starts at `first` ends in `line`: the first blank or NUL
// from there on, or "+" when `stop_at_plus` is set. The line must hold a NUL
// at or after `first`. TokenEndBytes looks at one byte at a time; TokenEnd,
// where SSE2 is at hand, at 16 from `first` on (so 15 bytes past the NUL must
// be readable and initialised), and falls back to TokenEndBytes after them.
inline std::size_t TokenEndBytes(const char* line, std::size_t first, bool stop_at_plus) {
  std::size_t last = first;
  for (;; ++last) {
    char c = line[last];
    if (c == ' ' || c == '\0' || (stop_at_plus && c == '+')) return last;
  }
}
inline std::size_t TokenEnd(const char* line, std::size_t first, bool stop_at_plus) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + first));
  __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  if (stop_at_plus) ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, _mm_set1_epi8('+')));
  auto found = static_cast<unsigned>(_mm_movemask_epi8(ends));
  if (found != 0) return first + static_cast<std::size_t>(std::countr_zero(found));
  return TokenEndBytes(line, first + 16, stop_at_plus);
#else
  return TokenEndBytes(line, first, stop_at_plus);
#endif
}

// Takes the characters from the cursor up to a blank or the end of the line
// (a NUL byte counts as its end), or a "+" when `stop_at_plus` is set; the
// cursor stops on that character. Returns how many of them, at most
// `capacity` (itself at most kNameCapacity), now begin `token`: the rest of a
// longer token is dropped. `token` receives all `capacity` bytes in one copy,
// so what stands in it past the returned count is unspecified. A cursor more
// than one column past the end of the line takes nothing and leaves `token`
// as it was. Inline, because every pin name and pin number is read through
// it; the NUL after the line ends the scan, so it needs no column bound.
inline std::size_t NextToken(Reader& reader, char* token, std::size_t capacity, bool stop_at_plus) {
  const char* line = reader.chars.data();
  std::size_t first = reader.cursor - std::size_t{1};
  if (first > reader.length) return 0;
  std::size_t last = TokenEnd(line, first, stop_at_plus);
  std::memcpy(token, line + first, capacity);
  reader.cursor = static_cast<std::uint16_t>(last + 1);
  return std::min(last - first, capacity);
}
template <std::size_t Capacity>
ShortText<Capacity> NextToken(Reader& reader, bool stop_at_plus) {
  ShortText<Capacity> token;
  token.length = static_cast<std::uint8_t>(NextToken(reader, token.chars.data(), Capacity, stop_at_plus));
  return token;
}

// Reads the decimal digits at the cursor. A number too large for 16 bits reads
// as 65535, so that no size can wrap back into range; no digit reads as 0.
inline std::uint16_t ReadNumber(Reader& reader) {
  std::uint32_t value = 0;
  for (char c = AtCursor(reader); c >= '0' && c <= '9'; c = AtCursor(reader)) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > UINT16_MAX) value = UINT16_MAX;
    ++reader.cursor;
  }
  return static_cast<std::uint16_t>(value);
}

// True when the current line begins with `keyword`; the cursor then moves on
// by the keyword's length. Otherwise nothing changes. Keywords are a few bytes
// long and known where this is inlined, so the compare becomes a few loads.
inline bool MatchKeyword(Reader& reader, std::string_view keyword) {
  if (keyword.size() > reader.length) return false;
  if (std::memcmp(reader.chars.data(), keyword.data(), keyword.size()) != 0) return false;
  reader.cursor = static_cast<std::uint16_t>(reader.cursor + keyword.size());
  return true;
}

// The error report: the message, the current line, and a caret under the
// column before the cursor (column 1 at the least). Closes the output, which
// keeps what was written, and ends the run with exit code 1.
[[noreturn]] void ReportError(Reader& reader, std::string_view message);

// Each checks the character at the cursor, reports an error if it is not what
// is expected, and steps over it.
inline void ExpectSpace(Reader& reader) {
  if (AtCursor(reader) != ' ') ReportError(reader, kExpectedSpace);
  ++reader.cursor;
}
inline void ExpectEndOfLine(Reader& reader) {
  if (!AtEndOfLine(reader)) ReportError(reader, kExpectedEndOfLine);
  ++reader.cursor;
}

// The normalising that ReadLine does while it splits a line off the input,
// one input block at a time; open here so that both of its ways can be tried
// side by side. Each character is stored at the end of what is kept, but the
// end moves on only for a character that is not a blank, or for the first
// blank after one; so there are none at the start and one for a run. A blank
// left at the end goes in Finish. `blank_before` starts true, as if a blank
// stood before the line; it and `kept` carry the line on from block to block.
struct LineNormaliser {
  char* to;
  std::size_t kept = 0;
  bool blank_before = true;

  // Takes characters from `p` on, up to `end` or the first byte that ends a
  // line, and returns where it stopped. Where SSE2 is at hand it moves 16
  // bytes at a time: it loads whole blocks from `p` on, so the 15 bytes past
  // `end` must be readable and initialised, and it stores whole blocks, so
  // `to` must have room for 15 bytes past all that `p` to `end` could add.
  const char* operator()(const char* p, const char* end);
  // The same one byte at a time, for every target; it touches nothing past
  // `end` and past what it keeps.
  const char* KeepBytes(const char* p, const char* end);

  std::size_t Finish() const { return kept > 0 && to[kept - 1] == ' ' ? kept - 1 : kept; }
};

}  // namespace sheetkit::sym
