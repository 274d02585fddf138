// Text from a sheet made fit for SVG and HTML: the old code page's bytes as
// UTF-8 characters, and the characters that markup gives a meaning escaped.
//
// Every name and text of a sheet, every file name and every note is outside
// input. It goes into the pages only through AppendMarkup (element content
// and attribute values alike; AppendText, AppendName and AppendEscaped are
// its three readings) or AppendScriptString (a string inside a script's
// data), so that a sheet text "<script>" is shown as those characters and
// never runs, and whatever bytes a sheet or a file system holds, a page is
// valid UTF-8 and well-formed XML: no control character, no byte outside a
// whole UTF-8 sequence.
#pragma once

#include <cstddef>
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

// The length of the well-formed UTF-8 sequence that begins at text[at]: 1
// to 4, or 0 when none begins there (a byte that cannot begin one, an
// overlong form, a surrogate, a code point past U+10FFFF, or a sequence cut
// by the end of the text).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);
// Whether `text` is a row of well-formed UTF-8 sequences.
bool IsUtf8(std::string_view text);

// How the bytes of a text are read.
enum class Reading {
  // A sheet's bytes: each byte the character of code page 437 (the old
  // editor's).
  kCodePage,
  // A name the file system gave, or a note holding one: each well-formed
  // UTF-8 sequence its character, unless that is a control character; every
  // other byte read as the code page reads it. A name cut inside a
  // character so keeps the rest.
  kName,
};

// Appends `bytes` read as `reading`, as UTF-8, with & < > " ' escaped as
// character references: fit for element content and for attribute values
// in double or single quotes. Control bytes show as the code page's
// graphic characters (byte 0 as a blank), so that none reaches a page.
void AppendMarkup(std::string& out, std::string_view bytes, Reading reading);

// Sheet bytes (AppendMarkup with kCodePage).
void AppendText(std::string& out, std::string_view sheet_bytes);
std::string MarkupText(std::string_view sheet_bytes);
// A file name, or a note that may hold one (AppendMarkup with kName).
void AppendName(std::string& out, std::string_view name);
std::string MarkupName(std::string_view name);

// Appends sheet bytes as a JavaScript string literal in double quotes, as
// UTF-8 (code page 437), with every character that could end the string or
// the script element written as a \u escape: fit for JSON inside an HTML
// script element.
void AppendScriptString(std::string& out, std::string_view sheet_bytes);

// Appends our own words (ASCII names, links) escaped like AppendName: a
// byte that is not what we meant still makes valid text.
void AppendEscaped(std::string& out, std::string_view text);

// A coordinate for an attribute: integers as they are, other values with at
// most two decimals and no trailing zeros.
std::string Num(double value);

}  // namespace sheetkit::view
