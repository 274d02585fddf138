// End-to-end tests of TAMEK: the real program run in a design directory,
// its answers fed through standard input. Every test compares the console
// bytes, the exit code and every sheet byte for byte; a sheet may differ
// from what it was only in the 338 bytes of its title block record.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kStart =
    "Schematic title block update v2.0\r\n"
    "Copyright (c) 2026 the sheetkit authors\r\n";
const std::string kQuestions =
    "\n* -> clear field; empty -> no change.\r\n\n"
    "Organization name:Address line 1   :Address line 2   :Address line 3   :"
    "Address line 4   :Title            :Revision number  :Document number  :"
    "Renumber sheets y/n:";
const std::string kUsage =
    "\nUsage: TAMEK [new_revision_number]\r\nInteractive mode if no parameters given.";

// Where each text of a title block record lies (its length byte), and the
// bytes TAMEK writes for it: the length byte and the field's longest value.
constexpr std::size_t kDocAt = 27, kDocWidth = 37;
constexpr std::size_t kRevAt = 64, kRevWidth = 4;
constexpr std::size_t kTitleAt = 68, kTitleWidth = 45;
constexpr std::size_t kOrgAt = 113, kOrgWidth = 37;  // bytes 150 to 157 are never written
constexpr std::size_t kAddrAt[4] = {158, 203, 248, 293};
constexpr std::size_t kAddrWidth = 45;

// A field as TAMEK stores it: length byte, characters, zeros to `width`.
std::string Stored(std::string_view text, std::size_t width) {
  std::string bytes(1, static_cast<char>(text.size()));
  bytes += text;
  bytes.resize(width, '\0');
  return bytes;
}

// Bytes to put over a title block record, counted from its first byte.
struct Patch {
  std::size_t at;
  std::string bytes;
};

std::string Numbers(std::uint16_t sheet, std::uint16_t total) { return Le16(sheet) + Le16(total); }

// The old title block every sheet starts with: non-zero filler behind every
// string, so that the zero fill shows, and an organization name of 44
// characters, so that bytes 150 to 157 hold text a write would change.
TitleBlockFields OldFields(std::uint16_t number = 7) {
  TitleBlockFields f;
  f.sheet_number = number;
  f.sheet_count = 9;
  f.document_number = "DOC-OLD-0001";
  f.revision = "X9";
  f.title = "Old title";
  f.organization = std::string(36, 'o') + "OLDTAIL!";
  f.address1 = "Old street 1";
  f.address2 = "Old town";
  f.address3 = "Old county";
  f.address4 = "Old land";
  f.bytes_7_to_26 = "abcdefghijklmnopqrst";
  f.filler = '~';
  f.extra = "RECORD-TAIL";
  return f;
}

// One sheet file and the offset of the title block record TAMEK should
// change (npos when it should change none).
struct SheetFile {
  std::string name;
  std::string bytes;
  std::size_t title_at = std::string::npos;
};

// What a sheet must hold after the run.
std::string Expected(const SheetFile& sheet, const std::vector<Patch>& patches) {
  std::string bytes = sheet.bytes;
  for (const Patch& p : patches) {
    EXPECT_NE(sheet.title_at, std::string::npos) << sheet.name;
    EXPECT_LE(p.at + p.bytes.size(), 338u);
    bytes.replace(sheet.title_at + p.at, p.bytes.size(), p.bytes);
  }
  return bytes;
}

// The design most tests run on: a root sheet PROJ.sch linking A.SCH and
// B.SCH, each with one title block among other records.
std::vector<SheetFile> ThreeSheets() {
  std::vector<SheetFile> sheets(3);
  Sheet root;
  root.Text(10, 10, "a plain text").Part("U1", "74HC00");
  sheets[0].title_at = root.Offset();
  root.TitleBlock(OldFields(1)).LinkColumn(400, 10, {"A.SCH", "B.SCH"}).Wire(1, 2, 3, 4).End();
  root.Trailing("bytes after the end");
  sheets[0].name = "PROJ.sch";
  sheets[0].bytes = root.Bytes();

  Sheet a;
  a.Wire(5, 6, 7, 8).Port(100, 50, 30, 0x10, "CLK");
  sheets[1].title_at = a.Offset();
  a.TitleBlock(OldFields(2)).NamedObject("N1").End("end payload");
  sheets[1].name = "A.SCH";
  sheets[1].bytes = a.Bytes();

  Sheet b;
  sheets[2].title_at = b.Offset();
  b.TitleBlock(OldFields(3)).Raw(9, "").End().Trailing(std::string("\0\x01junk", 6));
  sheets[2].name = "B.SCH";
  sheets[2].bytes = b.Bytes();
  return sheets;
}

