// Builds sheet files and whole designs, byte by byte, for the tests, the
// benchmark generators, the example design and the fuzz seeds.
//
// The builder writes the sheet format from its own description, not from
// the library's constants, so that a test built on it checks the library
// rather than mirroring it. Its sheets are as the editor writes them unless
// a test asks for damage (Raw, Append, RecordAreaSize, NameTable, Trailing
// and the `fixed` bytes of Part and NamedObject make any bytes at all). A
// sheet is:
//
//   header     32 bytes: "Schematic FILE\r\n", the byte 1A and 5 bytes
//              nobody reads (16-21), the 32-bit little-endian size of the
//              record area (22-25), the editor's cursor x and y and its zoom
//              (26-31, 16 bits each)
//   records    type byte, 16-bit little-endian payload length L, L bytes
//   name table behind the first end record: one string per part record
//              before it, in their order, the name of the part's symbol
//   trailing   any bytes after that
//
// The record area size at offset 22 counts the bytes from offset 32 through
// the last byte of the first end record (all records when there is none), so
// that 32 + the size is where the name table begins; it is computed unless a
// test gives it.
//
// Record layouts, offsets from the record's first byte (strings are a length
// byte and the characters; dx, dy are signed):
//
//   title block (0)   3: sheet number  5: sheet count  7: sheet size (low 4
//                     bits, 0-4 for A-E)  8: date (string, up to 18)
//                     27: document number (37)  64: revision (4)
//                     68: title (45)  113: organization (45)
//                     158, 203, 248, 293: address lines 1-4 (45 each);
//                     338 bytes in all, more when `extra` is given
//   sheet symbol (1)  3: x  5: y  7: width  9: height  11: 5 bytes
//                     16: file name  then: text
//   part (2)          3: x  5: y  7: reference dx, dy  11: value dx, dy
//                     15: orientation  16: flags  17: 14 bytes
//                     31: reference  then: value; with flag 0x40 eight
//                     attribute fields (dx, dy, string)
//   wire (3), bus (4) 3: x1  5: y1  7: x2  9: y2
//   junction (5)      3: x  5: y
//   module port (6)   3: x  5: y  7: length  8: style bits  9: name
//   label (7)         3: x  5: y  7: text size  9: name (the tools'
//                     named object)
//   bus entry (8)     3: x  5: y  7: direction
//   dashed line (9)   3: x  5: y  7: x2  9: y2
//   power (10)        3: x  5: y  7: style (0x0C direction, 0x03 shape)
//                     8: net name
//   text (11)         3: x  5: y  7: text size  9: text
//   no-connect (12)   3: x  5: y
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
// string, and those of the 20 at offset 7 behind the date, hold `filler`.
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
  std::uint8_t sheet_size = 1;  // 0 to 4 for A to E
  std::string date = "18-DEC-2026";
  std::optional<std::string> bytes_7_to_26{};  // exactly 20 bytes when given: instead of size and date
  char filler = 0;
  std::string extra{};  // payload behind the 338 bytes of fields
};

// The 338 (+ extra) bytes of a title block record, frame included.
std::string TitleBlockRecord(const TitleBlockFields& fields);

// A placed part. The 14 bytes at 17 that nobody decodes hold 0x30, 0x31, ...
// (so that a rewrite that loses them shows) unless given.
struct AttributeField {
  std::int16_t dx = 0;
  std::int16_t dy = 0;
  std::string text{};
};
struct PartFields {
  std::string reference{};
  std::string value{};
  std::optional<std::string> symbol{};  // its name in the table; the value when not given
  std::uint16_t x = 100;
  std::uint16_t y = 100;
  std::int16_t reference_dx = 0;
  std::int16_t reference_dy = -10;
  std::int16_t value_dx = 0;
  std::int16_t value_dy = 10;
  std::uint8_t orientation = 0;  // 0x80 mirrored, 0x20 90 degrees, 0x40 180 degrees
  std::uint8_t flags = 0;        // 0x02 reference hidden, 0x04 value hidden; 0x40 set by attributes
  std::optional<std::string> undecoded{};  // exactly 14 bytes when given
  std::vector<AttributeField> attributes{};  // eight (the last the footprint), or none
  std::string extra{};  // payload behind the known fields
};

