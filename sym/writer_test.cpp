/*
 * Checks the library source writer by comparing the exact bytes that it leaves in a file. Written
 * runs a callback against a fresh output file, closes it and returns its contents, so each test
 * goes through the buffer and the disk as a real run does. Text and Pin build the names and slots
 * by hand. The tests of WritePins get their tables in two ways: LargestSymbol stores slots
 * directly, while the test of the last positions lets the reader and the layout code place them.
 */
#include "writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace sheetkit::sym {
namespace {

using testing::Ends;
using testing::FileBytes;
using testing::kReturned;
using testing::ReaderRig;
using testing::ScratchDir;
using testing::TestFiles;

// The bytes that `write` puts into a fresh library source file.
std::string Written(const std::function<void(TextFiles&)>& write) {
  ScratchDir scratch;
  TestFiles test;
  std::string path = scratch.Path("OUT.L");
  // The marker equals none of the expected texts, so an output that could not be created fails the
  // comparison.
  if (CreateOutput(test.Files, path) != Created::kYes) return "<not created>";
  write(test.Files);
  // Closing has to come before reading back, because text still held in the output buffer would be
  // missing from the file.
  CloseFiles(test.Files);
  return FileBytes(path);
}

// The caller keeps `text` within Capacity and within 255 characters: the length is stored in one
// byte, and the copy takes its size from `text` alone.
template <std::size_t Capacity>
ShortText<Capacity> Text(std::string_view text) {
  ShortText<Capacity> short_text;
  short_text.Length = static_cast<std::uint8_t>(text.size());
  text.copy(short_text.Chars.data(), text.size());
  return short_text;
}

PinSlot Pin(char kind, std::string_view number, std::string_view name) {
  return PinSlot{kind, Text<kPinNumberCapacity>(number), Text<kNameCapacity>(name)};
}

TEST(TypeWord, NamesEachPinKind) {
  // The last four kinds must give an empty word: the two markers of a slot without a pin, a letter
  // that is no kind, and 'a', since the case of the letter counts.
  const std::pair<char, std::string_view> cases[] = {
      {'A', "PAS"}, {'B', "I/O"}, {'H', "HiZ"}, {'I', "IN"}, {'O', "OUT"}, {'P', "PWR"},
      {kFreePosition, ""}, {kNotInSymbol, ""}, {'X', ""}, {'a', ""},
  };
  // The kind is shown as a number so that the message stays readable for a value that is no
  // printable character.
  for (const auto& [kind, word] : cases) EXPECT_EQ(TypeWord(kind), word) << "kind " << int(kind);
}

TEST(WriteSymbolHeader, WritesNameReferenceAndSize) {
  struct Case {
    const char* name;
    std::uint16_t width, height;
    bool grid_array;
    const char* text;
  };
  // The name '' comes out as six apostrophes: its own two are doubled to four, and two more
  // enclose them. An empty name still gets its enclosing pair.
  const Case cases[] = {
      {"COUNTER8", 4, 10, false, "'COUNTER8'\r\nREFERENCE 'U'\r\n4 10 1\r\n"},
      {"CPU84", 11, 11, true, "'CPU84'\r\nREFERENCE 'U'\r\n11 11 GRIDARRAY\r\n"},
      {"IT'S", 255, 1, false, "'IT''S'\r\nREFERENCE 'U'\r\n255 1 1\r\n"},
      {"''", 1, 255, true, "''''''\r\nREFERENCE 'U'\r\n1 255 GRIDARRAY\r\n"},
      {"", 1, 1, false, "''\r\nREFERENCE 'U'\r\n1 1 1\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](TextFiles& files) {
                WriteSymbolHeader(files, Text<kNameCapacity>(c.name), c.width, c.height, c.grid_array);
              }),
              c.text)
        << c.name;
  }
}

TEST(WritePinLine, WritesSidePositionNumberTypeAndName) {
  struct Case {
    std::uint16_t index;
    PinSlot slot;
    bool grid_array;
    const char* line;
  };
  // The side is the index divided by 256 and the position is the remainder: 256 + 209 gives R209,
  // 513 = 2 * 256 + 1 gives T1, and 1023 = 3 * 256 + 255 gives B255. An empty pin number keeps its
  // field, leaving two tabs side by side when it is not quoted.
  const Case cases[] = {
      {1, Pin('I', "1", "CLK"), false, "L1\t1\tIN\t'CLK'\r\n"},
      {255, Pin('O', "A12", "Q7"), false, "L255\tA12\tOUT\t'Q7'\r\n"},
      {100, Pin('O', "A1", "Q"), false, "L100\tA1\tOUT\t'Q'\r\n"},
      {256 + 209, Pin('I', "7", "D"), false, "R209\t7\tIN\t'D'\r\n"},
      {768 + 99, Pin('I', "7", "D"), false, "B99\t7\tIN\t'D'\r\n"},
      {266, Pin('P', "11", "VCC"), false, "R10\t11\tPWR\t'VCC'\r\n"},
      {513, Pin('B', "20", "NC"), false, "T1\t20\tI/O\t'NC'\r\n"},
      {1023, Pin('H', "9999", "Z"), false, "B255\t9999\tHiZ\t'Z'\r\n"},
      {1, Pin('I', "1", "CLK"), true, "L1\t'1'\tIN\t'CLK'\r\n"},
      {2, Pin('A', "", "X"), false, "L2\t\tPAS\t'X'\r\n"},
      {2, Pin('A', "", "X"), true, "L2\t''\tPAS\t'X'\r\n"},
      // Apostrophes are doubled only inside quotes.
      {3, Pin('A', "1'", "O'K"), false, "L3\t1'\tPAS\t'O''K'\r\n"},
      {3, Pin('A', "1'", "O'K"), true, "L3\t'1'''\tPAS\t'O''K'\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&](TextFiles& files) {
                WritePinLine(files, c.index, c.slot, TypeWord(c.slot.Kind), c.grid_array);
              }),
              c.line)
        << c.line;
  }
}

