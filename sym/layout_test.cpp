#include "layout.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace sheetkit::sym {
namespace {

using testing::Ends;
using testing::kReturned;
using testing::ReaderRig;

// Lays out the pins of `description` on a symbol of `width` by `height`. Pin
// lines are placed (kind "P" as power pins); a blank line skips a position;
// "POWER" starts the power section; any other line names the side to select.
struct LayoutRig : ReaderRig {
  LayoutRig(std::string description, std::uint16_t width, std::uint16_t height)
      : ReaderRig(std::move(description)) {
    StartSymbol(layout, width, height);
  }

  // The exit code the layout ended with, or kReturned.
  int Run() {
    return Ends([this] {
      for (ReadLine(reader); !AtEndOfInput(reader);) {
        if (IsBlank(reader)) {
          SkipPosition(layout, reader);
          ReadLine(reader);
        } else if (At(reader, 2) == ' ') {
          reader.Cursor = 3;
          PlacePins(layout, reader, At(reader, 1), At(reader, 1) == kPowerKind);
        } else {
          Select(CurrentLine(reader));
          ReadLine(reader);
        }
      }
    });
  }

  void Select(std::string_view word) {
    if (word == "POWER") return StartPowerSection(layout);
    for (Side side : {kLeft, kRight, kTop, kBottom}) {
      static constexpr std::string_view kNames[] = {"LEFT", "RIGHT", "TOP", "BOTTOM"};
      if (word == kNames[side]) return SelectSide(layout, side);
    }
    if (strict) ADD_FAILURE() << "no side: " << word;
  }

  // The pins in table order: "L1 I 1 CLK|L2 I 2 D0|...".
  std::string Pins() const {
    std::string pins;
    for (std::size_t i = 0; i < layout.Table.size(); ++i) {
      const PinSlot& slot = layout.Table[i];
      if (slot.Kind == kNotInSymbol || slot.Kind == kFreePosition) continue;
      if (!pins.empty()) pins += '|';
      pins += kSideLetters[i / kSideSize] + std::to_string(i % kSideSize) + ' ' + slot.Kind + ' ' +
              std::string(slot.Number.View()) + ' ' + std::string(slot.PinName.View());
    }
    return pins;
  }

