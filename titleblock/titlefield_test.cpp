/*
 * Checks the title field table and the functions that fill, fit, read and apply its values, with
 * no sheet file or console. Stored values are compared as whole arrays, length byte and padding
 * included, so characters left behind a text fail a test just as a wrong text does. Answers come
 * from string streams, several lines from one stream, which shows where each read stops. The last
 * two tests take answers into a fresh table and apply it to a numbered record, where a stray write
 * shows as a changed number.
 */
#include "titlefield.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace sheetkit::tamek {
namespace {

std::string Bytes(const TitleField& field) {
  return std::string(field.value.begin(), field.value.end());
}

// A value of `text` as a fitted field holds it: length byte, characters,
// zeros up to the capacity.
std::string Fitted(std::string_view text) {
  // The text may have at most kValueCapacity characters; a longer one would make the string
  // outgrow the array it is compared with.
  std::string bytes(1 + kValueCapacity, '\0');
  bytes[0] = static_cast<char>(text.size());
  bytes.replace(1, text.size(), text);
  return bytes;
}

TEST(TitleFieldTableTest, PromptsAndLimitsInAskingOrder) {
  struct Row { std::string_view prompt; std::uint8_t longest; std::size_t offset; };
  const Row kRows[] = {
      {"Organization name", 36, 113}, {"Address line 1   ", 44, 158},
      {"Address line 2   ", 44, 203},  {"Address line 3   ", 44, 248},
      {"Address line 4   ", 44, 293},  {"Title            ", 44, 68},
      {"Revision number  ", 3, 64},    {"Document number  ", 36, 27},
  };
  TitleFieldTable table = MakeTitleFieldTable();
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].prompt, kRows[i].prompt);
    EXPECT_EQ(table[i].prompt.size(), kPromptWidth);
    EXPECT_EQ(table[i].longest, kRows[i].longest);
    EXPECT_EQ(table[i].offset, kRows[i].offset);
    EXPECT_FALSE(table[i].changed);
    EXPECT_EQ(Bytes(table[i]), Fitted(""));
  }
  EXPECT_EQ(table[kRevisionField].prompt, "Revision number  ");
}

TEST(FitFieldTest, CutsToTheFieldAndZeroFills) {
  struct Case { std::uint8_t longest; std::string text; std::string stored; };
  // Forty characters are within the capacity of 44 but over the limit of 36, so this cut has to
  // come from FitField and not from SetFieldValue.
  const std::string k40(40, 'O');
  // The different last character shows a value that was cut one too short.
  const std::string k44 = std::string(43, 't') + "!";
  const Case kCases[] = {
      {3, "A123", "A12"},
      {3, "B", "B"},
      {3, "", ""},
      {36, k40, k40.substr(0, 36)},
      {44, k44, k44},
      {44, k44 + "spill", k44},  // the answer itself keeps 44 at most
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TitleField field;
    field.longest = c.longest;
    // Leave old characters behind the value: fitting must clear them.
    SetFieldValue(field, std::string(kValueCapacity, 'x'));
    SetFieldValue(field, c.text);
    FitField(field);
    EXPECT_EQ(Bytes(field), Fitted(c.stored));
  }
}

