/*
 * Checks the sheet dump at four levels, each on bytes made in memory by the Sheet builder.
 * RecordLine and Quote are called directly, DumpSheet runs in-process against a temporary file
 * with its output captured, SheetText and SheetJson get damaged bytes straight from memory, and
 * the built program is run with real arguments. Expected output is spelled out in full in nearly
 * every case, so a change of wording or spacing in the dump has to be made here too. Offsets in
 * those texts follow from the layout: a 32-byte header, then records of three framing bytes plus
 * payload, then the name table.
 */
#include "sheetdump.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "support/in_process.h"
#include "support/sheet_builder.h"

namespace sheetkit::dump {
namespace {

using test::Le16;
using test::Record;
using test::Sheet;
using test::Str;

// The view points into the string's own storage, so the string must outlive it and must not be
// resized meanwhile. The parameter is a non-const reference because the view takes a writable
// pointer; it also keeps temporaries out.
RecordView ViewOf(std::string& bytes) {
  return RecordView(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

// The bytes of a sheet's only record, as the builder frames it.
std::string OnlyRecord(Sheet sheet) { return sheet.Bytes().substr(32); }

// One row of the RecordLine table. The bytes need not form a whole record: some rows cut the frame
// or the fields on purpose.
struct LineCase {
  const char* what;
  std::string bytes;  // the record, from its first byte to the end of the data
  // The exact line expected, with its closing line feed.
  const char* line;
};

// Each row is rendered with no sheet around it, which is why every part says that its symbol is
// not in the table. The rows pair sound records with cut ones, to pin down how far the fields are
// shown before the damage is reported.
TEST(RecordLine, ShowsTheFieldsOfEachRecordType) {
  test::TitleBlockFields fields;
  fields.sheet_number = 3;
  fields.sheet_count = 4;
  fields.document_number = "SK-1001";
  fields.revision = "B";
  fields.title = "Memory";
  fields.organization = "Acme";
  fields.address1 = "1 Main St";
  fields.address4 = "x";
  // Size codes are shown as letters, 3 as D here and 4 as E in the JSON test; 9 has no letter and
  // is shown as unknown.
  fields.sheet_size = 3;
  fields.date = "02-JAN-1994";
  test::PartFields rotated{.reference = "R7", .value = "4K7"};
  rotated.x = 1230;
  rotated.y = 450;
  // Label offsets are signed and relative to the part, so a negative value must come back as -20
  // and not as 65516.
  rotated.reference_dx = -20;
  rotated.reference_dy = 5;
  rotated.value_dx = 20;
  rotated.value_dy = -5;
  // 0xE1 packs three things: 0x80 is the mirror bit, 0x60 holds three quarter turns (270 degrees),
  // and the low bit gives unit 1. The JSON test uses 0xA0, which is mirrored with one quarter
  // turn.
  rotated.orientation = 0xE1;
  // 0x02 hides the reference and 0x04 the value. The expected lines show 0x46, because a part with
  // attributes also carries 0x40.
  rotated.flags = 0x06;
  // Seven empty attributes come first so that the text lands in the eighth. An empty one still
  // takes five bytes, two offsets of two bytes and a zero length byte.
  rotated.attributes.resize(7);
  rotated.attributes.push_back({0, 30, "AXIAL400"});
  // The length column counts the payload without its three framing bytes. A part has 28 fixed
  // bytes and two strings, each led by a length byte: U1 and Z80 give 28 + 3 + 4 = 35. The turned
  // part adds 7 * 5 bytes for the empty attributes and 13 for the last one, which makes 83. Cut to
  // 60 bytes, it keeps 25 bytes of attributes, so exactly five are shown before the damage. The
  // title block is judged as a whole instead: with 103 of 338 bytes none of its fields appear.
  const std::vector<LineCase> cases = {
      {"title block", test::TitleBlockRecord(fields),
       "    1000    0   335  title block  sheet 3 of 4  size D  date \"02-JAN-1994\"  document \"SK-1001\"  "
       "revision \"B\"  title \"Memory\"  organization \"Acme\"  address \"1 Main St\" \"\" \"\" \"x\"\n"},
      {"title block of an unknown size", test::TitleBlockRecord({.sheet_size = 9, .date = ""}),
       "    1000    0   335  title block  sheet 1 of 1  size 9 (unknown)  date \"\"  document \"\"  "
       "revision \"\"  title \"\"  organization \"\"  address \"\" \"\" \"\" \"\"\n"},
      {"title block shorter than its fields", Record(0, std::string(100, '\0')),
       "    1000    0   100  title block  (damaged: 103 bytes, the fields need 338)\n"},
      {"part", OnlyRecord(Sheet().Part("U1", "Z80")),
       "    1000    2    35  part  \"U1\" \"Z80\"  symbol (none in the table)  at (100,100) upright  "
       "reference (0,-10) value (0,10)\n"},
      {"part turned, mirrored, its labels hidden, with attributes", OnlyRecord(Sheet().Part(rotated)),
       "    1000    2    83  part  \"R7\" \"4K7\"  symbol (none in the table)  at (1230,450) "
       "turned 270 degrees, mirrored, unit 1  reference (-20,5) value (20,-5)  "
       "flags 0x46 (reference hidden, value hidden, attributes)  attributes (0,0) \"\" (0,0) \"\" "
       "(0,0) \"\" (0,0) \"\" (0,0) \"\" (0,0) \"\" (0,0) \"\" (0,30) \"AXIAL400\"\n"},
      {"part whose attributes run past the record",
       Record(2, OnlyRecord(Sheet().Part(rotated)).substr(3, 60)),
       "    1000    2    60  part  \"R7\" \"4K7\"  symbol (none in the table)  at (1230,450) "
       "turned 270 degrees, mirrored, unit 1  reference (-20,5) value (20,-5)  "
       "flags 0x46 (reference hidden, value hidden, attributes)  attributes (0,0) \"\" (0,0) \"\" "
       "(0,0) \"\" (0,0) \"\" (0,0) \"\" (damaged: runs past the record)\n"},
      {"sheet symbol", OnlyRecord(Sheet().SheetSymbol(300, 400, 120, 80, "memory.sch", "MEMORY")),
       "    1000    1    31  sheet symbol  (300,400) 120 x 80  file \"memory.sch\"  text \"MEMORY\"\n"},
      {"part whose second name runs past the record",
       Record(2, std::string(28, ' ') + Str("U1") + "\x05" "Z8"),
       "    1000    2    34  part  \"U1\" (damaged: runs past the record)\n"},
      {"part cut before its names", Record(2, std::string(20, '\0')),
       "    1000    2    20  part  (damaged: runs past the record)\n"},
      {"wire", OnlyRecord(Sheet().Wire(100, 200, 300, 65535)),
       "    1000    3     8  wire  (100,200)-(300,65535)\n"},
      {"bus", OnlyRecord(Sheet().Bus(1, 2, 3, 4)),
       "    1000    4     8  bus  (1,2)-(3,4)\n"},
      {"junction", OnlyRecord(Sheet().Junction(250, 200)), "    1000    5     4  junction  (250,200)\n"},
      {"bus entry", OnlyRecord(Sheet().BusEntry(110, 260, 2)),
       "    1000    8     5  bus entry  (110,260) direction 2\n"},
      {"dashed line", OnlyRecord(Sheet().DashedLine(40, 50, 90, 50)),
       "    1000    9     8  dashed line  (40,50)-(90,50)\n"},
      {"power object", OnlyRecord(Sheet().Power(600, 100, 0x00, "VCC")),
       "    1000   10     9  power  (600,100) points up, circle \"VCC\"\n"},
      {"ground object", OnlyRecord(Sheet().Power(600, 160, 0x06, "GND")),
       "    1000   10     9  power  (600,160) points down, bar \"GND\"\n"},
      {"power object without its name", Record(10, Le16(1) + Le16(2) + "\x0f"),
       "    1000   10     5  power  (1,2) points right, wave (damaged: runs past the record)\n"},
      {"no-connect marker", OnlyRecord(Sheet().NoConnect(700, 480)),
       "    1000   12     4  no-connect  (700,480)\n"},
      {"wire too short for its second point", Record(3, Le16(1) + Le16(2) + Le16(3)),
       "    1000    3     6  wire  (1,2)-(damaged: runs past the record)\n"},
      {"module port: style code from bits 4 and 5", OnlyRecord(Sheet().Port(640, 96, 40, 0xC7 | 0x20, "D[0..7]")),
       "    1000    6    14  module port  (640,96) length 40 style 2 pointed right \"D[0..7]\"\n"},
      {"module port, plain", OnlyRecord(Sheet().Port(10, 20, 30, 0x00, "CLK")),
       "    1000    6    10  module port  (10,20) length 30 style 0 plain \"CLK\"\n"},
      {"module port cut before its style", Record(6, Le16(1) + Le16(2) + "\x03"),
       "    1000    6     5  module port  (1,2) length 3 (damaged: runs past the record)\n"},
      {"label", OnlyRecord(Sheet().NamedObject("VCC")),
       "    1000    7    10  label  (100,100) size 1 \"VCC\"\n"},
      {"label, vertical", OnlyRecord(Sheet().Label(500, 210, "A0", -1)),
       "    1000    7     9  label  (500,210) size -1 vertical \"A0\"\n"},
      {"text", OnlyRecord(Sheet().Text(10, 20, "CPU \"core\"")),
       "    1000   11    17  text  (10,20) size 1 \"CPU \\\"core\\\"\"\n"},
      {"text of size 3, vertical", OnlyRecord(Sheet().Text(10, 20, "BIG", static_cast<std::uint16_t>(-3))),
       "    1000   11    10  text  (10,20) size -3 vertical \"BIG\"\n"},
      {"link text", OnlyRecord(Sheet().Text(1200, 80, "|cpu.sch")),
       "    1000   11    15  link text  (1200,80) size 1 \"|cpu.sch\"\n"},
      {"page tie shows its byte 27", OnlyRecord(Sheet().PageTie(700, 101, "2,4")),
       "    1000   11    11  page tie  (700,101) size 1 \"2,4\\x1b\"\n"},
      {"empty text is neither link nor tie", OnlyRecord(Sheet().Text(0, 0, "")),
       "    1000   11     7  text  (0,0) size 1 \"\"\n"},
      {"text that runs past the record", Record(11, Le16(5) + Le16(6) + Le16(0) + "\x09" "ab"),
       "    1000   11     9  text  (5,6) size 0 (damaged: runs past the record)\n"},
      {"a type real sheets do not hold is shown raw", Record(13, "abc"),
       "    1000   13     3  unknown type 13  payload 61 62 63\n"},
      {"type 14 without a payload", Record(14, ""), "    1000   14     0  unknown type 14  payload (none)\n"},
      {"high bits of the type byte ride along", OnlyRecord(Sheet().Raw(0x1B, Le16(1) + Le16(2) + Le16(1) + Str("A"))),
       "    1000   11     8  text  (1,2) size 1 \"A\"  [type byte 0x1b]\n"},
      {"end record", Record(15, ""), "    1000   15     0  end\n"},
      {"end record with a payload", Record(15, "pay"), "    1000   15     3  end  payload 70 61 79\n"},
      {"record whose frame runs past the data", Record(2, std::string(40, 'x')).substr(0, 20),
       "    1000    2    40  (damaged: 20 of its 43 bytes are in the file; the walk ends here)\n"},
      {"record cut inside its length", std::string("\x02\x05", 2),
       "    1000    2     ?  (damaged: 2 of its 3 bytes are in the file; the walk ends here)\n"},
  };
  // A frame that runs past the data is reported differently from fields that run past their
  // record. The first ends the walk and gives the bytes present against those needed, 20 of 40 + 3
  // = 43; when the cut falls inside the length itself, the length is shown as a question mark.
  for (const LineCase& c : cases) {
    // The row is const and ViewOf needs a writable string, so each row is copied first. The copy
    // lives until the line has been compared.
    std::string bytes = c.bytes;
    // The offset is only printed, not used to find the bytes, so one made-up value of 1000 serves
    // every row.
    EXPECT_EQ(RecordLine(1000, ViewOf(bytes)), c.line) << c.what;
  }
}

// Backslash and quote get a backslash before them, while control bytes, 0x7f and bytes above it
// become \x and two hex digits. Line breaks are written the same way, so a quoted text cannot
// break the one-line-per-record layout.
TEST(Quote, EscapesEveryByteThatIsNotPlainText) {
  EXPECT_EQ(Quote(std::string("a\\b\"c\r\n\x1b\x7f\xff", 10)), "\"a\\\\b\\\"c\\x0d\\x0a\\x1b\\x7f\\xff\"");
  EXPECT_EQ(Quote(""), "\"\"");
}

// Runs DumpSheet in-process on the file `name` in `dir`; returns what it
// printed and whether it ended the program.
struct DumpResult {
  std::string out;
  bool ended = false;
};

// The captured io reports the end of the program as a test::Ended exception, which is caught here,
// so a failing sheet ends the call and not the test process. Any other exception passes through
// and fails the test.
DumpResult Dump(const std::filesystem::path& dir, const std::string& name) {
  DumpResult result;
  test::CapturedIo captured;
  BufferedFile file;
  try {
    DumpSheet(captured.io, file, (dir / name).string());
  } catch (const test::Ended&) {
    result.ended = true;
  }
  // Copied after the try block, so that output written before an early end is returned as well.
  result.out = captured.out;
  return result;
}

// Follows one sheet from header to trailing bytes. The part takes 3 + 38 bytes, the port 3 + 15
// and the end record 3, so the record area is 62 and the name table starts at 32 + 62 = 94.
TEST(DumpSheet, ShowsHeaderRecordsAndTrailingBytes) {
  test::TempDir dir;
  Sheet sheet;
  // A name in the table is a length byte and its characters, so 27C256 takes 7 bytes. After it the
  // x of xyz is read as a length of 120, far more than the two bytes left, which brings the
  // warning, and the table still counts one name.
  sheet.Part("U3", "27C256").Port(200, 300, 30, 0x10, "A[0..14]").End().Trailing("xyz");
  test::WriteDesign(dir.Root(), {{"m.sch", sheet.Bytes()}});
  std::string path = (dir.Root() / "m.sch").string();
  DumpResult r = Dump(dir.Root(), "m.sch");
  EXPECT_FALSE(r.ended);
  // The trailing bytes stand behind the name table, where a reader takes
  // them for one more name.
  EXPECT_EQ(r.out, path + ": " + std::to_string(32 + 41 + 18 + 3 + 7 + 3) + " bytes\n"
            "  header  signature \"Schematic FILE\\x0d\\x0a\"  record area 62 (through the end record: 62)"
            "  cursor (500,400) zoom 2\n"
            "  offset type   len  record\n"
            "      32    2    38  part  \"U3\" \"27C256\"  symbol \"27C256\"  at (100,100) upright  "
            "reference (0,-10) value (0,10)\n"
            "      73    6    15  module port  (200,300) length 30 style 1 pointed left \"A[0..14]\"\n"
            "      91   15     0  end\n"
            "  10 bytes after the end record\n"
            "  name table  at 94, 1 name\n"
            "      94  \"27C256\"\n"
            "  warning: the last name of the table runs past the end of the file\n");
}

// None of these sheets ends the program: the walk stops at the end record, at the end of the data
// or at the first record that does not fit, and the rest of the dump is still written. The name
// table is then looked for at 32 plus the record-area size from the header, whether or not an end
// record was found.
TEST(DumpSheet, DamagedSheetsEndTheWalkAsTheToolsDo) {
  struct Case {
    const char* what;
    std::string bytes;
    // The part of the header line that differs between the rows: the size the header states, and
    // where the walk found the end record.
    std::string header_tail;
    std::string records;
  };
  // In the third row the hidden label is read as names. Its type byte 7 serves as a length and
  // takes the next seven bytes, the zero that follows is an empty name at 43, and the label's own
  // length byte 6 gives HIDDEN at 44. In the second row the last record claims 64 bytes of
  // payload, so 67 with its frame, and has 6.
  const std::vector<Case> cases = {
      {"no end record", Sheet().NamedObject("N").Bytes(), "record area 11 (no end record)",
       "      32    7     8  label  (100,100) size 1 \"N\"\n"
       "  name table  at 43, 0 names\n"
       "  warning: the record-area size puts the table at 43, but the sheet has no end record\n"},
      {"last record runs past the data",
       Sheet().NamedObject("N").Append(std::string("\x0b\x40\x00" "abc", 6)).Bytes(),
       "record area 17 (no end record)",
       "      32    7     8  label  (100,100) size 1 \"N\"\n"
       "      43   11    64  (damaged: 6 of its 67 bytes are in the file; the walk ends here)\n"
       "  name table  at 49, 0 names\n"
       "  warning: the record-area size puts the table at 49, but the sheet has no end record\n"},
      {"an end record in the middle hides the rest: its bytes are read as names",
       Sheet().End().NamedObject("HIDDEN").Bytes(), "record area 3 (through the end record: 3)",
       "      32   15     0  end\n"
       "  16 bytes after the end record\n"
       "  name table  at 35, 3 names\n"
       "      35  \"\\x0d\\x00d\\x00d\\x00\\x01\"\n"
       "      43  \"\"\n"
       "      44  \"HIDDEN\"\n"
       "  warning: the table holds 3 names for 0 parts\n"},
      {"end record with a payload of its own", Sheet().End("zz").Bytes(),
       "record area 5 (through the end record: 5)",
       "      32   15     2  end  payload 7a 7a\n"
       "  0 bytes after the end record\n"
       "  name table  at 37, 0 names\n"},
  };
  for (const Case& c : cases) {
    // Each row gets a directory of its own, so no file of an earlier row can be read by mistake.
    test::TempDir dir;
    test::WriteDesign(dir.Root(), {{"d.sch", c.bytes}});
    std::string path = (dir.Root() / "d.sch").string();
    DumpResult r = Dump(dir.Root(), "d.sch");
    EXPECT_FALSE(r.ended) << c.what;
    EXPECT_EQ(r.out, path + ": " + std::to_string(c.bytes.size()) + " bytes\n"
              "  header  signature \"Schematic FILE\\x0d\\x0a\"  " + c.header_tail +
              "  cursor (500,400) zoom 2\n"
              "  offset type   len  record\n" + c.records) << c.what;
  }
}

// Two parts, each shown with its symbol from the name table; what is wrong
// with the table is said, and the dump goes on.
TEST(DumpSheet, TheNameTableAndWhatIsWrongWithIt) {
  // Returns a fresh sheet for each row to finish in its own way, without an end record yet. U1 has
  // a symbol name that differs from its value, while R1 names none and gets its value, 10K, as its
  // name in the table.
  auto two_parts = [] {
    Sheet s;
    s.Part({.reference = "U1", .value = "74HC04", .symbol = "HEX_INV"}).Part("R1", "10K");
    return s;
  };
  // The record lines are the same in every row except for the symbols. %0 and %1 mark the places
  // where each row's own symbols are filled in.
  const std::string records =
      "  offset type   len  record\n"
      "      32    2    38  part  \"U1\" \"74HC04\"  symbol %0  at (100,100) upright  reference (0,-10) value (0,10)\n"
      "      73    2    35  part  \"R1\" \"10K\"  symbol %1  at (160,100) upright  reference (0,-10) value (0,10)\n"
      "     111   15     0  end\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string area;
    // The symbol text for U1 and R1 in that order, with its quotes, or the words for a name that
    // is not there.
    std::string symbols[2];
    std::string tail;
  };
  // Names go to the parts by position, first name to first part. The records take 41 + 38 + 3 = 82
  // bytes, so the table belongs at 114. With a stated size of 81 it is read from 113, where the
  // high byte of the end record's length is a zero and counts as an empty name: U1 gets that, R1
  // gets HEX_INV, and 10K is left over as a third name.
  const std::vector<Case> cases = {
      {"a name per part", two_parts().End().Bytes(), "82 (through the end record: 82)",
       {"\"HEX_INV\"", "\"10K\""},
       "  12 bytes after the end record\n"
       "  name table  at 114, 2 names\n"
       "     114  \"HEX_INV\"\n"
       "     122  \"10K\"\n"},
      {"missing", two_parts().End().NoNameTable().Bytes(), "82 (through the end record: 82)",
       {"(none in the table)", "(none in the table)"},
       "  0 bytes after the end record\n"
       "  name table  at 114, 0 names\n"
       "  warning: the part name table is missing: the file ends at 114 with 2 parts to name\n"},
      {"short", two_parts().End().NameTable({"HEX_INV"}).Bytes(), "82 (through the end record: 82)",
       {"\"HEX_INV\"", "(none in the table)"},
       "  8 bytes after the end record\n"
       "  name table  at 114, 1 name\n"
       "     114  \"HEX_INV\"\n"
       "  warning: the table holds 1 name for 2 parts: the file is cut short\n"},
      {"more names than parts", two_parts().End().NameTable({"A", "B", "C"}).Bytes(),
       "82 (through the end record: 82)", {"\"A\"", "\"B\""},
       "  6 bytes after the end record\n"
       "  name table  at 114, 3 names\n"
       "     114  \"A\"\n"
       "     116  \"B\"\n"
       "     118  \"C\"\n"
       "  warning: the table holds 3 names for 2 parts\n"},
      {"size past the file", two_parts().RecordAreaSize(4000).End().Bytes(),
       "4000 (through the end record: 82)", {"(none in the table)", "(none in the table)"},
       "  12 bytes after the end record\n"
       "  warning: the record-area size puts the table at 4032, but the end record ends at 114\n"
       "  warning: the record-area size puts the table at 4032, past the end of the file (126 bytes)\n"},
      // Taken as names, the end record's last byte and the two names give
      // one name too many, and each part the wrong symbol.
      {"size one short of the table", two_parts().RecordAreaSize(81).End().Bytes(),
       "81 (through the end record: 82)", {"\"\"", "\"HEX_INV\""},
       "  12 bytes after the end record\n"
       "  name table  at 113, 3 names\n"
       "     113  \"\"\n"
       "     114  \"HEX_INV\"\n"
       "     122  \"10K\"\n"
       "  warning: the record-area size puts the table at 113, but the end record ends at 114\n"
       "  warning: the table holds 3 names for 2 parts\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteDesign(dir.Root(), {{"t.sch", c.bytes}});
    DumpResult r = Dump(dir.Root(), "t.sch");
    EXPECT_FALSE(r.ended) << c.what;
    std::string lines = records;
    // Replacing by position works because the symbols put in hold no percent sign, so %1 is still
    // found after %0 has been filled in.
    lines.replace(lines.find("%0"), 2, c.symbols[0]);
    lines.replace(lines.find("%1"), 2, c.symbols[1]);
    EXPECT_EQ(r.out, (dir.Root() / "t.sch").string() + ": " + std::to_string(c.bytes.size()) +
                         " bytes\n  header  signature \"Schematic FILE\\x0d\\x0a\"  record area " +
                         c.area + "  cursor (500,400) zoom 2\n" + lines + c.tail)
        << c.what;
  }
}

// --json: the same decoding, for scripts; each record's kind and fields.
TEST(DumpSheet, JsonHoldsEveryRecordTypeDecoded) {
  test::TempDir dir;
  test::PartFields part{.reference = "R1", .value = "10K", .symbol = "RESISTOR"};
  // One quarter turn (0x20) and the mirror bit (0x80), with no unit number.
  part.orientation = 0xA0;
  part.flags = 0x04;
  part.attributes.resize(7);
  // 0xe9 is above ASCII and must arrive in the JSON as the two UTF-8 bytes c3 a9, since a JSON
  // document cannot hold the raw byte.
  part.attributes.push_back({0, 30, "AXIAL\xe9"});
  Sheet sheet;
  // The order of these calls sets the record indexes used below. Graphics alone adds ten records,
  // from the bus at 2 to the sheet symbol at 11. The trailing bytes form a valid name, a length of
  // 5 and then extra; the literal is split because the e would otherwise be read as another hex
  // digit.
  sheet.TitleBlock({.title = "T\x84", .sheet_size = 4, .date = "02-JAN-1994"})
      .Part(part)
      .Graphics(1000, 1000)
      .Port(100, 50, 30, 0x20, "CLK")
      .PageTie(10, 20, "2")
      .Raw(13, "\x01\x02")
      .End()
      .Trailing("\x05" "extra");
  test::WriteDesign(dir.Root(), {{"j.sch", sheet.Bytes()}});
  test::CapturedIo captured;
  BufferedFile file;
  // Called directly and not through Dump, which has no way to ask for JSON. An early end would
  // leave the test as an exception.
  DumpSheet(captured.io, file, (dir.Root() / "j.sch").string(), true);
  // Parsing without a handler means that malformed output throws and fails the test here, before
  // any field is looked at.
  nlohmann::json doc = nlohmann::json::parse(captured.out);

  std::vector<std::string> kinds;
  for (const auto& r : doc["records"]) kinds.push_back(r["kind"]);
  // The kinds are compared first as a whole list: if a record were missing or added, the indexes
  // in the field table below would point at the wrong records.
  EXPECT_EQ(kinds, (std::vector<std::string>{"title block", "part", "bus", "bus entry", "wire",
                                             "junction", "label", "power", "power", "dashed line",
                                             "no-connect", "sheet symbol", "module port", "text",
                                             "unknown", "end"}));
  const auto& records = doc["records"];
  // One value to look up: the index of the record, a JSON pointer inside it, and what must stand
  // there.
  struct FieldCase {
    std::size_t record;
    const char* pointer;
    nlohmann::json value;
  };
  // Pointers start at the record, so framing facts such as /offset and /complete sit beside
  // /fields. An unknown type is marked as not complete although its payload is given, and the page
  // tie keeps its closing byte 27 in the text. The end record's offset is derived from
  // end_of_records less its three bytes, so it need not change when the records before it do.
  const std::vector<FieldCase> cases = {
      {0, "/fields/size", 4},
      {0, "/fields/size_name", "E"},
      {0, "/fields/date", "02-JAN-1994"},
      {0, "/fields/title", "T\xc2\x84"},  // each byte the character of its number
      {1, "/fields/reference", "R1"},
      {1, "/fields/value", "10K"},
      {1, "/fields/symbol", "RESISTOR"},
      {1, "/fields/at", {{"x", 100}, {"y", 100}}},
      {1, "/fields/rotation", 90},
      {1, "/fields/mirrored", true},
      {1, "/fields/orientation_words", "turned 90 degrees, mirrored"},
      {1, "/fields/value_hidden", true},
      {1, "/fields/reference_hidden", false},
      {1, "/fields/reference_at", {{"dx", 0}, {"dy", -10}}},
      {1, "/fields/attributes/7", {{"at", {{"dx", 0}, {"dy", 30}}}, {"text", "AXIAL\xc3\xa9"}}},
      {2, "/fields/to", {{"x", 1000}, {"y", 1200}}},
      {3, "/fields/direction", 0},
      {6, "/fields/name", "D3"},
      {6, "/fields/size", 1},
      {8, "/fields/name", "GND"},
      {8, "/fields/direction", "down"},
      {8, "/fields/shape", "bar"},
      {9, "/fields/from", {{"x", 980}, {"y", 980}}},
      {9, "/fields/to", {{"x", 1300}, {"y", 980}}},
      {10, "/fields/at", {{"x", 1250}, {"y", 1150}}},
      {11, "/fields/file_name", "SUB.SCH"},
      {11, "/fields/width", 120},
      {12, "/fields/style_code", 2},
      {12, "/fields/outline", "pointed right"},
      {13, "/fields/page_tie", true},
      {13, "/fields/text", "2\x1b"},
      {14, "/fields/payload", "\x01\x02"},
      {14, "/complete", false},
      {15, "/offset", doc["end_of_records"].get<int>() - 3},
  };
  for (const FieldCase& c : cases) {
    // A pointer that leads nowhere gives null instead of throwing, so a missing field fails with
    // its record and pointer named and the remaining rows still run.
    EXPECT_EQ(records[c.record].value(nlohmann::json::json_pointer(c.pointer), nlohmann::json()), c.value)
        << c.record << " " << c.pointer;
  }
  // The second name starts 9 bytes after the first: one length byte and the eight letters of
  // RESISTOR.
  EXPECT_EQ(doc["name_table"]["names"],
            (nlohmann::json{{{"offset", doc["end_of_records"]}, {"name", "RESISTOR"}},
                            {{"offset", doc["end_of_records"].get<int>() + 9}, {"name", "extra"}}}));
  // The braces make this an array of one string, which also proves that there is no other warning.
  EXPECT_EQ(doc["warnings"], (nlohmann::json{"the table holds 2 names for 1 part"}));
  // The stated size counts from behind the 32-byte header, while end_of_records counts from the
  // start of the file.
  EXPECT_EQ(doc["header"]["record_area_size"], doc["end_of_records"].get<int>() - 32);
}

// A sheet cut after any of its bytes, or with any byte changed, is shown as
// far as it can be read, in both forms; the JSON stays a valid document.
TEST(DumpSheet, EveryCutAndEveryChangedByteIsShown) {
  // The sheet holds a title block, a part with attributes, the drawn objects, a port and an end
  // record with a payload, so that cuts and changes fall into many kinds of fields.
  test::PartFields part{.reference = "R1", .value = "10K", .symbol = "RESISTOR"};
  part.attributes.resize(7);
  part.attributes.push_back({0, 30, "AXIAL400"});
  const std::string bytes =
      Sheet().TitleBlock().Part(part).Graphics(100, 100).Port(1, 2, 3, 0x30, "P").End("x").Bytes();
  // Takes the sheet by value, because the decoders want a writable pointer and each call needs
  // bytes of its own. Text and JSON are made from the same bytes, one after the other.
  auto show = [](std::string sheet, const std::string& what) {
    auto* data = reinterpret_cast<std::uint8_t*>(sheet.data());
    std::string text = SheetText("s.sch", data, sheet.size(), false);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // first line without comparing the rest.
    EXPECT_EQ(text.rfind("s.sch: " + std::to_string(sheet.size()) + " bytes\n", 0), 0u) << what;
    // With exceptions turned off, malformed JSON yields a discarded value, which lets the failure
    // name the cut or byte that caused it.
    nlohmann::json doc = nlohmann::json::parse(SheetJson("s.sch", data, sheet.size(), false), nullptr, false);
    // Leaves the lambda only, so the loops go on to the next cut or change; the size check below
    // needs a valid document.
    ASSERT_FALSE(doc.is_discarded()) << what;
    EXPECT_EQ(doc["size"], sheet.size()) << what;
  };
  // The bounds take in both ends: no bytes at all, and the whole sheet.
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    show(bytes.substr(0, size), "cut at " + std::to_string(size));
  }
  // Starts behind the 16 bytes of the signature, so each change hits the rest of the header, a
  // record or the name table.
  for (std::size_t at = 16; at < bytes.size(); ++at) {
    // Zero, a middle value and the highest: set in a length byte, they make a record or a string
    // end too early or run far past the data.
    for (unsigned char value : {0x00, 0x40, 0xFF}) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(value);
      show(changed, "byte " + std::to_string(at) + " set to " + std::to_string(value));
    }
  }
}

// 20 bytes hold the whole 16-byte signature but not the 32-byte header. Such a sheet is described
// in two lines and does not end the program, unlike one with a wrong signature.
TEST(DumpSheet, HeaderCutShortHasNoRecords) {
  test::TempDir dir;
  test::WriteDesign(dir.Root(), {{"h.sch", Sheet().Bytes().substr(0, 20)}});
  std::string path = (dir.Root() / "h.sch").string();
  DumpResult r = Dump(dir.Root(), "h.sch");
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.out, path + ": 20 bytes\n"
            "  header  signature \"Schematic FILE\\x0d\\x0a\"  (cut short at 20 bytes: no records)\n");
}

// A sheet beyond the buffer size must be read to its end, not cut at 131072 bytes.
TEST(DumpSheet, SheetsLargerThanTheToolsBufferAreShownWhole) {
  test::TempDir dir;
  Sheet sheet;
  // 65535 is the largest payload a 16-bit length can state. Two such records take 2 * 65538 bytes,
  // so the label starts at 32 + 131076 = 131108, beyond the 131072 of the buffer; finding it
  // proves that the sheet was read past that point.
  sheet.Raw(9, std::string(65535, 'a')).Raw(9, std::string(65535, 'b')).NamedObject("LAST").End();
  test::WriteDesign(dir.Root(), {{"big.sch", sheet.Bytes()}});
  DumpResult r = Dump(dir.Root(), "big.sch");
  EXPECT_FALSE(r.ended);
  EXPECT_NE(r.out.find(" bytes (more than the tools' buffer of 131072)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  131108    7    11  label  (100,100) size 1 \"LAST\"\n"), std::string::npos) << r.out;
}

// The whole program, run as users run it.
TEST(SheetdumpProgram, CommandLineAndFailures) {
  test::TempDir dir;
  // The second file has the length of a full header, 16 + 16 bytes, and differs in the first
  // letter of the signature, so nothing but the signature can be the reason to refuse it.
  test::WriteDesign(dir.Root(), {{"a.sch", Sheet().Wire(1, 2, 3, 4).End().Bytes()},
                                 {"not.sch", "schematic FILE\r\n" + std::string(16, '\0')}});
  // 32 bytes of header, 11 for the wire and 3 for the end record make 46. The table starts right
  // there and is empty, and without parts that brings no warning.
  const std::string a_dump =
      "a.sch: 46 bytes\n"
      "  header  signature \"Schematic FILE\\x0d\\x0a\"  record area 14 (through the end record: 14)"
      "  cursor (500,400) zoom 2\n"
      "  offset type   len  record\n"
      "      32    3     8  wire  (1,2)-(3,4)\n"
      "      43   15     0  end\n"
      "  0 bytes after the end record\n"
      "  name table  at 46, 0 names\n";
  // The JSON is compared as text and not parsed, which fixes the order of the members, the
  // indentation and the final line feed for scripts that read it.
  const std::string a_json =
      "{\n"
      "  \"file\": \"a.sch\",\n"
      "  \"size\": 46,\n"
      "  \"oversized\": false,\n"
      "  \"header\": {\n"
      "    \"signature\": \"Schematic FILE\\r\\n\",\n"
      "    \"signature_ok\": true,\n"
      "    \"byte_16\": 26,\n"
      "    \"record_area_size\": 14,\n"
      "    \"cursor\": {\n"
      "      \"x\": 500,\n"
      "      \"y\": 400\n"
      "    },\n"
      "    \"zoom\": 2\n"
      "  },\n"
      "  \"records\": [\n"
      "    {\n"
      "      \"offset\": 32,\n"
      "      \"type\": 3,\n"
      "      \"type_byte\": 3,\n"
      "      \"length\": 8,\n"
      "      \"size\": 11,\n"
      "      \"kind\": \"wire\",\n"
      "      \"complete\": true,\n"
      "      \"fields\": {\n"
      "        \"from\": {\n"
      "          \"x\": 1,\n"
      "          \"y\": 2\n"
      "        },\n"
      "        \"to\": {\n"
      "          \"x\": 3,\n"
      "          \"y\": 4\n"
      "        }\n"
      "      }\n"
      "    },\n"
      "    {\n"
      "      \"offset\": 43,\n"
      "      \"type\": 15,\n"
      "      \"type_byte\": 15,\n"
      "      \"length\": 0,\n"
      "      \"size\": 3,\n"
      "      \"kind\": \"end\",\n"
      "      \"complete\": true,\n"
      "      \"fields\": {\n"
      "        \"payload\": \"\"\n"
      "      }\n"
      "    }\n"
      "  ],\n"
      "  \"walk\": \"end record\",\n"
      "  \"end_of_records\": 46,\n"
      "  \"bytes_after_end_record\": 0,\n"
      "  \"part_count\": 0,\n"
      "  \"name_table\": {\n"
      "    \"at\": 46,\n"
      "    \"names\": []\n"
      "  },\n"
      "  \"warnings\": []\n"
      "}\n";
  // Standard output carries the dumps only; every failure is a line on
  // standard error.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
  };
  // Files are dumped in the order given, and the first failure ends the run: after missing.sch the
  // second a.sch is not shown, but the dump before it stays. Two dumps simply follow each other,
  // so with --json the output is then two documents and not an array. For a wrong signature the
  // text form has already printed the size line, while the JSON form prints nothing.
  const std::vector<Case> cases = {
      {{}, "", "Usage: sheetdump [--json] sheet...\n", 1},
      {{"--json"}, "", "Usage: sheetdump [--json] sheet...\n", 1},
      {{"--json", "a.sch"}, a_json, "", 0},
      {{"--json", "a.sch", "a.sch"}, a_json + a_json, "", 0},
      {{"--json", "not.sch"}, "", "Not a schematic file: not.sch\n", 1},
      {{"--json", "a.sch", "missing.sch"}, a_json, "I/O error 02 missing.sch\n", 1},
      {{"a.sch"}, a_dump, "", 0},
      {{"a.sch", "a.sch"}, a_dump + a_dump, "", 0},
      {{"a.sch", "missing.sch", "a.sch"}, a_dump, "I/O error 02 missing.sch\n", 1},
      {{"not.sch"}, "not.sch: 32 bytes\n", "Not a schematic file: not.sch\n", 1},
  };
  for (const Case& c : cases) {
    // Taken before each run and compared after it, to show that the program leaves the directory
    // as it was, on failures too.
    auto before = test::Snapshot(dir.Root());
    test::RunResult r = test::RunProgram("sheetdump", dir.Root(), c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args);
    EXPECT_EQ(test::Snapshot(dir.Root()), before) << "sheetdump changed a file";
  }
}

// Opening the sheet must ask for no more than the right to read.
TEST(SheetdumpProgram, ReadsASheetItMayNotWrite) {
  auto user = test::UnprivilegedUser();
  // Root may write whatever the permission bits say, so without another user to run as, the test
  // would pass without proving anything.
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without the right to write everywhere";
  test::TempDir dir;
  test::WriteDesign(dir.Root(), {{"ro.sch", Sheet().End().Bytes()}});
  namespace fs = std::filesystem;
  // Read for everyone and write for no one, so the result is the same whether the program runs as
  // the owner or as the other user.
  fs::permissions(dir.Root() / "ro.sch", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  test::RunOptions options;
  options.args = {"ro.sch"};
  // Without such a user the program runs as the current one, who is not root at this point.
  if (user) {
    options.uid = user->first;
    options.gid = user->second;
  }
  test::RunResult r = test::RunProgram("sheetdump", dir.Root(), options);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // 17 is the length of the expected first line with its line feed; the 35 bytes are the header
  // and an empty end record.
  EXPECT_EQ(r.out.substr(0, 17), "ro.sch: 35 bytes\n");
}

}  // namespace
}  // namespace sheetkit::dump
