/*
 * Checks the sheet format helpers against byte strings built in memory, so no test opens a file.
 * Load places such bytes in a BufferedFile, and Walk runs WalkRecords over them from offset 32 and
 * collects what the action saw, which the walk tests then compare. The RecordView tests lay a view
 * straight over a vector or string, which has to outlive it. The last test reads a built sheet
 * back through the header's offsets, stepping from one record to the next by Size().
 */
#include "schfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/in_process.h"
#include "support/sheet_builder.h"

namespace sheetkit {
namespace {

using test::Le16;
using test::Record;
using test::Sheet;
using test::Str;

using test::Ended;

// Puts `bytes` into `file` as if OpenFile had read them.
void Load(BufferedFile& file, const std::string& bytes) {
  // One byte more than the data, so an empty input still gets an array with an element in it.
  // Limit stops before that byte, which stays unset and is not part of the data.
  file.Buffer = new std::uint8_t[bytes.size() + 1];
  std::memcpy(file.Buffer, bytes.data(), bytes.size());
  file.Capacity = bytes.size() + 1;
  file.Pos = file.Buffer;
  file.Limit = file.Buffer + bytes.size();
}

std::size_t Offset(const BufferedFile& file) { return static_cast<std::size_t>(file.Pos - file.Buffer); }

TEST(LittleEndianTest, ReadsAndWritesLowByteFirst) {
  std::uint8_t bytes[4] = {0x34, 0x12, 0xCD, 0xAB};
  EXPECT_EQ(Get16(bytes), 0x1234);
  // The top byte 0xAB has its high bit set, so this also covers the shift by 24, which has to be
  // done unsigned.
  EXPECT_EQ(Get32(bytes), 0xABCD1234u);
  std::uint8_t out[4] = {};
  Put32(out, 0x80FF0102u);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{2, 1, 0xFF, 0x80}));
  // Works on the bytes Put32 left, 02 01 FF 80, and turns them into FE FF FF 80.
  Put16(out, 0xFFFE);
  EXPECT_EQ(out[0], 0xFE);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 0xFF);  // untouched
}

TEST(CheckSignatureTest, AcceptsOnlyTheExactSignatureAndStepsOverTheHeader) {
  const std::string good = Sheet().End().Bytes();
  struct Case {
    std::string bytes;
    bool accepted;
    std::size_t pos_after;
  };
  // An accepted file leaves Pos at the smaller of 32 and its own length, so 20 bytes give 20,
  // which is Limit. Rejected rows carry 0 only as a filler; their position is not compared.
  const Case cases[] = {
      {good, true, 32},
      {good.substr(0, 32), true, 32},                 // no records at all
      {good.substr(0, 20), true, 20},                 // ends inside the header
      {good.substr(0, 16), true, 16},
      {good.substr(0, 15), false, 0},                 // shorter than the signature
      {"", false, 0},
      {Sheet().Signature("schematic FILE\r\n").End().Bytes(), false, 0},  // case counts
      {Sheet().Signature("Schematic FILE\n\r").End().Bytes(), false, 0},
  };
  for (const Case& c : cases) {
    test::CapturedIo captured;
    const std::string& out = captured.out;
    BufferedFile file;
    Load(file, c.bytes);
    bool accepted = true;
    // A rejected header arrives here as a thrown Ended, so accepted stays true only if
    // CheckSignature returns.
    try {
      CheckSignature(captured.io, file, "SUB/CPU.SCH");
    } catch (const Ended& ended) {
      EXPECT_EQ(ended.code, 1);
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted) << c.bytes.size();
    if (accepted) {
      EXPECT_EQ(Offset(file), c.pos_after);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out, "Not a schematic file: SUB/CPU.SCH");
    }
  }
}

