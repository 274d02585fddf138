#include "reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace sheetkit::sym {
namespace {

using testing::Ends;
using testing::kReturned;
using testing::ReaderRig;

// A rig whose current line is the first line of `description`.
struct LineRig : ReaderRig {
  explicit LineRig(std::string description) : ReaderRig(std::move(description)) { ReadLine(reader); }
};

TEST(ReadLine, FoldsBlanksAndCase) {
  struct Case {
    std::string raw;
    std::string normalised;
  };
  const Case cases[] = {
      {"device counter8 4 10", "DEVICE COUNTER8 4 10"},
      {"DEVICE\tCOUNTER8  \t4\t10 \t ", "DEVICE COUNTER8 4 10"},
      {" \t  i  clk\t\t5", "I CLK 5"},
      {" \t \t", ""},
      {"", ""},
      {"x", "X"},
      {"a;b # c", "A;B # C"},
      // Only a to z change case; the letters' neighbours and other bytes stay.
      {"@az[`{~\xE4\x7F", "@AZ[`{~\xE4\x7F"},
      // Only the first 255 bytes of a line are kept, and then normalised.
      {std::string(250, 'a') + "   bc d", std::string(250, 'A') + " BC"},
      {std::string(300, ' ') + "x", ""},
  };
  for (const Case& c : cases) {
    LineRig rig(c.raw + "\r\n");
    EXPECT_EQ(CurrentLine(rig.reader), c.normalised) << '"' << c.raw << '"';
  }
}

TEST(ReadLine, FoldsBlanksOfALineAcrossInputBlocks) {
  // A comment fills the first block up to a point just before its end, so
  // that the line after it, blanks and words alike, runs on into the next.
  const std::string line = "  p \t gnd  12 ";
  for (std::size_t end = kTextBufferSize - line.size(); end <= kTextBufferSize; ++end) {
    std::string description(end, 'x');
    description.front() = ';';
    description.back() = '\n';
    LineRig rig(description.append(line).append("\n"));
    EXPECT_EQ(CurrentLine(rig.reader), "P GND 12") << end;
  }
}

// Bytes a description line is made of, with blanks, tabs and lower case as
// common as in real descriptions, and every byte that ends a line or the
// input, and the NUL.
std::string RandomBytes(std::mt19937& random, std::size_t size) {
  static constexpr char kBytes[] = "  \t\t\taAbzZ{`@[09+;#\n\r\x1A\x7F\xE1\x80\xFF";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);  // the last is the NUL
  std::string bytes(size, ' ');
  // A few stop bytes at most, so that most lines run long before they end.
  std::bernoulli_distribution rare(0.02);
  for (char& c : bytes) {
    do {
      c = kBytes[pick(random)];
    } while ((c == '\n' || c == '\r' || c == '\x1A') && !rare(random));
  }
  return bytes;
}

// Every line the reader delivers, until and including the first end-of-input
// line.
std::vector<std::string> Lines(ReaderRig& rig) {
  std::vector<std::string> lines;
  do {
    ReadLine(rig.reader);
    lines.emplace_back(CurrentLine(rig.reader));
  } while (!AtEndOfInput(rig.reader));
  return lines;
}

// The lines of a description without Ctrl-Z, worked out one byte at a time
// in the plainest way: split at LF, CR LF or a lone CR, cut to 255 bytes, tabs
// made blanks and a to z upper case, blank runs made one, the ends trimmed,
// and comments passed over.
std::vector<std::string> PlainLines(const std::string& description) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < description.size()) {
    std::string raw;
    while (at < description.size() && description[at] != '\n' && description[at] != '\r') raw += description[at++];
    if (at < description.size() && description[at++] == '\r' && at < description.size() && description[at] == '\n') {
      ++at;
    }
    raw.resize(std::min(raw.size(), kLineCapacity));
    std::string line;
    for (char c : raw) {
      if (c == '\t') c = ' ';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
      line += c;
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() && (line[0] == ';' || line[0] == '#')) continue;
    lines.push_back(line);
  }
  lines.push_back("\x1A");
  return lines;
}

TEST(ReadLine, GivesThePlainLinesOfRandomDescriptions) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    // Lines of every length up to past 255 bytes, so that many of them run
    // across the edges of the input blocks, and every kind of line end.
    std::string description;
    while (description.size() < 3 * kTextBufferSize) {
      std::size_t size = std::uniform_int_distribution<std::size_t>(0, round % 4 == 0 ? 300 : 40)(random);
      std::string line = RandomBytes(random, size);
      std::erase_if(line, [](char c) { return c == '\n' || c == '\r' || c == '\x1A' || c == '\0'; });
      // Some rounds with many comments, often one after another, some of
      // them after blanks.
      if (round % 3 == 2 && random() % 3 == 0) line.insert(0, random() % 2 == 0 ? ";" : " \t#");
      static constexpr const char* kEnds[] = {"\r\n", "\n", "\r"};
      description += line + kEnds[std::uniform_int_distribution<int>(0, 2)(random)];
    }
    // Half of them end in a line without a line end.
    if (round % 2 == 1) description.append(RandomBytes(random, 30));
    std::erase_if(description, [](char c) { return c == '\x1A' || c == '\0'; });
    ReaderRig rig(description);
    ASSERT_EQ(Lines(rig), PlainLines(description)) << round;
  }
}

