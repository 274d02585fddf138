// make_design: writes a large, realistic design for the benchmarks.
//
//   make_design mixed|same-bus|wired <sheets> <dir>
//
// The design goes into <dir>, its root sheet named after the directory and
// the linked sheets p002.sch, p003.sch, ... in its "|LINK" column. Every sheet
// is a sheet as the editor writes it, 20 to 120 KB of parts (with their
// symbols in the part name table behind the end record), wires, buses, free
// texts, labels, junctions, bus entries, dashed lines, power objects,
// no-connect markers, sheet symbols, page ties of an earlier run and module
// ports:
//
//   mixed     every sheet carries the data and address bus and some control
//             signals, in the forms users draw them (D[0..7] or single lines
//             D0..D7, A[15:0], A[0..7] and A[8..15], ...), plus local signals:
//             some only on their own sheet, some shared with the next sheet;
//   same-bus  every sheet carries the very same bus and control ports (the
//             data bus both as D[0..7] and as D0..D7), the case where one
//             signal has ports on every page;
//   wired     parts with symbols wired to their pins, for sheetnet (see
//             WriteWired).
//
// About half the ports have a wire ending at their reference point. Ports
// without one stand far enough right that a tie of 63 pages fits on their
// left, and every sheet leaves room for its new ties in the sheet buffer, so
// that Kalvo ties every port of every design made here.
//
// Besides the sheets it writes <dir>/sheets.lst, the sheet names in page
// order (the floors read it), and prints one line:
//   sheets <n> ports <n> bytes <n> largest <n>
// The same arguments always give the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_gen.h"
#include "support/sheet_builder.h"
#include "support/wired_design.h"

namespace {

namespace fs = std::filesystem;
using sheetkit::bench::Cat;
using sheetkit::bench::Random;

constexpr std::size_t kSheetBufferSize = 131072;
constexpr std::size_t kSmallestSheet = 20 * 1024;
constexpr std::size_t kLargestSheet = 120 * 1024;
// The most a tie can take: 63 pages of up to three digits and a separator,
// in a text record of 10 bytes besides.
constexpr std::size_t kLargestTie = 10 + 63 * 4;
// Left of an unconnected port a tie of 63 pages needs 8 units a character.
constexpr unsigned kLeftmostPortX = 8 * 63 * 4 + 64;

struct Port {
  std::string name;
  bool shared;  // carried by other sheets too (gets a tie)
};

// The bus and control ports of one sheet of the mixed design.
void BusPorts(Random& random, std::vector<Port>& ports) {
  switch (random.Below(3)) {
    case 0: ports.push_back({"D[0..7]", true}); break;
    case 1:
      for (unsigned bit = 0; bit < 8; ++bit) ports.push_back({Cat("D", bit), true});
      break;
    default: ports.push_back({"D[0..3]", true}); ports.push_back({"D[4..7]", true}); break;
  }
  switch (random.Below(4)) {
    case 0: ports.push_back({"A[0..15]", true}); break;
    case 1: ports.push_back({"A[15:0]", true}); break;
    case 2: ports.push_back({"A[0..7]", true}); ports.push_back({"A[8..15]", true}); break;
    default:
      for (unsigned bit = 0; bit < 16; bit += 1 + random.Below(3)) {
        ports.push_back({Cat("A", bit), true});
      }
      break;
  }
  const char* const kControl[] = {"CLK", "RESET", "RD", "WR", "ALE", "READY", "HOLD",
                                  "INT0", "INT1", "CS2", "CS5", "clk", "Reset", "WAIT"};
  unsigned count = random.Between(3, 8);
  for (unsigned i = 0; i < count; ++i) ports.push_back({kControl[random.Below(14)], true});
}

// Local signals of page `page`: some on this sheet only, some shared with
// the page before or after it.
void LocalPorts(Random& random, unsigned page, unsigned sheets, std::vector<Port>& ports) {
  unsigned count = random.Between(4, 24);
  for (unsigned i = 0; i < count; ++i) {
    unsigned pick = random.Below(4);
    if (pick == 0 && page < sheets) {
      ports.push_back({Cat("X", page, '_', i), true});
    } else if (pick == 1 && page > 1) {
      ports.push_back({Cat("X", page - 1, '_', i), true});
    } else {
      ports.push_back({Cat("N", page, 'Q', i), false});
    }
  }
}

// The same bus twice over (as a bus port and as its single lines), the
// address bus and the control lines on every sheet, a net shared with each
// neighbouring page and two nets of the sheet's own.
void SameBusPorts(unsigned page, unsigned sheets, std::vector<Port>& ports) {
  const char* const kShared[] = {"D[0..7]", "A[0..15]", "D0", "D1", "D2", "D3", "D4", "D5",
                                 "D6", "D7", "CLK", "RESET", "RD", "WR", "IRQ", "ALE",
                                 "READY", "CS1"};
  for (const char* name : kShared) ports.push_back({name, true});
  ports.push_back({Cat("N", page), true});
  ports.push_back({Cat("N", page > 1 ? page - 1 : sheets), true});
  for (unsigned i = 0; i < 2; ++i) ports.push_back({Cat("L", page, 'Q', i), false});
}

std::string PageList(Random& random, unsigned sheets) {
  std::string text;
  unsigned count = random.Between(1, 6);
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += Cat(random.Between(1, sheets));
  }
  return text;
}

