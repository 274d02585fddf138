/*
 * Checks the record and sheet decoders against byte strings built field by field, with offsets and
 * values worked out by hand. Small builders make payloads, framed records and whole sheets, which
 * Decode and DecodeBytes pass to the decoders; case tables hold each input next to its expected
 * result. Single records come first: whole, too short for their fields, then cut off by the end of
 * the data. Whole sheets with their name tables follow, then the words for coded bytes.
 */
#include "records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "support/sheet_builder.h"

namespace sheetkit::records {
namespace {

using test::Le16;
using test::Le32;
using test::Str;

// The payloads are laid out here by hand, field by field, so that a decoder
// that reads a field from the wrong offset shows.
std::string W(int value) { return Le16(static_cast<std::uint16_t>(value)); }
std::string B(int value) { return std::string(1, static_cast<char>(value)); }
// Takes the whole type byte, so a case can set the high four bits too: 0x1C frames a record of
// type 12.
std::string Framed(int type_byte, const std::string& payload) {
  return test::Record(static_cast<std::uint8_t>(type_byte), payload);
}

// The view points into this local copy of the bytes, which is gone after the return, so the Record
// must not refer back to it. The 500 plays the record's place in a file and must come back as its
// offset.
Record Decode(std::string bytes) {
  RecordView view(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return DecodeRecord(view, 500);
}

// The stated length and the size move together: 335 gives 338 bytes, just the fields, and 340
// gives 343, with five 'x' behind them. A payload under 335 would cut the fields themselves.
std::string TitleBlockBytes(std::size_t payload = 335) {
  std::string bytes = B(0) + W(static_cast<int>(payload)) + W(2) + W(4) + B(0x23) +
                      Str("18-DEC-2026");
  // The date's length byte is at 8 and its 11 characters end at 20; zeros fill up to 27, where the
  // document number begins.
  bytes.resize(27, '\0');
  // Padding to the full width puts the next field where the layout has it: 27 + 37 = 64, 64 + 4 =
  // 68, then steps of 45 up to 338.
  auto field = [&](const std::string& text, std::size_t width) {
    std::string f = Str(text);
    f.resize(width, '\0');
    bytes += f;
  };
  field("SK-1001", 37);
  field("B", 4);
  field("Memory", 45);
  field("Acme", 45);
  field("1 Main St", 45);
  field("", 45);
  field("", 45);
  field("Eastbridge", 45);
  bytes.resize(3 + payload, 'x');
  return bytes;
}

// Six words and two bytes put the flags at 16 of the record; the 14 filler bytes cover 17 to 30,
// so the first name lies at 31. Negative offsets go in as two's complement, -20 as 0xFFEC. With an
// empty tail the record is 38 bytes.
std::string PartPayload(int flags, const std::string& tail) {
  return W(150) + W(200) + W(-20) + W(-10) + W(5) + W(30) + B(0xA1) + B(flags) +
         std::string(14, '\x7e') + Str("U1") + Str("Z80") + tail;
}

// A field takes 5 bytes with an empty text and 10 at index 7. DecodedAttributes must follow the
// same rule, or the cases with attributes fail.
std::string Attributes(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += W(i) + W(-i) + Str(i == 7 ? "DIP40" : "");
  return bytes;
}

std::vector<Attribute> DecodedAttributes(int count) {
  std::vector<Attribute> attributes;
  for (int i = 0; i < count; ++i) {
    attributes.push_back({{static_cast<std::int16_t>(i), static_cast<std::int16_t>(-i)},
                          i == 7 ? "DIP40" : ""});
  }
  return attributes;
}

// known_size is the offset from the type byte to just behind the last decoded field, so it can be
// less than the record's size. An end record's payload is not counted in it. complete tells
// whether the type is known and all its fields were found.
struct RecordCase {
  const char* what;
  std::string bytes;
  bool complete;
  std::size_t known_size;
  Fields fields;
};

TEST(DecodeRecord, EveryTypeWithItsKnownFields) {
  TitleBlock title;
  title.sheet_number = 2;
  title.sheet_count = 4;
  title.size_code = 3;
  title.date = "18-DEC-2026";
  title.document_number = "SK-1001";
  title.revision = "B";
  title.title = "Memory";
  title.organization = "Acme";
  title.address = {"1 Main St", "", "", "Eastbridge"};

  Part part{Point{150, 200}, Offset{-20, -10}, Offset{5, 30}, 0xA1, 0x06, "U1", "Z80", {}};
  Part with_attributes = part;
  // 0x46 is 0x06, the two hidden bits, plus 0x40, which says that attribute fields follow the
  // names. They end at 38 + 45 = 83, and the "zz" behind them is not counted.
  with_attributes.flags = 0x46;
  with_attributes.attributes = DecodedAttributes(8);

  // The sheet symbol shows how known sizes add up: its first string lies at 3 + 8 + 5 = 16, and
  // strings of 11 and 7 bytes end at 34. A wire coordinate of 65535 must stay positive, while the
  // same bits as a label's size must read as -1. Types 13 and 14 keep their payload, but only the
  // 3 frame bytes count as known.
  const std::vector<RecordCase> cases = {
      {"title block: size in the low bits at 7, date at 8", TitleBlockBytes(), true, 338, title},
      {"title block with bytes behind its fields", TitleBlockBytes(340), true, 338, title},
      {"sheet symbol", Framed(1, W(300) + W(400) + W(120) + W(80) + "\1\2\3\4\5" +
                                     Str("memory.sch") + Str("MEMORY")),
       true, 34, SheetSymbol{Point{300, 400}, 120, 80, "memory.sch", "MEMORY"}},
      {"part", Framed(2, PartPayload(0x06, "")), true, 38, part},
      {"part with its eight attribute fields", Framed(2, PartPayload(0x46, Attributes(8) + "zz")),
       true, 38 + 8 * 5 + 5, with_attributes},
      {"wire", Framed(3, W(10) + W(20) + W(30) + W(65535)), true, 11,
       Line{false, Point{10, 20}, Point{30, 65535}}},
      {"bus", Framed(4, W(100) + W(200) + W(100) + W(600)), true, 11,
       Line{true, Point{100, 200}, Point{100, 600}}},
      {"junction", Framed(5, W(250) + W(200)), true, 7, Junction{Point{250, 200}}},
      {"module port", Framed(6, W(200) + W(300) + B(60) + B(0x27) + Str("D[0..7]")), true, 17,
       ModulePort{Point{200, 300}, 60, 0x27, "D[0..7]"}},
      {"label, vertical", Framed(7, W(500) + W(210) + W(-1) + Str("A0")), true, 12,
       Label{Point{500, 210}, -1, "A0"}},
      {"bus entry", Framed(8, W(110) + W(260) + B(2)), true, 8, BusEntry{Point{110, 260}, 2}},
      {"dashed line", Framed(9, W(40) + W(50) + W(90) + W(50)), true, 11,
       DashedLine{Point{40, 50}, Point{90, 50}}},
      {"dashed line cut after its first point", Framed(9, W(40) + W(50)), false, 7,
       DashedLine{Point{40, 50}, std::nullopt}},
      {"power object", Framed(10, W(600) + W(100) + B(0x05) + Str("VCC")), true, 12,
       Power{Point{600, 100}, 0x05, "VCC"}},
      {"text with a size", Framed(11, W(100) + W(60) + W(2) + Str("CPU")), true, 13,
       Text{Point{100, 60}, 2, "CPU"}},
      {"no-connect marker", Framed(12, W(700) + W(480)), true, 7, NoConnect{Point{700, 480}}},
      {"high bits of the type byte", Framed(0x1C, W(7) + W(8)), true, 7, NoConnect{Point{7, 8}}},
      {"end record with a payload", Framed(15, "ab"), true, 3, End{"ab"}},
      {"type 13 is shown raw", Framed(13, "\x01\x02"), false, 3, Unknown{"\x01\x02"}},
      {"type 14 is shown raw", Framed(14, ""), false, 3, Unknown{""}},
  };
  for (const RecordCase& c : cases) {
    Record r = Decode(c.bytes);
    EXPECT_EQ(r.offset, 500u) << c.what;
    EXPECT_EQ(r.type_byte, static_cast<std::uint8_t>(c.bytes[0])) << c.what;
    EXPECT_EQ(r.type, c.bytes[0] & 15) << c.what;
    EXPECT_EQ(r.length, static_cast<std::uint16_t>(c.bytes.size() - 3)) << c.what;
    EXPECT_EQ(r.size, c.bytes.size()) << c.what;
    EXPECT_FALSE(r.cut_off) << c.what;
    EXPECT_EQ(r.complete, c.complete) << c.what;
    EXPECT_EQ(r.known_size, c.known_size) << c.what;
    EXPECT_TRUE(r.fields == c.fields) << c.what << ": variant " << r.fields.index();
  }
}

TEST(DecodeRecord, ShortRecordsKeepWhatLiesInsideAndNoMore) {
  // Byte 40 lies inside the document number's 37-byte field, but the string itself ends at 27 + 1
  // + 7 = 35, so it is still read and known_size is 35. The revision at 64 and the fields after it
  // keep their defaults.
  TitleBlock short_title;
  short_title.sheet_number = 2;
  short_title.sheet_count = 4;
  short_title.size_code = 3;
  short_title.date = "18-DEC-2026";
  short_title.document_number = "SK-1001";
  std::string title_bytes = TitleBlockBytes().substr(0, 40);
  // States 40 - 3 = 37 bytes of payload. With 335 left in place the record would count as cut off
  // by the end of the data instead of short.
  title_bytes.replace(1, 2, W(37));

  // The record ends at 31, where the first name's length byte would be. Bytes 17 to 30 are not
  // decoded, so known_size stops at 17, behind the flags.
  Part no_names{Point{150, 200}, Offset{-20, -10}, Offset{5, 30}, 0xA1, 0x06, {}, {}, {}};
  Part no_value = no_names;
  // The value claims 5 characters and has 2, so it is dropped whole and known_size is 31 + 3 = 34.
  no_value.reference = "U1";
  // The flag promises eight fields, but the fourth has only its first word and is left out whole.
  Part three_attributes{Point{150, 200}, Offset{-20, -10}, Offset{5, 30}, 0xA1, 0x46, "U1", "Z80",
                        DecodedAttributes(3)};
  std::string part = PartPayload(0x06, "");

  // A point needs both its words: the wire with three keeps its first point and stops at 7, and
  // the text with 3 payload bytes keeps nothing and stops at 3. A sheet symbol's box is kept word
  // by word instead, so a width without a height still counts and gives 9.
  const std::vector<RecordCase> cases = {
      {"title block of 40 bytes", title_bytes, false, 35, short_title},
      {"sheet symbol without its text", Framed(1, W(1) + W(2) + W(3) + W(4) + std::string(5, '\0') + Str("a.sch")),
       false, 22, SheetSymbol{Point{1, 2}, 3, 4, "a.sch", {}}},
      {"sheet symbol cut in its box", Framed(1, W(1) + W(2) + W(3)), false, 9,
       SheetSymbol{Point{1, 2}, 3, {}, {}, {}}},
      {"part cut before its names", Framed(2, part.substr(0, 28)), false, 17, no_names},
      {"part whose value runs past the record", Framed(2, part.substr(0, 28) + Str("U1") + "\x05Z8"),
       false, 34, no_value},
      {"part with three of its eight attributes", Framed(2, PartPayload(0x46, Attributes(3) + W(9))),
       false, 38 + 3 * 5, three_attributes},
      {"wire with three coordinates", Framed(3, W(1) + W(2) + W(3)), false, 7,
       Line{false, Point{1, 2}, {}}},
      {"module port cut before its style", Framed(6, W(1) + W(2) + B(3)), false, 8,
       ModulePort{Point{1, 2}, 3, {}, {}}},
      {"label whose name runs past the record", Framed(7, W(1) + W(2) + W(1) + "\x09" "ab"), false, 9,
       Label{Point{1, 2}, 1, {}}},
      {"power object without its name", Framed(10, W(1) + W(2) + B(0x0E)), false, 8,
       Power{Point{1, 2}, 0x0E, {}}},
      {"text cut inside its place", Framed(11, W(1) + B(2)), false, 3, Text{}},
      {"junction with no payload", Framed(5, ""), false, 3, Junction{}},
      {"bus entry without its direction", Framed(8, W(1) + W(2)), false, 7,
       BusEntry{Point{1, 2}, {}}},
  };
  for (const RecordCase& c : cases) {
    Record r = Decode(c.bytes);
    EXPECT_FALSE(r.cut_off) << c.what;
    EXPECT_EQ(r.complete, c.complete) << c.what;
    EXPECT_EQ(r.known_size, c.known_size) << c.what;
    EXPECT_TRUE(r.fields == c.fields) << c.what << ": variant " << r.fields.index();
  }
}

TEST(DecodeRecord, RecordCutOffByTheEndOfTheData) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::uint16_t> length;
    Fields fields;
  };
  // The part states 40 bytes of payload and has 17, so its fields are not decoded: the 17 come
  // back raw, while length keeps the stated 40. An end record keeps its kind and the payload bytes
  // that are there. With one length byte missing there is no length at all.
  const std::vector<Case> cases = {
      {"part of 43 bytes with 20 in the data", Framed(2, std::string(40, 'x')).substr(0, 20), 40,
       Unknown{std::string(17, 'x')}},
      {"cut inside its length", std::string("\x02\x05", 2), std::nullopt, Unknown{""}},
      {"end record cut inside its payload", Framed(15, "abcd").substr(0, 5), 4, End{"ab"}},
  };
  for (const Case& c : cases) {
    Record r = Decode(c.bytes);
    EXPECT_TRUE(r.cut_off) << c.what;
    EXPECT_FALSE(r.complete) << c.what;
    EXPECT_EQ(r.size, c.bytes.size()) << c.what;
    EXPECT_EQ(r.length, c.length) << c.what;
    EXPECT_TRUE(r.fields == c.fields) << c.what;
  }
}

// Every type the decoder knows has a kind name, and every other type is
// unknown to both; every kind of decoded fields comes from some type.
TEST(DecodeRecord, EveryDecodedTypeHasAKindName) {
  // Sized from the variant, so an alternative that no type yields fails below. Wire and bus share
  // one.
  std::vector<bool> alternative_seen(std::variant_size_v<Fields>, false);
  std::vector<std::string_view> names;
  for (int type = 0; type <= kTypeMask; ++type) {
    // The payload covers the longest layout, the title block's, and zeros read as empty strings
    // and clear flags, so no type runs short of its fields.
    Record r = Decode(Framed(type, std::string(kTitleBlockSize, '\0')));
    alternative_seen[r.fields.index()] = true;
    const bool decoded = !std::holds_alternative<Unknown>(r.fields);
    EXPECT_EQ(KindName(type) != kUnknownKind, decoded) << "type " << type;
    if (decoded) names.push_back(KindName(type));
  }
  for (std::size_t i = 0; i < alternative_seen.size(); ++i) {
    EXPECT_TRUE(alternative_seen[i]) << "no type decodes to alternative " << i;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two types, one name";
}

// A sheet laid out by hand: header with the given record-area size (the
// true one when none is given), the records, then the bytes behind them.
std::string SheetBytes(const std::string& records, const std::string& behind,
                       std::optional<std::uint32_t> area = std::nullopt) {
  // Signature, 0x1A and five zeros take 22 bytes, which puts the size at 22; the cursor and zoom
  // words follow at 26, 28 and 30, and the header ends at 32.
  std::string bytes = "Schematic FILE\r\n\x1A" + std::string(5, '\0');
  bytes += Le32(area.value_or(static_cast<std::uint32_t>(records.size())));
  bytes += W(300) + W(200) + W(4);
  return bytes + records + behind;
}

Sheet DecodeBytes(std::string bytes) {
  return DecodeSheet(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(DecodeSheet, HeaderRecordsAndTheNameTable) {
  const std::string part_u1 = Framed(2, PartPayload(0x06, ""));
  // The records take 11, 38, 11, 38 and 3 bytes, 101 in all, so they begin at 32, 43, 81, 92 and
  // 130, and the table at 133.
  const std::string records = Framed(11, W(1) + W(2) + W(1) + Str("T")) + part_u1 +
                              Framed(3, W(1) + W(2) + W(3) + W(4)) + part_u1 + Framed(15, "");
  Sheet sheet = DecodeBytes(SheetBytes(records, Str("74HC04") + Str("27C256")));

  EXPECT_TRUE(sheet.header.signature_ok);
  EXPECT_EQ(sheet.header.byte_16, 0x1A);
  EXPECT_EQ(sheet.header.record_area_size, records.size());
  EXPECT_EQ(sheet.header.cursor_x, 300);
  EXPECT_EQ(sheet.header.cursor_y, 200);
  EXPECT_EQ(sheet.header.zoom, 4);
  EXPECT_EQ(sheet.end, WalkEnd::kEndRecord);
  ASSERT_EQ(sheet.records.size(), 5u);
  std::vector<std::size_t> offsets;
  for (const Record& r : sheet.records) offsets.push_back(r.offset);
  EXPECT_EQ(offsets, (std::vector<std::size_t>{32, 43, 81, 92, 130}));
  EXPECT_EQ(sheet.part_count, 2u);
  EXPECT_EQ(sheet.end_of_records, 32 + records.size());
  ASSERT_TRUE(sheet.table);
  EXPECT_EQ(sheet.table->at, 32 + records.size());
  // A name's place is that of its length byte: the second lies at 133 + 1 + 6 = 140.
  EXPECT_EQ(sheet.table->names,
            (std::vector<TableName>{{133, "74HC04"}, {140, "27C256"}}));
  EXPECT_TRUE(sheet.table->problems.empty());
  EXPECT_EQ(SymbolName(sheet, 0), "74HC04");
  EXPECT_EQ(SymbolName(sheet, 1), "27C256");
  EXPECT_EQ(SymbolName(sheet, 2), std::nullopt);
}

TEST(DecodeSheet, WhatIsWrongWithTheTable) {
  const std::string part = Framed(2, PartPayload(0, ""));
  // Two parts of 38 bytes and an end record of 3 make 79, so the table belongs at 111; the names
  // take 7 + 4 bytes and end the file at 122.
  const std::string two_parts = part + part + Framed(15, "");
  const std::string names = Str("74HC04") + Str("Z80");
  const std::uint32_t area = static_cast<std::uint32_t>(two_parts.size());
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    std::vector<TableProblem> problems;
    std::vector<std::string> words;
  };
  using P = TableProblem;
  // Names are read from where the header's size puts the table, not from where the walk ended. So
  // an end record that carries "ab" ends at 114, but a size of 79 points at 111 and "ab" becomes
  // the first of three names. A name cut by the end of the file is dropped and gives two problems,
  // since one whole name is left for two parts. Problems are compared in the order they are
  // reported.
  const std::vector<Case> cases = {
      {"a name per part", SheetBytes(two_parts, names), {"74HC04", "Z80"}, {}, {}},
      {"no parts, no names", SheetBytes(Framed(15, ""), ""), {}, {}, {}},
      {"missing", SheetBytes(two_parts, ""), {}, {P::kMissing},
       {"the part name table is missing: the file ends at 111 with 2 parts to name"}},
      {"one name short", SheetBytes(two_parts, Str("74HC04")), {"74HC04"}, {P::kFewerNames},
       {"the table holds 1 name for 2 parts: the file is cut short"}},
      {"a name too many", SheetBytes(two_parts, names + Str("X")), {"74HC04", "Z80", "X"},
       {P::kMoreNames}, {"the table holds 3 names for 2 parts"}},
      {"last name cut by the end of the file", SheetBytes(two_parts, Str("74HC04") + "\x03Z8"),
       {"74HC04"}, {P::kCutName, P::kFewerNames},
       {"the last name of the table runs past the end of the file",
        "the table holds 1 name for 2 parts: the file is cut short"}},
      {"size past the file", SheetBytes(two_parts, names, 500), {}, {P::kSizeOff, P::kPastFile},
       {"the record-area size puts the table at 532, but the end record ends at 111",
        "the record-area size puts the table at 532, past the end of the file (122 bytes)"}},
      // The end record's payload is taken for names when the size counts it
      // as 3 bytes: readers then find the wrong names.
      {"size counts an end record with a payload as 3 bytes",
       SheetBytes(part + part + Framed(15, Str("ab")), names, area),
       {"ab", "74HC04", "Z80"}, {P::kSizeOff, P::kMoreNames},
       {"the record-area size puts the table at 111, but the end record ends at 114",
        "the table holds 3 names for 2 parts"}},
      {"no end record", SheetBytes(part + part, names), {"74HC04", "Z80"}, {P::kSizeOff},
       {"the record-area size puts the table at 108, but the sheet has no end record"}},
  };
  for (const Case& c : cases) {
    Sheet sheet = DecodeBytes(c.bytes);
    ASSERT_TRUE(sheet.table) << c.what;
    std::vector<std::string> names_read;
    for (const TableName& n : sheet.table->names) names_read.push_back(n.name);
    EXPECT_EQ(names_read, c.names) << c.what;
    EXPECT_EQ(sheet.table->problems, c.problems) << c.what;
    std::vector<std::string> words;
    for (TableProblem p : sheet.table->problems) words.push_back(ProblemWords(sheet, p));
    EXPECT_EQ(words, c.words) << c.what;
  }
}

TEST(DecodeSheet, DamagedSheetsAreWalkedAsTheToolsWalkThem) {
  const std::string text = Framed(11, W(1) + W(2) + W(1) + Str("T"));
  struct Case {
    const char* what;
    std::string bytes;
    WalkEnd end;
    std::size_t records;
    bool table;
  };
  // An end record counts as a record, but nothing behind it does. A bare header states a size of
  // 0, which still gives the table a place at 32. Cut to 24 bytes, the header holds half of the
  // 4-byte size at 22, so there is no table.
  const std::vector<Case> cases = {
      {"no end record", SheetBytes(text, ""), WalkEnd::kDataEnd, 1, true},
      {"last record runs past the data", SheetBytes(text + "\x0b\x40\x00" "abc", ""),
       WalkEnd::kCutOff, 2, true},
      {"an end record in the middle hides the rest", SheetBytes(Framed(15, "") + text, ""),
       WalkEnd::kEndRecord, 1, true},
      {"header only", SheetBytes("", ""), WalkEnd::kDataEnd, 0, true},
      {"cut inside the header's size", SheetBytes("", "").substr(0, 24), WalkEnd::kDataEnd, 0, false},
      {"empty file", "", WalkEnd::kDataEnd, 0, false},
  };
  for (const Case& c : cases) {
    Sheet sheet = DecodeBytes(c.bytes);
    EXPECT_EQ(sheet.file_size, c.bytes.size()) << c.what;
    EXPECT_EQ(sheet.end, c.end) << c.what;
    EXPECT_EQ(sheet.records.size(), c.records) << c.what;
    EXPECT_EQ(sheet.table.has_value(), c.table) << c.what;
  }
  // One letter in the wrong case is enough to fail, and the 16 bytes are still kept as read.
  Sheet not_a_sheet = DecodeBytes("schematic FILE\r\n" + std::string(16, '\0'));
  EXPECT_FALSE(not_a_sheet.header.signature_ok);
  EXPECT_EQ(not_a_sheet.header.signature, "schematic FILE\r\n");
}

TEST(Words, CodesInWords) {
  struct OrientationCase {
    std::uint8_t orientation;
    const char* words;
  };
  // The turns add up: 0x20 + 0x40 = 0x60 is 270 degrees. 0xA2 is 0x80 mirrored, 0x20 for 90
  // degrees and unit 2; a unit of 0 goes unsaid.
  const OrientationCase orientations[] = {
      {0x00, "upright"},
      {0x20, "turned 90 degrees"},
      {0x40, "turned 180 degrees"},
      {0x60, "turned 270 degrees"},
      {0x80, "upright, mirrored"},
      {0xA2, "turned 90 degrees, mirrored, unit 2"},
  };
  for (const OrientationCase& c : orientations) {
    // The int makes a failure print the number; a std::uint8_t would stream as a character.
    EXPECT_EQ(OrientationWords(c.orientation), c.words) << int(c.orientation);
  }
  EXPECT_EQ(SheetSizeName(0), "A");
  EXPECT_EQ(SheetSizeName(4), "E");
  EXPECT_EQ(SheetSizeName(5), "");

  // Only bits 4 and 5 make the outline.
  const std::pair<std::uint8_t, PortOutline> outlines[] = {
      {0xCF, PortOutline::kPlain}, {0x10, PortOutline::kPointedLeft},
      {0x2F, PortOutline::kPointedRight}, {0x30, PortOutline::kPointedBoth}};
  for (auto [style, outline] : outlines) EXPECT_EQ(PortOutlineOf(style), outline) << int(style);

  struct PowerCase {
    std::uint8_t style;
    PowerDirection direction;
    PowerShape shape;
    const char* words;
  };
  // Bits 2 and 3 are the direction, bits 0 and 1 the shape: 0x0A is binary 1010, so 2 for both.
  // 0xFF gives 3 for both, as the upper four bits do not count.
  const PowerCase powers[] = {
      {0x00, PowerDirection::kUp, PowerShape::kCircle, "up circle"},
      {0x05, PowerDirection::kDown, PowerShape::kArrow, "down arrow"},
      {0x0A, PowerDirection::kLeft, PowerShape::kBar, "left bar"},
      {0xFF, PowerDirection::kRight, PowerShape::kWave, "right wave"},
  };
  for (const PowerCase& c : powers) {
    EXPECT_EQ(PowerDirectionOf(c.style), c.direction) << int(c.style);
    EXPECT_EQ(PowerShapeOf(c.style), c.shape) << int(c.style);
    EXPECT_EQ(std::string(DirectionWords(c.direction)) + " " + std::string(ShapeWords(c.shape)),
              c.words);
  }
}

}  // namespace
}  // namespace sheetkit::records
