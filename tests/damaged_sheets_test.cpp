// Damaged sheets through the three programs that read sheets: WUX searching
// it for "*", TAMEK setting its revision to "B", Kalvo giving it its ties.
// Each case states exactly what each program prints, its exit code and the
// files it leaves. The rules they follow:
//   - nothing is read outside the data or the record: a record whose frame
//     runs past the data ends the walk, a name or field that runs past its
//     record is no name;
//   - WUX reports what lies before the damage; it never writes;
//   - TAMEK writes a title block only when the record holds its 338 bytes,
//     and otherwise says so and ends with 1, changing nothing;
//   - Kalvo refuses a sheet it cannot rewrite soundly (a record cut off by
//     the end of the data, a port or wire too short for its fields, a header
//     cut short) before writing anything; a sheet that only lacks its end
//     record gets one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const std::string kSheetName = "CPU.sch";
const std::string kWuxStart = "WUX refdes/component search\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";
const std::string kTamekStart =
    "Schematic title block update v2.0\r\nCopyright (c) 2026 the sheetkit authors\r\nUpdate:";
const std::string kKalvoStart = "Kalvo V1.3 Page tie generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\r\nScan  :";
const std::string kKalvoDone = kKalvoStart + ".\r\nUpdate:.\r\nRename:.";
const std::string kNotSchematic = "Not a schematic file: " + kSheetName;
const std::string kDamaged = "\r\nDamaged sheet: " + kSheetName;
const std::string kTitleBlockKept = "\r\nTitle block left unchanged (record too short): " + kSheetName + "\r\n";
const std::string kEndRecord("\x0F\x00\x00", 3);
constexpr std::size_t kRevisionAt = 64;  // in the title block record

// What one program must do with one sheet.
struct Expected {
  std::string out;
  int exit_code;
  Files files;  // the whole design directory afterwards
};

void ExpectRun(const std::string& program, const std::vector<std::string>& args, const std::string& sheet,
               const Expected& want) {
  SCOPED_TRACE(program);
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  WriteBytes(dir / kSheetName, sheet);
  RunResult r = RunProgram(program, dir, args);
  EXPECT_EQ(r.out, want.out) << r.err;
  EXPECT_EQ(r.exit_code, want.exit_code);
  EXPECT_TRUE(Snapshot(dir) == want.files) << "the files left differ";
}

Files Unchanged(const std::string& sheet) { return {{kSheetName, sheet}}; }

// The sheet with the revision of the title block at `title_at` set to "B"
// (length byte, then the three characters of the field, zero filled).
std::string WithRevisionB(std::string sheet, std::size_t title_at) {
  sheet.replace(title_at + kRevisionAt, 4, std::string("\x01" "B\x00\x00", 4));
  return sheet;
}

// Kalvo's rewrite of a sheet: its header with the record area size set,
// the records it keeps, then `tail`: an end record without a payload, or
// the part of one that the file holds, and nothing behind it. The size
// counts the end record as it stands.
std::string Rewritten(const std::string& sheet, const std::string& kept, const std::string& tail) {
  std::string header = sheet.substr(0, 32);
  header.replace(22, 4, Le32(static_cast<std::uint32_t>(kept.size() + std::min<std::size_t>(tail.size(), 3))));
  return header + kept + tail;
}

Files KalvoWrote(const std::string& old_sheet, const std::string& new_sheet) {
  return {{kSheetName, new_sheet}, {"CPU.bak", old_sheet}};
}

// A small sheet with a record of every kind the programs read, and a page
// tie of an earlier run that Kalvo removes. The end record's type byte and
// every other record's carry `high` in their upper 4 bits.
struct SmallSheet {
  std::string bytes;
  std::vector<std::size_t> ends;  // one past each record, in order; the last is the end record's
  std::size_t tie_at = 0, tie_end = 0, end_at = 0;
  std::string wux_lines[3];       // the matches of the part, the port and the named object
  std::size_t match_ends[3] = {};  // the end of each of those records
};

