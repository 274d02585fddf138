/*
 * Checks the walk along a root sheet's link column, the search for sheet files and the names
 * derived from them, mostly with tables of inputs and expected results. The walk tests build a
 * LinkState from synthetic records through AddText, then step it with Walk or count it with
 * CountSheets, without touching the disk. The file tests fill a temporary directory, enter it with
 * InDirectory and capture the console in a string, because the lookups start from the current
 * directory. Where a failed open would end the program, the end arrives as an exception that the
 * test expects.
 */
#include "linkfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/in_process.h"
#include "support/sheet_builder.h"

namespace sheetkit {
namespace {

namespace fs = std::filesystem;
using test::Le16;
using test::Record;
using test::Str;
using test::TempDir;
using test::WriteBytes;

// Makes the current directory `dir` for the life of the object.
class InDirectory {
 public:
  // The initializer saves the old directory before the body changes it. The current directory
  // belongs to the whole process, so two of these must nest and not overlap in different threads.
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  // The tests declare the object after their TempDir, so it is destroyed first and the process has
  // left the temporary directory by the time the TempDir goes.
  ~InDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// Hands one text record to AddLinkText, as a tool does while it walks the
// root sheet.
void AddText(LinkState& links, std::uint16_t x, std::uint16_t y, const std::string& text) {
  // The payload is x, y, a third 16-bit word left at zero, and then the text. The cases of
  // AddLinkTextTest cut this same layout short.
  std::string bytes = Record(11, Le16(x) + Le16(y) + Le16(0) + Str(text));
  // The bytes live only until this function returns, while the tests read the list long
  // afterwards, so the entries must hold their own copy of the text.
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  AddLinkText(links, RecordView(data.data(), data.size()));
}

// The names NextSheet (or PrevSheet) yields in `count` calls.
std::vector<std::string> Walk(LinkState& links, int count, void (*step)(LinkState&)) {
  // SheetName is copied after each step, empty or not, so the result has exactly `count` names and
  // also shows what calls past the end of the column yield.
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    step(links);
    names.push_back(links.SheetName);
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(MatchTextTest, FoldsTheTextOnlyAndComparesExactlyOrAsPrefix) {
  struct Case {
    const char* text;
    const char* pattern;
    bool exact;
    bool match;
  };
  // "{|}" is 0x7B 0x7C 0x7D and "[\]" is 0x5B 0x5C 0x5D, just 0x20 lower, the same distance as
  // from "a" to "A". A fold that subtracts 0x20 without checking the range a to z would wrongly
  // match them, and likewise 0xE4 with 0xC4.
  const Case cases[] = {
      {"/d", "/D", true, true},      {"ABC", "AB", true, false},  {"ABC", "AB", false, true},
      {"ab", "ABC", false, false},   {"u1", "U1", true, true},    {"U10", "U1", true, false},
      {"", "", true, true},          {"x", "", true, false},      {"anything", "", false, true},
      {"abc", "abc", true, false},   // the pattern is not folded
      {"{|}", "[\\]", true, false},  // only a to z fold
      {"\xE4", "\xC4", true, false}, {"A*B", "A*B", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchText(c.text, c.pattern, c.exact), c.match)
        << '"' << c.text << "\" against \"" << c.pattern << '"' << (c.exact ? " exact" : "");
  }
}

TEST(UpcaseTextTest, OnlyAToZBecomeCapitals) {
  // The characters beside the letter ranges stand here: "`" and "{" enclose a to z, "@" and "["
  // enclose A to Z. A range test that is off by one changes one of them.
  std::string text = "az09AZ`{@[\xE4\xFF*";
  UpcaseText(text);
  EXPECT_EQ(text, "AZ09AZ`{@[\xE4\xFF*");
}

// The root sheet of the usual example: a column at x 100 and a stray link
// text at x 200.
void AddExampleTexts(LinkState& links) {
  // The texts are added out of order on purpose: B at y 70 comes before the heading at y 50 and A
  // at y 60, so the walk gives A, B only if the list is sorted.
  AddText(links, 100, 70, "|   B.SCH");
  AddText(links, 200, 60, "|C.SCH");
  AddText(links, 100, 40, "|BEFORE.SCH");  // same x, above the heading
  AddText(links, 100, 50, "|LINK");
  AddText(links, 100, 60, "|A.SCH");
  AddText(links, 100, 65, "NOBAR.SCH");   // no link text at all
  AddText(links, 100, 66, " |SPACE.SCH");
  AddText(links, 100, 67, "");
}

TEST(LinkWalkTest, ForwardThenBackThenAgain) {
  LinkState links;
  AddExampleTexts(links);
  EXPECT_EQ(Walk(links, 4, NextSheet), (Names{"A.SCH", "B.SCH", "", ""}));
  // The forward walk ended standing on B, and PrevSheet names the entry it stands on before it
  // steps back. So B comes first, then A, and then nothing, since the heading is never given as a
  // sheet.
  EXPECT_EQ(Walk(links, 4, PrevSheet), (Names{"B.SCH", "A.SCH", "", ""}));
  RestartSheets(links);
  EXPECT_EQ(Walk(links, 3, NextSheet), (Names{"A.SCH", "B.SCH", ""}));
}

TEST(LinkWalkTest, ListIsOrderedByXThenYUnsignedLatestFirstAmongEquals) {
  LinkState links;
  // Read as signed, 0xFFFF would be -1 and sort before 0. Unsigned, "|high" is the last of column
  // 5, and its place 0x0005FFFF still comes before 0xFFFF0000, the place of "|far".
  AddText(links, 5, 0xFFFF, "|high");
  AddText(links, 5, 1, "|first");
  AddText(links, 5, 1, "|second");
  AddText(links, 0xFFFF, 0, "|far");
  AddText(links, 5, 0, "|low");
  AddText(links, 0, 9, "|left");
  std::vector<std::string> order;
  for (SheetLink* e = links.LinkList; e != nullptr; e = e->next) order.push_back(e->text);
  EXPECT_EQ(order, (Names{"|left", "|low", "|second", "|first", "|high", "|far"}));
}

// The list as it was built before the tree: each entry inserted by walking
// the list from its head to the first entry not before it.
std::vector<std::string> ListByInsertion(const std::vector<SheetLink>& texts) {
  std::vector<const SheetLink*> list;
  for (const SheetLink& text : texts) {
    auto place = list.begin();
    // The comparison of y is strict, so the search stops at the first entry with the same place
    // and the new one goes in front of it. With "<=" equals would keep the order in which they
    // were added.
    while (place != list.end() &&
           ((*place)->x < text.x || ((*place)->x == text.x && (*place)->y < text.y))) {
      ++place;
    }
    // The list holds pointers into `texts`, which stays unchanged while this function runs.
    list.insert(place, &text);
  }
  std::vector<std::string> order;
  for (const SheetLink* entry : list) order.push_back(entry->text);
  return order;
}

TEST(LinkWalkTest, ListOrderIsThatOfInsertionOnRandomColumns) {
  // The fixed seed gives the same columns in each run, so a failing round can be repeated by its
  // number.
  std::mt19937 random(2027);
  for (int round = 0; round < 300; ++round) {
    // Few places, so that many texts share one; x at the ends of its range
    // too.
    const std::uint16_t xs[] = {0, 1, 400, 6000, 0x7FFF, 0x8000, 0xFFFF};
    const int places = 1 + static_cast<int>(random() % 40);
    // Between 0 and 399 texts, so the empty list is among the possible cases.
    const int count = static_cast<int>(random() % 400);
    std::vector<SheetLink> texts;
    for (int i = 0; i < count; ++i) {
      SheetLink text;
      text.x = xs[random() % std::size(xs)];
      // The two draws are separate. With 40 places about one text in 40 gets y 0xFFFF and the
      // others 0 to 39; with one place the first remainder is always 0, so every y is 0xFFFF and
      // order within a column rests on the rule for equals alone.
      text.y = static_cast<std::uint16_t>(random() % places == 0 ? 0xFFFF : random() % places);
      // The sheet names carry their index, so a swap of two texts at the same place shows in the
      // comparison. The headings are all alike and cannot show it.
      text.text = i % 7 == 0 ? "|LINK" : "|P" + std::to_string(i) + ".SCH";
      texts.push_back(text);
    }
    LinkState links;
    for (const SheetLink& text : texts) AddText(links, text.x, text.y, text.text);
    std::vector<std::string> order;
    for (SheetLink* e = links.LinkList; e != nullptr; e = e->next) order.push_back(e->text);
    ASSERT_EQ(order, ListByInsertion(texts)) << "round " << round;
  }
}

TEST(LinkWalkTest, WhatHeadsTheColumn) {
  struct Case {
    const char* heading;
    bool heads;
  };
  // The whole text must be the heading, in any letter case: "|LINKS" begins with it and still
  // heads nothing, unlike the prefix match of MatchText.
  const Case cases[] = {{"|LINK", true}, {"|link", true}, {"|LiNk", true}, {"|LINKS", false},
                        {"| LINK", false}, {"|LIN", false}};
  for (const Case& c : cases) {
    LinkState links;
    AddText(links, 10, 10, c.heading);
    AddText(links, 10, 20, "|P2.SCH");
    NextSheet(links);
    EXPECT_EQ(links.SheetName, c.heads ? "P2.SCH" : "") << c.heading;
    // NextSheet has already moved the walk, and the count must come out the same as from a fresh
    // state: the root sheet plus P2 when there is a heading, else the root sheet alone.
    CountSheets(links);
    EXPECT_EQ(links.SheetTotal, c.heads ? 2 : 1) << c.heading;
  }
}

TEST(LinkWalkTest, NoHeadingMakesADesignOfOneSheet) {
  LinkState links;
  AddText(links, 10, 20, "|P2.SCH");
  EXPECT_EQ(Walk(links, 2, NextSheet), (Names{"", ""}));
  EXPECT_EQ(Walk(links, 1, PrevSheet), (Names{""}));
  // Without a heading the walk never gets under way, so the calls in both directions must leave
  // the cursor unset.
  EXPECT_EQ(links.LinkCursor, nullptr);
  CountSheets(links);
  EXPECT_EQ(links.SheetTotal, 1);
}

TEST(LinkWalkTest, EmptyNameStopsTheWalkWhereItStands) {
  LinkState links;
  AddText(links, 10, 0, "|LINK");
  AddText(links, 10, 1, "|P2");
  AddText(links, 10, 2, "|   ");
  AddText(links, 10, 3, "|P4");
  // The tools stop at the first empty name.
  EXPECT_EQ(Walk(links, 2, NextSheet), (Names{"P2", ""}));
  // The walk stands on the blank entry, so the first step back gives its empty name, the second
  // gives P2 and the third finds nothing before it.
  EXPECT_EQ(Walk(links, 3, PrevSheet), (Names{"", "P2", ""}));
  CountSheets(links);
  // The root sheet and P2 make 2. P4 is in the column but lies behind the blank entry, where the
  // walk does not get.
  EXPECT_EQ(links.SheetTotal, 2);  // the sheets the walk visits
}

TEST(LinkWalkTest, ColumnAtTheLargestX) {
  LinkState links;
  // This x equals kNoLinkColumn, the value LinkColumn has while no walk is under way. The walk
  // works here only because InColumn, not LinkColumn, tells whether one has begun.
  AddText(links, 0xFFFF, 0, "|LINK");
  AddText(links, 0xFFFF, 1, "|P2");
  AddText(links, 0xFFFF, 2, "|P3");
  EXPECT_EQ(Walk(links, 3, NextSheet), (Names{"P2", "P3", ""}));
  EXPECT_EQ(Walk(links, 3, PrevSheet), (Names{"P3", "P2", ""}));
  CountSheets(links);
  EXPECT_EQ(links.SheetTotal, 3);
}

TEST(LinkWalkTest, CountSheetsCountsTheColumn) {
  LinkState links;
  AddExampleTexts(links);
  AddText(links, 100, 80, "|D.SCH");
  CountSheets(links);
  // The root sheet, A, B and D make 4. C stands in the column at x 200, and BEFORE has the right x
  // but lies above the heading.
  EXPECT_EQ(links.SheetTotal, 4);
}

// A name is never cut: a file named by its first characters is another file.
TEST(LinkWalkTest, NameIsTakenWhole) {
  LinkState links;
  AddText(links, 1, 0, "|LINK");
  // With its "|" this text has 255 characters. A name cut to a shorter fixed size would fail the
  // comparison below.
  const std::string long_name(254, 'n');
  AddText(links, 1, 1, "|" + long_name);
  AddText(links, 1, 2, "|  " + long_name.substr(0, 200));
  AddText(links, 1, 3, "|" + std::string(100, ' ') + "FOUND");
  // Blanks after the "|" are dropped, so this long text gives an empty name, just as a short one
  // does.
  AddText(links, 1, 4, "|" + std::string(254, ' '));
  EXPECT_EQ(Walk(links, 5, NextSheet), (Names{long_name, long_name.substr(0, 200), "FOUND", "", ""}));
}

#ifdef _WIN32
// Both expectations stay side by side in one table, and this constant picks the column for the
// platform at hand.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(NamesOutsideDesignTest, AbsoluteNamesDrivesAndClimbingOutAreOutside) {
  struct Case {
    const char* name;
    bool posix;    // outside, on POSIX
    bool windows;  // outside, on Windows (where "\\" separates too)
  };
  // A name is judged by how deep its components lead. "sub/../../P2.SCH" goes to depth 1, 0 and
  // then -1, which is outside; "sub//../P2.SCH" goes to 1 and back to 0, the empty component
  // counting for nothing. "..P2.SCH" is an ordinary name, and "1:P2.SCH" names no drive because a
  // drive is a letter.
  const Case kCases[] = {
      {"P2.SCH", false, false},
      {"sub/P2.SCH", false, false},
      {"sub/deeper/P2.SCH", false, false},
      {"./P2.SCH", false, false},
      {"sub/../P2.SCH", false, false},
      {"sub//../P2.SCH", false, false},
      {"..P2.SCH", false, false},
      {"P2..SCH", false, false},
      {"../P2.SCH", true, true},
      {"..", true, true},
      {"sub/../../P2.SCH", true, true},
      {"./../P2.SCH", true, true},
      {".../P2.SCH", true, true},
      {".. /P2.SCH", true, true},
      {"/abs/P2.SCH", true, true},
      {"C:P2.SCH", true, true},
      {"c:\\DESIGN\\P2.SCH", true, true},
      {"1:P2.SCH", false, false},
      {"..\\P2.SCH", false, true},
      {"\\\\server\\share\\P2.SCH", false, true},
      {"sub\\..\\..\\P2.SCH", false, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NamesOutsideDesign(c.name), kWindows ? c.windows : c.posix) << c.name;
  }
}

// The column's names up to the first empty one are those the tools visit.
TEST(NamesOutsideDesignTest, TheFirstNameOfTheColumnOutsideIsFound) {
  LinkState links;
  AddText(links, 1, 0, "|LINK");
  AddText(links, 1, 1, "|sub/P2.SCH");
  AddText(links, 1, 2, "|  ../OUT.SCH");
  AddText(links, 1, 3, "|/abs/X.SCH");
  // This absolute name lies outside too, but in the column at x 2, which the walk never enters.
  AddText(links, 2, 1, "|/beside/the/column.SCH");
  // The name comes without its leading blanks, as NextSheet would yield it, and it is the first
  // one outside: "/abs/X.SCH" follows later in the column.
  EXPECT_EQ(FindOutsideLink(links), "../OUT.SCH");

  // The empty entry at y 2 ends the walk, so the outside name behind it would never be opened and
  // is not reported.
  LinkState after_the_end;
  AddText(after_the_end, 1, 0, "|LINK");
  AddText(after_the_end, 1, 1, "|P2.SCH");
  AddText(after_the_end, 1, 2, "|");
  AddText(after_the_end, 1, 3, "|../OUT.SCH");
  EXPECT_EQ(FindOutsideLink(after_the_end), "");
}

TEST(AddLinkTextTest, FieldsOutsideTheRecordMakeNoLinkText) {
  struct Case {
    const char* what;
    std::string payload;
  };
  // The first text claims 6 characters but its record holds the 5 of "|LINK"; the third record
  // ends after one byte of y.
  const Case cases[] = {
      {"text runs past the record", Le16(1) + Le16(2) + Le16(0) + "\x06|LINK"},
      {"no room for the text", Le16(1) + Le16(2) + Le16(0)},
      {"no room for y", Le16(1) + "\x02"},
  };
  for (const Case& c : cases) {
    LinkState links;
    // The bytes after the record lie inside the buffer, so a reader that checks against the
    // buffer's size instead of the record's would take "K" as the sixth character and keep
    // "|LINKK". The test expects the record's own end to be the limit.
    std::string bytes = Record(11, c.payload) + "K|P2.SCH";
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    AddLinkText(links, RecordView(data.data(), data.size()));
    EXPECT_EQ(links.LinkList, nullptr) << c.what;
  }
}

TEST(DerivedNameTest, ReplacesOrAddsTheExtensionOfTheLastComponent) {
  const std::string long_name = std::string(90, 'x') + ".sch";
  struct Case {
    std::string sheet;
    const char* extension;
    std::string derived;
  };
  // The dot of "sub.d" belongs to the directory part and must not be taken for an extension. In
  // ".hidden" the last dot is the first character, so the whole name is replaced and the bare
  // extension remains.
  const Case cases[] = {
      {"CPU.SCH", ".tie", "CPU.tie"},
      {"CPU", ".tie", "CPU.tie"},
      {"a.b.c", ".bak", "a.b.bak"},
      {"sub.d/P2", ".tie", "sub.d/P2.tie"},
      {"sub.d/P2.sch", ".bak", "sub.d/P2.bak"},
      {"BOARD.V2", ".sch", "BOARD.sch"},
      {"", ".sch", ".sch"},
      {".hidden", ".sch", ".sch"},
      {long_name, ".tie", std::string(90, 'x') + ".tie"},  // never cut
  };
  for (const Case& c : cases) EXPECT_EQ(DerivedName(c.sheet, c.extension), c.derived) << c.sheet;
}

struct RootCase {
  const char* what;
  std::string directory;               // made under a temporary directory
  std::vector<std::string> files;      // made in it
  std::vector<std::string> subdirs;    // made in it
  RootProbe probe;
  std::string root;
};

TEST(FindRootSheetTest, RootIsNamedAfterTheDirectory) {
  // Two components of 70 characters put the path beyond 140, which shows that the directory's name
  // is found without a short limit on the whole path.
  const std::string deep = std::string(70, 'd') + "/" + std::string(70, 'e') + "/DEEP";
  // The case of a directory called "CPU.sch" uses the read-only probe because on POSIX a directory
  // can be opened for reading. A successful open alone therefore does not prove that the candidate
  // is a file.
  const RootCase cases[] = {
      {"named after the directory", "CPU", {"CPU.sch", "1.sch"}, {}, RootProbe::kReadWrite, "CPU.sch"},
      {"no such file", "CPU", {"cpu.sc"}, {}, RootProbe::kReadWrite, "1.sch"},
      {"extension replaced", "BOARD.V2", {"BOARD.sch"}, {}, RootProbe::kReadWrite, "BOARD.sch"},
      {"other letter case", "cpu", {"CPU.SCH"}, {}, RootProbe::kReadWrite, "CPU.SCH"},
      {"fallback in other case", "cpu", {"1.SCH"}, {}, RootProbe::kReadWrite, "1.SCH"},
      {"two candidates in other cases", "cpu", {"CPU.SCH", "Cpu.Sch"}, {}, RootProbe::kReadWrite,
       "1.sch"},
      {"exact name wins", "cpu", {"cpu.sch", "CPU.SCH"}, {}, RootProbe::kReadWrite, "cpu.sch"},
      {"a directory is no candidate", "CPU", {}, {"CPU.sch"}, RootProbe::kReadOnly, "1.sch"},
      {"nor in other case", "CPU", {}, {"cpu.SCH"}, RootProbe::kReadWrite, "1.sch"},
      {"read-only probe", "CPU", {"CPU.sch"}, {}, RootProbe::kReadOnly, "CPU.sch"},
      {"deep directory", deep, {"DEEP.sch"}, {}, RootProbe::kReadWrite, "DEEP.sch"},
  };
  for (const RootCase& c : cases) {
    TempDir temp;
    fs::path dir = temp.Root() / c.directory;
    // The deep case has three levels, so the missing parents must be made as well.
    fs::create_directories(dir);
    for (const auto& f : c.files) WriteBytes(dir / f, "x");
    for (const auto& d : c.subdirs) fs::create_directory(dir / d);
    InDirectory in(dir);
    LinkState links;
    IoState io;
    std::string out;
    io.Capture = &out;
    FindRootSheet(links, io, c.probe, kFileErrorText);
    EXPECT_EQ(links.RootName, c.root) << c.what;
    EXPECT_EQ(links.SheetName, dir.filename().string()) << c.what;
    // A candidate that fails its probe is an ordinary result of the search, so nothing may appear
    // on the console even when the fallback is taken.
    EXPECT_EQ(out, "") << c.what;
  }
}

TEST(FindRootSheetTest, RootDirectoryGivesTheBareExtension) {
  InDirectory in("/");
  LinkState links;
  IoState io;
  FindRootSheet(links, io, RootProbe::kReadOnly, kSearchFileErrorText);
  // The top directory has no last component. Its name is empty, and the derived candidate is then
  // the extension alone, as DerivedName gives for an empty sheet.
  EXPECT_EQ(links.SheetName, "");
  EXPECT_EQ(links.RootCandidate, ".sch");
}

TEST(FindRootSheetTest, PendingFailureIsReportedOnceAndTheSearchGoesOn) {
  const std::string_view texts[] = {kFileErrorText, kSearchFileErrorText};
  for (std::string_view text : texts) {
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteBytes(dir / "CPU.sch", "x");
    InDirectory in(dir);
    LinkState links;
    IoState io;
    std::string out;
    io.Capture = &out;
    // The failure is pending before the search begins. FindRootSheet must take it and clear the
    // status, or it would be mistaken for the result of the probe that follows.
    SetStatus(io, 5);
    FindRootSheet(links, io, RootProbe::kReadWrite, text);
    EXPECT_EQ(out, std::string(text) + "\r\n");
    EXPECT_EQ(io.Status, 0);
    EXPECT_EQ(links.RootName, "CPU.sch");
  }
  // The text is spelled out here because the loop compares with the constant itself and would not
  // notice a change to it.
  EXPECT_EQ(kSearchFileErrorText, "&&& file error");
}

// What a tool says when its root sheet cannot be opened: the I/O error
// report on the console as always, and on standard error the names
// FindRootSheet tried and why each failed.
TEST(OpenRootSheetTest, ExplainsEveryNameTriedOnStandardError) {
  struct Case {
    const char* what;
    const char* directory;
    std::vector<std::string> files, subdirs;
    bool remove_candidate;  // the candidate goes between the probe and the open
    std::string out, err;
  };
  // The last case names one file only: the probe had found CPU.SCH, so the fallback was never
  // tried. In the others the candidate failed first, and the console reports 1.sch while standard
  // error accounts for both names.
  const Case cases[] = {
      {"a copy under another name", "copy", {"cpuboard.sch"}, {}, false, "\r\nI/O error 02 1.sch",
       "wux: no root sheet: copy.sch (named after the directory) does not exist; 1.sch does not exist\n"},
      {"the name without the directory's extension", "BOARD.V2", {}, {}, false, "\r\nI/O error 02 1.sch",
       "wux: no root sheet: BOARD.sch (named after the directory) does not exist; 1.sch does not exist\n"},
      {"a directory of the candidate's name", "cpu", {}, {"cpu.sch"}, false, "\r\nI/O error 02 1.sch",
       "wux: no root sheet: cpu.sch (named after the directory) is a directory; 1.sch does not exist\n"},
      {"a directory named 1.sch", "cpu", {}, {"1.sch"}, false, "\r\nI/O error 15 1.sch",
       "wux: no root sheet: cpu.sch (named after the directory) does not exist; 1.sch is a directory\n"},
      {"the candidate gone after the probe", "cpu", {"CPU.SCH"}, {}, true, "\r\nI/O error 02 CPU.SCH",
       "wux: no root sheet: CPU.SCH (named after the directory) does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Root() / c.directory;
    fs::create_directories(dir);
    for (const auto& f : c.files) WriteBytes(dir / f, "x");
    for (const auto& d : c.subdirs) fs::create_directory(dir / d);
    InDirectory in(dir);
    test::CapturedIo captured;
    std::string err;
    captured.io.ErrorCapture = &err;
    LinkState links;
    FindRootSheet(links, captured.io, RootProbe::kReadOnly, kSearchFileErrorText);
    // The file must go after FindRootSheet has settled on it and before the open; removed earlier,
    // it would lead to the fallback instead.
    if (c.remove_candidate) fs::remove(dir / links.RootName);
    // FindRootSheet leaves the directory's name in SheetName. OpenRootSheet opens SheetName and
    // explains a failure only when it equals RootName, so the tools' assignment is repeated here.
    links.SheetName = links.RootName;
    BufferedFile file;
    EXPECT_THROW(OpenRootSheet(captured.io, links, file, OpenMode::kReadOnly, Oversize::kReadWhole, "wux"),
                 test::Ended);
    EXPECT_EQ(captured.out, c.out);
    EXPECT_EQ(err, c.err);
  }
}

// A sheet other than the one FindRootSheet found is opened as any sheet.
TEST(OpenRootSheetTest, AnotherSheetIsNotExplained) {
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  InDirectory in(dir);
  test::CapturedIo captured;
  std::string err;
  captured.io.ErrorCapture = &err;
  LinkState links;
  FindRootSheet(links, captured.io, RootProbe::kReadWrite, kFileErrorText);
  // The directory is empty, so RootName is "1.sch" and this name differs from it. The failed open
  // then gets the console report without the explanation.
  links.SheetName = "OTHER.SCH";
  BufferedFile file;
  EXPECT_THROW(OpenRootSheet(captured.io, links, file, OpenMode::kRead, Oversize::kReadWhole, "kalvo"),
               test::Ended);
  EXPECT_EQ(captured.out, "\r\nI/O error 02 OTHER.SCH");
  EXPECT_EQ(err, "");
}

// The first entry of the link column that names no sheet; entries of other
// columns, and the heading's own place, do not count.
TEST(LinkWalkTest, FindEmptyLinkEntryFindsWhereTheColumnEndsEarly) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::string>> texts;  // x, text; y in the order given
    int empty_y;  // -1: none
  };
  const Case cases[] = {
      {"every entry names a sheet", {{10, "|LINK"}, {10, "|A"}, {10, "|B"}}, -1},
      {"between two entries", {{10, "|LINK"}, {10, "|A"}, {10, "|"}, {10, "|B"}}, 2},
      {"blanks only, first", {{10, "|LINK"}, {10, "|   "}, {10, "|A"}}, 1},
      {"last of the column", {{10, "|LINK"}, {10, "|A"}, {10, "| "}}, 2},
      {"in another column", {{10, "|LINK"}, {10, "|A"}, {20, "|"}}, -1},
      {"no heading", {{10, "|A"}, {10, "|"}}, -1},
  };
  for (const Case& c : cases) {
    LinkState links;
    std::uint16_t y = 0;
    // The position in the table becomes y, so `empty_y` is also the index of the expected entry.
    for (const auto& [x, text] : c.texts) AddText(links, x, y++, text);
    const SheetLink* empty = FindEmptyLinkEntry(links);
    // The 16-bit y widens to int, so -1 cannot be confused with any y, not even 0xFFFF.
    EXPECT_EQ(empty == nullptr ? -1 : empty->y, c.empty_y) << c.what;
  }
}

TEST(FindSheetFileTest, LooksForTheOneFileOfAnotherLetterCase) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> subdirs;
    std::string name;
    std::string found;
  };
  // With two files that match and none of the exact name, the choice would be arbitrary, so the
  // name comes back as written. "SUB/cpu.sch" also stays, because the letter case of its directory
  // is never searched.
  const Case cases[] = {
      {"exact", {"cpu.sch", "CPU.SCH"}, {}, "cpu.sch", "cpu.sch"},
      {"one other case", {"CPU.SCH"}, {}, "cpu.sch", "CPU.SCH"},
      {"two others", {"CPU.SCH", "cpu.SCH"}, {}, "Cpu.sch", "Cpu.sch"},
      {"none", {"CPU.SC"}, {}, "cpu.sch", "cpu.sch"},
      {"directory is no candidate", {}, {"CPU.SCH"}, "cpu.sch", "cpu.sch"},
      {"directory beside a file", {"sub/CPU.SCH"}, {"CPU.SCH"}, "cpu.sch", "cpu.sch"},
      {"in a directory as written", {"sub/CPU.SCH"}, {}, "sub/cpu.sch", "sub/CPU.SCH"},
      {"directory part not looked up", {"sub/CPU.SCH"}, {}, "SUB/cpu.sch", "SUB/cpu.sch"},
      {"only a to z fold", {"\xC4.SCH"}, {}, "\xE4.sch", "\xE4.sch"},
      {"empty name", {"x"}, {}, "", ""},
  };
  for (const Case& c : cases) {
    TempDir temp;
    fs::path dir = temp.Subdir("D");
    for (const auto& d : c.subdirs) fs::create_directories(dir / d);
    for (const auto& f : c.files) {
      // For "sub/CPU.SCH" this makes "sub"; for a plain name the parent is the test directory,
      // which already exists, and the call does nothing.
      fs::create_directories((dir / f).parent_path());
      WriteBytes(dir / f, "x");
    }
    InDirectory in(dir);
    EXPECT_EQ(FindSheetFile(c.name), c.found) << c.what;
    // Listed once and kept, the directory gives the same the second time.
    DirectoryListings kept;
    // The first call fills `kept` and the second is answered from it; both must agree with the
    // lookup that keeps nothing.
    EXPECT_EQ(FindSheetFile(c.name, &kept), c.found) << c.what << ", listing";
    EXPECT_EQ(FindSheetFile(c.name, &kept), c.found) << c.what << ", kept listing";
  }
}

