/*
 * Turns raw bytes into UTF-8 text that markup or a script can hold, and numbers into short decimal
 * text. AppendMarkup sends printable ASCII to AppendAscii for escaping, copies a sequence that
 * Utf8SequenceAt accepts when reading a name, and passes what is left through Cp437Char and
 * AppendUtf8. AppendScriptString uses the same character table but escapes in its own way. The
 * Append functions add to the caller's string and keep no state between calls.
 */
#include "markup.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace sheetkit::view {

namespace {

// Bytes 0 to 31 and 127..255 of code page 437; 32 to 126 are ASCII.
constexpr std::array<char16_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
constexpr char16_t kDelete = 0x2302;

}  // namespace

// The three tests leave each table an index inside its bounds: byte 0x80 reads kHigh[0], U+00C7.
// No result is below 0x20, since kLow begins with a space.
char32_t Cp437Char(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return kDelete;
  if (byte > 127) return kHigh[byte - 128];
  return byte;
}

// Takes the shortest form that holds `c`, so the output is not overlong: U+2302 goes to the
// three-byte branch and becomes E2 8C 82.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// `at` must be below text.size(), because the lead byte is read at once; the loops that call this
// test it first.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  // Without the cast, a signed char from 0x80 up would be negative and fail the range tests below.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const std::size_t left = text.size() - at;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The second byte's range by the lead byte; every later byte is 80..BF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1 (overlong) or F5..FF
  }
  // Must come before byte(1) is read. A text that ends in E2 8C has 2 bytes left of 3 and gives 0.
  if (left < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

namespace {

void AppendAscii(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c; break;
  }
}

// The code point of the well-formed sequence of `length` bytes at `s`.
char32_t DecodeUtf8(const char* s, std::size_t length) {
  // Goes through unsigned char first, so that no sign bits spread into the upper part of the
  // result.
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  // Lengths 2 and 3 are picked out and the last line takes 4, so a length of 0 or 1 must not be
  // passed.
  if (length == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (length == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Characters XML forbids or that are controls: C1, and U+FFFE, U+FFFF.
bool Unfit(char32_t c) { return (c >= 0x80 && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF; }

}  // namespace

// Each pass consumes at least one byte, and a byte that begins no sequence costs only itself. In a
// name, C3 followed by "A" gives U+251C for C3, and "A" is then read as ASCII.
void AppendMarkup(std::string& out, std::string_view bytes, Reading reading) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[at]);
    if (b >= 32 && b < 127) {
      AppendAscii(out, bytes[at]);
      ++at;
      continue;
    }
    if (reading == Reading::kName && b >= 0x80) {
      const std::size_t length = Utf8SequenceAt(bytes, at);
      // A well-formed but unfit sequence falls through to the code page byte by byte: C2 85, which
      // is U+0085, comes out as U+252C and U+00E0.
      if (length > 1 && !Unfit(DecodeUtf8(bytes.data() + at, length))) {
        out.append(bytes.data() + at, length);
        at += length;
        continue;
      }
    }
    // Needs no escaping: for the bytes that get here the tables give a space or a character from
    // U+00A0 up.
    AppendUtf8(out, Cp437Char(b));
    ++at;
  }
}

void AppendEscaped(std::string& out, std::string_view text) { AppendMarkup(out, text, Reading::kName); }

void AppendText(std::string& out, std::string_view sheet_bytes) {
  AppendMarkup(out, sheet_bytes, Reading::kCodePage);
}

std::string MarkupText(std::string_view sheet_bytes) {
  std::string out;
  AppendText(out, sheet_bytes);
  return out;
}

void AppendName(std::string& out, std::string_view name) { AppendMarkup(out, name, Reading::kName); }

std::string MarkupName(std::string_view name) {
  std::string out;
  AppendName(out, name);
  return out;
}

void AppendScriptString(std::string& out, std::string_view sheet_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char byte : sheet_bytes) {
    auto b = static_cast<std::uint8_t>(byte);
    char32_t c = Cp437Char(b);
    bool plain = b >= 32 && b < 127 && b != '"' && b != '\\' && b != '<' && b != '>' &&
                 b != '&' && b != '\'';
    if (plain) {
      out += byte;
    } else if (c < 0x80) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      AppendUtf8(out, c);
    }
  }
  out += '"';
}

std::string Num(double value) {
  // What rounds to 0 is 0, never "-0".
  if (std::fabs(value) < 0.005) return std::string(1, '0');
  // The bound keeps the value well inside the range of long long, outside which the cast would be
  // undefined.
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char text[40];
  int n = std::snprintf(text, sizeof text, "%.2f", value);
  while (n > 0 && text[n - 1] == '0') --n;
  // The loop above stops at the point, so zeros before it are kept: 10.001 is printed as 10.00,
  // cut to "10." and here to "10".
  if (n > 0 && text[n - 1] == '.') --n;
  return std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

}  // namespace sheetkit::view