SmallSheet MakeSmallSheet(std::uint8_t high = 0) {
  const auto t = [high](int type) { return static_cast<std::uint8_t>(high << 4 | type); };
  SmallSheet s;
  TitleBlockFields title;
  title.title = "BOARD";
  title.revision = "A";
  std::string records = TitleBlockRecord(title);
  records[0] = static_cast<char>(t(0));
  Sheet sheet;
  sheet.Append(records);
  s.ends.push_back(sheet.Offset());
  sheet.Raw(t(2), std::string(28, ' ') + Str("U1") + Str("74HC00"));
  s.ends.push_back(s.match_ends[0] = sheet.Offset());
  sheet.Raw(t(3), Le16(100) + Le16(50) + Le16(160) + Le16(50));
  s.ends.push_back(sheet.Offset());
  sheet.Raw(t(6), Le16(100) + Le16(50) + "\x1e\x10" + Str("CLK"));
  s.ends.push_back(s.match_ends[1] = sheet.Offset());
  sheet.Raw(t(7), std::string(6, '\x11') + Str("N1"));
  s.ends.push_back(s.match_ends[2] = sheet.Offset());
  sheet.Raw(t(11), Le16(10) + Le16(10) + Le16(0) + Str("note"));
  s.ends.push_back(sheet.Offset());
  s.tie_at = sheet.Offset();
  sheet.Raw(t(11), Le16(10) + Le16(20) + Le16(1) + Str("2\x1b"));
  s.ends.push_back(s.tie_end = sheet.Offset());
  s.end_at = sheet.Offset();
  sheet.End({}, t(15));
  s.bytes = sheet.Bytes();
  s.ends.push_back(s.bytes.size());
  s.wux_lines[0] = "Page 1 U1 74HC00\r\n";
  s.wux_lines[1] = "Page 1 CLK\r\n";
  s.wux_lines[2] = "Page 1 N1\r\n";
  return s;
}

// The records Kalvo keeps of `sheet`'s first `size` bytes: all whole
// records but the page tie.
std::string KeptRecords(const SmallSheet& s, std::size_t size) {
  std::string kept = s.bytes.substr(32, std::min(size, s.tie_at) - 32);
  if (size >= s.tie_end) kept += s.bytes.substr(s.tie_end, std::min(size, s.end_at) - s.tie_end);
  return kept;
}

bool IsRecordBoundary(const SmallSheet& s, std::size_t at) {
  return at == 32 || std::find(s.ends.begin(), s.ends.end(), at) != s.ends.end();
}

// The small sheet cut after every one of its bytes, through one program.
class Truncated : public ::testing::TestWithParam<const char*> {};