// A kept listing is of its own directory, and an entry of it that is gone
// (or is no longer a file) is no candidate.
TEST(FindSheetFileTest, KeptListingsAreByDirectoryAndAskedAgain) {
  TempDir temp;
  fs::path dir = temp.Subdir("D");
  fs::create_directories(dir / "sub");
  WriteBytes(dir / "CPU.SCH", "x");
  WriteBytes(dir / "sub" / "Cpu.Sch", "x");
  WriteBytes(dir / "sub" / "IO.SCH", "x");
  InDirectory in(dir);
  DirectoryListings kept;
  EXPECT_EQ(FindSheetFile("cpu.sch", &kept), "CPU.SCH");
  // Folded, this is the same name as in the call before. Were the listings not kept apart by
  // directory part, the answer could be the CPU.SCH of the current directory.
  EXPECT_EQ(FindSheetFile("sub/cpu.sch", &kept), "sub/Cpu.Sch");
  EXPECT_EQ(FindSheetFile("sub/io.sch", &kept), "sub/IO.SCH");
  fs::remove(dir / "CPU.SCH");
  fs::remove(dir / "sub" / "IO.SCH");
  // A directory takes the place of the listed file under the same name, so asking whether the
  // entry still exists is not enough; it must still be a file.
  fs::create_directories(dir / "sub" / "IO.SCH");
  EXPECT_EQ(FindSheetFile("cpu.sch", &kept), "cpu.sch");
  EXPECT_EQ(FindSheetFile("sub/io.sch", &kept), "sub/io.sch");
  // The entries that are gone do not spoil the rest of the listing: this file is still there and
  // is still found.
  EXPECT_EQ(FindSheetFile("sub/cpu.sch", &kept), "sub/Cpu.Sch");
}

