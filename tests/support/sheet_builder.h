// Builds sheet files and whole designs, byte by byte, for the tests, the
// benchmark generators and the fuzz seeds.
//
// The builder writes the sheet format from its own description, not from
// the library's constants, so that a test built on it checks the library
// rather than mirroring it. A sheet is:
//
//   header     32 bytes: "Schematic FILE\r\n", 6 bytes no tool reads (16-21),
//              the 32-bit little-endian size of the record area (22-25),
//              6 more bytes no tool reads (26-31)
//   records    type byte, 16-bit little-endian payload length L, L bytes
//   trailing   any bytes after the end record
//
// The record area size at offset 22 counts the bytes from offset 32 through
// the last byte of the first end record (all records when there is none); it
// is computed unless a test gives it.
//
// Record layouts, offsets from the record's first byte (strings are a length
// byte and the characters):
//
//   title block (0)   3: sheet number  5: sheet count  7: 20 bytes
//                     27: document number (37)  64: revision (4)
//                     68: title (45)  113: organization (45)
//                     158, 203, 248, 293: address lines 1-4 (45 each);
//                     338 bytes in all, more when `extra` is given
//   part (2)          3: 28 bytes  31: reference  then: component name
//   wire (3, 4)       3: x1  5: y1  7: x2  9: y2
//   module port (6)   3: x  5: y  7: length  8: style bits  9: name
//   named object (7)  3: 6 bytes  9: name
//   text (11)         3: x  5: y  7: 16-bit flags  9: text
//   end (15)          payload not read
//
// Typical use:
//
//   Sheet root;
//   root.TitleBlock({.title = "CPU"}).Part("U1", "74HC00").Port(100, 50, 30, 0, "CLK")
//       .LinkColumn(400, 10, {"A.SCH", "B.SCH"}).End();
//   WriteDesign(dir, {{"CPU.sch", root.Bytes()}, {"A.SCH", Sheet().End().Bytes()}});
//
// Every method that adds a record appends it behind the ones before;
// Offset() before the call is the record's offset in the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheetkit::test {

// Little-endian bytes of a value, and a length-prefixed string (at most 255
// characters; a longer text is a test's mistake and fails the test).
std::string Le16(std::uint16_t value);
std::string Le32(std::uint32_t value);
std::string Str(std::string_view text);

// One record framed with its payload length: type byte, Le16(size), payload.
// `type_byte` goes in whole, high bits included.
std::string Record(std::uint8_t type_byte, std::string_view payload);

// The fields of a title block record. The bytes of a field behind its
// string, and the 20 bytes at offset 7 unless given, hold `filler`.
struct TitleBlockFields {
  std::uint16_t sheet_number = 1;
  std::uint16_t sheet_count = 1;
  std::string document_number{};
  std::string revision{};
  std::string title{};
  std::string organization{};
  std::string address1{};
  std::string address2{};
  std::string address3{};
  std::string address4{};
  std::optional<std::string> bytes_7_to_26{};  // exactly 20 bytes when given
  char filler = 0;
  std::string extra{};  // payload behind the 338 bytes of fields
};

// The 338 (+ extra) bytes of a title block record, frame included.
std::string TitleBlockRecord(const TitleBlockFields& fields);

class Sheet {
 public:
  Sheet();

  // --- header --------------------------------------------------------------
  // The 16 bytes at offset 0 (default "Schematic FILE\r\n"), padded with
  // zero bytes or cut to 16. A file shorter than its header is made by
  // cutting Bytes().
  Sheet& Signature(std::string bytes);
  // The 6 bytes at 16 and the 6 at 26 (defaults: 01 02 03 04 05 06 and
  // 1A 1B 1C 1D 1E 1F, so that a rewrite that loses them shows).
  Sheet& HeaderBytes(std::string at16, std::string at26);
  // Puts `size` at offset 22 instead of the computed record area size.
  Sheet& RecordAreaSize(std::uint32_t size);

  // --- records -------------------------------------------------------------
  Sheet& TitleBlock(const TitleBlockFields& fields = {});
  // `fixed` is the 28 bytes at offset 3 (default: 28 bytes of 0x20 + index);
  // `extra` follows the names.
  Sheet& Part(std::string_view reference, std::string_view component,
              std::string_view extra = {}, std::optional<std::string> fixed = std::nullopt);
  // type 3 or 4; `extra` follows the four coordinates.
  Sheet& Wire(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint8_t type = 3, std::string_view extra = {});
  Sheet& Port(std::uint16_t x, std::uint16_t y, std::uint8_t length, std::uint8_t style,
              std::string_view name, std::string_view extra = {});
  // `fixed` is the 6 bytes at offset 3 (default 00 11 22 33 44 55).
  Sheet& NamedObject(std::string_view name, std::string_view extra = {},
                     std::optional<std::string> fixed = std::nullopt);
  Sheet& Text(std::uint16_t x, std::uint16_t y, std::string_view text, std::uint16_t flags = 0,
              std::string_view extra = {});
  // A page tie as Kalvo writes it: a text "2,7" + byte 27, flags 1.
  Sheet& PageTie(std::uint16_t x, std::uint16_t y, std::string_view pages);
  // "|LINK" at (x, y), then "|" + names[i] at (x, y + step * (i + 1)).
  Sheet& LinkColumn(std::uint16_t x, std::uint16_t y, const std::vector<std::string>& names,
                    std::uint16_t step = 10);
  // An end record (type byte 0x0F unless given) with `payload`.
  Sheet& End(std::string_view payload = {}, std::uint8_t type_byte = 0x0F);
  // Any record: the type byte whole (high bits included), the payload
  // framed with its true length.
  Sheet& Raw(std::uint8_t type_byte, std::string_view payload);
  // Bytes put into the record area as they are (damaged frames, a length
  // that runs past the data, a cut-off record).
  Sheet& Append(std::string_view bytes);
  // Bytes after everything else, never counted in the record area size
  // (records added after an end record are not counted either).
  Sheet& Trailing(std::string_view bytes);

  // The offset in the file at which the next record will stand.
  std::size_t Offset() const;
  // The whole file.
  std::string Bytes() const;

 private:
  std::string signature_;
  std::string at16_;
  std::string at26_;
  std::optional<std::uint32_t> area_size_;
  std::string records_;
  std::optional<std::size_t> end_of_first_end_;  // in records_, one past the first end record
  std::string trailing_;
};

// A design: file name -> file bytes.
using Design = std::map<std::string, std::string>;

// Writes every file of `design` into `dir` (which must exist); names may
// hold a directory part, whose directories are made.
void WriteDesign(const std::filesystem::path& dir, const Design& design);

}  // namespace sheetkit::test