TEST(ReadLine, SkipsCommentsAndEndsWithCtrlZLine) {
  struct Case {
    std::string description;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {"\x1A"}},
      {"; only a comment\r\n", {"\x1A"}},
      {"I A 1\n;note\n   #note\n\t;x\nB\n", {"I A 1", "B", "\x1A"}},
      {"\n \t\n", {"", "", "\x1A"}},
      // A comment sign later in the line is text.
      {"I CLK 5 ;note", {"I CLK 5 ;NOTE", "\x1A"}},
      {"x;\n# \n;", {"X;", "\x1A"}},
      {"A\x1A\nB\n", {"A", "\x1A"}},
      {std::string(300, 'a') + "\nb", {std::string(255, 'A'), "B", "\x1A"}},
      // The 255 characters are taken before blanks are folded.
      {std::string(250, ' ') + "a    b   c", {"A", "\x1A"}},
      // The last block holds only "IJ\nCD"; the bytes after it in the buffer
      // are left from the first block ("\nGH\n" first), and must not be read.
      {"AB\nEF\nGH\n;" + std::string(kTextBufferSize - 11, 'x') + "\nIJ\nCD",
       {"AB", "EF", "GH", "IJ", "CD", "\x1A"}},
      // Comments one after another, and the lines after them of every kind:
      // lone CR, long, cut short by Ctrl-Z, the last without a line end.
      {";a\n#b\r\n ;c\rX\r;d\n" + std::string(40, 'y') + "\n;e\nZ", {"X", std::string(40, 'Y'), "Z", "\x1A"}},
      {";a\n#b\n\x1A\nB\n", {"\x1A"}},
      // Comments and lines of 17 to 32 bytes (after a first line, so that
      // the block is read already): the comment sign after 16 blanks and
      // more, after a few blanks and tabs, or after text, where it is text.
      {"A\n" + std::string(20, ' ') + ";" + std::string(5, 'c') + "\nA\n", {"A", "A", "\x1A"}},
      {"A\n\t\t  #" + std::string(20, 'c') + "\r\nB", {"A", "B", "\x1A"}},
      {"A\nAB ;" + std::string(20, 'c') + "\nZ", {"A", "AB ;" + std::string(20, 'C'), "Z", "\x1A"}},
      {"A\n;" + std::string(20, 'c') + "\x1A\nB\n", {"A", "\x1A"}},
      // A CR as the first block's last byte, its LF the next block's first:
      // the two end one line.
      {";" + std::string(kTextBufferSize - 7, 'x') + "\nXYZW\r\n;c\nB\n", {"XYZW", "B", "\x1A"}},
  };
  for (const Case& c : cases) {
    ReaderRig rig(c.description);
    EXPECT_EQ(Lines(rig), c.lines) << c.description;
  }
}

TEST(ReadLine, EndOfInputStaysAndKeepsTheCursor) {
  // The end of the file, or a Ctrl-Z with lines after it that are never read.
  for (const char* description : {"I A 1 2", "I A 1 2\r\n\x1A\r\nB C\r\n", "I A 1 2\n;x\x1A\nB\n\nC\n"}) {
    LineRig rig(description);
    EXPECT_EQ(rig.reader.Cursor, 1);
    rig.reader.Cursor = 8;
    for (int i = 0; i < 3; ++i) {
      ReadLine(rig.reader);
      EXPECT_TRUE(AtEndOfInput(rig.reader)) << description << " " << i;
      EXPECT_EQ(rig.reader.Length, 1u);
      EXPECT_EQ(rig.reader.Cursor, 8);
    }
  }
}

// How the bytes of a description fall into lines: every line end, Ctrl-Z
// wherever it stands, lines longer than 255 bytes, and line ends across the
// edge of an input block; from memory and from a file.
struct SplitCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;  // the end-of-input line left out
};

const std::string k300(300, 'x');
const std::string k255(255, 'X');

