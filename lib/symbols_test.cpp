// The library source reader and where a part's pins meet wires.
#include "symbols.h"

#include <gtest/gtest.h>

#include <string>

namespace sheetkit {
namespace {

// DRUV's output for its own worked example, and a grid array.
constexpr std::string_view kLibrary =
    "PREFIX\r\nEND\r\n\r\n"
    "'COUNTER8'\r\nREFERENCE 'U'\r\n4 10 1\r\n"
    "L1\t1\tIN\t'CLK'\r\nL2\t2\tIN\t'D0'\r\nL10\t10\tPWR\t'VCC'\r\nR1\t12\tOUT\t'Q0'\r\n"
    "T1\t20\tI/O\t'NC'\r\nT2\t22\tPWR\t'GND'\r\n\r\n"
    "'PGA1'\r\nREFERENCE 'U'\r\n2 2 GRIDARRAY\r\nB2\t'A1'\tIN\t'IT'S'\r\nX9\t1\tIN\t'BAD'\r\n\r\n"
    "'NOSIZE'\r\nREFERENCE 'U'\r\n\r\n";

TEST(SymbolsTest, ReadsWhatDruvWrites) {
  SymbolLibrary library;
  ReadSymbols(kLibrary, library);
  ASSERT_EQ(library.size(), 2u);
  const Symbol* counter = FindSymbol(library, "counter8");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->name, "COUNTER8");
  EXPECT_EQ(counter->width, 4);
  EXPECT_EQ(counter->height, 10);
  struct Pin {
    int side, position;
    const char *number, *type, *name;
  };
  const Pin kPins[] = {{0, 1, "1", "IN", "CLK"},   {0, 2, "2", "IN", "D0"},    {0, 10, "10", "PWR", "VCC"},
                       {1, 1, "12", "OUT", "Q0"},  {2, 1, "20", "I/O", "NC"},  {2, 2, "22", "PWR", "GND"}};
  ASSERT_EQ(counter->pins.size(), std::size(kPins));
  for (std::size_t i = 0; i < std::size(kPins); ++i) {
    const SymbolPin& pin = counter->pins[i];
    EXPECT_EQ(pin.side, kPins[i].side) << i;
    EXPECT_EQ(pin.position, kPins[i].position) << i;
    EXPECT_EQ(pin.number, kPins[i].number) << i;
    EXPECT_EQ(pin.type, kPins[i].type) << i;
    EXPECT_EQ(pin.name, kPins[i].name) << i;
  }
  // A grid array's pin numbers stand between apostrophes; an apostrophe in
  // a name stays; a line of no known form is passed over.
  const Symbol* pga = FindSymbol(library, "Pga1");
  ASSERT_NE(pga, nullptr);
  ASSERT_EQ(pga->pins.size(), 1u);
  EXPECT_EQ(pga->pins[0].number, "A1");
  EXPECT_EQ(pga->pins[0].name, "IT'S");
  EXPECT_EQ(pga->pins[0].side, 3);
  EXPECT_EQ(FindSymbol(library, "NOSIZE"), nullptr);
}

// A symbol 2 wide and 3 high: its body spans 30 x 40 units from the origin.
constexpr std::string_view kBox =
    "'BOX'\r\nREFERENCE 'U'\r\n2 3 1\r\n"
    "L1\t1\tIN\t'A'\r\nR3\t2\tOUT\t'Y'\r\nT2\t3\tIN\t'B'\r\nB1\t4\tPWR\t'GND'\r\n\r\n";

TEST(PinPointTest, EachSideReachesOutwardFromTheBody) {
  SymbolLibrary library;
  ReadSymbols(kBox, library);
  const Symbol* box = FindSymbol(library, "BOX");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->pins.size(), 4u);
  const SheetPoint kOffsets[] = {{-30, 10}, {60, 30}, {20, -30}, {10, 70}};
  for (std::size_t i = 0; i < box->pins.size(); ++i) {
    EXPECT_EQ(PinOffset(*box, box->pins[i]), kOffsets[i]) << box->pins[i].name;
  }
}

TEST(PinPointTest, OrientationMirrorsFirstThenTurnsCounterclockwise) {
  struct Case {
    std::uint8_t byte;
    SheetPoint right;  // where (10, 0) goes
    SheetPoint below;  // where (0, 5) goes
  };
  // y grows downward: a counterclockwise quarter turn takes right to up.
  const Case kCases[] = {
      {0x00, {10, 0}, {0, 5}},   {0x20, {0, -10}, {5, 0}},  {0x40, {-10, 0}, {0, -5}},
      {0x60, {0, 10}, {-5, 0}},  {0x80, {-10, 0}, {0, 5}},  {0xA0, {0, 10}, {5, 0}},
      {0xC0, {10, 0}, {0, -5}},  {0xE0, {0, -10}, {-5, 0}},
      // The low bits name a unit of the package, not a turn.
      {0x1F, {10, 0}, {0, 5}},   {0x83, {-10, 0}, {0, 5}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Orient({10, 0}, c.byte), c.right) << int(c.byte);
    EXPECT_EQ(Orient({0, 5}, c.byte), c.below) << int(c.byte);
  }
}

TEST(PinPointTest, APinStandsAtTheTurnedOffsetFromTheOrigin) {
  SymbolLibrary library;
  ReadSymbols(kBox, library);
  const Symbol& box = *FindSymbol(library, "BOX");
  const SymbolPin& right = box.pins[1];  // (60, 30) upright
  struct Case {
    std::uint8_t byte;
    SheetPoint at;
  };
  const Case kCases[] = {{0x00, {1060, 530}}, {0x20, {1030, 440}}, {0x40, {940, 470}},
                         {0x60, {970, 560}},  {0x80, {940, 530}},  {0xE0, {970, 440}}};
  for (const Case& c : kCases) EXPECT_EQ(PinPoint(box, right, {1000, 500}, c.byte), c.at) << int(c.byte);
  // Far out on the sheet a point leaves the 16-bit range without wrapping.
  EXPECT_EQ(PinPoint(box, right, {65530, 10}, 0x00), (SheetPoint{65590, 40}));
  EXPECT_EQ(PinPoint(box, box.pins[0], {10, 65530}, 0x20), (SheetPoint{20, 65560}));
}

}  // namespace
}  // namespace sheetkit