TEST(FindSheetFileTest, LinkedSheetTakesTheRealNameAndDerivedNamesFollowIt) {
  TempDir temp;
  fs::path dir = temp.Subdir("D");
  WriteBytes(dir / "cpu.sch", "x");
  InDirectory in(dir);
  LinkState links;
  AddText(links, 1, 1, "|LINK");
  AddText(links, 1, 2, "|CPU.SCH");
  AddText(links, 1, 3, "|MISSING.SCH");
  IoState io;
  std::string out;
  io.Capture = &out;
  // A sheet missing in every letter case ends the program. Throwing here hands control back to the
  // test, which expects the exception at the second open.
  io.End = [](int) { throw std::runtime_error("ended"); };
  BufferedFile file;
  NextSheet(links);
  EXPECT_EQ(links.SheetName, "CPU.SCH") << "as written until it is opened";
  OpenSheet(links, io, file, kSheetBufferSize, OpenMode::kRead);
  EXPECT_EQ(links.SheetName, "cpu.sch");
  EXPECT_EQ(std::string(file.Buffer, file.Limit), "x");
  CloseFile(io, file);
  EXPECT_EQ(DerivedName(links.SheetName, kTieExtension), "cpu.tie");
  NextSheet(links);
  EXPECT_EQ(links.SheetName, "MISSING.SCH");
  EXPECT_THROW(OpenSheet(links, io, file, kSheetBufferSize, OpenMode::kRead), std::runtime_error);
  // The captured text holds this one report and nothing else, so the first open, which succeeded
  // under another letter case, wrote nothing.
  EXPECT_EQ(out, IoErrorReport(2, "MISSING.SCH"));
  EXPECT_EQ(links.SheetName, "MISSING.SCH");
  // The walk back gives the real name again, without another search.
  PrevSheet(links);
  // The first step back gives MISSING.SCH, where the walk stood. The second gives the entry
  // written "CPU.SCH", whose real name was kept when OpenSheet found it.
  PrevSheet(links);
  EXPECT_EQ(links.SheetName, "cpu.sch");
}

}  // namespace
}  // namespace sheetkit