const SplitCase kSplitCases[] = {
    {"lf", "A\nB\n", {"A", "B"}},
    {"cr lf", "A\r\nB\r\n", {"A", "B"}},
    {"lone cr", "A\rB\r", {"A", "B"}},
    {"mixed ends", "A\r\rB\n\nC\r\n\r\nD", {"A", "", "B", "", "C", "", "D"}},
    {"lf cr is two ends", "A\n\rB", {"A", "", "B"}},
    {"no final line end", "A\nB", {"A", "B"}},
    {"empty", "", {}},
    {"one empty line", "\r\n", {""}},
    {"ctrl-z inside a line", "AB\x1A" "CD\nEF\n", {"AB"}},
    {"ctrl-z at a line start", "AB\n\x1A" "CD\n", {"AB"}},
    {"ctrl-z right after cr", "AB\r\x1A\nCD\n", {"AB"}},
    {"long line is cut", k300 + "\nB\n", {k255, "B"}},
    {"ctrl-z in the cut tail", k300 + "\x1A\nB\n", {k255}},
    {"tab and other bytes pass", "A\t\xE4\x01\n", {"A \xE4\x01"}},
    {"cr lf across blocks", std::string(kTextBufferSize - 1, 'y') + "\r\nB", {std::string(255, 'Y'), "B"}},
    {"line across blocks", std::string(kTextBufferSize - 2, '\n') + "ABCD\n", [] {
       std::vector<std::string> lines(kTextBufferSize - 2, "");
       lines.push_back("ABCD");
       return lines;
     }()},
};

std::vector<std::string> LinesBeforeTheEnd(ReaderRig& rig) {
  std::vector<std::string> lines = Lines(rig);
  lines.pop_back();
  return lines;
}

TEST(ReadLine, SplitsTheInputIntoLines) {
  testing::ScratchDir scratch;
  for (const SplitCase& c : kSplitCases) {
    ReaderRig from_memory(c.bytes);
    EXPECT_EQ(LinesBeforeTheEnd(from_memory), c.lines) << c.label;
    ReaderRig from_file("");
    ASSERT_TRUE(OpenInput(from_file.test.Files.Input, scratch.Write("desc", c.bytes))) << c.label;
    EXPECT_EQ(LinesBeforeTheEnd(from_file), c.lines) << c.label;
  }
}

// A NUL byte before the end of the input is a fault wherever it stands: the
// report shows the line up to it, and the caret under it.
TEST(ReadLine, ReportsANulByte) {
  struct Case {
    const char* label;
    std::string description;
    std::string report;  // after the lines read before it
    int lines_before;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"first byte of a line", "A\n" + nul + "I A 1\n", "\r\n^", 1},
      {"after a pin number", "I A 1" + nul + " 2\n", "I A 1\r\n     ^", 0},
      {"after a blank", "i a " + nul + "\n", "I A \r\n    ^", 0},
      {"after leading blanks", " \t" + nul, "\r\n^", 0},
      {"in a comment", "A\n;note" + nul + "\nB\n", ";NOTE\r\n     ^", 1},
      {"past the 255 characters used", k300 + nul + "\n", k255 + "\r\n" + std::string(255, ' ') + "^", 0},
      {"in a block after the first", std::string(kTextBufferSize, '\n') + "AB" + nul, "AB\r\n  ^",
       static_cast<int>(kTextBufferSize)},
  };
  for (const Case& c : cases) {
    ReaderRig rig(c.description);
    for (int i = 0; i < c.lines_before; ++i) ReadLine(rig.reader);
    EXPECT_EQ(Ends([&] { ReadLine(rig.reader); }), 1) << c.label;
    EXPECT_EQ(rig.test.Console(), std::string(kNulByte) + c.report) << c.label;
  }
  // After the end of the input nothing is read.
  ReaderRig after_end("A\x1A" + nul + "B\n");
  EXPECT_EQ(Ends([&] { EXPECT_EQ(Lines(after_end), (std::vector<std::string>{"A", "\x1A"})); }), testing::kReturned);
}

TEST(NextToken, StopsAtBlankPlusOrEndAndCuts) {
  struct Case {
    std::string line;
    std::uint16_t from;
    bool stop_at_plus;
    std::size_t capacity;
    std::string token;
    std::uint16_t cursor;
  };
  const Case cases[] = {
      {"I CLK 5", 3, false, 25, "CLK", 6},
      {"I CLK 5", 7, true, 4, "5", 8},
      {"I A 1+2", 5, true, 4, "1", 6},
      {"I A 1+2", 5, false, 4, "1+2", 8},
      {"I A 12345 6", 5, true, 4, "1234", 10},
      {"I A +2", 5, true, 4, "", 5},
      {"I A 1 +2", 6, true, 4, "", 6},
      {"I A", 4, true, 4, "", 4},
      {"I A", 9, true, 4, "", 9},
      {"I " + std::string(30, 'A') + "+", 3, true, 25, std::string(25, 'A'), 33},
      {"DEVICE ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 1 1", 8, false, 25, "ABCDEFGHIJKLMNOPQRSTUVWXY", 38},
      {"I CLK 5 ;NOTE", 9, true, 4, ";NOT", 14},
  };
  for (const Case& c : cases) {
    LineRig rig(c.line);
    rig.reader.Cursor = c.from;
    char token[kNameCapacity];
    std::size_t length = NextToken(rig.reader, token, c.capacity, c.stop_at_plus);
    EXPECT_EQ(std::string(token, length), c.token) << c.line << " from " << c.from;
    EXPECT_EQ(rig.reader.Cursor, c.cursor) << c.line << " from " << c.from;
  }
}

