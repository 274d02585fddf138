#include "support/sheet_builder.h"

#include <gtest/gtest.h>

#include "run_program.h"

namespace sheetkit::test {

namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kTitleFieldsBytes = 338;

std::string DefaultPartFixed() {
  std::string fixed;
  for (int i = 0; i < 28; ++i) fixed += static_cast<char>(0x20 + i);
  return fixed;
}

// Puts a string field of `width` bytes at `offset` of `record`: the string,
// then `filler` up to the field's end. A string longer than the field runs
// on into the next one, which lets a test make overlong fields.
void PutField(std::string& record, std::size_t offset, std::size_t width, std::string_view text,
              char filler) {
  std::string field = Str(text);
  if (field.size() < width) field.append(width - field.size(), filler);
  record.replace(offset, field.size(), field);
}

}  // namespace

std::string Le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string Str(std::string_view text) {
  EXPECT_LE(text.size(), 255u) << "a sheet string holds at most 255 characters";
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
  std::string record(kTitleFieldsBytes, f.filler);
  record[0] = 0;
  record.replace(3, 2, Le16(f.sheet_number));
  record.replace(5, 2, Le16(f.sheet_count));
  if (f.bytes_7_to_26) {
    EXPECT_EQ(f.bytes_7_to_26->size(), 20u);
    record.replace(7, 20, f.bytes_7_to_26->substr(0, 20));
  }
  PutField(record, 27, 37, f.document_number, f.filler);
  PutField(record, 64, 4, f.revision, f.filler);
  PutField(record, 68, 45, f.title, f.filler);
  PutField(record, 113, 45, f.organization, f.filler);
  PutField(record, 158, 45, f.address1, f.filler);
  PutField(record, 203, 45, f.address2, f.filler);
  PutField(record, 248, 45, f.address3, f.filler);
  PutField(record, 293, 45, f.address4, f.filler);
  record.resize(kTitleFieldsBytes, f.filler);
  record += f.extra;
  record.replace(1, 2, Le16(static_cast<std::uint16_t>(record.size() - 3)));
  return record;
}

Sheet::Sheet()
    : signature_("Schematic FILE\r\n"),
      at16_("\x01\x02\x03\x04\x05\x06"),
      at26_("\x1A\x1B\x1C\x1D\x1E\x1F") {}

Sheet& Sheet::Signature(std::string bytes) {
  signature_ = std::move(bytes);
  return *this;
}

Sheet& Sheet::HeaderBytes(std::string at16, std::string at26) {
  EXPECT_EQ(at16.size(), 6u);
  EXPECT_EQ(at26.size(), 6u);
  at16_ = std::move(at16);
  at26_ = std::move(at26);
  return *this;
}

Sheet& Sheet::RecordAreaSize(std::uint32_t size) {
  area_size_ = size;
  return *this;
}

Sheet& Sheet::TitleBlock(const TitleBlockFields& fields) { return Append(TitleBlockRecord(fields)); }

Sheet& Sheet::Part(std::string_view reference, std::string_view component, std::string_view extra,
                   std::optional<std::string> fixed) {
  std::string payload = fixed ? *fixed : DefaultPartFixed();
  EXPECT_EQ(payload.size(), 28u);
  payload += Str(reference);
  payload += Str(component);
  payload.append(extra);
  return Raw(2, payload);
}

Sheet& Sheet::Wire(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                   std::uint8_t type, std::string_view extra) {
  std::string payload = Le16(x1) + Le16(y1) + Le16(x2) + Le16(y2);
  payload.append(extra);
  return Raw(type, payload);
}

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
  std::string payload = fixed ? *fixed : std::string("\x00\x11\x22\x33\x44\x55", 6);
  EXPECT_EQ(payload.size(), 6u);
  payload += Str(name);
  payload.append(extra);
  return Raw(7, payload);
}

Sheet& Sheet::Text(std::uint16_t x, std::uint16_t y, std::string_view text, std::uint16_t flags,
                   std::string_view extra) {
  std::string payload = Le16(x) + Le16(y) + Le16(flags) + Str(text);
  payload.append(extra);
  return Raw(11, payload);
}

Sheet& Sheet::PageTie(std::uint16_t x, std::uint16_t y, std::string_view pages) {
  std::string text(pages);
  text += '\x1B';
  return Text(x, y, text, 1);
}

Sheet& Sheet::LinkColumn(std::uint16_t x, std::uint16_t y, const std::vector<std::string>& names,
                         std::uint16_t step) {
  Text(x, y, "|LINK");
  for (std::size_t i = 0; i < names.size(); ++i) {
    Text(x, static_cast<std::uint16_t>(y + step * (i + 1)), "|" + names[i]);
  }
  return *this;
}

Sheet& Sheet::End(std::string_view payload, std::uint8_t type_byte) {
  Raw(type_byte, payload);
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
  file.resize(16, '\0');
  file += at16_;
  file += Le32(area_size_.value_or(area));
  file += at26_;
  file += records_;
  file += trailing_;
  return file;
}

void WriteDesign(const std::filesystem::path& dir, const Design& design) {
  for (const auto& [name, bytes] : design) {
    std::filesystem::path path = dir / name;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    WriteBytes(path, bytes);
  }
}

}  // namespace sheetkit::test
