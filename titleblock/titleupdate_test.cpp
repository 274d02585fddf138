/*
 * Tests the title block run in process, from the record search up to the command line check.
 * Sheets are built in memory, written to a temporary directory, handled by the real file code and
 * read back, so in-place writing is checked against the bytes of the whole file. A harness
 * supplies fresh link and run state for each case, keeps the console output and turns a failure
 * that would end the program into a thrown Ended.
 */
#include "titleupdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/in_process.h"
#include "support/sheet_builder.h"

namespace sheetkit::tamek {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Sheet;
using test::TempDir;
using test::WriteBytes;

using test::Ended;

// Program state whose failures throw and whose console output is kept.
struct Harness : test::CapturedIo {
  LinkState links;
  // Starts at page 1, so UpdateSheetTitle treats the sheet as the root unless a test sets another
  // page.
  TamekState state;
};

// The sheet number serves as a mark that tells which of several title blocks was found or changed.
test::TitleBlockFields Numbered(std::uint16_t number) {
  test::TitleBlockFields fields;
  fields.sheet_number = number;
  fields.filler = '#';
  return fields;
}

TEST(FindTitleBlockTest, WhichRecordCounts) {
  // The record's header still states the full length, so the walk meets it as cut off. The sheet
  // number lies within the 100 bytes kept and can still be read.
  const std::string cut = test::TitleBlockRecord(Numbered(9)).substr(0, 100);
  struct Case {
    const char* what;
    bool root;
    Sheet sheet;
    int number;     // sheet number of the record found, -1 for none
    bool fits;      // it can take the 338 bytes
  };
  // The limit is 338 bytes with the three header bytes counted: a payload of 334 makes 337 and is
  // too short, 335 makes 338 and fits. In those two cases the payload's repeated byte gives the
  // number, 0x0404 or 0x0505.
  const Case kCases[] = {
      {"root: the last of two", true,
       Sheet().TitleBlock(Numbered(1)).Part("U1", "X").TitleBlock(Numbered(2)).End(), 2, true},
      {"other: the first of two", false,
       Sheet().TitleBlock(Numbered(1)).Part("U1", "X").TitleBlock(Numbered(2)).End(), 1, true},
      {"none", true, Sheet().Part("U1", "X").End(), -1, false},
      {"behind the end record: none", false, Sheet().End().TitleBlock(Numbered(3)), -1, false},
      {"high type bits do not matter", false,
       Sheet().Raw(0xF0, test::TitleBlockRecord(Numbered(4)).substr(3)).End(), 4, true},
      {"payload 334: too short", false, Sheet().Raw(0, std::string(334, '\4')).End(), 0x0404, false},
      {"payload 335: fits", false, Sheet().Raw(0, std::string(335, '\5')).End(), 0x0505, true},
      {"root: cut off last", true, Sheet().TitleBlock(Numbered(1)).Append(cut), 9, false},
      {"other: whole first, cut off later", false,
       Sheet().TitleBlock(Numbered(1)).Append(cut), 1, true},
      {"cut off record of another type", true,
       Sheet().TitleBlock(Numbered(6)).Append(std::string("\x02\xFF\xFF", 3)), 6, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    const std::string name = (temp.Root() / "S.SCH").string();
    WriteBytes(name, c.sheet.Bytes());
    Harness h;
    BufferedFile& file = h.state.SheetFile;
    OpenFile(h.io, file, kSheetBufferSize, OpenMode::kRead, name);
    CheckSignature(h.io, file, name);
    std::optional<RecordView> found = FindTitleBlock(file, h.links, c.root);
    ASSERT_EQ(found.has_value(), c.number >= 0);
    if (found) {
      EXPECT_EQ(found->Type(), kTitleBlockRecord);
      // The record points into the file's buffer, so it is examined before CloseFile.
      EXPECT_EQ(Get16(found->Start() + kSheetNumberAt), c.number);
      EXPECT_EQ(TitleBlockFits(*found), c.fits);
    }
    CloseFile(h.io, file);
  }
}

// Only the root sheet's texts go to the link list, those behind its title
// block included.
TEST(FindTitleBlockTest, LinkTextsOfTheRootSheetOnly) {
  for (bool root : {true, false}) {
    SCOPED_TRACE(root);
    TempDir temp;
    const std::string name = (temp.Root() / "S.SCH").string();
    // The link texts stand on both sides of the title block, so the root case passes only if the
    // walk goes on behind it.
    WriteBytes(name, Sheet().Text(5, 5, "|LINK").TitleBlock().Text(5, 6, "|A.SCH").End().Bytes());
    Harness h;
    OpenFile(h.io, h.state.SheetFile, kSheetBufferSize, OpenMode::kRead, name);
    CheckSignature(h.io, h.state.SheetFile, name);
    FindTitleBlock(h.state.SheetFile, h.links, root);
    CloseFile(h.io, h.state.SheetFile);
    // Moves to the first linked sheet; with no link texts collected the name becomes empty, which
    // is also what ends the loop in RunTamek.
    NextSheet(h.links);
    EXPECT_EQ(h.links.SheetName, root ? "A.SCH" : "");
  }
}

TEST(UpdateSheetTitleTest, WritesInPlaceAndCountsThePage) {
  TempDir temp;
  const std::string name = (temp.Root() / "R.SCH").string();
  Sheet sheet;
  sheet.Text(1, 1, "|LINK").Text(1, 2, "|B.SCH").Text(1, 3, "|C.SCH");
  // Taken before the title block is added, so it is the file offset of that record's first byte.
  const std::size_t at = sheet.Offset();
  const std::string before = sheet.TitleBlock(Numbered(8)).End().Bytes();
  WriteBytes(name, before);

  Harness h;
  h.links.SheetName = name;
  h.state.RenumberOption = true;
  SetRevisionArgument(h.state, "Q7xyz");
  UpdateSheetTitle(h.io, h.links, h.state);
  EXPECT_EQ(h.out, ".");
  EXPECT_EQ(h.state.PageNumber, 2);
  // The root itself plus the two names in its link column.
  EXPECT_EQ(h.links.SheetTotal, 3);
  EXPECT_FALSE(h.state.TitleBlockKept);
  EXPECT_FALSE(h.state.SheetFile.IsOpen());

  std::string expected = before;
  // Page 1 and total 3 as 16-bit numbers, low byte first, right behind the record's three header
  // bytes.
  expected.replace(at + 3, 4, std::string("\1\0\3\0", 4));
  // The revision keeps three characters, so "Q7xyz" is stored as length 3 and "Q7x".
  expected.replace(at + 64, 4, std::string("\3Q7x", 4));
  EXPECT_EQ(ReadBytes(name), expected);
}

TEST(UpdateSheetTitleTest, ShortTitleBlockIsReportedAndKept) {
  TempDir temp;
  const std::string name = (temp.Root() / "P.SCH").string();
  // With its header the record has 303 bytes, fewer than the 338 that would be written back.
  const std::string before = Sheet().Raw(0, std::string(300, 'x')).End().Bytes();
  WriteBytes(name, before);

  Harness h;
  h.links.SheetName = name;
  // Any page but 1 takes the path of a linked sheet, with no link checks and no counting.
  h.state.PageNumber = 4;
  SetRevisionArgument(h.state, "A");
  UpdateSheetTitle(h.io, h.links, h.state);
  EXPECT_EQ(h.out, "\r\n" + std::string(kTitleBlockKeptText) + name + "\r\n.");
  EXPECT_TRUE(h.state.TitleBlockKept);
  EXPECT_EQ(h.state.PageNumber, 5);
  EXPECT_EQ(ReadBytes(name), before);
}

// Failures end the run through the one failure path, which a harness can
// catch: the console holds the same bytes the program prints.
TEST(UpdateSheetTitleTest, FailuresEndThroughTheFailurePath) {
  TempDir temp;
  const std::string missing = (temp.Root() / "GONE.SCH").string();
  const std::string wrong = (temp.Root() / "W.SCH").string();
  WriteBytes(wrong, "Schematic FILE\n\r and more");
  struct Case {
    std::string name;
    std::string out;
  };
  // The I/O error report shows at most 79 characters of the name, while the signature message
  // shows it whole.
  const Case kCases[] = {
      {missing, "\r\nI/O error 02 " + missing.substr(0, 79)},
      {wrong, "Not a schematic file: " + wrong},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.links.SheetName = c.name;
    try {
      UpdateSheetTitle(h.io, h.links, h.state);
      // Without this a call that returned normally would skip the check of the exit code
      // unnoticed.
      ADD_FAILURE() << "returned";
    } catch (const Ended& ended) {
      EXPECT_EQ(ended.code, 1);
    }
    EXPECT_EQ(h.out, c.out);
  }
}

TEST(RunTamekTest, TwoArgumentsEndWithTheUsage) {
  Harness h;
  // An answer is ready in the stream, so a read before the refusal would move its position.
  std::istringstream in("y\n");
  const std::vector<std::string> args = {"A", "B"};
  try {
    RunTamek(h.io, h.links, h.state, args, in);
    ADD_FAILURE() << "returned";
  } catch (const Ended& ended) {
    EXPECT_EQ(ended.code, 1);
  }
  EXPECT_EQ(h.out,
            "Schematic title block update v2.0\r\nCopyright (c) 2026 the sheetkit authors\r\n"
            "\nUsage: TAMEK [new_revision_number]\r\nInteractive mode if no parameters given.");
  // Nothing was read from the answers.
  EXPECT_EQ(in.tellg(), 0);
}

TEST(AskQuestionsTest, PromptsInOrderAndAnswersRecorded) {
  Harness h;
  // Nine lines: one for each of the eight fields, then the one for renumbering.
  std::istringstream in("Org\n\n\n\n\n*\nrev9\n\nY\n");
  AskQuestions(h.io, h.state, in);
  EXPECT_EQ(h.out,
            "\n* -> clear field; empty -> no change.\r\n\n"
            "Organization name:Address line 1   :Address line 2   :Address line 3   :"
            "Address line 4   :Title            :Revision number  :Document number  :"
            "Renumber sheets y/n:");
  EXPECT_TRUE(h.state.RenumberOption);
  // The title, cleared by *, and the unanswered fields all hold an empty value; the flag alone
  // tells them apart.
  const bool changed[kFieldCount] = {true, false, false, false, false, true, true, false};
  const char* values[kFieldCount] = {"Org", "", "", "", "", "", "rev", ""};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.state.Fields[i].changed, changed[i]);
    EXPECT_EQ(FieldValue(h.state.Fields[i]), values[i]);
  }
}

}  // namespace
}  // namespace sheetkit::tamek