// The root sheet alone: ONE.sch with no "|LINK" text.
std::vector<SheetFile> OneSheet() {
  Sheet root;
  root.Part("R1", "10K");
  SheetFile sheet{"ONE.sch", "", root.Offset()};
  root.TitleBlock(OldFields(5)).Text(50, 50, "|not a column").End();
  sheet.bytes = root.Bytes();
  return {sheet};
}

// Writes the sheets into a directory of `temp` named after the first one
// (its root sheet) and returns the directory.
fs::path WriteSheets(const TempDir& temp, const std::vector<SheetFile>& sheets) {
  fs::path dir = temp.Subdir(fs::path(sheets.front().name).stem().string());
  for (const SheetFile& s : sheets) WriteBytes(dir / s.name, s.bytes);
  return dir;
}

class TamekTest : public ::testing::Test {
 protected:
  fs::path Write(const std::vector<SheetFile>& sheets) { return WriteSheets(temp_, sheets); }

  RunResult Run(const fs::path& dir, std::vector<std::string> args, std::string input = {}) {
    return RunProgram("tamek", dir, std::move(args), std::move(input));
  }

  // Every sheet holds what it should, and no other file has appeared.
  static void ExpectSheets(const fs::path& dir, const std::vector<SheetFile>& sheets,
                           const std::vector<std::vector<Patch>>& patches) {
    std::map<std::string, std::string> expected;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      expected[sheets[i].name] = Expected(sheets[i], i < patches.size() ? patches[i] : std::vector<Patch>{});
    }
    EXPECT_EQ(Snapshot(dir), expected);
  }

  TempDir temp_;
};

// What the three sheets of ThreeSheets() get when renumbered and given
// `patch`, all but sheet `left` (0 to 2), which stays as it was.
std::vector<std::vector<Patch>> RenumberedBut(std::size_t left, const Patch& patch) {
  std::vector<std::vector<Patch>> patches(3);
  for (std::size_t i = 0; i < 3; ++i) {
    if (i != left) patches[i] = {{3, Numbers(static_cast<std::uint16_t>(i + 1), 3)}, patch};
  }
  return patches;
}

// Eight answer lines and the renumbering answer.
std::string Answers(const std::vector<std::string>& lines) {
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  return input;
}

TEST_F(TamekTest, EveryFieldSetOnEverySheet) {
  auto sheets = ThreeSheets();
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {}, Answers({"Acme Widgets", "1 Main Street", "Suite 200", "Springfield",
                                      "USA", "Main board", "C", "DOC-2026-17", "n"}));
  EXPECT_EQ(r.out, kStart + kQuestions + "Update:...\r\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<Patch> all = {
      {kOrgAt, Stored("Acme Widgets", kOrgWidth)},
      {kAddrAt[0], Stored("1 Main Street", kAddrWidth)},
      {kAddrAt[1], Stored("Suite 200", kAddrWidth)},
      {kAddrAt[2], Stored("Springfield", kAddrWidth)},
      {kAddrAt[3], Stored("USA", kAddrWidth)},
      {kTitleAt, Stored("Main board", kTitleWidth)},
      {kRevAt, Stored("C", kRevWidth)},
      {kDocAt, Stored("DOC-2026-17", kDocWidth)},
  };
  ExpectSheets(dir, sheets, {all, all, all});
}