struct SheetFacts {
  std::size_t bytes;
  unsigned ports;
};

// Builds one sheet: the title block first, the link column on the root
// sheet, then the records in a random mix, then the end record.
SheetFacts WriteSheet(const fs::path& path, Random& random, bool same_bus, unsigned page,
                      unsigned sheets, const std::vector<std::string>& names) {
  std::vector<Port> ports;
  if (same_bus) {
    SameBusPorts(page, sheets, ports);
  } else {
    BusPorts(random, ports);
    LocalPorts(random, page, sheets, ports);
  }
  std::size_t room = kSheetBufferSize - ports.size() * kLargestTie - 64;
  std::size_t target = std::min<std::size_t>(random.Between(kSmallestSheet, kLargestSheet), room);

  sheetkit::test::Sheet sheet;
  // The byte 1A after the signature; the editor's cursor and zoom.
  sheet.HeaderBytes(std::string("\x1A\0\0\0\0\0", 6), sheetkit::test::Le16(5000) +
                                                          sheetkit::test::Le16(4000) + sheetkit::test::Le16(1));
  sheet.TitleBlock({.sheet_number = static_cast<std::uint16_t>(page),
                    .sheet_count = static_cast<std::uint16_t>(sheets),
                    .document_number = Cat("DOC-", 4000 + page),
                    .revision = Cat("C"),
                    .title = Cat("BENCH BOARD PAGE ", page),
                    .organization = Cat("SHEETKIT LABS"),
                    .address1 = Cat("1 BENCH ROAD"),
                    .address2 = Cat("SUITE 7"),
                    .address3 = Cat("TESTVILLE"),
                    .sheet_size = 4,
                    .date = Cat("0", 1 + page % 9, "-JUN-1995")});
  if (page == 1) {
    sheet.LinkColumn(100, 50, std::vector<std::string>(names.begin() + 1, names.end()), 8);
  }
  // The ports, each placed once at a random point of the records to come.
  std::vector<std::size_t> port_at;
  for (std::size_t i = 0; i < ports.size(); ++i) port_at.push_back(random.Below(1000));
  std::sort(port_at.begin(), port_at.end());
  std::size_t next_port = 0;
  unsigned step = 0;
  unsigned refdes = page * 100;
  // The part name table behind the end record counts toward the sheet's
  // size too.
  std::size_t table_bytes = 0;
  auto filled = [&] { return sheet.Offset() + table_bytes >= target; };
  while (!filled() || next_port < ports.size()) {
    while (next_port < ports.size() && (port_at[next_port] <= step || filled())) {
      const Port& port = ports[next_port++];
      std::uint16_t y = static_cast<std::uint16_t>(random.Between(10, 790) * 10);
      bool connected = random.Below(2) == 0;
      std::uint16_t x = static_cast<std::uint16_t>(random.Between(kLeftmostPortX / 10 + 1, 900) * 10);
      std::uint8_t length = static_cast<std::uint8_t>(random.Between(20, 60));
      std::uint8_t style = static_cast<std::uint8_t>(random.Below(4) << 4);
      sheet.Port(x, y, length, style, port.name);
      if (connected) sheet.Wire(static_cast<std::uint16_t>(x - 200), y, x, y);
      if (port.shared && random.Below(3) == 0) {
        sheet.PageTie(static_cast<std::uint16_t>(x + length + 5), static_cast<std::uint16_t>(y + 5),
                      PageList(random, sheets));
      }
    }
    ++step;
    unsigned pick = random.Below(100);
    std::uint16_t x = static_cast<std::uint16_t>(random.Between(0, 9999));
    std::uint16_t y = static_cast<std::uint16_t>(random.Between(0, 7999));
    x = static_cast<std::uint16_t>(x / 10 * 10);
    y = static_cast<std::uint16_t>(y / 10 * 10);
    auto moved = [](std::uint16_t at, unsigned by) { return static_cast<std::uint16_t>(at + by); };
    if (pick < 55) {
      std::uint16_t length = static_cast<std::uint16_t>(random.Between(1, 40) * 10);
      bool bus = random.Below(8) == 0;
      if (random.Below(2) == 0) {
        sheet.Wire(x, y, moved(x, length), y, bus ? 4 : 3);
      } else {
        sheet.Wire(x, y, x, moved(y, length), bus ? 4 : 3);
      }
    } else if (pick < 75) {
      const char* const kComponents[] = {"74HC245", "74HC138", "74HC574", "27C256", "62256",
                                         "Z80", "10K", "100N", "22P", "LM358", "MAX232", "1N4148"};
      const char* const kSymbols[] = {"74HC245", "74HC138", "74HC574", "27C256", "62256",
                                      "Z80CPU", "RESISTOR", "CAP", "CAP", "LM358", "MAX232", "DIODE"};
      const char kPrefix[] = {'U', 'U', 'U', 'U', 'U', 'U', 'R', 'C', 'C', 'U', 'U', 'D'};
      unsigned kind = random.Below(12);
      sheetkit::test::PartFields part{.reference = Cat(kPrefix[kind], refdes++),
                                      .value = kComponents[kind],
                                      .symbol = kSymbols[kind]};
      part.x = x;
      part.y = y;
      part.orientation = static_cast<std::uint8_t>(random.Below(4) << 5);
      sheet.Part(part);
      table_bytes += 1 + part.symbol->size();
    } else if (pick < 85) {
      const char* const kNotes[] = {"DECOUPLE NEAR U1", "NC", "SEE PAGE 2", "REV B: R12 WAS 4K7",
                                    "TP3", "JUMPER J2 1-2", "KEEP SHORT"};
      sheet.Text(x, y, kNotes[random.Below(7)], static_cast<std::uint16_t>(random.Between(1, 3)));
    } else if (pick < 90) {
      sheet.Label(x, y, Cat("NET", random.Below(500)));
    } else {
      // Junctions, graphics and other records no tool looks into.
      switch (random.Below(7)) {
        case 0: sheet.Junction(x, y); break;
        case 1: sheet.BusEntry(x, y, static_cast<std::uint8_t>(random.Below(4))); break;
        case 2: sheet.DashedLine(x, y, moved(x, 200), y); break;
        case 3: sheet.Power(x, y, static_cast<std::uint8_t>(random.Below(16)), random.Below(2) ? "VCC" : "GND"); break;
        case 4: sheet.NoConnect(x, y); break;
        case 5: sheet.SheetSymbol(x, y, 200, 100, Cat("SUB", random.Below(50), ".SCH"), "SUBSHEET"); break;
        default: sheet.Label(x, y, Cat("N", random.Below(900))); break;
      }
    }
  }
  sheet.End();
  std::string bytes = sheet.Bytes();
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return {bytes.size(), static_cast<unsigned>(ports.size())};
}

