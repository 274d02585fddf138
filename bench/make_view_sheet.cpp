// make_view_sheet: writes the one-sheet designs on which sheetview is timed
// beside a sheet of the same size that a user would draw.
//
//   make_view_sheet ports <ports> <dir>     module ports A0, A1, A2, ... of
//                                           one base name, each its own range
//   make_view_sheet nested <ports> <dir>    module ports A[0..0], A[0..1],
//                                           A[0..2], ...: every range holds
//                                           the ones before it
//   make_view_sheet ordinary <bytes> <dir>  about <bytes> of parts, wires,
//                                           texts, labels and ports of a few
//                                           shared signals
//   make_view_sheet tiny <bytes> <dir>      about <bytes> of 3-byte junction
//                                           records without their place: a
//                                           damaged sheet, each record a note
//
// The sheet goes into <dir>, named after the directory (the root sheet of a
// design of one page), with <dir>/sheets.lst naming it. Prints one line:
//   bytes <n>
// The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_gen.h"
#include "support/sheet_builder.h"

namespace fs = std::filesystem;
using sheetkit::bench::Cat;
using sheetkit::bench::Random;
using sheetkit::test::Sheet;

namespace {

void PortSheet(Sheet& sheet, unsigned ports, bool nested) {
  sheet.TitleBlock({.title = nested ? "Nested ports" : "Ports"});
  for (unsigned i = 0; i < ports; ++i) {
    const auto x = static_cast<std::uint16_t>(100 + 200 * (i % 40));
    const auto y = static_cast<std::uint16_t>(100 + 20 * ((i / 40) % 3000));
    sheet.Port(x, y, 60, 0x20, nested ? Cat("A[0..", i, "]") : Cat("A", i));
  }
}

void OrdinarySheet(Sheet& sheet, std::size_t bytes) {
  static const char* const kSignals[] = {"D[0..7]", "A[15:0]", "CLK", "RESET", "INT", "D3", "A12", "WR", "RD"};
  Random random(17);
  sheet.TitleBlock({.title = "Ordinary"});
  for (unsigned n = 0; sheet.Offset() < bytes; ++n) {
    const auto x = static_cast<std::uint16_t>(random.Between(10, 4000));
    const auto y = static_cast<std::uint16_t>(random.Between(10, 3000));
    switch (n % 6) {
      case 0: sheet.Part(Cat("U", n), "74HC00"); break;
      case 1: sheet.Wire(x, y, static_cast<std::uint16_t>(x + 100), y); break;
      case 2: sheet.Text(x, y, Cat("note ", n)); break;
      case 3: sheet.Label(x, y, Cat("N", n % 97)); break;
      case 4: sheet.Port(x, y, 60, 0x20, kSignals[random.Below(9)]); break;
      default: sheet.Junction(x, y); break;
    }
  }
}

void TinySheet(Sheet& sheet, std::size_t bytes) {
  while (sheet.Offset() + 3 <= bytes) sheet.Raw(5, "");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "ports" && mode != "nested" && mode != "ordinary" && mode != "tiny") {
    std::fputs("usage: make_view_sheet ports|nested <ports> <dir> | ordinary|tiny <bytes> <dir>\n", stderr);
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  const fs::path dir = fs::absolute(argv[3]);
  fs::remove_all(dir);
  fs::create_directories(dir);
  Sheet sheet;
  if (mode == "ports" || mode == "nested") PortSheet(sheet, static_cast<unsigned>(count), mode == "nested");
  if (mode == "ordinary") OrdinarySheet(sheet, count);
  if (mode == "tiny") TinySheet(sheet, count);
  sheet.End();
  const std::string name = dir.filename().string() + ".sch";
  const std::string bytes = sheet.Bytes();
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir / "sheets.lst") << name << '\n';
  std::printf("bytes %zu\n", bytes.size());
  return 0;
}
