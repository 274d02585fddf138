/*
 * Turns chained calls into the bytes of a sheet file. Each record method encodes its fields
 * little-endian into a payload, which is framed with type and length and appended to one growing
 * buffer. Adding a part also notes its symbol name, and the first `End` marks where noting stops
 * and where the name table goes. Nothing is laid out until `Bytes()` joins header, records, table
 * and trailing bytes, so header settings may come at any point before it. Size checks are
 * non-fatal gtest expectations: a wrong size fails the test, but building goes on.
 */
#include "support/sheet_builder.h"

#include <gtest/gtest.h>

#include "run_program.h"

namespace sheetkit::test {

namespace {

constexpr std::size_t kHeaderBytes = 32;
// Counts the record's own 3-byte frame: the last field starts at 293 and is 45 wide, which gives
// 338.
constexpr std::size_t kTitleFieldsBytes = 338;

std::string DefaultUndecoded() {
  std::string bytes;
  for (int i = 0; i < 14; ++i) bytes += static_cast<char>(0x30 + i);
  return bytes;
}

// The cast keeps the two's complement bits, so -10 becomes 0xFFF6 and is written F6 FF.
std::string Signed16(std::int16_t value) { return Le16(static_cast<std::uint16_t>(value)); }

// Puts a string field of `width` bytes at `offset` of `record`: the string,
// then `filler` up to the field's end. A string longer than the field runs
// on into the next one, which lets a test make overlong fields.
void PutField(std::string& record, std::size_t offset, std::size_t width, std::string_view text,
              char filler) {
  std::string field = Str(text);
  // `width` includes the length byte: a 4-byte field holds 3 characters.
  if (field.size() < width) field.append(width - field.size(), filler);
  // As many bytes go out as come in, so later offsets hold. Only a string running past the
  // record's end makes it longer.
  record.replace(offset, field.size(), field);
}

}  // namespace

std::string Le16(std::uint16_t value) {
  // The braces build the string from two chars, so zero bytes survive: 500 (0x01F4) gives F4 01,
  // and 2 gives 02 00.
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string Str(std::string_view text) {
  EXPECT_LE(text.size(), 255u) << "a sheet string holds at most 255 characters";
  // The length wraps at 256 while the text is appended whole, so 256 characters would get length
  // byte 0.
  std::string bytes(1, static_cast<char>(text.size() & 0xFF));
  bytes.append(text);
  return bytes;
}

std::string Record(std::uint8_t type_byte, std::string_view payload) {
  EXPECT_LE(payload.size(), 65535u) << "a record payload holds at most 65535 bytes";
  std::string bytes(1, static_cast<char>(type_byte));
  bytes += Le16(static_cast<std::uint16_t>(payload.size()));
  bytes.append(payload);
  return bytes;
}

std::string TitleBlockRecord(const TitleBlockFields& f) {
  // Starting from filler at full size lets each field be put at its fixed offset.
  std::string record(kTitleFieldsBytes, f.filler);
  record[0] = 0;
  record.replace(3, 2, Le16(f.sheet_number));
  record.replace(5, 2, Le16(f.sheet_count));
  if (f.bytes_7_to_26) {
    EXPECT_EQ(f.bytes_7_to_26->size(), 20u);
    record.replace(7, 20, f.bytes_7_to_26->substr(0, 20));
  } else {
    EXPECT_LE(f.date.size(), 18u) << "a title block date holds at most 18 characters";
    record[7] = static_cast<char>(f.sheet_size);
    PutField(record, 8, 19, f.date, f.filler);
  }
  // Ascending order matters for overlong strings: the length byte stays, but the next field
  // overwrites the tail. Revision "ABCDE" covers 64 to 69, then the title, starting at 68,
  // replaces its D and E.
  PutField(record, 27, 37, f.document_number, f.filler);
  PutField(record, 64, 4, f.revision, f.filler);
  PutField(record, 68, 45, f.title, f.filler);
  PutField(record, 113, 45, f.organization, f.filler);
  PutField(record, 158, 45, f.address1, f.filler);
  PutField(record, 203, 45, f.address2, f.filler);
  PutField(record, 248, 45, f.address3, f.filler);
  PutField(record, 293, 45, f.address4, f.filler);
  // Cuts off what an overlong last address line added, so that `extra` starts at offset 338.
  record.resize(kTitleFieldsBytes, f.filler);
  record += f.extra;
  // Done last, when the final size is known. The frame's 3 bytes are not counted: without `extra`,
  // 338 - 3 = 335, written 4F 01.
  record.replace(1, 2, Le16(static_cast<std::uint16_t>(record.size() - 3)));
  return record;
}

Sheet::Sheet()
    : signature_("Schematic FILE\r\n"),
      at16_("\x1A\x02\x03\x04\x05\x06"),
      at26_(Le16(500) + Le16(400) + Le16(2)) {}

Sheet& Sheet::Signature(std::string bytes) {
  signature_ = std::move(bytes);
  return *this;
}

// Both strings must be exactly 6 bytes, because `Bytes()` neither pads nor cuts them as it does
// the signature; another size would shift everything behind.
Sheet& Sheet::HeaderBytes(std::string at16, std::string at26) {
  EXPECT_EQ(at16.size(), 6u);
  EXPECT_EQ(at26.size(), 6u);
  at16_ = std::move(at16);
  at26_ = std::move(at26);
  return *this;
}

// Changes only the number in the header; the name table stays where the first end record puts it.
Sheet& Sheet::RecordAreaSize(std::uint32_t size) {
  area_size_ = size;
  return *this;
}

// An empty vector still counts as given and yields a table without strings, not the parts' own
// names.
Sheet& Sheet::NameTable(std::vector<std::string> names) {
  names_ = std::move(names);
  return *this;
}

Sheet& Sheet::NoNameTable() {
  no_table_ = true;
  return *this;
}

Sheet& Sheet::TitleBlock(const TitleBlockFields& fields) { return Append(TitleBlockRecord(fields)); }

Sheet& Sheet::Part(const PartFields& f) {
  std::uint8_t flags = f.flags;
  if (!f.attributes.empty()) {
    EXPECT_EQ(f.attributes.size(), 8u) << "a part has eight attribute fields or none";
    // Follows from the attributes, so callers need not set it. Setting 0x40 in `flags` without
    // attributes makes a part that announces fields it lacks.
    flags |= 0x40;
  }
  std::string payload = Le16(f.x) + Le16(f.y) + Signed16(f.reference_dx) +
                        Signed16(f.reference_dy) + Signed16(f.value_dx) + Signed16(f.value_dy);
  payload += static_cast<char>(f.orientation);
  payload += static_cast<char>(flags);
  std::string undecoded = f.undecoded.value_or(DefaultUndecoded());
  EXPECT_EQ(undecoded.size(), 14u);
  payload += undecoded;
  payload += Str(f.reference);
  payload += Str(f.value);
  for (const AttributeField& a : f.attributes) {
    payload += Signed16(a.dx) + Signed16(a.dy) + Str(a.text);
  }
  payload += f.extra;
  // The table covers only parts before the first end record, so later ones add no name.
  if (!end_of_first_end_) symbols_.push_back(f.symbol.value_or(f.value));
  return Raw(2, payload);
}

Sheet& Sheet::Part(std::string_view reference, std::string_view component, std::string_view extra,
                   std::optional<std::string> fixed) {
  if (!fixed) {
    PartFields f;
    f.reference = std::string(reference);
    f.value = std::string(component);
    // The noted symbols serve as the part counter: with two parts before it, the third lands at
    // 100 + 60 * 2 = 220.
    f.x = static_cast<std::uint16_t>(100 + 60 * symbols_.size());
    f.extra = std::string(extra);
    return Part(f);
  }
  // 28 bytes are 12 of coordinates, orientation, flags and the 14 undecoded ones. They go in
  // unchanged, flags included.
  EXPECT_EQ(fixed->size(), 28u);
  std::string payload = *fixed + Str(reference) + Str(component);
  payload.append(extra);
  if (!end_of_first_end_) symbols_.push_back(std::string(component));
  return Raw(2, payload);
}

Sheet& Sheet::SheetSymbol(std::uint16_t x, std::uint16_t y, std::uint16_t width,
                          std::uint16_t height, std::string_view file_name,
                          std::string_view text) {
  std::string payload = Le16(x) + Le16(y) + Le16(width) + Le16(height) + std::string(5, '\0');
  payload += Str(file_name);
  payload += Str(text);
  return Raw(1, payload);
}

Sheet& Sheet::Wire(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                   std::uint8_t type, std::string_view extra) {
  std::string payload = Le16(x1) + Le16(y1) + Le16(x2) + Le16(y2);
  payload.append(extra);
  return Raw(type, payload);
}

Sheet& Sheet::Bus(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  return Wire(x1, y1, x2, y2, 4);
}

Sheet& Sheet::Junction(std::uint16_t x, std::uint16_t y) { return Raw(5, Le16(x) + Le16(y)); }

Sheet& Sheet::Port(std::uint16_t x, std::uint16_t y, std::uint8_t length, std::uint8_t style,
                   std::string_view name, std::string_view extra) {
  std::string payload = Le16(x) + Le16(y);
  payload += static_cast<char>(length);
  payload += static_cast<char>(style);
  payload += Str(name);
  payload.append(extra);
  return Raw(6, payload);
}

Sheet& Sheet::NamedObject(std::string_view name, std::string_view extra,
                          std::optional<std::string> fixed) {
  std::string payload = fixed ? *fixed : Le16(100) + Le16(100) + Le16(1);
  EXPECT_EQ(payload.size(), 6u);
  payload += Str(name);
  payload.append(extra);
  return Raw(7, payload);
}

Sheet& Sheet::Label(std::uint16_t x, std::uint16_t y, std::string_view name, std::int16_t size) {
  return NamedObject(name, {}, Le16(x) + Le16(y) + Signed16(size));
}

Sheet& Sheet::BusEntry(std::uint16_t x, std::uint16_t y, std::uint8_t direction) {
  return Raw(8, Le16(x) + Le16(y) + std::string(1, static_cast<char>(direction)));
}

Sheet& Sheet::DashedLine(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  return Raw(9, Le16(x1) + Le16(y1) + Le16(x2) + Le16(y2));
}

Sheet& Sheet::Power(std::uint16_t x, std::uint16_t y, std::uint8_t style, std::string_view name) {
  return Raw(10, Le16(x) + Le16(y) + std::string(1, static_cast<char>(style)) + Str(name));
}

Sheet& Sheet::Text(std::uint16_t x, std::uint16_t y, std::string_view text, std::uint16_t flags,
                   std::string_view extra) {
  std::string payload = Le16(x) + Le16(y) + Le16(flags) + Str(text);
  payload.append(extra);
  return Raw(11, payload);
}

Sheet& Sheet::NoConnect(std::uint16_t x, std::uint16_t y) { return Raw(12, Le16(x) + Le16(y)); }

Sheet& Sheet::Graphics(std::uint16_t x, std::uint16_t y) {
  // Sums wrap at 16 bits: with x = 10, the dashed line's x - 20 becomes 65526. Keep x and y at 20
  // or more to avoid that.
  auto at = [](std::uint16_t base, int delta) { return static_cast<std::uint16_t>(base + delta); };
  Bus(x, y, x, at(y, 200));
  BusEntry(x, at(y, 50), 0);
  Wire(at(x, 10), at(y, 60), at(x, 100), at(y, 60));
  Junction(at(x, 60), at(y, 60));
  Label(at(x, 20), at(y, 58), "D3");
  Power(at(x, 200), y, 0x00, "VCC");
  Power(at(x, 200), at(y, 100), 0x06, "GND");
  DashedLine(at(x, -20), at(y, -20), at(x, 300), at(y, -20));
  NoConnect(at(x, 250), at(y, 150));
  return SheetSymbol(at(x, 400), y, 120, 80, "SUB.SCH", "SUBSHEET");
}

Sheet& Sheet::PageTie(std::uint16_t x, std::uint16_t y, std::string_view pages) {
  std::string text(pages);
  // Added before framing, so the string's length counts it: "2,7" gets length 4.
  text += '\x1B';
  return Text(x, y, text, 1);
}

Sheet& Sheet::LinkColumn(std::uint16_t x, std::uint16_t y, const std::vector<std::string>& names,
                         std::uint16_t step) {
  Text(x, y, "|LINK");
  for (std::size_t i = 0; i < names.size(); ++i) {
    // `i + 1` leaves the first row to "|LINK": with y = 10 and step 10, the names stand at 20, 30
    // and so on.
    Text(x, static_cast<std::uint16_t>(y + step * (i + 1)), "|" + names[i]);
  }
  return *this;
}

Sheet& Sheet::End(std::string_view payload, std::uint8_t type_byte) {
  Raw(type_byte, payload);
  // Taken after `Raw`, so the mark includes the end record itself: a lone `End()` gives 3. Later
  // calls leave it alone. Only this method sets it; an end record added through `Raw` or `Append`
  // does not.
  if (!end_of_first_end_) end_of_first_end_ = records_.size();
  return *this;
}

Sheet& Sheet::Raw(std::uint8_t type_byte, std::string_view payload) {
  return Append(Record(type_byte, payload));
}

Sheet& Sheet::Append(std::string_view bytes) {
  records_.append(bytes);
  return *this;
}

Sheet& Sheet::Trailing(std::string_view bytes) {
  trailing_.append(bytes);
  return *this;
}

std::size_t Sheet::Offset() const { return kHeaderBytes + records_.size(); }

std::string Sheet::Bytes() const {
  std::uint32_t area = static_cast<std::uint32_t>(end_of_first_end_.value_or(records_.size()));
  std::string file = signature_;
  // Keeps the size field at offset 22 whatever the signature's length.
  file.resize(16, '\0');
  file += at16_;
  file += Le32(area_size_.value_or(area));
  file += at26_;
  // Without a mark there is no place for a table, so the records go out in one piece.
  if (!end_of_first_end_ || no_table_) {
    file += records_;
  } else {
    file.append(records_, 0, *end_of_first_end_);
    for (const std::string& name : names_.value_or(symbols_)) file += Str(name);
    // Records added after the first end record follow the table, outside the computed area size.
    file.append(records_, *end_of_first_end_);
  }
  file += trailing_;
  return file;
}

void WriteDesign(const std::filesystem::path& dir, const Design& design) {
  for (const auto& [name, bytes] : design) {
    std::filesystem::path path = dir / name;
    // Directories that already exist are no error, so several files may share one.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    WriteBytes(path, bytes);
  }
}

}  // namespace sheetkit::test