// Sheets as the editor writes them: a title block with the sheet's size and
// date, parts with their symbols in the name table behind the end record,
// and every other record type. TAMEK changes its fields and nothing else.
std::vector<SheetFile> EditorSheets() {
  std::vector<SheetFile> sheets(2);
  const char* names[] = {"BOARD.sch", "IO.SCH"};
  for (std::uint16_t i = 0; i < 2; ++i) {
    Sheet sheet;
    sheet.Text(100, 60, "NOTES", 2);
    if (i == 0) sheet.LinkColumn(1300, 60, {"IO.SCH"}, 20);
    TitleBlockFields title;
    title.sheet_number = static_cast<std::uint16_t>(i + 5);
    title.sheet_count = 9;
    title.sheet_size = static_cast<std::uint8_t>(3 + i);
    title.date = i == 0 ? "02-JAN-1994" : "30-SEP-1993 14:05";
    title.title = "Old title";
    title.revision = "A";
    sheets[i].title_at = sheet.Offset();
    sheet.TitleBlock(title)
        .Part({.reference = "U1", .value = "74HC04", .symbol = "74HC04_DIP14"})
        .Part({.reference = "R1", .value = "10K", .symbol = "RESISTOR"})
        .Graphics(400, 400)
        .Port(100, 50, 30, 0x10, "CLK")
        .End();
    sheets[i].name = names[i];
    sheets[i].bytes = sheet.Bytes();
  }
  return sheets;
}

TEST_F(TamekTest, SheetSizeDateAndNameTableStayAsTheyWere) {
  {
    SCOPED_TRACE("every field and the numbers");
    auto sheets = EditorSheets();
    fs::path dir = Write(sheets);
    RunResult r = Run(dir, {}, Answers({"Acme Widgets", "1 Main Street", "Suite 200", "Springfield",
                                        "USA", "Main board", "C", "DOC-2026-17", "y"}));
    EXPECT_EQ(r.out, kStart + kQuestions + "Update:..\r\n");
    EXPECT_EQ(r.exit_code, 0);
    std::vector<Patch> all = {
        {kOrgAt, Stored("Acme Widgets", kOrgWidth)},
        {kAddrAt[0], Stored("1 Main Street", kAddrWidth)},
        {kAddrAt[1], Stored("Suite 200", kAddrWidth)},
        {kAddrAt[2], Stored("Springfield", kAddrWidth)},
        {kAddrAt[3], Stored("USA", kAddrWidth)},
        {kTitleAt, Stored("Main board", kTitleWidth)},
        {kRevAt, Stored("C", kRevWidth)},
        {kDocAt, Stored("DOC-2026-17", kDocWidth)},
    };
    std::vector<Patch> first = all, second = all;
    first.push_back({3, Numbers(1, 2)});
    second.push_back({3, Numbers(2, 2)});
    ExpectSheets(dir, sheets, {first, second});
  }
  {
    SCOPED_TRACE("the revision from the command line");
    TempDir temp;
    auto sheets = EditorSheets();
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {"B"});
    EXPECT_EQ(r.out, kStart + "Update:..\r\n");
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<Patch> rev = {{kRevAt, Stored("B", kRevWidth)}};
    ExpectSheets(dir, sheets, {rev, rev});
  }
}

