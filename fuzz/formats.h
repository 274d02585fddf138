// How a fuzz input is laid out for each harness; shared by the harnesses and
// the seed corpus generator.
//
//   druv   the description's bytes
//   wux    byte 0: n; the search word: the next n bytes (fewer when the input
//          ends); then the design
//   tamek  byte 0: bit 0 set for the one-argument mode; then, up to the first
//          NUL byte, the answer lines (interactive mode) or the argument; then
//          the design
//   kalvo  byte 0: bit 0 set for the option "/D"; then the design
//   links  a program of link list operations (links_fuzz.cpp)
//   view   byte 0: n; a symbol library source: the next n bytes (fewer when
//          the input ends); then one sheet
//   nets   byte 0: n; a symbol library source: the next n bytes; then the
//          pages of a design
//
// A design is one or more sheets separated by kSheetMarker. The first is the
// root sheet; it is written as "1.sch" in a directory that has no sheet named
// after it, and the others as "2.sch", "3.sch" and so on, which its link
// column may name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sheetkit::fuzz {

inline constexpr std::string_view kSheetMarker = "\xF0--sheet--\xF0";
inline constexpr size_t kMaxSheets = 12;

inline std::string SheetFileName(size_t index) { return std::to_string(index + 1) + ".sch"; }

inline std::vector<std::string_view> SplitDesign(std::string_view design) {
  std::vector<std::string_view> sheets;
  while (sheets.size() + 1 < kMaxSheets) {
    size_t at = design.find(kSheetMarker);
    if (at == std::string_view::npos) break;
    sheets.push_back(design.substr(0, at));
    design.remove_prefix(at + kSheetMarker.size());
  }
  sheets.push_back(design);
  return sheets;
}

// The symbol library source of a view or nets input (its length in byte
// 0) and what follows it.
inline std::pair<std::string_view, std::string_view> SplitLibrary(const std::uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  input.remove_prefix(1);
  std::string_view library = input.substr(0, data[0]);
  input.remove_prefix(library.size());
  return {library, input};
}

inline std::string JoinDesign(const std::vector<std::string>& sheets) {
  std::string design;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (i > 0) design += kSheetMarker;
    design += sheets[i];
  }
  return design;
}

}  // namespace sheetkit::fuzz
