// Makes the example design in examples/cpuboard: a small Z80 board of four
// sheets, as the editor writes them, built record by record on the sheet
// fixture builder, wired to the pins of the symbols in cpuboard.L.
//
//   page 1  cpuboard.sch  the root sheet: power supply, clock, reset, a sheet
//                         symbol for each of the other sheets and the |LINK
//                         column naming them
//   page 2  cpu.sch       the CPU, the memory and I/O decoders, the reset
//                         inverter
//   page 3  memory.sch    EPROM and static RAM on the data and address buses
//   page 4  io.sch        parallel port to a header, serial port through the
//                         RS-232 drivers to a DB9
//
// Every sheet is a B-size sheet (17 x 11 in) with a title block (number,
// count, size, date, document number, revision, title, organization,
// address) and its part name table behind the end record: one symbol name
// per part, the record-area size pointing at it. Everything stands on the
// 10-unit grid.
//
// Each wire runs from a pin's connection point (its outer end, placed by the
// symbol's size, side and position and the part's orientation) to another
// pin, a wire, a power object, a module port or a bus entry; a wire that
// ends on another wire's middle has a junction dot there. A signal that
// reaches a bus does so by its name: a label on the wire between the pin and
// the bus entry. The data bus D[0..7], the address bus (A[0..15] at the CPU,
// A[0..14] at the memories) and the control signals leave their sheets as
// module ports, each met by a wire or bus at its reference point; supply
// pins carry VCC and GND by their names and have a power object drawn at
// their end. A pin that is left open has a no-connect marker.
//
//   make_example_design DIR          writes the four sheets into DIR, wired
//                                    to the symbols of DIR/cpuboard.L
//   make_example_design --check DIR  exits 1 when DIR holds other bytes
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sheet_builder.h"
#include "symbols.h"  // lib/: the library source and the pins' connection points

namespace {

using sheetkit::test::AttributeField;
using sheetkit::test::Design;
using sheetkit::test::Le16;
using sheetkit::test::PartFields;
using sheetkit::test::Sheet;
using sheetkit::test::TitleBlockFields;
using sheetkit::SheetPoint;
using sheetkit::SymbolLibrary;
using sheetkit::SymbolPin;

constexpr std::uint16_t kSheets = 4;
constexpr std::uint8_t kSizeB = 1;

// Port styles: bits 4 and 5 of the style byte.
constexpr std::uint8_t kInput = 0x10;
constexpr std::uint8_t kOutput = 0x20;
constexpr std::uint8_t kBidirectional = 0x30;

// Part orientations: mirrored first, then turned counterclockwise.
constexpr std::uint8_t kUpright = 0x00;
constexpr std::uint8_t kTurned90 = 0x20;
constexpr std::uint8_t kTurned270 = 0x60;
constexpr std::uint8_t kMirrored = 0x80;


struct Point {
  int x = 0, y = 0;
};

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

std::uint16_t U16(int v) {
  if (v < 0 || v > 0xFFFF) throw std::runtime_error("coordinate off the sheet");
  return static_cast<std::uint16_t>(v);
}

// One sheet being drawn: its records, and the parts placed on it so far with
// their symbols, so that wires can be drawn to their pins.
class Board {
 public:
  Board(Sheet& sheet, const SymbolLibrary& library) : s(sheet), library_(library) {}

  Sheet& s;

  // A placed part: its reference designator above its origin, its value
  // `value_dy` units below it.
  void Part(int x, int y, const char* reference, const char* value, const char* symbol,
            std::int16_t value_dy, std::uint8_t orientation = kUpright) {
    PartFields f{.reference = reference, .value = value, .symbol = symbol};
    f.x = U16(x);
    f.y = U16(y);
    f.reference_dx = 0;
    f.reference_dy = -10;
    f.value_dx = 0;
    f.value_dy = value_dy;
    f.orientation = orientation;
    Place(f);
  }