// One answer at a time, on the root sheet alone: what the answer line does
// to the title block.
TEST_F(TamekTest, AnswersAsStored) {
  const std::string k40(40, 'G');
  const std::string k44 = "A title of exactly forty-four characters !!X";
  const std::string k50 = std::string(44, 'L') + "SPILL!";
  struct Case {
    const char* what;
    std::string input;
    std::vector<Patch> patches;
  };
  const Case kCases[] = {
      {"every answer empty", Answers({"", "", "", "", "", "", "", "", "n"}), {}},
      {"star clears the title", Answers({"", "", "", "", "", "*", "", "", "n"}),
       {{kTitleAt, std::string(45, '\0')}}},
      {"revision cut to 3", Answers({"", "", "", "", "", "", "A123", "", "n"}),
       {{kRevAt, Stored("A12", kRevWidth)}}},
      {"organization cut to 36", Answers({k40, "", "", "", "", "", "", "", "n"}),
       {{kOrgAt, Stored(k40.substr(0, 36), kOrgWidth)}}},
      {"long answer does not spill", Answers({"", k50, "next", "", "", "", "", "", "n"}),
       {{kAddrAt[0], Stored(k50.substr(0, 44), kAddrWidth)},
        {kAddrAt[1], Stored("next", kAddrWidth)}}},
      {"title of 44 kept whole", Answers({"", "", "", "", "", k44, "", "", "n"}),
       {{kTitleAt, Stored(k44, kTitleWidth)}}},
      {"document number cut to 36", Answers({"", "", "", "", "", "", "", k50, "n"}),
       {{kDocAt, Stored(k50.substr(0, 36), kDocWidth)}}},
      {"blanks and small letters kept", Answers({"  acme, inc.  ", "", "", "", "", "", "", "", ""}),
       {{kOrgAt, Stored("  acme, inc.  ", kOrgWidth)}}},
      {"star among other text is text", Answers({"", "", "", "", "*4", "", "", "", "n"}),
       {{kAddrAt[3], Stored("*4", kAddrWidth)}}},
      {"CR LF answers lose the CR", "ORG\r\n\r\n\r\n\r\n\r\nTitle \r\nB\r\n\r\ny\r\n",
       {{kOrgAt, Stored("ORG", kOrgWidth)},
        {kTitleAt, Stored("Title ", kTitleWidth)},
        {kRevAt, Stored("B", kRevWidth)},
        {0 + 3, Numbers(1, 1)}}},
      // Bytes pass as they are: no Ctrl-Z ends the input, no lone CR goes.
      {"control characters are characters", Answers({"", "", "", "", "", "A\x1a" "B\rC", "", "", "n"}),
       {{kTitleAt, Stored("A\x1a" "B\rC", kTitleWidth)}}},
      {"last answer without its line end", "\n\n\n\n\nLast\n\n\nn",
       {{kTitleAt, Stored("Last", kTitleWidth)}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    auto sheets = OneSheet();
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {}, c.input);
    EXPECT_EQ(r.out, kStart + kQuestions + "Update:.\r\n");
    EXPECT_EQ(r.exit_code, 0);
    ExpectSheets(dir, sheets, {c.patches});
  }
}

TEST_F(TamekTest, RenumberingAnswers) {
  struct Case {
    std::string answer;
    bool renumbers;
  };
  const Case kCases[] = {
      {"y\n", true}, {"Y\n", true}, {"yes\n", true}, {" y\n", false},
      {"n\n", false}, {"\n", false}, {"x y\n", false}, {"y", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    TempDir temp;
    auto sheets = ThreeSheets();
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {}, std::string(8, '\n') + c.answer);
    EXPECT_EQ(r.out, kStart + kQuestions + "Update:...\r\n");
    EXPECT_EQ(r.exit_code, 0);
    if (c.renumbers) {
      ExpectSheets(dir, sheets, {{{3, Numbers(1, 3)}}, {{3, Numbers(2, 3)}}, {{3, Numbers(3, 3)}}});
    } else {
      ExpectSheets(dir, sheets, {});
    }
  }
}

TEST_F(TamekTest, RenumberingTheRootSheetAlone) {
  auto sheets = OneSheet();
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {}, Answers({"", "", "", "", "", "", "", "", "y"}));
  EXPECT_EQ(r.out, kStart + kQuestions + "Update:.\r\n");
  EXPECT_EQ(r.exit_code, 0);
  ExpectSheets(dir, sheets, {{{3, Numbers(1, 1)}}});
}

// Pages follow the link column by y, not the order of the texts in the
// root sheet, and the column's own x only.
TEST_F(TamekTest, RenumberingFollowsTheColumn) {
  Sheet root;
  SheetFile r0{"ROOT.sch", "", root.Offset()};
  root.TitleBlock(OldFields())
      .Text(300, 30, "|THIRD.SCH")
      .Text(300, 10, "|LINK")
      .Text(300, 20, "|SECOND.SCH")
      .Text(301, 15, "|OTHER.SCH")  // another column: no sheet
      .End();
  r0.bytes = root.Bytes();
  auto one = [](const char* name) {
    Sheet s;
    SheetFile f{name, "", s.Offset()};
    s.TitleBlock(OldFields()).End();
    f.bytes = s.Bytes();
    return f;
  };
  std::vector<SheetFile> sheets = {r0, one("SECOND.SCH"), one("THIRD.SCH")};
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {}, std::string(8, '\n') + "y\n");
  EXPECT_EQ(r.out, kStart + kQuestions + "Update:...\r\n");
  EXPECT_EQ(r.exit_code, 0);
  ExpectSheets(dir, sheets, {{{3, Numbers(1, 3)}}, {{3, Numbers(2, 3)}}, {{3, Numbers(3, 3)}}});
}

