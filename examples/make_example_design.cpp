// Makes the example design in examples/cpuboard: a small Z80 board of four
// sheets, as the editor writes them, built record by record on the sheet
// fixture builder.
//
//   page 1  cpuboard.sch  the root sheet: power supply, clock, reset, a sheet
//                         symbol for each of the other sheets and the |LINK
//                         column naming them
//   page 2  cpu.sch       the CPU, the address decoder and the data bus
//   page 3  memory.sch    EPROM and static RAM on the data and address buses
//   page 4  io.sch        parallel port, serial port and RS-232 drivers
//
// Every sheet is a B-size sheet (17 x 11 in) with a title block (number,
// count, size, date, document number, revision, title, organization,
// address) and its part name table behind the end record: one symbol name
// per part, the record-area size pointing at it. Parts have their origin,
// label offsets and orientation on the 10-unit pin grid; some carry the
// eight attribute fields with their footprint. Wires, buses with their bus
// entries and net labels, junction dots, power and ground objects,
// no-connect markers, dashed lines and texts of several sizes stand where a
// drawing would have them.
//
// The data bus D[0..7], the address bus (A[0..15] at the CPU, A[0..14] at the
// memories, A0 and A1 at the I/O chips) and the control signals RD, WR, the
// chip selects, CLK, RESET and INT leave their sheets as module ports, so
// that kalvo has page ties to write. Ports that a wire or bus meets at their
// reference point get their tie to the right, the others to the left.
//
//   make_example_design DIR          writes the four sheets into DIR
//   make_example_design --check DIR  exits 1 when DIR holds other bytes
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/sheet_builder.h"