  // A part with its eight attribute fields, the footprint last; the others
  // are empty, as the editor leaves them.
  void PartWithFootprint(int x, int y, const char* reference, const char* value, const char* symbol,
                         const char* footprint, std::uint8_t orientation) {
    PartFields f{.reference = reference, .value = value, .symbol = symbol};
    f.x = U16(x);
    f.y = U16(y);
    f.reference_dx = 10;
    f.reference_dy = -10;
    f.value_dx = 10;
    f.value_dy = 30;
    f.orientation = orientation;
    f.attributes = std::vector<AttributeField>(7, AttributeField{10, 40, ""});
    f.attributes.push_back({10, 50, footprint});
    Place(f);
  }

  // The connection point of a pin, named by its pin name, and the way it
  // points out of the body.
  Point At(const std::string& reference, const std::string& pin) const { return Find(reference, pin).at; }
  Point Out(const std::string& reference, const std::string& pin) const { return Find(reference, pin).out; }

  // A wire through the points, one record per straight run.
  void Wire(std::initializer_list<Point> points) {
    const Point* previous = nullptr;
    for (const Point& p : points) {
      if (previous != nullptr) s.Wire(U16(previous->x), U16(previous->y), U16(p.x), U16(p.y));
      previous = &p;
    }
  }
  void Bus(std::initializer_list<Point> points) {
    const Point* previous = nullptr;
    for (const Point& p : points) {
      if (previous != nullptr) s.Bus(U16(previous->x), U16(previous->y), U16(p.x), U16(p.y));
      previous = &p;
    }
  }
  void Junction(Point p) { s.Junction(U16(p.x), U16(p.y)); }

  // A wire from one pin straight to another.
  void Connect(const std::string& ref1, const std::string& pin1, const std::string& ref2,
               const std::string& pin2) {
    Wire({At(ref1, pin1), At(ref2, pin2)});
  }

  void NoConnect(const std::string& reference, std::initializer_list<const char*> pins) {
    for (const char* pin : pins) {
      const Point p = At(reference, pin);
      s.NoConnect(U16(p.x), U16(p.y));
    }
  }

  // A power or ground object at `p`, pointing `out` (a unit step).
  void PowerObject(Point p, Point out, const std::string& net) {
    std::uint8_t where = out.y < 0 ? 0x00 : out.y > 0 ? 0x04 : out.x < 0 ? 0x08 : 0x0C;
    const std::uint8_t shape = net == "GND" ? 0x02 : 0x01;  // bar or arrow
    s.Power(U16(p.x), U16(p.y), where | shape, net);
  }

  // The supply pins of a part: a power object of the pin's name at each.
  void Supply(const std::string& reference) {
    for (const SymbolPin& pin : SymbolOf(reference).pins) {
      if (pin.type == "PWR") PowerObject(At(reference, pin.name), Out(reference, pin.name), pin.name);
    }
  }

  // A pin tied to VCC or GND: a short wire out of it to a power object.
  void Tie(const std::string& reference, const std::string& pin, const std::string& net, int length = 20) {
    const Point a = At(reference, pin), d = Out(reference, pin);
    const Point b{a.x + d.x * length, a.y + d.y * length};
    Wire({a, b});
    PowerObject(b, d, net);
  }

  // A pin that takes part in a vertical bus at `bus_x` by its name: a wire
  // from the pin to a bus entry beside the bus, and a label on the wire.
  void Tap(const std::string& reference, const std::string& pin, int bus_x, const std::string& name) {
    Tap(At(reference, pin), bus_x, name);
  }
  void Tap(Point from, int bus_x, const std::string& name) {
    const bool left = from.x < bus_x;  // the pin stands left of the bus
    const int entry_x = left ? bus_x - 10 : bus_x + 10;
    s.BusEntry(U16(entry_x), U16(from.y), left ? 0 : 1);  // its other end on the bus, 10 above
    Wire({from, {entry_x, from.y}});
    s.Label(U16(left ? from.x + 10 : entry_x + 10), U16(from.y), name);
  }

  // A module port right of the vertical bus at `bus_x`, fed from it through
  // a bus entry and a wire that meets the port's reference point.
  void PortFromBus(int bus_x, int y, std::uint8_t style, const char* name, int port_x,
                   std::uint8_t length = 50) {
    s.BusEntry(U16(bus_x + 10), U16(y), 1);
    Wire({{bus_x + 10, y}, {port_x, y}});
    s.Port(U16(port_x), U16(y), length, style, name);
  }