TEST_F(TamekTest, ArgumentSetsTheRevisionOnly) {
  struct Case {
    std::string argument;
    std::string stored;
  };
  const Case kCases[] = {
      {"B", Stored("B", kRevWidth)},
      {"", Stored("", kRevWidth)},
      {"*", Stored("*", kRevWidth)},
      {"A123", Stored("A12", kRevWidth)},
      {" b", Stored(" b", kRevWidth)},
      {"sch", Stored("sch", kRevWidth)},
      {"A.SC", Stored("A.S", kRevWidth)},
      {std::string(300, 'r'), Stored("rrr", kRevWidth)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argument);
    TempDir temp;
    auto sheets = ThreeSheets();
    fs::path dir = WriteSheets(temp, sheets);
    // Answers on standard input are not asked for, and renumber nothing.
    RunResult r = Run(dir, {c.argument}, std::string(8, '\n') + "y\n");
    EXPECT_EQ(r.out, kStart + "Update:...\r\n");
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<Patch> rev = {{kRevAt, c.stored}};
    ExpectSheets(dir, sheets, {rev, rev, rev});
  }
}

TEST_F(TamekTest, TwoOrMoreArgumentsGiveTheUsageAndTouchNothing) {
  const std::vector<std::vector<std::string>> kArgs = {{"A", "B"}, {"", ""}, {"1", "2", "3"}};
  for (const auto& args : kArgs) {
    SCOPED_TRACE(args.size());
    TempDir temp;
    auto sheets = ThreeSheets();
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, args, "y\n");
    EXPECT_EQ(r.out, kStart + kUsage);
    EXPECT_EQ(r.exit_code, 1);
    ExpectSheets(dir, sheets, {});
  }
}

// An argument that ends in ".sch" or names a file is a sheet given where the
// revision number goes: refused with a line that says what the argument is,
// before any sheet is opened.
TEST_F(TamekTest, ASheetGivenForTheRevisionIsRefused) {
  for (const char* argument : {"PROJ.sch", "proj.SCH", "other.sch", "A.SCH", "notes", "./notes"}) {
    SCOPED_TRACE(argument);
    TempDir temp;
    auto sheets = ThreeSheets();
    sheets.push_back({"notes", "some notes", std::string::npos});
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {argument});
    EXPECT_EQ(r.out, kStart + "\r\nThe argument is the new revision number, not a sheet: " + std::string(argument));
    EXPECT_EQ(r.exit_code, 1);
    ExpectSheets(dir, sheets, {});
  }
}

// Every answer must be there: an input that ends before the last question
// has its answer (a closed terminal, a script short of lines, /dev/null)
// ends the run where it ends, and no sheet changes.
TEST_F(TamekTest, InputThatEndsBeforeTheLastAnswerChangesNothing) {
  struct Case {
    std::string input;
    int prompts;  // the prompts written before the input ended
  };
  const Case kCases[] = {
      {"", 1},
      {"ORG\nStreet\n", 3},
      {"\n\n\n\n\nLast", 7},
      {"Org\n\n\n\n\nTitle\nC\nDOC\n", 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    TempDir temp;
    auto sheets = ThreeSheets();
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {}, c.input);
    std::size_t prompts_end = 0;
    for (int i = 0; i < c.prompts; ++i) prompts_end = kQuestions.find(':', prompts_end) + 1;
    EXPECT_EQ(r.out, kStart + kQuestions.substr(0, prompts_end) +
                         "\r\nThe input ended before every question was answered; no sheet changed.");
    EXPECT_EQ(r.exit_code, 1);
    ExpectSheets(dir, sheets, {});
  }
}

