// Text from a sheet made fit for SVG and HTML: the old code page's bytes as
// UTF-8 characters, and the characters that markup gives a meaning escaped.
//
// Every name and text of a sheet is outside input. It goes into the pages
// only through AppendText (element content and attribute values alike) or
// AppendScriptString (a string inside a script's data), so that a sheet
// text "<script>" is shown as those characters and never runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sheetkit::view {

// The Unicode character the DOS code page 437 shows for `byte`. The control
// bytes 1 to 31 and 127 are its graphic characters (byte 27, the mark that
// ends a page tie, is an arrow); byte 0 shows as a blank.
char32_t Cp437Char(std::uint8_t byte);

// Appends the UTF-8 bytes of `c`.
void AppendUtf8(std::string& out, char32_t c);

// Appends sheet bytes as UTF-8 (code page 437), with & < > " ' escaped as
// character references: fit for element content and for attribute values
// in double or single quotes.
void AppendText(std::string& out, std::string_view sheet_bytes);
std::string MarkupText(std::string_view sheet_bytes);

// Appends sheet bytes as a JavaScript string literal in double quotes, as
// UTF-8 (code page 437), with every character that could end the string or
// the script element written as a \u escape: fit for JSON inside an HTML
// script element.
void AppendScriptString(std::string& out, std::string_view sheet_bytes);

// Appends plain ASCII `text` (our own names, never sheet bytes) escaped
// like AppendText.
void AppendEscaped(std::string& out, std::string_view text);

// A coordinate for an attribute: integers as they are, other values with at
// most two decimals and no trailing zeros.
std::string Num(double value);

}  // namespace sheetkit::view