TEST_P(Truncated, AtEveryByte) {
  const std::string program = GetParam();
  const SmallSheet s = MakeSmallSheet();
  for (std::size_t size = 0; size <= s.bytes.size(); ++size) {
    SCOPED_TRACE("the first " + std::to_string(size) + " bytes");
    const std::string cut = s.bytes.substr(0, size);
    Expected want;
    if (program == "wux") {
      want = {kWuxStart, 0, Unchanged(cut)};
      if (size < 16) {
        want = {kWuxStart + kNotSchematic, 1, Unchanged(cut)};
      } else {
        for (int i = 0; i < 3; ++i) {
          if (size >= s.match_ends[i]) want.out += s.wux_lines[i];
        }
      }
      ExpectRun("wux", {"*"}, cut, want);
    } else if (program == "tamek") {
      if (size < 16) {
        want = {kTamekStart + kNotSchematic, 1, Unchanged(cut)};
      } else if (size <= 32) {
        want = {kTamekStart + ".\r\n", 0, Unchanged(cut)};  // no records, so no title block
      } else if (size < s.ends[0]) {
        want = {kTamekStart + kTitleBlockKept + ".\r\n", 1, Unchanged(cut)};
      } else {
        want = {kTamekStart + ".\r\n", 0, Unchanged(WithRevisionB(cut, 32))};
      }
      ExpectRun("tamek", {"B"}, cut, want);
    } else {
      if (size < 16) {
        want = {kKalvoStart + kNotSchematic, 1, Unchanged(cut)};
      } else if (size > s.end_at) {
        // The end record's type byte is there: the walk stops at it, and it
        // is kept with what follows as it stands.
        want = {kKalvoDone, 0, KalvoWrote(cut, Rewritten(cut, KeptRecords(s, size), cut.substr(s.end_at)))};
      } else if (size >= 32 && IsRecordBoundary(s, size)) {
        want = {kKalvoDone, 0, KalvoWrote(cut, Rewritten(cut, KeptRecords(s, size), kEndRecord))};
      } else {
        want = {kKalvoStart + kDamaged, 1, Unchanged(cut)};
      }
      ExpectRun("kalvo", {}, cut, want);
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(DamagedSheets, Truncated, ::testing::Values("wux", "tamek", "kalvo"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Every value of the upper 4 bits of the type bytes: only the lower 4 bits
// tell a record's type, and the upper ones stay as they were in every file
// that is written. Kalvo leaves out the page tie whatever its upper bits.
TEST(DamagedSheets, HighTypeBitsAreCarriedAlong) {
  for (std::uint8_t high = 0; high < 16; ++high) {
    SCOPED_TRACE("upper bits " + std::to_string(high));
    const SmallSheet s = MakeSmallSheet(high);
    ExpectRun("wux", {"*"}, s.bytes,
              {kWuxStart + s.wux_lines[0] + s.wux_lines[1] + s.wux_lines[2], 0, Unchanged(s.bytes)});
    ExpectRun("tamek", {"B"}, s.bytes, {kTamekStart + ".\r\n", 0, Unchanged(WithRevisionB(s.bytes, 32))});
    ExpectRun("kalvo", {}, s.bytes,
              {kKalvoDone, 0,
               KalvoWrote(s.bytes, Rewritten(s.bytes, KeptRecords(s, s.bytes.size()), s.bytes.substr(s.end_at)))});
  }
}

// One damage per row, amid good records: a title block, a part U1, the row's
// record, a port CLK, an end record.
struct DamageCase {
  const char* what;
  std::string record;  // the damaged record (or bytes), as it stands
  bool last;           // stands last: no port and no end record behind it
  // What is left: the matches WUX prints, whether TAMEK writes the title
  // block, whether Kalvo refuses the sheet as damaged.
  std::string wux_matches;
  bool title_block_written;
  bool kalvo_refuses;
};

TEST(DamagedSheets, OneDamageEach) {
  const std::string kU1 = "Page 1 U1 74HC00\r\n", kClk = "Page 1 CLK\r\n";
  const std::string kPartFixed(28, ' ');
  const DamageCase kCases[] = {
      {"a length field running past the data", Record(2, kPartFixed + Str("U2") + Str("X")).replace(1, 2, Le16(0xFFFF)),
       true, kU1, true, true},
      {"a length field one byte too large", Record(7, std::string(6, 'n') + Str("N2")).replace(1, 2, Le16(10)), true,
       kU1, true, true},
      {"a part's second name running past its record", Record(2, kPartFixed + Str("U2") + "\x09" "7400"), false,
       kU1 + kClk, true, false},
      {"a part record too short for its first name", Record(2, kPartFixed + "\x02U"), false, kU1 + kClk, true, false},
      {"a part record too short for any name", Record(2, kPartFixed), false, kU1 + kClk, true, false},
      {"a named object's name running past its record", Record(7, std::string(6, 'n') + "\x05N2"), false, kU1 + kClk,
       true, false},
      {"a port's name running past its record", Record(6, Le16(5) + Le16(5) + "\x08\x00" "\x06P2"), false,
       kU1 + kClk, true, true},
      {"a port record too short for its style bits", Record(6, Le16(5) + Le16(5) + "\x08"), false, kU1 + kClk, true,
       true},
      {"a wire record too short for its second end", Record(3, Le16(5) + Le16(5) + Le16(9)), false, kU1 + kClk, true,
       true},
      {"a text running past its record", Record(11, Le16(1) + Le16(1) + Le16(0) + "\x09|LINK"), false, kU1 + kClk,
       true, false},
      {"a title block of 100 bytes", Record(0, std::string(97, 'T')), false, kU1 + kClk, false, false},
      {"no end record", "", true, kU1, true, false},
  };
  TitleBlockFields title;
  title.revision = "A";
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Sheet sheet;
    // A second title block (the one of 100 bytes) is the root's last, so it
    // is the one TAMEK takes.
    sheet.TitleBlock(title).Part("U1", "74HC00").Append(c.record);
    if (!c.last) sheet.Port(100, 50, 30, 0, "CLK").End();
    const std::string bytes = sheet.Bytes();

    ExpectRun("wux", {"*"}, bytes, {kWuxStart + c.wux_matches, 0, Unchanged(bytes)});
    if (c.title_block_written) {
      ExpectRun("tamek", {"B"}, bytes, {kTamekStart + ".\r\n", 0, Unchanged(WithRevisionB(bytes, 32))});
    } else {
      ExpectRun("tamek", {"B"}, bytes, {kTamekStart + kTitleBlockKept + ".\r\n", 1, Unchanged(bytes)});
    }
    if (c.kalvo_refuses) {
      ExpectRun("kalvo", {}, bytes, {kKalvoStart + kDamaged, 1, Unchanged(bytes)});
    } else {
      // Nothing to leave out and no tie to add (one page): the sheet comes
      // back as it was, with an end record when it had none.
      std::string rewritten = c.last ? Rewritten(bytes, bytes.substr(32), kEndRecord) : bytes;
      ExpectRun("kalvo", {}, bytes, {kKalvoDone, 0, KalvoWrote(bytes, rewritten)});
    }
  }
}

}  // namespace
}  // namespace sheetkit::test
