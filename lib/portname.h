// The signal a module port carries, read from its name: a base name and a
// bit range taken from the name's numeric or bus suffix. D[0..7] on one
// sheet and D3 on another carry the same signal, D[0..7] and D8 do not;
// letters a to z count as capitals. Kalvo ties ports by it; sheetview links
// them by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sheetkit {

// A port name taken apart: its first base_length characters are the base
// name (before upper-casing), and lo..hi is the bit range of its suffix.
// CLK -> CLK 0..0, clk2 -> clk 2..2, D[0..7] -> D 0..7, A[15:0] -> A 0..15,
// A1[0..3] -> A 0..1 (the 1 goes with the suffix).
struct PortName {
  std::size_t base_length = 0;
  std::uint16_t lo = 0, hi = 0;
};
PortName SplitPortName(std::string_view name);

// A port's signal: its base name with a to z in capitals, and its range.
struct Signal {
  std::string base;
  std::uint16_t lo = 0, hi = 0;
};
Signal SignalOf(std::string_view port_name);

// True when two ports carry the same signal: equal base names and ranges
// that overlap.
bool SameSignal(const Signal& a, const Signal& b);

}  // namespace sheetkit
