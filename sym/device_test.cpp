/*
 * Runs whole descriptions through Convert and compares the console text, the library source and
 * the exit code with what is expected. Symbol builds the expected text of one symbol, and the
 * cases join such texts after kPrefix in block order. The first test covers block structure, pin
 * placement and refused lines; the second converts a long run of blocks with one reader and one
 * layout.
 */
#include "device.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "test_support.h"

namespace sheetkit::sym {
namespace {

using testing::Convert;
using testing::Conversion;

// ConvertDescription writes this before it reads a line, so an empty description and one refused
// at its first line both have it in their output.
const std::string kPrefix = "PREFIX\r\nEND\r\n\r\n";

// The text of one symbol: quoted name, reference, size line, pin lines, and
// the empty line that ends it.
std::string Symbol(std::string_view quoted_name, std::string_view size_line,
                   std::initializer_list<std::string_view> pins = {}) {
  std::string text = std::string(quoted_name) + "\r\nREFERENCE 'U'\r\n" + std::string(size_line) + "\r\n";
  for (std::string_view pin : pins) text += std::string(pin) + "\r\n";
  return text + "\r\n";
}

struct Case {
  const char* label;
  std::string description;
  std::string console;  // echoes and reports; the banner is the program's
  // When a line is refused, this still holds the blocks that ended before it.
  std::string output;
  int exit_code;
};

TEST(ConvertDescription, ReadsDeviceBlocks) {
  // A refused line stands twice on the console: FindHeader echoes it as a possible header, then
  // the report repeats it above the caret. The end-of-input line is echoed only when the search
  // for a header reaches it; after a block that runs to the end, the loop in ConvertDescription
  // stops without another search. In the case with skipped positions, A takes L1, the blank line
  // passes L2 and B takes L3. The power section starts again at L1 and looks for free positions,
  // so V gets L2 and G gets L4, whatever blank lines stand between them.
  const Case cases[] = {
      {"empty description", "", "\x1A\r\n", kPrefix, 0},
      {"comments and blank lines only", "; a\r\n\r\n \t\r\n# b\r\n", "\r\n\r\n\x1A\r\n", kPrefix, 0},
      {"header at the end of the input", "DEVICE N 1 1", "DEVICE N 1 1\r\n", kPrefix + Symbol("'N'", "1 1 1"), 0},
      {"header normalised", "\tdevice  n+1\t2 3 \n", "DEVICE N+1 2 3\r\n", kPrefix + Symbol("'N+1'", "2 3 1"), 0},
      {"header name cut to 25", "DEVICE ABCDEFGHIJKLMNOPQRSTUVWXYZ123 1 1",
       "DEVICE ABCDEFGHIJKLMNOPQRSTUVWXYZ123 1 1\r\n", kPrefix + Symbol("'ABCDEFGHIJKLMNOPQRSTUVWXY'", "1 1 1"), 0},
      {"blank lines before the first header", "\n\nDEVICE A 1 1\nI X 1\nDEVICE B 1 1\n",
       "\r\n\r\nDEVICE A 1 1\r\nDEVICE B 1 1\r\n",
       kPrefix + Symbol("'A'", "1 1 1", {"L1\t1\tIN\t'X'"}) + Symbol("'B'", "1 1 1"), 0},
      {"grid arrays", "PGA P 2 2\nI A A1 B1\nbga q 1 1\nO Y X'",
       "PGA P 2 2\r\nBGA Q 1 1\r\n",
       kPrefix + Symbol("'P'", "2 2 GRIDARRAY", {"L1\t'A1'\tIN\t'A'", "L2\t'B1'\tIN\t'A'"}) +
           Symbol("'Q'", "1 1 GRIDARRAY", {"L1\t'X'''\tOUT\t'Y'"}),
       0},
      {"side and power lines are prefixes", "DEVICE N 2 2\nRIGHTSIDE\nI A 1\nPOWER PINS\nP V 2",
       "DEVICE N 2 2\r\n", kPrefix + Symbol("'N'", "2 2 1", {"L1\t2\tPWR\t'V'", "R1\t1\tIN\t'A'"}), 0},
      {"written left side first", "DEVICE N 2 2\nBOTTOM\nH Z 9\nTOP\nA T 8\nRIGHT\nO Q 7\nLEFT\nI A 1",
       "DEVICE N 2 2\r\n",
       kPrefix + Symbol("'N'", "2 2 1",
                        {"L1\t1\tIN\t'A'", "R1\t7\tOUT\t'Q'", "T1\t8\tPAS\t'T'", "B1\t9\tHiZ\t'Z'"}),
       0},
      {"blank lines skip positions only beside the power section", "DEVICE N 1 4\nI A 1\n\nI B 2\nPOWER\nP V 3\n\n\nP G 4",
       "DEVICE N 1 4\r\n",
       kPrefix + Symbol("'N'", "1 4 1", {"L1\t1\tIN\t'A'", "L2\t3\tPWR\t'V'", "L3\t2\tIN\t'B'", "L4\t4\tPWR\t'G'"}),
       0},
      {"header after the power section", "DEVICE A 1 1\nPOWER\nP V 1\nDEVICE B 1 1\nI X 1",
       "DEVICE A 1 1\r\nDEVICE B 1 1\r\n",
       kPrefix + Symbol("'A'", "1 1 1", {"L1\t1\tPWR\t'V'"}) + Symbol("'B'", "1 1 1", {"L1\t1\tIN\t'X'"}), 0},
      // A line the block does not take ends it; the block is written, and the
      // line, not being a header, is reported.
      {"power pin line before the power line", "DEVICE N 1 2\nI A 1\nP VCC 14\n",
       "DEVICE N 1 2\r\nP VCC 14\r\nP VCC 14\r\n^", kPrefix + Symbol("'N'", "1 2 1", {"L1\t1\tIN\t'A'"}), 1},
      {"side line after the power line", "DEVICE N 1 2\nPOWER\nP V 1\nLEFT\nI A 2",
       "DEVICE N 1 2\r\nLEFT\r\nLEFT\r\n^", kPrefix + Symbol("'N'", "1 2 1", {"L1\t1\tPWR\t'V'"}), 1},
      {"pin line after the power line", "DEVICE N 1 2\nPOWER\nI A 2", "DEVICE N 1 2\r\nI A 2\r\nI A 2\r\n^",
       kPrefix + Symbol("'N'", "1 2 1"), 1},
      {"kind letter without its blank", "DEVICE N 1 2\nIA 1", "DEVICE N 1 2\r\nIA 1\r\nIA 1\r\n^",
       kPrefix + Symbol("'N'", "1 2 1"), 1},
      {"no header first", "I A 1", "I A 1\r\nI A 1\r\n^", kPrefix, 1},
  };
  for (const Case& c : cases) {
    // Each case gets a conversion of its own, so no layout or reader state carries over from the
    // case before.
    Conversion result = Convert(c.description);
    EXPECT_EQ(result.console, c.console) << c.label;
    EXPECT_EQ(result.output, c.output) << c.label;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.label;
  }
}

// All blocks share one Layout. If StartSymbol did not free L1 again, the second block's pin would
// be refused as standing on a taken position.
TEST(ConvertDescription, TakesAnyNumberOfBlocks) {
  std::string description;
  std::string output = kPrefix;
  for (int i = 0; i < 2000; ++i) {
    description += "DEVICE U" + std::to_string(i) + " 1 1\r\nI A" + std::to_string(i) + " 1\r\n";
    // The pin name is cut and rebuilt on the way: A1999 is split into the stem A and the number
    // 1999, and PlacePin appends the digits again.
    output += Symbol("'U" + std::to_string(i) + "'", "1 1 1", {"L1\t1\tIN\t'A" + std::to_string(i) + "'"});
  }
  Conversion result = Convert(description);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, output);
}

}  // namespace
}  // namespace sheetkit::sym
