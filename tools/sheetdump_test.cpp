/*
 * Checks the text a sheet dump prints at three levels: single record lines and quoted strings, a
 * whole sheet dumped in-process, and the built program run with arguments. The builder supplies
 * sheets as bytes; record tests hand a record straight to RecordLine, while the others write the
 * bytes into a temporary directory first. Expected output is spelled out down to the column
 * widths, so a change of wording or spacing has to be made here too. Its sizes and offsets follow
 * from a 32-byte header and a 3-byte frame (type, two length bytes) before each record's payload.
 */
#include "sheetdump.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/in_process.h"
#include "support/sheet_builder.h"

namespace sheetkit::dump {
namespace {

using test::Le16;
using test::Record;
using test::Sheet;
using test::Str;

// Takes a non-const string because the view is built from a mutable byte pointer. Keep the string
// alive and its size unchanged for as long as the view is in use.
RecordView ViewOf(std::string& bytes) {
  return RecordView(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

// The bytes of a sheet's only record, as the builder frames it.
std::string OnlyRecord(Sheet sheet) { return sheet.Bytes().substr(32); }

struct LineCase {
  const char* what;
  std::string bytes;  // the record, from its first byte to the end of the data
  // The whole expected line, newline included; it starts with 1000, the offset the loop passes to
  // RecordLine.
  const char* line;
};

TEST(RecordLine, ShowsTheFieldsOfEachRecordType) {
  // The second and third address lines stay unset, which is why the expected line has two empty
  // pairs of quotes between the first and the fourth.
  test::TitleBlockFields fields;
  fields.sheet_number = 3;
  fields.sheet_count = 4;
  fields.document_number = "SK-1001";
  fields.revision = "B";
  fields.title = "Memory";
  fields.organization = "Acme";
  fields.address1 = "1 Main St";
  fields.address4 = "x";
  // The columns are offset, type and payload length. The damage messages count the frame too: a
  // payload of 100 makes 103 bytes. The module port's style byte is 0xC7 | 0x20 = 0xE7, whose bits
  // 4 and 5 give style 2; of type byte 0x1b the low four bits give type 11. Literals such as
  // "\x09" "ab" are split because a and b would otherwise be read as more hex digits.
  const std::vector<LineCase> cases = {
      {"title block", test::TitleBlockRecord(fields),
       "    1000    0   335  title block  sheet 3 of 4  document \"SK-1001\"  revision \"B\"  "
       "title \"Memory\"  organization \"Acme\"  address \"1 Main St\" \"\" \"\" \"x\"\n"},
      {"title block shorter than its fields", Record(0, std::string(100, '\0')),
       "    1000    0   100  title block  (damaged: 103 bytes, the fields need 338)\n"},
      {"part", OnlyRecord(Sheet().Part("U1", "Z80")),
       "    1000    2    35  part  \"U1\" \"Z80\"\n"},
      {"part whose second name runs past the record",
       Record(2, std::string(28, ' ') + Str("U1") + "\x05" "Z8"),
       "    1000    2    34  part  (damaged: runs past the record)\n"},
      {"wire", OnlyRecord(Sheet().Wire(100, 200, 300, 65535)),
       "    1000    3     8  wire  (100,200)-(300,65535)\n"},
      {"wire of the second type", OnlyRecord(Sheet().Wire(1, 2, 3, 4, 4)),
       "    1000    4     8  wire  (1,2)-(3,4)\n"},
      {"wire too short for its second point", Record(3, Le16(1) + Le16(2) + Le16(3)),
       "    1000    3     6  wire  (1,2)-(damaged: runs past the record)\n"},
      {"module port: style code from bits 4 and 5", OnlyRecord(Sheet().Port(640, 96, 40, 0xC7 | 0x20, "D[0..7]")),
       "    1000    6    14  module port  (640,96) length 40 style 2 \"D[0..7]\"\n"},
      {"module port cut before its style", Record(6, Le16(1) + Le16(2) + "\x03"),
       "    1000    6     5  module port  (damaged: runs past the record)\n"},
      {"named object", OnlyRecord(Sheet().NamedObject("VCC")),
       "    1000    7    10  named object  \"VCC\"\n"},
      {"text", OnlyRecord(Sheet().Text(10, 20, "CPU \"core\"")),
       "    1000   11    17  text  (10,20) \"CPU \\\"core\\\"\"\n"},
      {"link text", OnlyRecord(Sheet().Text(1200, 80, "|cpu.sch")),
       "    1000   11    15  link text  (1200,80) \"|cpu.sch\"\n"},
      {"page tie shows its byte 27", OnlyRecord(Sheet().PageTie(700, 101, "2,4")),
       "    1000   11    11  page tie  (700,101) \"2,4\\x1b\"\n"},
      {"empty text is neither link nor tie", OnlyRecord(Sheet().Text(0, 0, "")),
       "    1000   11     7  text  (0,0) \"\"\n"},
      {"text that runs past the record", Record(11, Le16(5) + Le16(6) + Le16(0) + "\x09" "ab"),
       "    1000   11     9  text  (5,6) (damaged: runs past the record)\n"},
      {"a type no tool reads", Record(9, "abc"), "    1000    9     3  other\n"},
      {"high bits of the type byte ride along", OnlyRecord(Sheet().Raw(0x1B, Le16(1) + Le16(2) + Le16(1) + Str("A"))),
       "    1000   11     8  text  (1,2) \"A\"  [type byte 0x1b]\n"},
      {"end record", Record(15, ""), "    1000   15     0  end\n"},
      {"record whose frame runs past the data", Record(2, std::string(40, 'x')).substr(0, 20),
       "    1000    2    40  (damaged: 20 of its 43 bytes are in the file; the walk ends here)\n"},
      {"record cut inside its length", std::string("\x02\x05", 2),
       "    1000    2     ?  (damaged: 2 of its 3 bytes are in the file; the walk ends here)\n"},
  };
  for (const LineCase& c : cases) {
    // The cases are const and ViewOf needs a mutable string, hence the copy, which lives until the
    // line has been compared.
    std::string bytes = c.bytes;
    EXPECT_EQ(RecordLine(1000, ViewOf(bytes)), c.line) << c.what;
  }
}

TEST(Quote, EscapesEveryByteThatIsNotPlainText) {
  // The length 10 stops after \xff and leaves out the literal's terminating zero. Backslash and
  // quote gain a backslash; the other five special bytes become \x and two lower-case hex digits.
  EXPECT_EQ(Quote(std::string("a\\b\"c\r\n\x1b\x7f\xff", 10)), "\"a\\\\b\\\"c\\x0d\\x0a\\x1b\\x7f\\xff\"");
  EXPECT_EQ(Quote(""), "\"\"");
}

// Runs DumpSheet in-process on the file `name` in `dir`; returns what it
// printed and whether it ended the program.
struct DumpResult {
  std::string out;
  bool ended = false;
};

DumpResult Dump(const std::filesystem::path& dir, const std::string& name) {
  DumpResult result;
  test::CapturedIo captured;
  BufferedFile file;
  // When DumpSheet ends the program, the in-process support delivers that as an Ended exception.
  // It is recorded, not passed on, so a test can check it with the output.
  try {
    DumpSheet(captured.io, file, (dir / name).string());
  } catch (const test::Ended&) {
    result.ended = true;
  }
  // Read after the try block, so output printed before an early end is returned as well.
  result.out = captured.out;
  return result;
}

TEST(DumpSheet, ShowsHeaderRecordsAndTrailingBytes) {
  test::TempDir dir;
  Sheet sheet;
  sheet.Part("U3", "27C256").Port(200, 300, 30, 0x10, "A[0..14]").End().Trailing("xyz");
  test::WriteDesign(dir.Root(), {{"m.sch", sheet.Bytes()}});
  std::string path = (dir.Root() / "m.sch").string();
  DumpResult r = Dump(dir.Root(), "m.sch");
  EXPECT_FALSE(r.ended);
  // The sum is header 32, part 38 + 3, port 15 + 3, end record 3 and trailing 3, or 97 bytes. The
  // record area is 41 + 18 + 3 = 62, and the port starts at 32 + 41 = 73.
  EXPECT_EQ(r.out, path + ": " + std::to_string(32 + 41 + 18 + 3 + 3) + " bytes\n"
            "  header  signature \"Schematic FILE\\x0d\\x0a\"  record area 62 (through the end record: 62)\n"
            "  offset type   len  record\n"
            "      32    2    38  part  \"U3\" \"27C256\"\n"
            "      73    6    15  module port  (200,300) length 30 style 1 \"A[0..14]\"\n"
            "      91   15     0  end\n"
            "  3 bytes after the end record\n");
}

// Damage in the records is part of the report, not a failure: each case must return normally with
// its last line telling where the walk stopped.
TEST(DumpSheet, DamagedSheetsEndTheWalkAsTheToolsDo) {
  struct Case {
    const char* what;
    std::string bytes;
    // What the header line shows after the signature.
    std::string header_tail;
    // Everything below the column headings, including the count of bytes after the end record
    // where there is one.
    std::string records;
  };
  const std::vector<Case> cases = {
      {"no end record", Sheet().NamedObject("N").Bytes(), "record area 11 (no end record)",
       "      32    7     8  named object  \"N\"\n"},
      {"last record runs past the data",
       Sheet().NamedObject("N").Append(std::string("\x0b\x40\x00" "abc", 6)).Bytes(),
       "record area 17 (no end record)",
       "      32    7     8  named object  \"N\"\n"
       "      43   11    64  (damaged: 6 of its 67 bytes are in the file; the walk ends here)\n"},
      {"an end record in the middle hides the rest",
       Sheet().End().NamedObject("HIDDEN").Bytes(), "record area 3 (through the end record: 3)",
       "      32   15     0  end\n"
       "  16 bytes after the end record\n"},
      {"end record with a payload of its own", Sheet().End("zz").Bytes(),
       "record area 5 (through the end record: 5)",
       "      32   15     2  end\n"
       "  0 bytes after the end record\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteDesign(dir.Root(), {{"d.sch", c.bytes}});
    std::string path = (dir.Root() / "d.sch").string();
    DumpResult r = Dump(dir.Root(), "d.sch");
    EXPECT_FALSE(r.ended) << c.what;
    EXPECT_EQ(r.out, path + ": " + std::to_string(c.bytes.size()) + " bytes\n"
              "  header  signature \"Schematic FILE\\x0d\\x0a\"  " + c.header_tail + "\n"
              "  offset type   len  record\n" + c.records) << c.what;
  }
}

TEST(DumpSheet, HeaderCutShortHasNoRecords) {
  test::TempDir dir;
  // Twenty bytes keep the 16-byte signature whole but cut the 32-byte header, so the file is still
  // recognized as a schematic.
  test::WriteDesign(dir.Root(), {{"h.sch", Sheet().Bytes().substr(0, 20)}});
  std::string path = (dir.Root() / "h.sch").string();
  DumpResult r = Dump(dir.Root(), "h.sch");
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.out, path + ": 20 bytes\n"
            "  header  signature \"Schematic FILE\\x0d\\x0a\"  (cut short at 20 bytes: no records)\n");
}

TEST(DumpSheet, SheetsLargerThanTheToolsBufferAreShownWhole) {
  test::TempDir dir;
  Sheet sheet;
  // 65535 is the largest payload a two-byte length can state. Two such records put the next one at
  // 32 + 2 * 65538 = 131108, beyond the 131072 bytes named in the output.
  sheet.Raw(9, std::string(65535, 'a')).Raw(9, std::string(65535, 'b')).NamedObject("LAST").End();
  test::WriteDesign(dir.Root(), {{"big.sch", sheet.Bytes()}});
  DumpResult r = Dump(dir.Root(), "big.sch");
  EXPECT_FALSE(r.ended);
  EXPECT_NE(r.out.find(" bytes (more than the tools' buffer of 131072)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  131108    7    11  named object  \"LAST\"\n"), std::string::npos) << r.out;
}

// The whole program, run as users run it.
TEST(SheetdumpProgram, CommandLineAndFailures) {
  test::TempDir dir;
  // The second file has a full 32-byte header, but its signature starts with a lower-case s.
  test::WriteDesign(dir.Root(), {{"a.sch", Sheet().Wire(1, 2, 3, 4).End().Bytes()},
                                 {"not.sch", "schematic FILE\r\n" + std::string(16, '\0')}});
  const std::string a_dump =
      "a.sch: 46 bytes\n"
      "  header  signature \"Schematic FILE\\x0d\\x0a\"  record area 14 (through the end record: 14)\n"
      "  offset type   len  record\n"
      "      32    3     8  wire  (1,2)-(3,4)\n"
      "      43   15     0  end\n"
      "  0 bytes after the end record\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int exit_code;
  };
  // The first failure stops the run: after missing.sch the second a.sch is not dumped, though the
  // output before it stays. For not.sch the size line is printed before the signature is rejected.
  const std::vector<Case> cases = {
      {{}, "Usage: sheetdump sheet...\n", 1},
      {{"a.sch"}, a_dump, 0},
      {{"a.sch", "a.sch"}, a_dump + a_dump, 0},
      {{"a.sch", "missing.sch", "a.sch"}, a_dump + "\r\nI/O error 02 missing.sch", 1},
      {{"not.sch"}, "not.sch: 32 bytes\nNot a schematic file: not.sch", 1},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so a changed file is blamed on the command line that changed it.
    auto before = test::Snapshot(dir.Root());
    test::RunResult r = test::RunProgram("sheetdump", dir.Root(), c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args);
    EXPECT_EQ(test::Snapshot(dir.Root()), before) << "sheetdump changed a file";
  }
}

TEST(SheetdumpProgram, ReadsASheetItMayNotWrite) {
  auto user = test::UnprivilegedUser();
  // Root can write to a read-only file, so as root the test proves something only if the program
  // runs as another user.
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without the right to write everywhere";
  test::TempDir dir;
  test::WriteDesign(dir.Root(), {{"ro.sch", Sheet().End().Bytes()}});
  namespace fs = std::filesystem;
  fs::permissions(dir.Root() / "ro.sch", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  test::RunOptions options;
  options.args = {"ro.sch"};
  if (user) {
    options.uid = user->first;
    options.gid = user->second;
  }
  test::RunResult r = test::RunProgram("sheetdump", dir.Root(), options);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Compares just the size line: 32 bytes of header and 3 of end record.
  EXPECT_EQ(r.out.substr(0, 17), "ro.sch: 35 bytes\n");
}

}  // namespace
}  // namespace sheetkit::dump