// What a walk saw: the type and offset of every record the action got.
struct Seen {
  int type;
  std::size_t offset;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Holds offsets and types instead of pointers or views, so it stays usable after Walk's
// BufferedFile is gone.
struct WalkResult {
  std::vector<Seen> seen;
  WalkEnd end;
  std::size_t pos;
};

// Steps over the header without checking it, so bytes must hold at least 32. The default
// stop_at_type of -1 matches no record, because a type is 0 to 15.
WalkResult Walk(const std::string& bytes, int stop_at_type = -1) {
  BufferedFile file;
  Load(file, bytes);
  file.Pos += 32;
  WalkResult result;
  // The action returns a bool, which selects the branch of WalkRecords that can stop. The record
  // is noted before the answer is given, so the one that stops the walk is in seen too.
  result.end = WalkRecords(file, [&](const RecordView& record) {
    EXPECT_EQ(record.Start(), file.Pos);
    result.seen.push_back({record.Type(), Offset(file)});
    return record.Type() != stop_at_type;
  });
  result.pos = Offset(file);
  return result;
}

TEST(WalkRecordsTest, TypeIsTheLowFourBitsAndRecordsAreSteppedByTheirFrames) {
  Sheet sheet;
  // 0x1B & 0x0F is 11. The payload is 6 + 3 = 9 bytes and the frame 12, so the next record starts
  // at 32 + 12 = 44.
  sheet.Raw(0x1B, Le16(1) + Le16(2) + Le16(0) + Str("|A"));  // a text, high bits set
  std::size_t second = sheet.Offset();
  sheet.Raw(0x09, "");  // three bytes, nothing in it
  std::size_t third = sheet.Offset();
  sheet.Raw(0x12, std::string(40, 'p'));  // a part
  std::size_t end = sheet.Offset();
  // 0x2F & 0x0F is 15, so this closes the walk despite its high bits, and the port behind it must
  // not appear in seen.
  sheet.End("", 0x2F).Port(1, 2, 3, 0, "HIDDEN").Trailing("junk");
  WalkResult r = Walk(sheet.Bytes());
  EXPECT_EQ(r.seen, (std::vector<Seen>{{11, 32}, {9, second}, {2, third}}));
  EXPECT_EQ(r.end, WalkEnd::kEndRecord);
  EXPECT_EQ(r.pos, end);
}

TEST(WalkRecordsTest, HowAWalkEnds) {
  const std::string base = Sheet().Wire(1, 2, 3, 4).Bytes();  // one record of 11 bytes
  struct Case {
    const char* what;
    std::string bytes;
    WalkEnd end;
    std::size_t pos;
    std::size_t records_seen;
  };
  // base is 32 + 11 = 43 bytes, and a walk that is cut off must stay there, on the damaged record.
  // With fewer than 3 bytes left the length cannot be read and the record counts as cut off, but
  // the end type is tested first, so a lone 0x0F still ends the walk normally. The largest frame
  // is 3 + 65535 = 65538 bytes, more than 16 bits can hold.
  const Case cases[] = {
      {"no end record", base, WalkEnd::kDataEnd, base.size(), 1},
      {"no records", base.substr(0, 32), WalkEnd::kDataEnd, 32, 0},
      {"frame runs past the data", base + Record(2, std::string(40, 'x')).substr(0, 30),
       WalkEnd::kCutOff, base.size(), 1},
      {"length itself cut off", base + std::string("\x02\x05", 2), WalkEnd::kCutOff, base.size(), 1},
      {"type byte alone", base + "\x07", WalkEnd::kCutOff, base.size(), 1},
      {"end record cut off", base + "\x0F", WalkEnd::kEndRecord, base.size(), 1},
      {"frame ends exactly at the data's end", base + Record(7, "abc"), WalkEnd::kDataEnd,
       base.size() + 6, 2},
      {"largest length", base + Record(5, std::string(65535, 'z')), WalkEnd::kDataEnd,
       base.size() + 65538, 2},
  };
  for (const Case& c : cases) {
    WalkResult r = Walk(c.bytes);
    EXPECT_EQ(r.end, c.end) << c.what;
    EXPECT_EQ(r.pos, c.pos) << c.what;
    EXPECT_EQ(r.seen.size(), c.records_seen) << c.what;
  }
}

TEST(WalkRecordsTest, ActionCanStopTheWalkOnItsRecord) {
  Sheet sheet;
  sheet.Text(1, 1, "a");
  std::size_t title = sheet.Offset();
  sheet.TitleBlock().Text(2, 2, "b").End();
  // The walk sees the text and then the title block, which stops it, so two records are seen and
  // Pos stays on the second. The text "b" is not reached.
  WalkResult r = Walk(sheet.Bytes(), kTitleBlockRecord);
  EXPECT_EQ(r.end, WalkEnd::kStopped);
  EXPECT_EQ(r.pos, title);
  EXPECT_EQ(r.seen.size(), 2u);
}

TEST(RecordViewTest, FieldsOutsideTheRecordAreAbsent) {
  // A port record whose name claims more characters than the record holds,
  // followed by bytes that must not be taken for the rest of the name.
  std::string bytes = Record(6, Le16(10) + Le16(20) + "\x1E\x30" + "\x05" + "CLK") + "K!" +
                      std::string(10, 'x');
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  // The frame is 3 + 10 = 13 bytes although the data goes on. The name's length byte at 9 claims 5
  // characters, offsets 10 to 14, but the record ends after 12; reading on would give "CLKK!".
  RecordView port(data.data(), data.size());
  EXPECT_TRUE(port.Complete());
  EXPECT_EQ(port.Size(), 13u);
  EXPECT_EQ(port.Word(kPortXAt), 10);
  EXPECT_EQ(port.Byte(kPortStyleAt), 0x30);
  EXPECT_EQ(port.String(kPortNameAt), std::nullopt);
  EXPECT_EQ(port.Word(12), std::nullopt);  // one byte in the record, one past it
  EXPECT_EQ(port.Byte(12), 'K');
  EXPECT_EQ(port.Byte(13), std::nullopt);

  // Eight bytes include the length field, so FrameSize() still reports 13 while Size() is 8. The y
  // at 5 and 6 is readable; the style at 8 is the first byte outside.
  RecordView cut(data.data(), 8);  // the data ends inside the record
  EXPECT_FALSE(cut.Complete());
  EXPECT_EQ(cut.FrameSize(), 13u);
  EXPECT_EQ(cut.Word(kPortYAt), 20);
  EXPECT_EQ(cut.Byte(kPortStyleAt), std::nullopt);
}

TEST(RecordViewTest, PartNamesBothOrNone) {
  // With the 3-byte frame in front, 28 filler bytes put the first length byte at offset 31,
  // kPartFirstNameAt.
  const std::string fixed(28, 'f');
  struct Case {
    const char* what;
    std::string payload;
    bool found;
    const char* reference;
    const char* component;
  };
  // Empty names are found and empty, which differs from absent. With "U1" alone the record ends at
  // 34, just where the second length byte would be. The literal "\x06" "74HC" is split because the
  // digits 7 and 4 would otherwise join the hex escape.
  const Case cases[] = {
      {"both names", fixed + Str("U1") + Str("74HC00"), true, "U1", "74HC00"},
      {"empty names", fixed + Str("") + Str(""), true, "", ""},
      {"bytes behind the names", fixed + Str("R7") + Str("10k") + "tail", true, "R7", "10k"},
      {"second name runs past the record", fixed + Str("U1") + "\x06" "74HC", false, "", ""},
      {"no room for the second length", fixed + Str("U1"), false, "", ""},
      {"first name runs past the record", fixed + "\x09" "U1", false, "", ""},
      {"too short for any name", fixed.substr(0, 20), false, "", ""},
  };
  for (const Case& c : cases) {
    std::string bytes = Record(2, c.payload);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // The names point into data, so they are good only until this pass of the loop ends.
    std::optional<PartNames> names = ReadPartNames(RecordView(data.data(), data.size()));
    ASSERT_EQ(names.has_value(), c.found) << c.what;
    if (names) {
      EXPECT_EQ(names->reference, c.reference) << c.what;
      EXPECT_EQ(names->component, c.component) << c.what;
    }
  }
}

// What a text record's text makes it, and a port's style code: the tools
// that rewrite, search and show sheets all decide it here.
TEST(TextKindTest, PageTiesEndInTheMarkAndLinkTextsBeginWithTheBar) {
  struct Case { std::string_view text; bool page_tie, link; };
  // An escape followed by "2,3" is split into two literals, or the 2 would be read as part of the
  // hex number. One text can be both kinds, as "|A" with the mark at its end shows.
  const Case kCases[] = {
      {"", false, false},          {"2,3\x1b", true, false},  {"\x1b", true, false},
      {"\x1b" "2,3", false, false}, {"|LINK", false, true},   {"|A\x1b", true, true},
      {"LINK|", false, false},     {" |LINK", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(IsPageTieText(c.text), c.page_tie);
    EXPECT_EQ(IsLinkText(c.text), c.link);
    std::string record = Record(kTextRecord, Le16(1) + Le16(2) + Le16(0) + Str(c.text));
    EXPECT_EQ(IsPageTie(RecordView(reinterpret_cast<std::uint8_t*>(record.data()), record.size())),
              c.page_tie);
  }
  // A tie mark that lies past the end of the record is not read.
  std::string cut = Record(kTextRecord, Le16(1) + Le16(2) + Le16(0) + Str("2\x1b"));
  // Lowers the payload length from 9 to 8, so the record ends at 11. The string at 9 still claims
  // two characters, and the mark at offset 11 is in the data but outside the record, so the whole
  // text reads as absent.
  cut[kLengthAt] = static_cast<char>(cut[kLengthAt] - 1);
  EXPECT_FALSE(IsPageTie(RecordView(reinterpret_cast<std::uint8_t*>(cut.data()), cut.size())));
}

TEST(PortStyleCodeTest, IsBitsFourAndFive) {
  struct Case { std::uint8_t bits; unsigned code; };
  // The last rows set bits around the code to show they are masked off: 0xCF >> 4 is 0x0C, and & 3
  // leaves 0; 0xEF gives 0x0E and then 2.
  const Case kCases[] = {{0x00, 0}, {0x10, 1}, {0x20, 2}, {0x30, 3}, {0xCF, 0}, {0xEF, 2}, {0xFF, 3}};
  for (const Case& c : kCases) EXPECT_EQ(PortStyleCode(c.bits), c.code) << int(c.bits);
}

}  // namespace
}  // namespace sheetkit

