/*
 * Splits a port name into a base and a bit range, and compares two ports by both. SignalOf builds
 * on SplitPortName and puts the base in capitals, so SameSignal can compare bases exactly; a
 * Signal filled in by hand must do the same and keep lo <= hi.
 */
#include "portname.h"

#include <algorithm>

#include "schfile.h"

namespace sheetkit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBusSuffixChar(char c) { return IsDigit(c) || c == '.' || c == ':' || c == '[' || c == ']'; }

// Reads the decimal number at `at` (0 when there is none), modulo 65536.
std::uint16_t ReadNumber(std::string_view text, std::size_t& at) {
  std::uint16_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = static_cast<std::uint16_t>(value * 10 + (text[at] - '0'));
  }
  return value;
}

void SkipNonDigits(std::string_view text, std::size_t& at) {
  while (at < text.size() && !IsDigit(text[at])) ++at;
}

}  // namespace

PortName SplitPortName(std::string_view name) {
  std::size_t end = name.size();
  // Only a closing bracket lets dots, colons and brackets into the suffix. Otherwise just the
  // trailing digits go, so A.1 has the base "A." with its dot.
  if (end > 0 && name[end - 1] == ']') {
    while (end > 0 && IsBusSuffixChar(name[end - 1])) --end;
  } else {
    while (end > 0 && IsDigit(name[end - 1])) --end;
  }
  PortName result;
  result.base_length = end;
  std::string_view suffix = name.substr(end);
  std::size_t at = 0;
  SkipNonDigits(suffix, at);
  std::uint16_t first = ReadNumber(suffix, at);
  SkipNonDigits(suffix, at);
  // D[5] has no second number once the bracket is skipped, so its range is 5..5 and not 0..5.
  std::uint16_t second = at == suffix.size() ? first : ReadNumber(suffix, at);
  result.lo = std::min(first, second);
  result.hi = std::max(first, second);
  return result;
}

Signal SignalOf(std::string_view port_name) {
  PortName parts = SplitPortName(port_name);
  Signal signal;
  signal.base = std::string(port_name.substr(0, parts.base_length));
  UpcaseText(signal.base);
  signal.lo = parts.lo;
  signal.hi = parts.hi;
  return signal;
}

bool SameSignal(const Signal& a, const Signal& b) {
  return a.base == b.base && a.lo <= b.hi && a.hi >= b.lo;
}

}  // namespace sheetkit