TEST(ReadNumber, ReadsDigitsAndHoldsAt16Bits) {
  struct Case {
    const char* line;
    std::uint16_t value;
    std::uint16_t cursor;
  };
  const Case cases[] = {
      {"4 10", 4, 2},       {"255", 255, 4},     {"007X", 7, 4},
      {"X4", 0, 1},         {"", 0, 1},          {"-3", 0, 1},
      {"65535", 65535, 6},  {"65536", 65535, 6}, {"65537 10", 65535, 6},
      {"99999999999999999999", 65535, 21},
  };
  for (const Case& c : cases) {
    LineRig rig(c.line);
    EXPECT_EQ(ReadNumber(rig.reader), c.value) << c.line;
    EXPECT_EQ(rig.reader.Cursor, c.cursor) << c.line;
  }
}

TEST(MatchKeyword, MatchesThePrefixOfTheLine) {
  struct Case {
    const char* line;
    const char* keyword;
    bool matches;
  };
  const Case cases[] = {
      {"DEVICE N 1 1", "DEVICE ", true}, {"DEVICE", "DEVICE ", false},
      {"DEVICEX 1 1", "DEVICE ", false}, {"LEFTSIDE", "LEFT", true},
      {"LEF", "LEFT", false},            {"POWER PINS", "POWER", true},
      {"", "TOP", false},                {"XTOP", "TOP", false},
  };
  for (const Case& c : cases) {
    LineRig rig(c.line);
    rig.reader.Cursor = 2;  // matching looks at column 1 wherever the cursor is
    EXPECT_EQ(MatchKeyword(rig.reader, c.keyword), c.matches) << c.line;
    std::uint16_t moved = c.matches ? static_cast<std::uint16_t>(std::string(c.keyword).size()) : 0;
    EXPECT_EQ(rig.reader.Cursor, 2 + moved) << c.line;
  }
}

TEST(Expect, PassesTheExpectedCharacter) {
  LineRig rig("A B");
  rig.reader.Cursor = 2;
  ExpectSpace(rig.reader);
  EXPECT_EQ(rig.reader.Cursor, 3);
  rig.reader.Cursor = 4;
  ExpectEndOfLine(rig.reader);
  EXPECT_EQ(rig.reader.Cursor, 5);
  EXPECT_EQ(rig.test.Console(), "");
}

// The error report: message, line, and the caret under the column before the
// cursor, with no line end after it.
TEST(ReportError, ShowsLineAndCaret) {
  enum Call { kSpace, kEndOfLine, kEmpty };
  struct Case {
    const char* line;
    std::uint16_t cursor;
    Call call;
    const char* report;
  };
  const Case cases[] = {
      {"DEVICE N 4", 11, kSpace, "Expected space\r\nDEVICE N 4\r\n         ^"},
      {"I CLK", 6, kSpace, "Expected space\r\nI CLK\r\n    ^"},
      {"DEVICE N 4 4 X", 13, kEndOfLine, "Expected end of line\r\nDEVICE N 4 4 X\r\n           ^"},
      {"XYZ", 1, kEmpty, "XYZ\r\n^"},
      {"XYZ", 2, kEmpty, "XYZ\r\n^"},
      {"XYZ", 3, kEmpty, "XYZ\r\n ^"},
      {" \t", 1, kEmpty, "\r\n^"},
  };
  for (const Case& c : cases) {
    LineRig rig(c.line);
    rig.reader.Cursor = c.cursor;
    int code = Ends([&] {
      if (c.call == kSpace) ExpectSpace(rig.reader);
      if (c.call == kEndOfLine) ExpectEndOfLine(rig.reader);
      if (c.call == kEmpty) ReportError(rig.reader, kNoMessage);
    });
    EXPECT_EQ(code, 1) << c.line;
    EXPECT_EQ(rig.test.Console(), c.report) << c.line;
  }
}

TEST(ReportError, IsNotReachedForGoodInput) {
  LineRig rig("DEVICE N 4 4");
  rig.reader.Cursor = 11;
  EXPECT_EQ(Ends([&] { ExpectSpace(rig.reader); }), kReturned);
  EXPECT_EQ(ReadNumber(rig.reader), 4);
  EXPECT_EQ(Ends([&] { ExpectEndOfLine(rig.reader); }), kReturned);
}

}  // namespace
}  // namespace sheetkit::sym