namespace sheetkit {
namespace {

// The tests build their sheets with the fixture builder, which writes the
// format from its own description; here both descriptions meet.
TEST(FormatTest, FixtureSheetsReadBackThroughTheFormatConstants) {
  test::TitleBlockFields fields;
  fields.sheet_number = 2;
  fields.sheet_count = 7;
  fields.document_number = "DOC-1";
  fields.revision = "B";
  fields.title = "CPU board";
  fields.organization = "Org";
  fields.address1 = "L1";
  fields.address4 = "L4";
  test::Sheet sheet;
  sheet.TitleBlock(fields).Port(300, 400, 30, 0x20, "CLK").Text(7, 8, "|LINK").End().Trailing("tail");
  std::string bytes = sheet.Bytes();
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  EXPECT_EQ(std::string(bytes, 0, 16), kSignature);
  // The count leaves out the 32 header bytes and the 4 bytes of "tail" behind the end record.
  EXPECT_EQ(Get32(data.data() + kRecordAreaSizeAt), bytes.size() - 4 - kHeaderSize);

  // The view is offered all the remaining data, and the record's own length cuts it down to 338
  // bytes.
  RecordView title(data.data() + kHeaderSize, data.size() - kHeaderSize);
  EXPECT_EQ(title.Type(), kTitleBlockRecord);
  EXPECT_EQ(title.Size(), kTitleBlockSize);
  EXPECT_EQ(title.Word(kSheetNumberAt), 2);
  EXPECT_EQ(title.Word(kSheetCountAt), 7);
  EXPECT_EQ(title.String(kDocumentNumberAt), "DOC-1");
  EXPECT_EQ(title.String(kRevisionAt), "B");
  EXPECT_EQ(title.String(kTitleAt), "CPU board");
  EXPECT_EQ(title.String(kOrganizationAt), "Org");
  EXPECT_EQ(title.String(kAddressLine1At), "L1");
  // address2 was not set above; the field is still in the record, so it reads as an empty string
  // and not as absent.
  EXPECT_EQ(title.String(kAddressLine2At), "");
  EXPECT_EQ(title.String(kAddressLine4At), "L4");

  // Size() equals the frame size for a complete record, so adding it lands on the next record's
  // type byte.
  RecordView port(title.Start() + title.Size(), data.size() - kHeaderSize - title.Size());
  EXPECT_EQ(port.Type(), kModulePortRecord);
  EXPECT_EQ(port.Word(kPortXAt), 300);
  EXPECT_EQ(port.Word(kPortYAt), 400);
  EXPECT_EQ(port.Byte(kPortLengthAt), 30);
  EXPECT_EQ(port.Byte(kPortStyleAt), 0x20);
  EXPECT_EQ(port.String(kPortNameAt), "CLK");

  RecordView text(port.Start() + port.Size(), 100);
  EXPECT_EQ(text.Type(), kTextRecord);
  EXPECT_EQ(text.Word(kTextXAt), 7);
  EXPECT_EQ(text.Word(kTextYAt), 8);
  EXPECT_EQ(text.String(kTextAt), "|LINK");
}

}  // namespace
}  // namespace sheetkit