class Sheet {
 public:
  Sheet();

  // --- header --------------------------------------------------------------
  // The 16 bytes at offset 0 (default "Schematic FILE\r\n"), padded with
  // zero bytes or cut to 16. A file shorter than its header is made by
  // cutting Bytes().
  Sheet& Signature(std::string bytes);
  // The 6 bytes at 16 and the 6 at 26 (defaults: 1A 02 03 04 05 06, and
  // cursor 500, 400 with zoom 2, so that a rewrite that loses them shows).
  Sheet& HeaderBytes(std::string at16, std::string at26);
  // Puts `size` at offset 22 instead of the computed record area size.
  Sheet& RecordAreaSize(std::uint32_t size);
  // Writes these strings as the name table instead of one per part.
  Sheet& NameTable(std::vector<std::string> names);
  // Writes no name table at all.
  Sheet& NoNameTable();

  // --- records -------------------------------------------------------------
  Sheet& TitleBlock(const TitleBlockFields& fields = {});
  Sheet& Part(const PartFields& fields);
  // A part whose symbol is named `component` in the table, at (100 + 60 n,
  // 100) for the sheet's n-th part (from 0), labels above and below it.
  // `fixed` is instead the 28 bytes at offset 3; `extra` follows the names.
  Sheet& Part(std::string_view reference, std::string_view component,
              std::string_view extra = {}, std::optional<std::string> fixed = std::nullopt);
  Sheet& SheetSymbol(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                     std::string_view file_name, std::string_view text);
  // type 3 or 4; `extra` follows the four coordinates.
  Sheet& Wire(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint8_t type = 3, std::string_view extra = {});
  Sheet& Bus(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2);
  Sheet& Junction(std::uint16_t x, std::uint16_t y);
  Sheet& Port(std::uint16_t x, std::uint16_t y, std::uint8_t length, std::uint8_t style,
              std::string_view name, std::string_view extra = {});
  // A label at (x, y) with a signed text size (negative: vertical).
  Sheet& Label(std::uint16_t x, std::uint16_t y, std::string_view name, std::int16_t size = 1);
  // A label as the tools see it: `fixed` is the 6 bytes at offset 3
  // (default: at 100, 100, size 1).
  Sheet& NamedObject(std::string_view name, std::string_view extra = {},
                     std::optional<std::string> fixed = std::nullopt);
  Sheet& BusEntry(std::uint16_t x, std::uint16_t y, std::uint8_t direction);
  Sheet& DashedLine(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2);
  // `style`: where it points (0 up, 0x04 down, 0x08 left, 0x0C right) and
  // its shape (0 circle, 1 arrow, 2 bar, 3 wave).
  Sheet& Power(std::uint16_t x, std::uint16_t y, std::uint8_t style, std::string_view name);
  // `flags` is the 16-bit text size (1 the normal size; negative vertical).
  Sheet& Text(std::uint16_t x, std::uint16_t y, std::string_view text, std::uint16_t flags = 1,
              std::string_view extra = {});
  Sheet& NoConnect(std::uint16_t x, std::uint16_t y);
  // The records of an editor's sheet that no tool reads, around (x, y): a
  // bus with a bus entry, a wire from the entry with a junction and a
  // label on it, a power and a ground object, a dashed line, a no-connect
  // marker and a sheet symbol.
  Sheet& Graphics(std::uint16_t x, std::uint16_t y);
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
  std::vector<std::string> symbols_;              // of the part records before the first end record
  std::optional<std::vector<std::string>> names_;  // the table, when a test gives it
  bool no_table_ = false;
  std::string trailing_;
};

// A design: file name -> file bytes.
using Design = std::map<std::string, std::string>;

// Writes every file of `design` into `dir` (which must exist); names may
// hold a directory part, whose directories are made.
void WriteDesign(const std::filesystem::path& dir, const Design& design);

}  // namespace sheetkit::test