  // A module port met at its reference point by the wire that ends there.
  void Port(Point at, std::uint8_t style, const char* name, std::uint8_t length = 50) {
    s.Port(U16(at.x), U16(at.y), length, style, name);
  }

  // A decoupling capacitor at (x, y), turned so that pin 1 points up: VCC
  // above it, GND below.
  void Decoupling(int x, int y, const char* reference) {
    Part(x, y, reference, "100nF", "CAP", 30, kTurned270);
    Tie(reference, "1", "VCC");
    Tie(reference, "2", "GND");
  }

 private:
  struct PinPlace {
    Point at, out;
  };
  struct Placed {
    const sheetkit::Symbol* symbol = nullptr;
    int x = 0, y = 0;
    std::uint8_t orientation = 0;
  };

  void Place(const PartFields& f) {
    const sheetkit::Symbol* symbol = sheetkit::FindSymbol(library_, *f.symbol);
    if (symbol == nullptr) throw std::runtime_error("no symbol " + *f.symbol + " in cpuboard.L");
    parts_[f.reference] = Placed{symbol, f.x, f.y, f.orientation};
    s.Part(f);
  }

  const sheetkit::Symbol& SymbolOf(const std::string& reference) const {
    auto it = parts_.find(reference);
    if (it == parts_.end()) throw std::runtime_error("no part " + reference + " on this sheet");
    return *it->second.symbol;
  }

  PinPlace Find(const std::string& reference, const std::string& name) const {
    const Placed& part = parts_.at(reference);
    for (const SymbolPin& pin : SymbolOf(reference).pins) {
      if (pin.name != name) continue;
      const SheetPoint at = sheetkit::PinPoint(*part.symbol, pin, {part.x, part.y}, part.orientation);
      const SheetPoint outward[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};  // left, right, top, bottom
      const SheetPoint out = sheetkit::Orient(outward[pin.side], part.orientation);
      return {{at.x, at.y}, {out.x, out.y}};
    }
    throw std::runtime_error("no pin " + name + " on " + reference);
  }