namespace {

using sheetkit::test::AttributeField;
using sheetkit::test::Design;
using sheetkit::test::Le16;
using sheetkit::test::PartFields;
using sheetkit::test::Sheet;
using sheetkit::test::TitleBlockFields;

constexpr std::uint16_t kSheets = 4;
constexpr std::uint8_t kSizeB = 1;

// Port styles: bits 4 and 5 of the style byte.
constexpr std::uint8_t kInput = 0x10;
constexpr std::uint8_t kOutput = 0x20;
constexpr std::uint8_t kBidirectional = 0x30;

// Power objects: where they point and their shape.
constexpr std::uint8_t kSupply = 0x00 | 0x01;  // up, arrow
constexpr std::uint8_t kGround = 0x04 | 0x02;  // down, bar

// Part orientations.
constexpr std::uint8_t kUpright = 0x00;
constexpr std::uint8_t kTurned = 0x20;

Sheet NewSheet(std::uint16_t number, const std::string& title, const std::string& date) {
  Sheet sheet;
  // The byte 1A after the signature; the editor's cursor and zoom.
  sheet.HeaderBytes(std::string("\x1A\0\0\0\0\0", 6), Le16(850) + Le16(550) + Le16(1));
  TitleBlockFields fields;
  fields.sheet_number = number;
  fields.sheet_count = kSheets;
  fields.sheet_size = kSizeB;
  fields.date = date;
  fields.document_number = "SK-EX-1001";
  fields.revision = "A";
  fields.title = title;
  fields.organization = "Example Instruments Ltd";
  fields.address1 = "12 Foundry Lane";
  fields.address2 = "Riverside Works";
  fields.address3 = "Eastbridge";
  fields.address4 = "EB4 2QT";
  sheet.TitleBlock(fields);
  return sheet;
}

// A placed part: its reference designator above its origin, its value
// `height` units below it.
void Part(Sheet& sheet, std::uint16_t x, std::uint16_t y, const char* reference,
          const char* value, const char* symbol, std::int16_t height,
          std::uint8_t orientation = kUpright) {
  PartFields f{.reference = reference, .value = value, .symbol = symbol};
  f.x = x;
  f.y = y;
  f.reference_dx = 0;
  f.reference_dy = -10;
  f.value_dx = 0;
  f.value_dy = height;
  f.orientation = orientation;
  sheet.Part(f);
}

// A part with its eight attribute fields, the footprint last; the others
// are empty, as the editor leaves them.
void PartWithFootprint(Sheet& sheet, std::uint16_t x, std::uint16_t y, const char* reference,
                       const char* value, const char* symbol, const char* footprint,
                       std::uint8_t orientation) {
  PartFields f{.reference = reference, .value = value, .symbol = symbol};
  f.x = x;
  f.y = y;
  f.reference_dx = 10;
  f.reference_dy = -10;
  f.value_dx = 10;
  f.value_dy = 30;
  f.orientation = orientation;
  f.attributes = std::vector<AttributeField>(7, AttributeField{10, 40, ""});
  f.attributes.push_back({10, 50, footprint});
  sheet.Part(f);
}

// A port on the right edge, fed by a wire (or a bus) that ends at its
// reference point.
void PortOut(Sheet& sheet, std::uint16_t from_x, std::uint16_t y, std::uint8_t style,
             const char* name, bool bus = false) {
  const std::uint16_t x = 1100;
  if (bus) {
    sheet.Bus(from_x, y, x, y);
  } else {
    sheet.Wire(from_x, y, x, y);
  }
  sheet.Port(x, y, 60, style, name);
}

// A port on the left edge; its wire (or bus) leaves from the port's far
// end, so the reference point stays free.
void PortIn(Sheet& sheet, std::uint16_t y, std::uint8_t style, const char* name,
            std::uint16_t to_x, bool bus = false) {
  const std::uint16_t x = 200;
  const std::uint8_t length = 60;
  sheet.Port(x, y, length, style, name);
  if (bus) {
    sheet.Bus(x + length, y, to_x, y);
  } else {
    sheet.Wire(x + length, y, to_x, y);
  }
}

// Eight lines of a bus running down at `bus_x` from `top`: for line i a bus
// entry, a wire over to the pins at `pin_x` and a label naming it.
void BusLines(Sheet& sheet, std::uint16_t bus_x, std::uint16_t top, std::uint16_t pin_x,
              const char* prefix) {
  sheet.Bus(bus_x, top, bus_x, static_cast<std::uint16_t>(top + 180));
  for (int i = 0; i < 8; ++i) {
    const auto y = static_cast<std::uint16_t>(top + 20 + 20 * i);
    const bool left = pin_x < bus_x;
    const auto entry_x = static_cast<std::uint16_t>(left ? bus_x - 10 : bus_x + 10);
    sheet.BusEntry(entry_x, y, left ? 0 : 1);
    sheet.Wire(entry_x, y, pin_x, y);
    const auto label_x = static_cast<std::uint16_t>(left ? pin_x + 10 : entry_x + 10);
    sheet.Label(label_x, y, std::string(prefix) + std::to_string(i));
  }
}

// A decoupling capacitor at (x, y), turned, between a supply object above
// and a ground object below.
void Decoupling(Sheet& sheet, std::uint16_t x, std::uint16_t y, const char* reference) {
  Part(sheet, x, y, reference, "100nF", "CAP", 30, kTurned);
  sheet.Wire(x, static_cast<std::uint16_t>(y - 20), x, y);
  sheet.Power(x, static_cast<std::uint16_t>(y - 20), kSupply, "VCC");
  sheet.Wire(x, static_cast<std::uint16_t>(y + 20), x, static_cast<std::uint16_t>(y + 40));
  sheet.Power(x, static_cast<std::uint16_t>(y + 40), kGround, "GND");
}

std::string Root() {
  Sheet s = NewSheet(1, "Z80 CPU board: overview", "14-MAR-1994");
  s.Text(100, 60, "Z80 CPU BOARD", 3);
  s.Text(100, 90, "Power, clock and reset; sheets 2 to 4 hold the rest");
  s.LinkColumn(1300, 60, {"cpu.sch", "memory.sch", "io.sch"}, 20);
  // The 5 V supply, framed by a dashed box.
  s.DashedLine(120, 160, 540, 160).DashedLine(540, 160, 540, 360);
  s.DashedLine(540, 360, 120, 360).DashedLine(120, 360, 120, 160);
  s.Text(130, 350, "5 V SUPPLY", 1);
  Part(s, 150, 200, "J1", "DC_JACK", "DCJACK", 40);
  Part(s, 300, 200, "U10", "LM7805", "LM7805", 50);
  PartWithFootprint(s, 250, 260, "C1", "10uF", "CAP_POL", "RADIAL200", kTurned);
  Part(s, 400, 260, "C2", "100nF", "CAP", 30, kTurned);
  s.Wire(180, 200, 300, 200).Wire(360, 200, 500, 200);
  s.Wire(250, 200, 250, 240).Wire(400, 200, 400, 240);
  s.Junction(250, 200).Junction(400, 200);
  s.Label(200, 200, "VIN");
  s.Power(500, 200, kSupply, "VCC");
  s.Wire(250, 280, 250, 320).Wire(400, 280, 400, 320).Wire(250, 320, 400, 320);
  s.Wire(330, 230, 330, 320).Junction(330, 320);
  s.Power(330, 320, kGround, "GND");
  // Clock and reset.
  Part(s, 600, 300, "X1", "OSC_4MHZ", "OSC4", 60);
  PortOut(s, 700, 300, kOutput, "CLK");
  s.NoConnect(600, 320);
  Part(s, 600, 500, "U11", "MAX809", "MAX809", 50);
  Part(s, 500, 560, "SW1", "PUSHBUTTON", "SW_PUSH", 30);
  PartWithFootprint(s, 450, 470, "R1", "10K", "RESISTOR", "AXIAL400", kTurned);
  s.Wire(450, 450, 450, 430).Power(450, 430, kSupply, "VCC");
  s.Wire(450, 490, 450, 520).Wire(450, 520, 600, 520).Junction(600, 520);
  s.Wire(500, 560, 600, 560).Wire(600, 560, 600, 520);
  s.Wire(520, 560, 520, 600).Power(520, 600, kGround, "GND");
  PortOut(s, 700, 500, kOutput, "RESET");
  // The other sheets as boxes.
  s.SheetSymbol(800, 700, 160, 80, "cpu.sch", "CPU");
  s.SheetSymbol(1000, 700, 160, 80, "memory.sch", "MEMORY");
  s.SheetSymbol(1200, 700, 160, 80, "io.sch", "I/O");
  s.End();
  return s.Bytes();
}

std::string Cpu() {
  Sheet s = NewSheet(2, "Z80 CPU board: CPU and decoding", "14-MAR-1994");
  s.Text(100, 60, "CPU, clock and reset inputs, address decoding", 2);
  Part(s, 600, 200, "U1", "Z80CPU", "Z80CPU", 420);
  Part(s, 600, 700, "U2", "74HC138", "74HC138", 100);
  Part(s, 400, 700, "U3", "74HC04", "74HC04", 40, 0x01);  // the first of its six inverters
  Decoupling(s, 800, 120, "C3");
  PortIn(s, 300, kInput, "CLK", 600);
  PortIn(s, 340, kInput, "RESET", 600);
  PortIn(s, 380, kInput, "INT", 600);
  // The data bus: eight lines from the CPU's pins into the bus, which leaves
  // the sheet at its port.
  BusLines(s, 900, 200, 700, "D");
  PortOut(s, 900, 200, kBidirectional, "D[0..7]", true);
  PortOut(s, 700, 420, kOutput, "A[0..15]", true);
  PortOut(s, 700, 460, kOutput, "RD");
  PortOut(s, 700, 480, kOutput, "WR");
  s.NoConnect(700, 540).NoConnect(700, 560);
  // MREQ and IORQ to the decoder.
  s.Wire(700, 500, 560, 500).Wire(560, 500, 560, 660).Wire(560, 660, 600, 660);
  s.Wire(700, 520, 540, 520).Wire(540, 520, 540, 680).Wire(540, 680, 600, 680);
  s.Wire(560, 600, 420, 600).Wire(420, 600, 420, 700).Junction(560, 600);
  s.Label(570, 500, "MREQ").Label(570, 520, "IORQ");
  PortOut(s, 700, 700, kOutput, "ROMCS");
  PortOut(s, 700, 720, kOutput, "RAMCS");
  PortOut(s, 700, 740, kOutput, "IOCS");
  s.End();
  return s.Bytes();
}

std::string Memory() {
  Sheet s = NewSheet(3, "Z80 CPU board: memory", "15-MAR-1994");
  s.Text(100, 60, "EPROM 32K x 8 at 0000h, SRAM 32K x 8 at 8000h", 2);
  Part(s, 600, 300, "U4", "27C256", "27C256", 300);
  Part(s, 900, 300, "U5", "62256", "62256", 300);
  Decoupling(s, 600, 120, "C4");
  Decoupling(s, 900, 120, "C5");
  // The data bus comes in at its port and runs down between the two chips.
  PortIn(s, 200, kBidirectional, "D[0..7]", 760, true);
  BusLines(s, 760, 200, 700, "D");
  s.Bus(760, 380, 860, 380);
  PortIn(s, 260, kInput, "A[0..14]", 540, true);
  s.Bus(540, 260, 540, 600).Bus(540, 600, 840, 600);
  s.Text(550, 620, "A0-A14 to both chips", -1);
  PortIn(s, 400, kInput, "RD", 500);
  PortIn(s, 420, kInput, "WR", 800);
  PortIn(s, 460, kInput, "ROMCS", 500);
  PortIn(s, 480, kInput, "RAMCS", 800);
  s.Wire(500, 400, 800, 400).Junction(500, 400);
  s.Wire(500, 400, 500, 460);
  s.NoConnect(700, 560);
  s.End();
  return s.Bytes();
}

std::string Io() {
  Sheet s = NewSheet(4, "Z80 CPU board: parallel and serial I/O", "16-MAR-1994");
  s.Text(100, 60, "82C55 at ports 00h-03h, SIO at 04h-07h, RS-232 on J3", 2);
  Part(s, 600, 300, "U6", "82C55", "82C55", 300);
  Part(s, 600, 700, "U7", "Z84C40", "Z84C40", 300);
  Part(s, 900, 700, "U8", "MAX232", "MAX232", 160);
  Part(s, 900, 300, "J2", "HEADER_2X13", "HEADER26", 260);
  Part(s, 1100, 700, "J3", "DB9_MALE", "DB9M", 100);
  PartWithFootprint(s, 800, 820, "C6", "1uF", "CAP_POL", "RADIAL100", kTurned);
  PartWithFootprint(s, 840, 820, "C7", "1uF", "CAP_POL", "RADIAL100", kTurned);
  Decoupling(s, 600, 120, "C8");
  PortIn(s, 200, kBidirectional, "D[0..7]", 500, true);
  s.Bus(500, 200, 500, 660).Bus(500, 200, 560, 200).Bus(500, 660, 560, 660);
  s.Junction(500, 200);
  PortIn(s, 260, kInput, "A0", 560);
  PortIn(s, 280, kInput, "A1", 560);
  PortIn(s, 400, kInput, "RD", 560);
  PortIn(s, 420, kInput, "WR", 560);
  PortIn(s, 460, kInput, "IOCS", 560);
  PortIn(s, 500, kInput, "RESET", 560);
  PortIn(s, 640, kInput, "CLK", 560);
  PortIn(s, 680, kOutput, "INT", 560);
  s.Wire(700, 700, 860, 700).Wire(960, 700, 1060, 700);
  s.Label(720, 700, "TXD").Label(980, 700, "TX232");
  s.Wire(800, 800, 800, 780).Wire(840, 800, 840, 780);
  s.Wire(800, 840, 800, 860).Wire(840, 840, 840, 860).Wire(800, 860, 840, 860);
  s.Power(820, 860, kGround, "GND").Junction(820, 860);
  s.NoConnect(1100, 760);
  s.End();
  return s.Bytes();
}

Design ExampleDesign() {
  return {{"cpuboard.sch", Root()}, {"cpu.sch", Cpu()}, {"memory.sch", Memory()}, {"io.sch", Io()}};
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return file ? bytes.str() : std::string("\n(missing)");
}

int Check(const std::filesystem::path& dir) {
  int differ = 0;
  for (const auto& [name, bytes] : ExampleDesign()) {
    if (ReadFile(dir / name) != bytes) {
      std::printf("%s differs from what make_example_design makes: run examples/regenerate\n",
                  (dir / name).c_str());
      differ = 1;
    }
  }
  return differ;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
  if (argc != 2) {
    std::printf("usage: make_example_design DIR | --check DIR\n");
    return 1;
  }
  sheetkit::test::WriteDesign(argv[1], ExampleDesign());
  return 0;
}