// Interactive mode asks nothing of a design it could not update: the root
// sheet and every linked sheet are opened and checked first, and a fault
// ends the run before the first question with the message the update would
// give, no sheet changed.
TEST_F(TamekTest, InteractiveModeChecksTheDesignBeforeTheFirstQuestion) {
  struct Case {
    std::string what;
    std::function<void(const fs::path& dir, std::vector<SheetFile>& sheets)> damage;
    std::string out;
  };
  const Case kCases[] = {
      {"no root sheet",
       [](const fs::path& dir, std::vector<SheetFile>& sheets) {
         fs::remove(dir / "PROJ.sch");
         sheets.erase(sheets.begin());
       },
       kStart + "\r\nI/O error 02 1.sch"},
      {"a linked sheet missing",
       [](const fs::path& dir, std::vector<SheetFile>& sheets) {
         fs::remove(dir / "B.SCH");
         sheets.pop_back();
       },
       kStart + "\r\nI/O error 02 B.SCH"},
      {"a linked sheet that is no schematic",
       [](const fs::path& dir, std::vector<SheetFile>& sheets) {
         sheets[2].bytes.replace(0, 1, "s");
         sheets[2].title_at = std::string::npos;
         WriteBytes(dir / "B.SCH", sheets[2].bytes);
       },
       kStart + "Not a schematic file: B.SCH"},
      {"a waiting Kalvo journal",
       [](const fs::path& dir, std::vector<SheetFile>& sheets) {
         sheets.push_back({"kalvo.journal", "A.SCH\r\n", std::string::npos});
         WriteBytes(dir / "kalvo.journal", sheets.back().bytes);
       },
       kStart + "\r\nAn interrupted Kalvo run waits, run kalvo to complete it: kalvo.journal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    auto sheets = ThreeSheets();
    fs::path dir = WriteSheets(temp, sheets);
    c.damage(dir, sheets);
    RunResult r = Run(dir, {}, Answers({"Org", "", "", "", "", "Title", "C", "", "y"}));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 1);
    ExpectSheets(dir, sheets, {});
  }
}

// A sheet without a title block is read, left as it is, and still has its
// page; the root sheet without one still counts the design's sheets.
TEST_F(TamekTest, SheetWithoutTitleBlockIsCountedAndLeftAlone) {
  for (std::size_t bare : {0, 1}) {
    SCOPED_TRACE(bare);
    auto sheets = ThreeSheets();
    Sheet s;
    if (bare == 0) s.LinkColumn(400, 10, {"A.SCH", "B.SCH"});
    // Texts that would extend the root's column, were they taken from a
    // linked sheet.
    if (bare == 1) s.Text(400, 10, "|LINK").Text(400, 25, "|NOSUCH.SCH");
    s.Part("U9", "7400").End();
    sheets[bare].bytes = s.Bytes();
    sheets[bare].title_at = std::string::npos;
    TempDir temp;
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {}, std::string(6, '\n') + "Q\n\ny\n");
    EXPECT_EQ(r.out, kStart + kQuestions + "Update:...\r\n");
    EXPECT_EQ(r.exit_code, 0);
    ExpectSheets(dir, sheets, RenumberedBut(bare, {kRevAt, Stored("Q", kRevWidth)}));
  }
}

// The root sheet is read to its end and its last title block counts; any
// other sheet stops at its first, and its link texts count for nothing.
TEST_F(TamekTest, RootTakesItsLastTitleBlockOtherSheetsTheirFirst) {
  std::vector<SheetFile> sheets(2);
  Sheet root;
  root.TitleBlock(OldFields()).Text(10, 10, "|LINK");
  sheets[0].title_at = root.Offset();
  root.TitleBlock(OldFields()).Text(10, 20, "|A.SCH").End();
  sheets[0].name = "TWICE.sch";
  sheets[0].bytes = root.Bytes();
  Sheet a;
  a.Text(10, 30, "|NOSUCH.SCH");  // would extend the root's column, were it taken
  sheets[1].title_at = a.Offset();
  a.TitleBlock(OldFields()).TitleBlock(OldFields()).End();
  sheets[1].name = "A.SCH";
  sheets[1].bytes = a.Bytes();
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {"R"});
  EXPECT_EQ(r.out, kStart + "Update:..\r\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<Patch> rev = {{kRevAt, Stored("R", kRevWidth)}};
  ExpectSheets(dir, sheets, {rev, rev});
}