  const SymbolLibrary& library_;
  std::map<std::string, Placed> parts_;
};

std::string Root(const SymbolLibrary& library) {
  Sheet sheet = NewSheet(1, "Z80 CPU board: overview", "14-MAR-1994");
  Board b(sheet, library);
  Sheet& s = b.s;
  s.Text(100, 60, "Z80 CPU BOARD", 3);
  s.Text(100, 90, "Power, clock and reset; sheets 2 to 4 hold the rest");
  s.LinkColumn(1300, 60, {"cpu.sch", "memory.sch", "io.sch"}, 20);
  // The 5 V supply, framed by a dashed box: the jack's centre pin to the
  // regulator's input, a capacitor on each side, the ground wire below.
  s.DashedLine(120, 160, 540, 160).DashedLine(540, 160, 540, 380);
  s.DashedLine(540, 380, 120, 380).DashedLine(120, 380, 120, 160);
  s.Text(130, 370, "5 V SUPPLY", 1);
  b.Part(150, 200, "J1", "DC_JACK", "DCJACK", 50);
  b.Part(300, 200, "U10", "LM7805", "LM7805", 50);
  b.PartWithFootprint(250, 260, "C1", "10uF", "CAP_POL", "RADIAL200", kTurned270);
  b.Part(410, 260, "C2", "100nF", "CAP", 30, kTurned270);
  b.Connect("J1", "TIP", "U10", "VI");
  s.Label(210, 210, "VIN");
  b.Wire({b.At("C1", "+"), {240, 210}});
  b.Junction({240, 210});
  b.Wire({b.At("U10", "VO"), {500, 210}});
  b.PowerObject({500, 210}, {0, -1}, "VCC");
  b.Wire({b.At("C2", "1"), {400, 210}});
  b.Junction({400, 210});
  b.Supply("U10");
  // The ground wire: from the jack's sleeve along the bottom of the box.
  b.Wire({b.At("J1", "SLEEVE"), {220, 220}, {220, 330}, {400, 330}, b.At("C2", "2")});
  b.Wire({b.At("C1", "-"), {240, 330}});
  b.Junction({240, 330});
  b.Wire({{330, 330}, {330, 350}});
  b.Junction({330, 330});
  b.PowerObject({330, 350}, {0, 1}, "GND");
  // The clock: a 4 MHz oscillator to the CLK port.
  b.Part(600, 280, "X1", "OSC_4MHZ", "OSC4", 50);
  b.Supply("X1");
  b.NoConnect("X1", {"NC"});
  b.Wire({b.At("X1", "OUT"), {1100, 290}});
  b.Port({1100, 290}, kOutput, "CLK", 60);
  // The reset: the supply monitor through R1 to the RESET port, the button
  // pulling the line low while it is pressed.
  b.Part(600, 480, "U11", "MAX809", "MAX809", 50);
  b.Supply("U11");
  b.PartWithFootprint(720, 480, "R1", "10K", "RESISTOR", "AXIAL400", kUpright);
  b.Part(830, 530, "SW1", "PUSHBUTTON", "SW_PUSH", 30, kTurned270);
  b.Connect("U11", "RESET", "R1", "1");
  b.Wire({b.At("R1", "2"), {1100, 490}});
  b.Port({1100, 490}, kOutput, "RESET", 60);
  b.Wire({b.At("SW1", "1"), {820, 490}});
  b.Junction({820, 490});
  b.Tie("SW1", "2", "GND");
  // The other sheets as boxes.
  s.SheetSymbol(800, 700, 160, 80, "cpu.sch", "CPU");
  s.SheetSymbol(1000, 700, 160, 80, "memory.sch", "MEMORY");
  s.SheetSymbol(1200, 700, 160, 80, "io.sch", "I/O");
  s.End();
  return s.Bytes();
}

std::string Cpu(const SymbolLibrary& library) {
  Sheet sheet = NewSheet(2, "Z80 CPU board: CPU and decoding", "14-MAR-1994");
  Board b(sheet, library);
  Sheet& s = b.s;
  s.Text(100, 60, "CPU, memory and I/O decoding, reset for the I/O chips", 2);
  b.Part(400, 200, "U1", "Z80CPU", "Z80CPU", 350);
  b.Part(720, 300, "U2", "74HC138", "74HC138", 100);
  b.Part(720, 440, "U9", "74HC138", "74HC138", 100);
  b.Part(460, 640, "U3", "74HC04", "74HC04", 110, kMirrored);  // inputs right, outputs left
  b.Decoupling(910, 140, "C3");
  for (const char* ref : {"U1", "U2", "U9", "U3"}) b.Supply(ref);

  // Clock, reset and interrupt come in from the left; the unused requests
  // are held high.
  b.Bus({{310, 120}, {310, 230}});
  b.PortFromBus(310, 130, kInput, "CLK", 340);
  b.PortFromBus(310, 150, kInput, "RESET", 340);
  b.PortFromBus(310, 170, kInput, "INT", 340);
  for (const char* pin : {"CLK", "RESET", "INT"}) b.Tap("U1", pin, 310, pin);
  for (const char* pin : {"NMI", "WAIT", "BUSREQ"}) b.Tie("U1", pin, "VCC");
  b.NoConnect("U1", {"BUSACK", "HALT"});

  // The data bus, up to its port.
  b.Bus({{560, 280}, {560, 160}, {620, 160}});
  b.Port({620, 160}, kBidirectional, "D[0..7]", 60);
  for (int i = 0; i < 8; ++i) b.Tap("U1", "D" + std::to_string(i), 560, "D" + std::to_string(i));

  // The address bus, down to its port; the decoders take A2, A3, A4 and A15
  // from it.
  b.Bus({{580, 290}, {580, 560}, {640, 560}});
  b.Port({640, 560}, kOutput, "A[0..15]", 70);
  for (int i = 0; i < 16; ++i) b.Tap("U1", "A" + std::to_string(i), 580, "A" + std::to_string(i));

  // The bus controls, to the decoders (by a branch right of the address
  // bus), the reset inverter and the ports.
  b.Bus({{540, 330}, {540, 660}});
  b.Bus({{630, 330}, {630, 530}, {540, 530}});
  b.Junction({540, 530});
  for (const char* pin : {"RD", "WR", "MREQ", "IORQ", "M1", "RFSH"}) b.Tap("U1", pin, 540, pin);
  b.PortFromBus(540, 590, kOutput, "RD", 600);
  b.PortFromBus(540, 610, kOutput, "WR", 600);
  b.PortFromBus(540, 630, kOutput, "M1", 600);
  b.PortFromBus(540, 650, kOutput, "IORQ", 600);

  // Memory: EPROM at 0000h (Y0, A15 low), RAM at 8000h (Y2, A15 high), on
  // memory cycles outside refresh.
  b.Tie("U2", "A", "GND");
  b.Tap("U2", "B", 580, "A15");
  b.Tie("U2", "C", "GND");
  b.Tap("U2", "G1", 630, "RFSH");
  b.Tap("U2", "G2A", 630, "MREQ");
  b.Tie("U2", "G2B", "GND");
  b.Wire({b.At("U2", "Y0"), {840, 310}});
  b.Port({840, 310}, kOutput, "ROMCS", 60);
  b.Wire({b.At("U2", "Y2"), {840, 330}});
  b.Port({840, 330}, kOutput, "RAMCS", 60);
  b.NoConnect("U2", {"Y1", "Y3", "Y4", "Y5", "Y6", "Y7"});

  // I/O: the 82C55 at ports 00h-03h (Y0), the SIO at 04h-07h (Y2), on I/O
  // cycles that are no interrupt acknowledge.
  b.Tap("U9", "A", 580, "A3");
  b.Tap("U9", "B", 580, "A2");
  b.Tap("U9", "C", 580, "A4");
  b.Tap("U9", "G1", 630, "M1");
  b.Tap("U9", "G2A", 630, "IORQ");
  b.Tie("U9", "G2B", "GND");
  b.Wire({b.At("U9", "Y0"), {840, 450}});
  b.Port({840, 450}, kOutput, "IOCS", 60);
  b.Wire({b.At("U9", "Y2"), {840, 470}});
  b.Port({840, 470}, kOutput, "SIOCS", 60);
  b.NoConnect("U9", {"Y1", "Y3", "Y4", "Y5", "Y6", "Y7"});

  // The 82C55 resets on a high level: RESET inverted.
  b.Tap("U3", "1A", 540, "RESET");
  b.Wire({b.At("U3", "1Y"), {330, 650}, {330, 750}, {350, 750}});
  b.Port({350, 750}, kOutput, "IORESET", 70);
  b.NoConnect("U3", {"2A", "3A", "4A", "5A", "6A", "2Y", "3Y", "4Y", "5Y", "6Y"});
  s.End();
  return s.Bytes();
}

std::string Memory(const SymbolLibrary& library) {
  Sheet sheet = NewSheet(3, "Z80 CPU board: memory", "15-MAR-1994");
  Board b(sheet, library);
  Sheet& s = b.s;
  s.Text(100, 60, "EPROM 32K x 8 at 0000h, SRAM 32K x 8 at 8000h", 2);
  b.Part(500, 200, "U4", "27C256", "27C256", 200);
  b.Part(500, 450, "U5", "62256", "62256", 200);
  b.Decoupling(910, 140, "C4");
  b.Decoupling(970, 140, "C5");
  b.Supply("U4");
  b.Supply("U5");
  // The address bus in at its port, down the left of both chips.
  b.Bus({{440, 160}, {410, 160}, {410, 600}});
  b.Port({440, 160}, kInput, "A[0..14]", 60);
  s.Text(380, 520, "A0-A14 to both chips", -1);
  for (const char* ref : {"U4", "U5"}) {
    for (int i = 0; i < 15; ++i) b.Tap(ref, "A" + std::to_string(i), 410, "A" + std::to_string(i));
  }
  // The data bus in at its port, down the right.
  b.Bus({{680, 160}, {650, 160}, {650, 530}});
  b.Port({680, 160}, kBidirectional, "D[0..7]", 60);
  for (int i = 0; i < 8; ++i) {
    b.Tap("U4", "Q" + std::to_string(i), 650, "D" + std::to_string(i));
    b.Tap("U5", "D" + std::to_string(i), 650, "D" + std::to_string(i));
  }
  // Selects and strobes from their ports; the EPROM's VPP held at VCC to read.
  b.Bus({{720, 290}, {720, 680}});
  b.Tap("U4", "CE", 720, "ROMCS");
  b.Tap("U4", "OE", 720, "RD");
  b.Tie("U4", "VPP", "VCC");
  b.Tap("U5", "CE", 720, "RAMCS");
  b.Tap("U5", "OE", 720, "RD");
  b.Tap("U5", "WE", 720, "WR");
  b.PortFromBus(720, 620, kInput, "ROMCS", 760, 60);
  b.PortFromBus(720, 640, kInput, "RAMCS", 760, 60);
  b.PortFromBus(720, 660, kInput, "RD", 760, 60);
  b.PortFromBus(720, 680, kInput, "WR", 760, 60);
  s.End();
  return s.Bytes();
}

std::string Io(const SymbolLibrary& library) {
  Sheet sheet = NewSheet(4, "Z80 CPU board: parallel and serial I/O", "16-MAR-1994");
  Board b(sheet, library);
  Sheet& s = b.s;
  s.Text(100, 60, "82C55 at ports 00h-03h, SIO at 04h-07h, RS-232 on J3", 2);
  b.Part(500, 180, "U6", "82C55", "82C55", 270);
  b.Part(700, 180, "J2", "HEADER_2X13", "HEADER26", 290);
  b.Part(500, 610, "U7", "Z84C40", "Z84C40", 230);
  b.Part(740, 610, "U8", "MAX232", "MAX232", -20);
  b.Part(1100, 570, "J3", "DB9_MALE", "DB9M", 120);
  b.PartWithFootprint(760, 830, "C6", "1uF", "CAP_POL", "RADIAL100", kTurned90);
  b.PartWithFootprint(800, 830, "C7", "1uF", "CAP_POL", "RADIAL100", kTurned90);
  b.PartWithFootprint(900, 660, "C9", "1uF", "CAP_POL", "RADIAL100", kUpright);
  b.PartWithFootprint(920, 710, "C10", "1uF", "CAP_POL", "RADIAL100", kMirrored);
  b.Decoupling(910, 140, "C8");
  for (const char* ref : {"U6", "J2", "U7", "U8", "J3"}) b.Supply(ref);

  // The data bus in at its port to the 82C55, and on to the SIO below.
  b.Bus({{440, 150}, {410, 150}, {410, 260}});
  b.Port({440, 150}, kBidirectional, "D[0..7]", 60);
  b.Bus({{410, 610}, {410, 690}});
  s.Label(410, 610, "D[0..7]");
  for (int i = 0; i < 8; ++i) {
    b.Tap("U6", "D" + std::to_string(i), 410, "D" + std::to_string(i));
    b.Tap("U7", "D" + std::to_string(i), 410, "D" + std::to_string(i));
  }

  // Addresses, strobes, selects, reset, clock and interrupt, from their
  // ports to both chips.
  b.Bus({{380, 260}, {380, 780}});
  const struct {
    const char* name;
    std::uint8_t style;
  } ports[] = {{"A0", kInput},      {"A1", kInput},    {"RD", kInput},    {"WR", kInput},
               {"IOCS", kInput},    {"SIOCS", kInput}, {"IORESET", kInput}, {"RESET", kInput},
               {"CLK", kInput},     {"INT", kOutput},  {"M1", kInput},    {"IORQ", kInput}};
  int y = 360;
  for (const auto& port : ports) {
    b.PortFromBus(380, y, port.style, port.name, 400);
    y += 20;
  }
  b.Tap("U6", "A0", 380, "A0");
  b.Tap("U6", "A1", 380, "A1");
  b.Tap("U6", "RD", 380, "RD");
  b.Tap("U6", "WR", 380, "WR");
  b.Tap("U6", "CS", 380, "IOCS");
  b.Tap("U6", "RESET", 380, "IORESET");
  b.Tap("U7", "CE", 380, "SIOCS");
  b.Tap("U7", "C/D", 380, "A1");
  b.Tap("U7", "B/A", 380, "A0");
  for (const char* pin : {"RD", "IORQ", "M1", "RESET", "CLK", "INT"}) b.Tap("U7", pin, 380, pin);
  b.Tie("U7", "IEI", "VCC");  // first (and only) device of the interrupt chain
  b.NoConnect("U7", {"IEO"});

  // Ports A, B and C to the header, pin for pin.
  const char* const groups[] = {"PA", "PB", "PC"};
  for (int g = 0; g < 3; ++g) {
    for (int i = 0; i < 8; ++i) {
      b.Connect("U6", groups[g] + std::to_string(i), "J2", std::to_string(g * 8 + i + 1));
    }
  }

  // Channel A of the SIO to the RS-232 drivers; the 4 MHz clock as its bit
  // clock; channel B unused.
  b.Bus({{660, 610}, {660, 670}});
  b.Tap("U7", "TXDA", 660, "TXD");
  b.Tap("U7", "RXDA", 660, "RXD");
  b.Tap("U7", "RXCA", 660, "CLK");
  b.Tap("U7", "TXCA", 660, "CLK");
  b.Tap("U7", "RTSA", 660, "RTS");
  b.Tap("U7", "CTSA", 660, "CTS");
  b.Tie("U7", "DCDA", "GND");
  b.NoConnect("U7", {"DTRA", "SYNCA", "W/RDYA", "TXDB", "RXDB", "RXTXCB", "RTSB", "CTSB", "DTRB",
                     "DCDB", "SYNCB", "W/RDYB"});
  b.Tap("U8", "T1IN", 660, "TXD");
  b.Tap("U8", "R1OUT", 660, "RXD");
  b.Tap("U8", "T2IN", 660, "RTS");
  b.Tap("U8", "R2OUT", 660, "CTS");

  // The line side to the DB9.
  b.Wire({b.At("U8", "R1IN"), {960, 620}, {960, 590}, b.At("J3", "RXD")});
  b.Wire({b.At("U8", "T1OUT"), {980, 630}, {980, 600}, b.At("J3", "TXD")});
  b.Connect("U8", "T2OUT", "J3", "RTS");
  b.Connect("U8", "R2IN", "J3", "CTS");
  b.NoConnect("J3", {"DCD", "DTR", "DSR", "RI"});

  // The charge pump: C6 and C7 below the chip, C9 and C10 on V+ and V-.
  b.Connect("U8", "C1-", "C6", "-");
  b.Wire({b.At("U8", "C1+"), {750, 880}, {770, 880}, b.At("C6", "+")});
  b.Connect("U8", "C2-", "C7", "-");
  b.Wire({b.At("U8", "C2+"), {790, 880}, {810, 880}, b.At("C7", "+")});
  b.Connect("U8", "V+", "C9", "+");
  b.Tie("C9", "-", "GND");
  b.Connect("U8", "V-", "C10", "-");
  b.Tie("C10", "+", "GND");
  s.End();
  return s.Bytes();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return file ? bytes.str() : std::string("\n(missing)");
}

Design ExampleDesign(const std::filesystem::path& dir) {
  SymbolLibrary library;
  sheetkit::ReadSymbols(ReadFile(dir / "cpuboard.L"), library);
  return {{"cpuboard.sch", Root(library)},
          {"cpu.sch", Cpu(library)},
          {"memory.sch", Memory(library)},
          {"io.sch", Io(library)}};
}

int Check(const std::filesystem::path& dir) {
  int differ = 0;
  for (const auto& [name, bytes] : ExampleDesign(dir)) {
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
  try {
    if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
    if (argc != 2) {
      std::printf("usage: make_example_design DIR | --check DIR\n");
      return 1;
    }
    sheetkit::test::WriteDesign(argv[1], ExampleDesign(argv[1]));
    return 0;
  } catch (const std::exception& e) {
    std::printf("make_example_design: %s\n", e.what());
    return 1;
  }
}