std::string PageName(unsigned page) {
  char name[16];
  std::snprintf(name, sizeof name, "p%03u.sch", page);
  return name;
}

}  // namespace

// The wired design: parts with their symbols (the library source beside the
// sheets as wired.L) and wires to their pins' connection points, with known
// nets (support/wired_design.h); 60 parts a sheet.
int WriteWired(const fs::path& dir, unsigned sheets) {
  sheetkit::test::WiredOptions options;
  options.pages = static_cast<int>(sheets);
  options.parts_per_page = 60;
  options.root_name = dir.filename().string() + ".sch";
  sheetkit::test::WiredDesign design = sheetkit::test::MakeWiredDesign(17, options);
  std::size_t total = 0, largest = 0;
  for (const auto& [name, bytes] : design.files) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    total += bytes.size();
    largest = std::max(largest, bytes.size());
  }
  std::ofstream(dir / "wired.L", std::ios::binary) << design.library;
  std::ofstream list(dir / "sheets.lst");
  list << options.root_name << '\n';
  for (unsigned page = 2; page <= sheets; ++page) list << "p" << page << ".sch\n";
  std::printf("sheets %u parts %zu bytes %zu largest %zu nets %zu\n", sheets, design.parts, total, largest,
              design.nets.size());
  return 0;
}

int main(int argc, char** argv) {
  std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "mixed" && mode != "same-bus" && mode != "wired") {
    std::fputs("usage: make_design mixed|same-bus|wired <sheets> <dir>\n", stderr);
    return 2;
  }
  unsigned sheets = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  if (sheets < 1 || sheets > 999) {
    std::fputs("make_design: a design has 1 to 999 sheets\n", stderr);
    return 2;
  }
  fs::path dir = fs::absolute(argv[3]);
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (mode == "wired") return WriteWired(dir, sheets);

  std::vector<std::string> names = {dir.filename().string() + ".sch"};
  for (unsigned page = 2; page <= sheets; ++page) names.push_back(PageName(page));

  Random random(mode == "mixed" ? 11 : 13);
  std::size_t total = 0;
  std::size_t largest = 0;
  unsigned ports = 0;
  std::ofstream list(dir / "sheets.lst");
  for (unsigned page = 1; page <= sheets; ++page) {
    SheetFacts facts = WriteSheet(dir / names[page - 1], random, mode == "same-bus", page, sheets, names);
    total += facts.bytes;
    largest = std::max(largest, facts.bytes);
    ports += facts.ports;
    list << names[page - 1] << '\n';
  }
  std::printf("sheets %u ports %u bytes %zu largest %zu\n", sheets, ports, total, largest);
  return 0;
}
