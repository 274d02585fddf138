// The description reader: DRUV's input, one normalised line at a time, with a
// cursor in it, the small readers that the device loop and the pin placement
// build on, and the error report through which every fault of a description
// ends the run.
//
// A description is a text of device blocks. Lines end at LF, CR LF or a lone
// CR; the input ends at the end of the file or at a Ctrl-Z. Only the first
// 255 characters of a line are used. Each line is normalised as it is read:
// tabs count as blanks, leading and trailing blanks go, a run of blanks
// becomes one, and a to z become upper case; so fields are always one blank
// apart and keywords may be written in any case. A line whose first character
// is ";" or "#" is a comment and never leaves the reader. The end of the input
// shows as a line holding the single character Ctrl-Z. A NUL byte anywhere
// before the end of the input is a fault of the description.
//
// Columns are 1-based. Reading at the column after the last character, or
// anywhere beyond, gives NUL. Nothing is allocated while lines are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textfile.h"

namespace sheetkit::sym {

inline constexpr std::size_t kLineCapacity = 255;
inline constexpr std::size_t kNameCapacity = 25;      // symbol and pin names
inline constexpr std::size_t kPinNumberCapacity = 4;  // pin numbers

inline constexpr std::string_view kExpectedSpace = "Expected space\r\n";
inline constexpr std::string_view kExpectedEndOfLine = "Expected end of line\r\n";
inline constexpr std::string_view kNulByte = "Unexpected NUL character\r\n";
// The report of a line that is wrong as a whole shows only the line and caret.
inline constexpr std::string_view kNoMessage = "";

// A string of at most Capacity characters, held in place.
template <std::size_t Capacity>
struct ShortText {
  std::uint8_t Length = 0;
  std::array<char, Capacity> Chars{};

  std::string_view View() const { return {Chars.data(), Length}; }
};
using Name = ShortText<kNameCapacity>;
using PinNumber = ShortText<kPinNumberCapacity>;

struct Reader {
  explicit Reader(TextFiles& files) : Files(files) {}

  TextFiles& Files;  // the description is read from Files.Input
  std::array<char, kLineCapacity> Chars{};  // the current line, normalised
  std::size_t Length = 0;
  std::uint16_t Cursor = 1;  // column of the next character to read
};

// The character in `column` of the current line; NUL at the end of the line
// and beyond.
inline char At(const Reader& reader, std::size_t column) {
  return column >= 1 && column <= reader.Length ? reader.Chars[column - 1] : '\0';
}
inline char AtCursor(const Reader& reader) { return At(reader, reader.Cursor); }
inline bool AtEndOfLine(const Reader& reader) { return reader.Cursor > reader.Length; }
inline std::string_view CurrentLine(const Reader& reader) { return {reader.Chars.data(), reader.Length}; }
inline bool IsBlank(const Reader& reader) { return reader.Length == 0; }
inline bool AtEndOfInput(const Reader& reader) { return At(reader, 1) == kCtrlZ; }

// Makes the next line that is not a comment the current line and puts the
// cursor in column 1. At the end of the input the current line becomes the
// end-of-input line, and stays so, and the cursor keeps its column. A NUL
// byte is reported with the line read up to it and the caret under it.
void ReadLine(Reader& reader);

// Takes the characters from the cursor up to a blank or the end of the line,
// or a "+" when `stop_at_plus` is set; the cursor stops on that character.
// The first `capacity` characters are stored in `token`, the rest dropped;
// returns how many were stored.
std::size_t NextToken(Reader& reader, char* token, std::size_t capacity, bool stop_at_plus);
template <std::size_t Capacity>
ShortText<Capacity> NextToken(Reader& reader, bool stop_at_plus) {
  ShortText<Capacity> token;
  token.Length = static_cast<std::uint8_t>(NextToken(reader, token.Chars.data(), Capacity, stop_at_plus));
  return token;
}

// Reads the decimal digits at the cursor. A number too large for 16 bits reads
// as 65535, so that no size can wrap back into range; no digit reads as 0.
std::uint16_t ReadNumber(Reader& reader);

// True when the current line begins with `keyword`; the cursor then moves on
// by the keyword's length. Otherwise nothing changes.
bool MatchKeyword(Reader& reader, std::string_view keyword);

// Each checks the character at the cursor, reports an error if it is not what
// is expected, and steps over it.
void ExpectSpace(Reader& reader);
void ExpectEndOfLine(Reader& reader);

// The error report: the message, the current line, and a caret under the
// column before the cursor (column 1 at the least). Closes the output, which
// keeps what was written, and ends the run with exit code 1.
[[noreturn]] void ReportError(Reader& reader, std::string_view message);

}  // namespace sheetkit::sym
