// kalvo_bench_design DIR SHEETS: writes into DIR (which must exist) a design
// of SHEETS sheets as boards are commonly drawn: every sheet carries the same
// bus and control ports (D[0..7], A[0..15], the lines D0..D7 on their own,
// CLK, RESET, RD, WR, IRQ), half of them with a wire at the reference point,
// plus nets of their own shared with the next sheet (N<page>), parts and
// wires. The root sheet is named after DIR. Prints the number of module
// ports written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sheet_builder.h"

namespace {

using sheetkit::test::Design;
using sheetkit::test::Sheet;

constexpr const char* kSharedPorts[] = {"D[0..7]", "A[0..15]", "D0", "D1", "D2", "D3", "D4", "D5",
                                        "D6",      "D7",       "CLK", "RESET", "RD", "WR", "IRQ"};

std::string PageName(int page) { return "P" + std::to_string(page) + ".sch"; }

// One sheet: the shared ports down the left edge, its own nets on the right.
Sheet BoardSheet(int page, int sheets, int& ports) {
  Sheet sheet;
  sheetkit::test::TitleBlockFields title;
  title.sheet_number = static_cast<std::uint16_t>(page);
  title.sheet_count = static_cast<std::uint16_t>(sheets);
  title.title = "BENCH BOARD";
  sheet.TitleBlock(title);
  std::uint16_t y = 100;
  for (const char* name : kSharedPorts) {
    bool wired = (y / 20) % 2 == 0;
    if (wired) sheet.Wire(400, y, 800, y);
    sheet.Port(400, y, 40, 0x10, name);
    ++ports;
    y = static_cast<std::uint16_t>(y + 20);
  }
  for (int k = 0; k < 20; ++k) {
    auto row = static_cast<std::uint16_t>(100 + 20 * k);
    sheet.Part("U" + std::to_string(k + 1), "74HC" + std::to_string(k));
    sheet.Wire(1000, row, 1400, row).Wire(1400, row, 1400, static_cast<std::uint16_t>(row + 10));
  }
  // Nets shared with the neighbouring pages.
  sheet.Port(3000, 100, 40, 0, "N" + std::to_string(page));
  sheet.Port(3000, 120, 40, 0, "N" + std::to_string(page > 1 ? page - 1 : sheets));
  ports += 2;
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kalvo_bench_design DIR SHEETS\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  int sheets = std::atoi(argv[2]);
  if (sheets < 1 || sheets > 999) {
    std::fprintf(stderr, "SHEETS must be 1 to 999\n");
    return 2;
  }
  int ports = 0;
  std::vector<std::string> names;
  for (int page = 2; page <= sheets; ++page) names.push_back(PageName(page));
  std::string root_name = std::filesystem::absolute(dir).filename().string() + ".sch";
  Design design;
  design[root_name] = BoardSheet(1, sheets, ports).LinkColumn(6000, 0, names, 1).End().Bytes();
  for (int page = 2; page <= sheets; ++page) design[PageName(page)] = BoardSheet(page, sheets, ports).End().Bytes();
  sheetkit::test::WriteDesign(dir, design);
  std::printf("%d\n", ports);
  return 0;
}
