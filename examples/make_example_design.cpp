// Makes the example design in examples/cpuboard: a small Z80 board of four
// sheets, built record by record on the sheet fixture builder.
//
//   page 1  cpuboard.sch  the root sheet: power, clock, reset, and the |LINK
//                         column naming the other three sheets
//   page 2  cpu.sch       the CPU and the address decoder
//   page 3  memory.sch    EPROM and static RAM
//   page 4  io.sch        parallel port, serial port and RS-232 drivers
//
// The data bus D[0..7], the address bus (A[0..15] at the CPU, A[0..14] at the
// memories, A0 and A1 at the I/O chips) and the control signals RD, WR, the
// chip selects, CLK, RESET and INT leave their sheets as module ports, so
// that kalvo has page ties to write. Ports that a wire meets at their
// reference point get their tie to the right, the others to the left. Every
// sheet carries a title block.
//
//   make_example_design DIR          writes the four sheets into DIR
//   make_example_design --check DIR  exits 1 when DIR holds other bytes
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/sheet_builder.h"

namespace {

using sheetkit::test::Design;
using sheetkit::test::Le16;
using sheetkit::test::Sheet;
using sheetkit::test::TitleBlockFields;

constexpr std::uint16_t kSheets = 4;

// Port styles: bits 4 and 5 of the style byte.
constexpr std::uint8_t kInput = 0x10;
constexpr std::uint8_t kOutput = 0x20;
constexpr std::uint8_t kBidirectional = 0x30;

Sheet NewSheet(std::uint16_t number, const std::string& title) {
  Sheet sheet;
  sheet.HeaderBytes(std::string(6, '\0'), std::string(6, '\0'));
  TitleBlockFields fields;
  fields.sheet_number = number;
  fields.sheet_count = kSheets;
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

// A placed part; the 28 bytes the tools do not read start with its place.
void Part(Sheet& sheet, std::uint16_t x, std::uint16_t y, const char* reference,
          const char* component) {
  sheet.Part(reference, component, {}, Le16(x) + Le16(y) + std::string(24, '\0'));
}

// A power or net label.
void Label(Sheet& sheet, std::uint16_t x, std::uint16_t y, const char* name) {
  sheet.NamedObject(name, {}, Le16(x) + Le16(y) + std::string(2, '\0'));
}

// A record of a type that none of the tools reads (a junction dot, say); the
// tools carry it along unchanged.
void Junction(Sheet& sheet, std::uint16_t x, std::uint16_t y) { sheet.Raw(5, Le16(x) + Le16(y)); }

// A port on the right edge, fed by a wire that ends at its reference point.
void PortOut(Sheet& sheet, std::uint16_t from_x, std::uint16_t y, std::uint8_t style,
             const char* name) {
  const std::uint16_t x = 1100;
  sheet.Wire(from_x, y, x, y);
  sheet.Port(x, y, 60, style, name);
}

// A port on the left edge; its wire leaves from the port's far end, so the
// reference point stays free.
void PortIn(Sheet& sheet, std::uint16_t y, std::uint8_t style, const char* name,
            std::uint16_t to_x) {
  const std::uint16_t x = 200;
  const std::uint8_t length = 60;
  sheet.Port(x, y, length, style, name);
  sheet.Wire(x + length, y, to_x, y);
}

std::string Root() {
  Sheet s = NewSheet(1, "Z80 CPU board: overview");
  s.Text(100, 60, "Z80 CPU BOARD");
  s.Text(100, 80, "Power, clock and reset; sheets 2 to 4 hold the rest");
  s.LinkColumn(1300, 60, {"cpu.sch", "memory.sch", "io.sch"}, 20);
  Part(s, 150, 200, "J1", "DC_JACK");
  Part(s, 300, 200, "U10", "LM7805");
  Part(s, 250, 260, "C1", "10uF");
  Part(s, 400, 260, "C2", "100nF");
  s.Wire(180, 200, 300, 200).Wire(360, 200, 500, 200);
  s.Wire(250, 200, 250, 260).Wire(400, 200, 400, 260);
  Junction(s, 250, 200);
  Junction(s, 400, 200);
  Label(s, 500, 200, "VCC");
  Label(s, 330, 320, "GND");
  Part(s, 600, 300, "X1", "OSC_4MHZ");
  PortOut(s, 700, 300, kOutput, "CLK");
  Part(s, 600, 500, "U11", "MAX809");
  Part(s, 500, 560, "SW1", "PUSHBUTTON");
  Part(s, 450, 470, "R1", "10K");
  s.Wire(500, 560, 600, 560).Wire(600, 560, 600, 520);
  PortOut(s, 700, 500, kOutput, "RESET");
  s.End();
  return s.Bytes();
}

std::string Cpu() {
  Sheet s = NewSheet(2, "Z80 CPU board: CPU and decoding");
  s.Text(100, 60, "CPU, clock and reset inputs, address decoding");
  Part(s, 600, 300, "U1", "Z80CPU");
  Part(s, 600, 700, "U2", "74HC138");
  Part(s, 400, 700, "U3", "74HC04");
  Part(s, 800, 120, "C3", "100nF");
  PortIn(s, 300, kInput, "CLK", 500);
  PortIn(s, 340, kInput, "RESET", 500);
  PortIn(s, 380, kInput, "INT", 500);
  PortOut(s, 900, 200, kBidirectional, "D[0..7]");
  PortOut(s, 900, 240, kOutput, "A[0..15]");
  PortOut(s, 900, 400, kOutput, "RD");
  PortOut(s, 900, 420, kOutput, "WR");
  s.Wire(700, 480, 560, 480).Wire(560, 480, 560, 660);  // MREQ and IORQ to the decoder
  s.Wire(700, 500, 540, 500).Wire(540, 500, 540, 660);
  Junction(s, 560, 480);
  PortOut(s, 700, 700, kOutput, "ROMCS");
  PortOut(s, 700, 720, kOutput, "RAMCS");
  PortOut(s, 700, 740, kOutput, "IOCS");
  Label(s, 800, 100, "VCC");
  Label(s, 800, 160, "GND");
  s.End();
  return s.Bytes();
}

std::string Memory() {
  Sheet s = NewSheet(3, "Z80 CPU board: memory");
  s.Text(100, 60, "EPROM 32K x 8 at 0000h, SRAM 32K x 8 at 8000h");
  Part(s, 600, 300, "U4", "27C256");
  Part(s, 900, 300, "U5", "62256");
  Part(s, 600, 120, "C4", "100nF");
  Part(s, 900, 120, "C5", "100nF");
  PortIn(s, 200, kBidirectional, "D[0..7]", 500);
  PortIn(s, 260, kInput, "A[0..14]", 500);
  PortIn(s, 400, kInput, "RD", 500);
  PortIn(s, 420, kInput, "WR", 800);
  PortIn(s, 460, kInput, "ROMCS", 500);
  PortIn(s, 480, kInput, "RAMCS", 800);
  s.Wire(500, 200, 800, 200).Wire(500, 260, 800, 260).Wire(500, 400, 800, 400);
  Junction(s, 500, 200);
  Junction(s, 500, 260);
  Junction(s, 500, 400);
  Label(s, 600, 100, "VCC");
  Label(s, 600, 160, "GND");
  s.End();
  return s.Bytes();
}

std::string Io() {
  Sheet s = NewSheet(4, "Z80 CPU board: parallel and serial I/O");
  s.Text(100, 60, "82C55 at ports 00h-03h, SIO at 04h-07h, RS-232 on J3");
  Part(s, 600, 300, "U6", "82C55");
  Part(s, 600, 700, "U7", "Z84C40");
  Part(s, 900, 700, "U8", "MAX232");
  Part(s, 900, 300, "J2", "HEADER_2X13");
  Part(s, 1100, 700, "J3", "DB9_MALE");
  Part(s, 800, 820, "C6", "1uF");
  Part(s, 840, 820, "C7", "1uF");
  PortIn(s, 200, kBidirectional, "D[0..7]", 500);
  PortIn(s, 260, kInput, "A0", 500);
  PortIn(s, 280, kInput, "A1", 500);
  PortIn(s, 400, kInput, "RD", 500);
  PortIn(s, 420, kInput, "WR", 500);
  PortIn(s, 460, kInput, "IOCS", 500);
  PortIn(s, 500, kInput, "RESET", 500);
  PortIn(s, 640, kInput, "CLK", 500);
  PortIn(s, 680, kOutput, "INT", 500);
  s.Wire(500, 200, 500, 660).Wire(500, 660, 560, 660);  // the data bus on to the SIO
  Junction(s, 500, 200);
  s.Wire(700, 700, 860, 700).Wire(960, 700, 1060, 700);
  Label(s, 600, 100, "VCC");
  Label(s, 600, 160, "GND");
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