TEST(TakeAnswerTest, EmptyKeepsStarClearsOtherReplaces) {
  struct Case { std::string answer; bool changed; std::string stored; };
  const Case kCases[] = {
      {"", false, ""},
      {"*", true, ""},
      {"**", true, "**"},
      {" * ", true, " * "},
      {"  Acme, lower case  ", true, "  Acme, lower case  "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    TitleField field = MakeTitleFieldTable()[0];
    SetFieldValue(field, "old value");
    // The flag starts as the opposite of what is expected, so TakeAnswer must write it in both
    // cases: an empty answer has to set it back to false, not just leave it.
    field.changed = !c.changed;
    TakeAnswer(field, c.answer);
    EXPECT_EQ(field.changed, c.changed);
    EXPECT_EQ(Bytes(field), Fitted(c.stored));
  }
}

TEST(ReadAnswerTest, LinesAsTypedCutAndSkipped) {
  const std::string k43(43, 'a');
  const std::string k44(44, 'b');
  // The six characters behind the 44th must be dropped with their line; if they stayed in the
  // stream, the next answer would be "LOSTXX" instead of "next".
  const std::string k50 = std::string(44, 'c') + "LOSTXX";
  struct Case { std::string input; std::vector<std::string> answers; };
  const Case kCases[] = {
      {"abc\ndef\n", {"abc", "def", ""}},
      {"\n\nx\n", {"", "", "x"}},
      {" Lower Case  \n", {" Lower Case  "}},
      {k50 + "\nnext\n", {k50.substr(0, 44), "next"}},
      {k44 + "\n" + k44 + "\n", {k44, k44}},
      {"abc\r\nd\r\n", {"abc", "d"}},
      {"\r\n", {""}},
      {k43 + "\r\n", {k43}},
      {k44 + "\r\n", {k44}},
      {k44 + "\r\r\n", {k44}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\r\n", {"a\r"}},
      {"last", {"last", "", ""}},
      {"", {"", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    // Reads past the end of the input give empty answers, so input that stops early leaves the
    // remaining fields unchanged.
    for (const std::string& expected : c.answers) EXPECT_EQ(ReadAnswer(in), expected);
  }
}

TEST(ReadRenumberAnswerTest, FirstCharacterOfTheLine) {
  struct Case { std::string input; bool yes; };
  // An empty line is an answer of its own and means no: "\ny\n" is false, because the y stands on
  // the next line. A leading space also makes it no.
  const Case kCases[] = {
      {"y\n", true}, {"Y\n", true}, {"yes\n", true}, {"Yes please", true},
      {"y\r\n", true}, {" y\n", false}, {"n\n", false}, {"\n", false},
      {"\r\n", false}, {"", false}, {"\ny\n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    EXPECT_EQ(ReadRenumberAnswer(in), c.yes);
  }
}

TEST(ReadRenumberAnswerTest, SkipsTheRestOfItsLine) {
  std::istringstream in("yes indeed\nafter\n");
  EXPECT_TRUE(ReadRenumberAnswer(in));
  EXPECT_EQ(ReadAnswer(in), "after");
}

// A record whose every byte is its offset's low byte shows which bytes a
// copy reached.
std::array<std::uint8_t, kTitleBlockSize> NumberedRecord() {
  std::array<std::uint8_t, kTitleBlockSize> record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  return record;
}

TEST(ApplyTitleFieldsTest, WritesOnlyChangedFieldsAndTheirOwnBytes) {
  TitleFieldTable table = MakeTitleFieldTable();
  TakeAnswer(table[0], "ORG");                 // organization: bytes 113 to 149
  TakeAnswer(table[kRevisionField], "A123");   // revision: bytes 64 to 67
  TakeAnswer(table[5], "*");                   // title: bytes 68 to 112
  // This empties the value in the table, yet the changed flag stays false, and that flag is what
  // keeps the record's bytes.
  TakeAnswer(table[1], "");                    // address line 1: untouched
  auto record = NumberedRecord();
  ApplyTitleFields(table, record);

  auto expected = NumberedRecord();
  auto put = [&](std::size_t at, const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
  };
  // Each cut is the length byte plus the field's longest text: 37 for 36 characters, 4 for 3. The
  // title needs no cut, as 1 + 44 is the whole array.
  put(113, Fitted("ORG").substr(0, 37));
  put(64, Fitted("A12").substr(0, 4));
  put(68, Fitted(""));
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.end()),
            std::vector<std::uint8_t>(expected.begin(), expected.end()));
  // The organization's last eight bytes are never written.
  for (std::size_t i = 150; i < 158; ++i) EXPECT_EQ(record[i], static_cast<std::uint8_t>(i));
}

TEST(ApplyTitleFieldsTest, EveryFieldChangedFillsEachToItsEnd) {
  TitleFieldTable table = MakeTitleFieldTable();
  // Fifty characters exceed every limit, so each field is cut to its own longest text and its
  // length byte must equal that limit.
  for (TitleField& field : table) TakeAnswer(field, std::string(50, 'z'));
  auto record = NumberedRecord();
  ApplyTitleFields(table, record);
  for (const TitleField& field : table) {
    SCOPED_TRACE(field.prompt);
    EXPECT_EQ(record[field.offset], field.longest);
    for (std::size_t i = 1; i <= field.longest; ++i) EXPECT_EQ(record[field.offset + i], 'z');
  }
  // Numbers, the bytes between them and the document number, and the
  // organization's tail.
  for (std::size_t i = 0; i < 27; ++i) EXPECT_EQ(record[i], static_cast<std::uint8_t>(i));
  for (std::size_t i = 150; i < 158; ++i) EXPECT_EQ(record[i], static_cast<std::uint8_t>(i));
}

}  // namespace
}  // namespace sheetkit::tamek