// A title block record too short for the 338 bytes, or cut off by the end
// of its file, is never written: its sheet stays as it is, keeps its page,
// and the run goes on to end with exit code 1.
TEST_F(TamekTest, TitleBlockTooShortIsLeftUnchanged) {
  const std::string whole = TitleBlockRecord(OldFields());
  std::string long_frame = whole.substr(0, 400);
  long_frame.replace(1, 2, Le16(1000));  // says 1003 bytes, 400 follow
  struct Case {
    const char* what;
    std::size_t damaged;  // which sheet carries the damaged record
    std::string record;   // put where that sheet's title block was
    bool at_end;          // the record is the last bytes of the file
  };
  const Case kCases[] = {
      {"root: payload of 334", 0, Record(0, std::string(334, 'p')), false},
      {"linked: payload of 334", 1, Record(0, std::string(334, 'p')), false},
      {"linked: type byte only", 1, std::string(1, '\x20'), true},
      {"linked: cut off after 200 bytes", 1, whole.substr(0, 200), true},
      {"linked: frame runs past the data", 1, long_frame, true},
      {"root: cut off after 337 bytes", 0, whole.substr(0, 337), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto sheets = ThreeSheets();
    Sheet s;
    if (c.damaged == 0) s.LinkColumn(400, 10, {"A.SCH", "B.SCH"});
    s.Part("U2", "74HC74").Append(c.record);
    if (!c.at_end) s.End();
    sheets[c.damaged].bytes = s.Bytes();
    sheets[c.damaged].title_at = std::string::npos;
    TempDir temp;
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, {}, Answers({"", "", "", "", "", "New", "", "", "y"}));
    const std::string kept = "Title block left unchanged (record too short): " + sheets[c.damaged].name;
    const std::string dots = c.damaged == 0 ? "\r\n" + kept + "\r\n..." : ".\r\n" + kept + "\r\n..";
    EXPECT_EQ(r.out, kStart + kQuestions + "Update:" + dots + "\r\n");
    EXPECT_EQ(r.exit_code, 1);
    ExpectSheets(dir, sheets, RenumberedBut(c.damaged, {kTitleAt, Stored("New", kTitleWidth)}));
  }
}

TEST_F(TamekTest, MissingSheetStopsTheRunWithTheSheetsBeforeItUpdated) {
  auto sheets = ThreeSheets();
  Sheet root;
  root.LinkColumn(400, 10, {"A.SCH", "MISSING.SCH", "B.SCH"});
  sheets[0].title_at = root.Offset();
  root.TitleBlock(OldFields()).End();
  sheets[0].bytes = root.Bytes();
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {"M"});
  EXPECT_EQ(r.out, kStart + "Update:..\r\nI/O error 02 MISSING.SCH");
  EXPECT_EQ(r.exit_code, 1);
  const std::vector<Patch> rev = {{kRevAt, Stored("M", kRevWidth)}};
  ExpectSheets(dir, sheets, {rev, rev, {}});
}

// An entry of the link column that names no sheet would end the walk there
// and leave the sheets behind it out: the design is refused before the
// root's title block is written, in either mode, and no sheet changes.
TEST_F(TamekTest, EmptyEntryInTheLinkColumnIsRefusedBeforeAnySheetChanges) {
  auto sheets = ThreeSheets();
  Sheet root;
  root.LinkColumn(400, 10, {"A.SCH", "", "B.SCH"});
  sheets[0].title_at = root.Offset();
  root.TitleBlock(OldFields()).End();
  sheets[0].bytes = root.Bytes();
  const std::string refusal = "Update:\r\nEmpty sheet name in link column: PROJ.sch";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case kCases[] = {
      {{"B"}, "", kStart + refusal},
      // Interactive mode refuses it before the first question.
      {{}, Answers({"Org", "", "", "", "", "Title", "C", "", "y"}), kStart + refusal.substr(refusal.find('\r'))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.size());
    TempDir temp;
    fs::path dir = WriteSheets(temp, sheets);
    RunResult r = Run(dir, c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 1);
    ExpectSheets(dir, sheets, {});
  }
}