  bool strict = true;  // a line that is neither pin line nor side is a fault of the test
  Layout layout;
};

struct PinsCase {
  const char* label;
  std::string description;
  std::uint16_t width, height;
  std::string pins;
};

void ExpectPins(const PinsCase& c) {
  LayoutRig rig(c.description, c.width, c.height);
  EXPECT_EQ(rig.Run(), kReturned) << c.label << ": " << rig.test.Console();
  EXPECT_EQ(rig.Pins(), c.pins) << c.label;
}

TEST(PlacePins, NumbersNamesAlongTheList) {
  const PinsCase cases[] = {
      {"counts up", "I D0 1 2 3", 1, 8, "L1 I 1 D0|L2 I 2 D1|L3 I 3 D2"},
      {"no number", "I D 1 2", 1, 8, "L1 I 1 D|L2 I 2 D"},
      {"leading zeros go", "I D007 1 2", 1, 8, "L1 I 1 D7|L2 I 2 D8"},
      {"one digit becomes two", "I D9 1 2", 1, 8, "L1 I 1 D9|L2 I 2 D10"},
      {"whole name a number", "I 12 5 6", 1, 8, "L1 I 5 12|L2 I 6 13"},
      {"digit inside only", "I A1B 5 6", 1, 8, "L1 I 5 A1B|L2 I 6 A1B"},
      {"power names stay whole", "POWER\nP VCC1 7 14", 1, 8, "L1 P 7 VCC1|L2 P 14 VCC1"},
      {"past 999 in full", "O Q998 1 2 3", 1, 8, "L1 O 1 Q998|L2 O 2 Q999|L3 O 3 Q1000"},
      {"16-bit count wraps", "O Q65535 1 2", 1, 8, "L1 O 1 Q65535|L2 O 2 Q0"},
      {"16-bit written number", "O Q99999 1", 1, 8, "L1 O 1 Q34463"},
      {"long name cut before numbering", "B ABCDEFGHIJKLMNOPQRSTUVW12345 1 2", 1, 8,
       "L1 B 1 ABCDEFGHIJKLMNOPQRSTUVW12|L2 B 2 ABCDEFGHIJKLMNOPQRSTUVW13"},
      {"numbered name cut to 25", "B ABCDEFGHIJKLMNOPQRSTUVWX9 1 2", 1, 8,
       "L1 B 1 ABCDEFGHIJKLMNOPQRSTUVWX9|L2 B 2 ABCDEFGHIJKLMNOPQRSTUVWX1"},
      {"counts over continued lines", "I D0 1 2+\n; comment\n6 7", 1, 8,
       "L1 I 1 D0|L2 I 2 D1|L3 I 6 D2|L4 I 7 D3"},
  };
  for (const PinsCase& c : cases) ExpectPins(c);
}

TEST(PlacePins, ReadsPinLists) {
  const PinsCase cases[] = {
      {"plus separates", "A A 1+2+3", 1, 8, "L1 A 1 A|L2 A 2 A|L3 A 3 A"},
      {"blank and plus are two separators", "A A 1 +2", 1, 8, "L1 A 1 A|L2 A  A|L3 A 2 A"},
      {"plus at the end of the input", "A A 1 2+", 1, 8, "L1 A 1 A|L2 A 2 A"},
      {"continued onto a blank line", "A A 1+\n\nH B 2", 1, 8, "L1 A 1 A|L2 A  A|L3 H 2 B"},
      {"continuation holds pin numbers only", "A A 1+\nI B 2", 1, 8, "L1 A 1 A|L2 A I A|L3 A B A|L4 A 2 A"},
      {"comment sign inside a line", "I CLK 5 ;note", 1, 8, "L1 I 5 CLK|L2 I ;NOT CLK"},
      {"pin number cut to 4", "I A 12345", 1, 8, "L1 I 1234 A"},
      {"same pin number twice", "I A 1\nO B 1", 1, 8, "L1 I 1 A|L2 O 1 B"},
  };
  for (const PinsCase& c : cases) ExpectPins(c);
}

TEST(PlacePins, ChoosesPositions) {
  const PinsCase cases[] = {
      {"sides from position 1", "RIGHT\nO Q 7 8\nBOTTOM\nA G 5\nLEFT\nI C 1\nTOP\nB N 3", 2, 2,
       "L1 I 1 C|R1 O 7 Q|R2 O 8 Q|T1 B 3 N|B1 A 5 G"},
      {"blank line leaves a gap power fills", "I A 1\n\nI B 3\nPOWER\nP V 2 4", 1, 3,
       "L1 I 1 A|L2 P 2 V|L3 I 3 B|R1 P 4 V"},
      {"power fills every side in index order", "BOTTOM\nI X 9\nPOWER\nP V 1 2 3 4 5", 2, 1,
       "L1 P 1 V|R1 P 2 V|T1 P 3 V|T2 P 4 V|B1 I 9 X|B2 P 5 V"},
      {"power lines go on where the last stopped", "I A 1\nPOWER\nP V 2\nP G 3", 1, 3,
       "L1 I 1 A|L2 P 2 V|L3 P 3 G"},
      {"power passes over a pin of another kind", "X A 1\nPOWER\nP V 2 3", 1, 2, "L1 X 1 A|L2 P 2 V|R1 P 3 V"},
      {"power goes on past a full side", "I A 1 2\nRIGHT\nI B 3\nPOWER\nP V 4 5", 3, 2,
       "L1 I 1 A|L2 I 2 A|R1 I 3 B|R2 P 4 V|T1 P 5 V"},
      {"last position of the bottom", "BOTTOM\n" + std::string(254, '\n') + "I Z 1", 255, 1, "B255 I 1 Z"},
  };
  for (const PinsCase& c : cases) ExpectPins(c);
}

// The report for the pin that cannot be placed, caret under its pin number.
TEST(PlacePins, RefusesPositions) {
  struct Case {
    const char* label;
    std::string description;
    std::uint16_t width, height;
    std::string console;
  };
  // 256 pins for the 255 positions of the bottom, over three lines; the last
  // line is 55 pins "1" and the refused pin "9".
  std::string ones(198, ' ');
  for (std::size_t i = 0; i < ones.size(); i += 2) ones[i] = '1';
  std::string last_line;
  for (int i = 0; i < 55; ++i) last_line += "1 ";
  last_line += "9";
  std::string bottom_full = "BOTTOM\nI A " + ones + "1+\n" + ones + "1+\n" + last_line;
  const Case cases[] = {
      {"beyond the height", "I A 1 2 3 4 5", 1, 4,
       std::string(kPositionUnavailable) + "I A 1 2 3 4 5\r\n            ^"},
      {"side selected twice", "I A 1\nLEFT\nI B 22", 1, 4,
       std::string(kPositionUnavailable) + "I B 22\r\n     ^"},
      {"blank lines past the side's end", std::string(256, '\n') + "I A 1", 1, 1,
       std::string(kPositionUnavailable) + "I A 1\r\n    ^"},
      {"more power pins than positions", "POWER\nP V 1 2 3 4 55", 1, 1,
       std::string(kSymbolTooSmall) + "P V 1 2 3 4 55\r\n             ^"},
      {"bottom side past the table", bottom_full, 255, 1,
       std::string(kSymbolTooSmall) + last_line + "\r\n" + std::string(last_line.size() - 1, ' ') + "^"},
      {"blank lines past the table", "BOTTOM\n" + std::string(255, '\n'), 1, 1, "\r\n^"},
  };
  for (const Case& c : cases) {
    LayoutRig rig(c.description, c.width, c.height);
    EXPECT_EQ(rig.Run(), 1) << c.label;
    EXPECT_EQ(rig.test.Console(), c.console) << c.label;
  }
}

TEST(PlacePins, OrdinaryPinsStayOnTheirSide) {
  // 256 blank lines on the left of a one-high symbol reach the index of the
  // right side's first position; the pin is refused there, while the right
  // side itself takes it.
  LayoutRig wandered(std::string(256, '\n') + "I A 1", 1, 1);
  EXPECT_EQ(wandered.Run(), 1);
  LayoutRig selected("RIGHT\nI A 1", 1, 1);
  EXPECT_EQ(selected.Run(), kReturned);
  EXPECT_EQ(selected.Pins(), "R1 I 1 A");
}

TEST(StartSymbol, ResetsTheTable) {
  LayoutRig rig("I A 1\nPOWER\nP V 2", 3, 2);
  ASSERT_EQ(rig.Run(), kReturned);
  StartSymbol(rig.layout, 3, 2);
  EXPECT_EQ(rig.Pins(), "");
  EXPECT_EQ(rig.layout.CurrentPosition, 1);
  EXPECT_EQ(rig.layout.CurrentSide, kLeft);
  std::string free;
  for (std::size_t i = 0; i < rig.layout.Table.size(); ++i) {
    if (rig.layout.Table[i].Kind == kFreePosition) free += kSideLetters[i / kSideSize] + std::to_string(i % kSideSize) + ' ';
  }
  EXPECT_EQ(free, "L1 L2 R1 R2 T1 T2 T3 B1 B2 B3 ");
}

TEST(StartSymbol, ClearsEveryPinOfALargerSymbolBefore) {
  LayoutRig rig("I A 1 2 3 4 5\nRIGHT\nI B 6 7 8 9 10\nTOP\nI C 11 12 13 14 15\nBOTTOM\nI D 16 17 18 19 20",
                5, 5);
  ASSERT_EQ(rig.Run(), kReturned);
  StartSymbol(rig.layout, 1, 1);
  std::string left_over;
  for (std::size_t i = 0; i < rig.layout.Table.size(); ++i) {
    const PinSlot& slot = rig.layout.Table[i];
    char expected = i % kSideSize == 1 ? kFreePosition : kNotInSymbol;
    if (slot.Kind != expected || slot.Number.Length != 0 || slot.PinName.Length != 0) {
      left_over += kSideLetters[i / kSideSize] + std::to_string(i % kSideSize) + ' ';
    }
  }
  EXPECT_EQ(left_over, "");
}

// Apostrophes in names and pin numbers, in later pins of a line and on a
// continued line, and past what a name or pin number keeps, stand in the
// table as written; a skipped position, power pins that fill gaps, and a pin
// on every side.
TEST(PlacePins, KeepsApostrophesAsTheyStand) {
  const std::string first_symbol =
      "I O'K 1 2\n"                          // L1 L2: an apostrophe in the name
      "\n"                                   // L3 skipped
      "O Q0 3 4' 5+\n"                       // L4 L5' L6
      "'6 7\n"                               // L7' L8 on the continued line
      "B ABCDEFGHIJKLMNOPQRSTUVWXY' 8\n"     // L9: the apostrophe is cut off the name
      "H Z 1234' 9\n"                        // L10 L11: the apostrophe is cut off the pin number
      "RIGHT\nA N 10\nTOP\nH T'0 11\nBOTTOM\nB W 12\n"
      "POWER\nP V'CC 13 14\nP GND 15\n";      // L3' L12' then L13
  LayoutRig rig(first_symbol, 3, 13);
  ASSERT_EQ(rig.Run(), kReturned) << rig.test.Console();
  EXPECT_EQ(rig.Pins(),
            "L1 I 1 O'K|L2 I 2 O'K|L3 P 13 V'CC|L4 O 3 Q0|L5 O 4' Q1|L6 O 5 Q2|L7 O '6 Q3|L8 O 7 Q4|"
            "L9 B 8 ABCDEFGHIJKLMNOPQRSTUVWXY|L10 H 1234 Z|L11 H 9 Z|L12 P 14 V'CC|L13 P 15 GND|"
            "R1 A 10 N|T1 H 11 T'0|B1 B 12 W");

  // A smaller symbol after it holds its own pins alone.
  LayoutRig next("I A'1 1 2\nP G 3\n", 1, 1);
  next.layout = rig.layout;
  StartSymbol(next.layout, 2, 2);
  ASSERT_EQ(next.Run(), kReturned) << next.test.Console();
  EXPECT_EQ(next.Pins(), "L1 I 1 A'1|L2 I 2 A'2|R1 P 3 G");

  // A list cut short by a refused pin leaves the pins before it placed.
  LayoutRig refused("I A'1 1 2 3", 1, 2);
  EXPECT_EQ(refused.Run(), 1);
  EXPECT_EQ(refused.Pins(), "L1 I 1 A'1|L2 I 2 A'2");
}

}  // namespace
}  // namespace sheetkit::sym