TEST(WritePinLine, LinesAcrossOutputBlocksStayWhole) {
  // Lines of many lengths, with an apostrophe doubled in each, so that the
  // line ends fall on many places of a block, also where the buffer is too
  // full for the longest line.
  std::string expected;
  std::string written = Written([&](TextFiles& files) {
    for (unsigned i = 0; i < 2000; ++i) {
      // The length runs from 1 to 12, never 0, so there is always a first character to turn into
      // the apostrophe.
      std::string name(i % 12 + 1, 'N');
      name[0] = '\'';
      std::string number = std::to_string(i % 10000);
      PinSlot slot = Pin('B', number, name);
      // The index wraps at the table size, because there are more lines than slots.
      auto index = static_cast<std::uint16_t>(i % kPinTableSize);
      WritePinLine(files, index, slot, TypeWord('B'), i % 2 == 0);
      // The expected line is put together without the writer. For i = 14 the name is 'NN and the
      // number is quoted, which gives L14, '14', I/O and '''NN' between tabs.
      std::string quoted_name = "''" + name.substr(1);
      std::string pin_number = i % 2 == 0 ? "'" + number + "'" : number;
      expected += std::string(1, kSideLetters[index / kSideSize]) + std::to_string(index % kSideSize) +
                  "\t" + pin_number + "\tI/O\t'" + quoted_name + "'\r\n";
    }
  });
  // Without this check a larger buffer could leave the test passing while few or no lines crossed
  // the end of a block.
  ASSERT_GT(expected.size(), 4 * kTextBufferSize);
  EXPECT_EQ(written, expected);
}

// A layout of the largest symbol, every slot as `slots` leaves it.
Layout LargestSymbol(const std::vector<std::pair<std::uint16_t, PinSlot>>& slots) {
  Layout layout;
  layout.Width = layout.Height = kMaxSymbolSize;
  // Slots go straight into the table, past the placement code, so a test can also store kinds that
  // are no pins.
  for (const auto& [index, slot] : slots) layout.Table[index] = slot;
  return layout;
}

TEST(WritePins, WritesPinsInTableOrderThenAnEmptyLine) {
  // The slots are listed out of order to show that the table index decides the order of the lines.
  // Indexes 1 and 300 hold no pin and must leave no line.
  Layout layout = LargestSymbol({
      {769, Pin('I', "4", "BOT")},
      {2, Pin('O', "2", "L2")},
      {1, Pin(kFreePosition, "", "")},
      {300, Pin(kNotInSymbol, "", "")},
      {257, Pin('P', "3", "VCC")},
  });
  EXPECT_EQ(Written([&](TextFiles& files) { WritePins(files, layout, false); }),
            "L2\t2\tOUT\t'L2'\r\nR1\t3\tPWR\t'VCC'\r\nB1\t4\tIN\t'BOT'\r\n\r\n");
  EXPECT_EQ(Written([&](TextFiles& files) { WritePins(files, LargestSymbol({}), true); }), "\r\n");
}

TEST(WritePins, TheSymbolsPositionsHoldEveryPinOfTheTable) {
  // Pins in the last position of each side, where a range that stops one
  // short would lose them. They are placed by the layout itself.
  ReaderRig rig("I L3 1\nO R1 2\nA R3 3\nP T2 4\nB B2 5");
  // With width 2 and height 3, the left and right sides have three positions and the top and
  // bottom two. A range one short on each side would lose L3, R3, T2 and B2.
  Layout layout;
  StartSymbol(layout, 2, 3);
  // ReadLine is called once for five description lines, so each PlacePins must leave the next line
  // ready for the following one. Placing a pin also moves on one position: after R1 a single skip
  // reaches R3.
  ASSERT_EQ(Ends([&] {
              ReadLine(rig.reader);
              auto place = [&](char kind) {
                rig.reader.Cursor = 3;
                PlacePins(layout, rig.reader, kind, kind == kPowerKind);
              };
              SkipPosition(layout, rig.reader);
              SkipPosition(layout, rig.reader);
              place('I');
              SelectSide(layout, kRight);
              place('O');
              SkipPosition(layout, rig.reader);
              place('A');
              SelectSide(layout, kTop);
              SkipPosition(layout, rig.reader);
              place('P');
              SelectSide(layout, kBottom);
              SkipPosition(layout, rig.reader);
              place('B');
            }),
            kReturned)
      << rig.test.Console();
  EXPECT_EQ(Written([&](TextFiles& files) { WritePins(files, layout, true); }),
            "L3\t'1'\tIN\t'L3'\r\nR1\t'2'\tOUT\t'R1'\r\nR3\t'3'\tPAS\t'R3'\r\n"
            "T2\t'4'\tPWR\t'T2'\r\nB2\t'5'\tI/O\t'B2'\r\n\r\n");
}

TEST(WritePrefix, WritesThePrefixBlock) {
  // The bytes are spelled out instead of taken from kPrefixBlock, so that a change to the constant
  // fails here.
  EXPECT_EQ(Written([](TextFiles& files) { WritePrefix(files); }), "PREFIX\r\nEND\r\n\r\n");
}

}  // namespace
}  // namespace sheetkit::sym