// A linked name that is a pipe nobody writes to: the run stops there with
// the I/O error report instead of waiting for data (POSIX: EAGAIN, 11;
// Windows refuses a pipe at once, "incorrect function", 1).
TEST_F(TamekTest, LinkedPipeStopsTheRunAtOnce) {
  auto sheets = ThreeSheets();
  fs::path dir = Write(sheets);
  fs::remove(dir / "A.SCH");
  ASSERT_EQ(mkfifo((dir / "A.SCH").c_str(), 0600), 0);
  sheets.erase(sheets.begin() + 1);
  RunResult r = Run(dir, {"P"});
  EXPECT_EQ(r.out, kStart + "Update:.\r\nI/O error " + ForSystem("0B", "01") + " A.SCH");
  EXPECT_EQ(r.exit_code, 1);
  ExpectSheets(dir, sheets, {{{kRevAt, Stored("P", kRevWidth)}}});
}

TEST_F(TamekTest, SheetThatIsNoSchematicStopsTheRun) {
  auto sheets = ThreeSheets();
  sheets[1].bytes.replace(0, 1, "s");  // "schematic FILE": case counts
  sheets[1].title_at = std::string::npos;
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {"N"});
  EXPECT_EQ(r.out, kStart + "Update:.Not a schematic file: A.SCH");
  EXPECT_EQ(r.exit_code, 1);
  ExpectSheets(dir, sheets, {{{kRevAt, Stored("N", kRevWidth)}}});
}

TEST_F(TamekTest, ReadOnlySheetStopsTheRunWithTheSheetsBeforeItUpdated) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine runs only as the owner of its prefix, and gives root every right";
  std::optional<std::pair<uid_t, gid_t>> user = UnprivilegedUser();
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without the right to write every file";
  auto sheets = ThreeSheets();
  fs::path dir = Write(sheets);
  for (const SheetFile& s : sheets) fs::permissions(dir / s.name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  fs::permissions(dir / "A.SCH", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunOptions options;
  options.args = {"W"};
  if (user) {
    options.uid = user->first;
    options.gid = user->second;
  }
  RunResult r = RunProgram("tamek", dir, options);
  EXPECT_EQ(r.out, kStart + "Update:.\r\nI/O error 0D A.SCH");
  EXPECT_EQ(r.exit_code, 1);
  ExpectSheets(dir, sheets, {{{kRevAt, Stored("W", kRevWidth)}}});
}

// A sheet longer than the 131,072-byte buffer is read whole: its title block
// far behind the first 131,072 bytes is found and written in place.
TEST_F(TamekTest, SheetLargerThanTheBufferIsUpdatedWhole) {
  Sheet root;
  for (int i = 0; i < 3; ++i) root.Raw(1, std::string(60000, static_cast<char>('a' + i)));
  root.Text(400, 10, "|LINK");
  SheetFile big{"BIG.sch", "", root.Offset()};
  root.TitleBlock(OldFields()).Text(400, 20, "|A.SCH").End().Trailing(std::string(1000, 'z'));
  big.bytes = root.Bytes();
  ASSERT_GT(big.title_at, 131072u);
  Sheet a;
  SheetFile small{"A.SCH", "", a.Offset()};
  a.TitleBlock(OldFields()).End();
  small.bytes = a.Bytes();
  std::vector<SheetFile> sheets = {big, small};
  fs::path dir = Write(sheets);
  RunResult r = Run(dir, {}, Answers({"", "", "", "", "", "Big", "", "", "y"}));
  EXPECT_EQ(r.out, kStart + kQuestions + "Update:..\r\n");
  EXPECT_EQ(r.exit_code, 0);
  ExpectSheets(dir, sheets,
               {{{3, Numbers(1, 2)}, {kTitleAt, Stored("Big", kTitleWidth)}},
                {{3, Numbers(2, 2)}, {kTitleAt, Stored("Big", kTitleWidth)}}});
}

// With no sheet named after the directory, the root sheet is "1.sch".
TEST_F(TamekTest, RootSheetFallsBackToOneSch) {
  Sheet root;
  SheetFile one{"1.sch", "", root.Offset()};
  root.TitleBlock(OldFields()).End();
  one.bytes = root.Bytes();
  fs::path dir = temp_.Subdir("NONAME");
  WriteBytes(dir / one.name, one.bytes);
  RunResult r = Run(dir, {"F"});
  EXPECT_EQ(r.out, kStart + "Update:.\r\n");
  EXPECT_EQ(r.exit_code, 0);
  ExpectSheets(dir, {one}, {{{kRevAt, Stored("F", kRevWidth)}}});
}

}  // namespace
}  // namespace sheetkit::test
