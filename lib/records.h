// Every record of a sheet decoded into plain structs, and the part name
// table that follows the end record.
//
// The tools read only the few fields they act on; the record types, their
// kind names and every field offset are those of schfile.h. The editor's
// sheets hold more: a part's origin, label offsets and orientation; buses,
// junction dots, labels, bus entries, dashed lines, power objects, texts
// with a size, no-connect markers, sheet symbols; and behind the end record
// the part name table, one string per part record in the order of the part
// records, each the name of the part's symbol in the library. Readers find
// that table at file offset 32 + the record-area size (header offset 22), so
// that size must count the whole end record as it stands in the file.
//
// Decoding goes through RecordView: a field that does not lie wholly inside
// its record is absent (an empty optional), never read. The decoded structs
// own their texts, so they outlive the buffer they were read from.
//
// Coordinates are 1/100 inch, y growing downward from the sheet's top left
// corner; a part pin grid is 10 units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "schfile.h"

namespace sheetkit::records {

// --- Decoded fields ---------------------------------------------------------
struct Point {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A place relative to a part's origin.
struct Offset {
  std::int16_t dx = 0;
  std::int16_t dy = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

struct TitleBlock {
  std::optional<std::uint16_t> sheet_number;
  std::optional<std::uint16_t> sheet_count;
  std::optional<std::uint8_t> size_code;  // the low 4 bits at offset 7
  std::optional<std::string> date;
  std::optional<std::string> document_number;
  std::optional<std::string> revision;
  std::optional<std::string> title;
  std::optional<std::string> organization;
  std::array<std::optional<std::string>, 4> address;
  friend bool operator==(const TitleBlock&, const TitleBlock&) = default;
};

struct SheetSymbol {
  std::optional<Point> at;
  std::optional<std::uint16_t> width;
  std::optional<std::uint16_t> height;
  std::optional<std::string> file_name;
  std::optional<std::string> text;
  friend bool operator==(const SheetSymbol&, const SheetSymbol&) = default;
};

struct Attribute {
  Offset at;
  std::string text;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Part {
  std::optional<Point> origin;
  std::optional<Offset> reference_at;
  std::optional<Offset> value_at;
  std::optional<std::uint8_t> orientation;
  std::optional<std::uint8_t> flags;
  std::optional<std::string> reference;  // the tools' first name
  std::optional<std::string> value;      // the tools' second name
  // With kPartHasAttributes: the attribute fields that lie whole in the
  // record, in order (eight in a whole record; the last usually names the
  // footprint).
  std::vector<Attribute> attributes;
  friend bool operator==(const Part&, const Part&) = default;
};

// A wire (type 3) or a bus (type 4).
struct Line {
  bool bus = false;
  std::optional<Point> from;
  std::optional<Point> to;
  friend bool operator==(const Line&, const Line&) = default;
};

struct Junction {
  std::optional<Point> at;
  friend bool operator==(const Junction&, const Junction&) = default;
};

// A module port's outline: a box of the port's length with its name inside,
// pointed at neither, one or both ends. Which end codes 1 and 2 point is not
// known for certain; they are taken as the left and the right end.
enum class PortOutline { kPlain, kPointedLeft, kPointedRight, kPointedBoth };
PortOutline PortOutlineOf(std::uint8_t style_bits);

struct ModulePort {
  std::optional<Point> at;
  std::optional<std::uint8_t> length;
  std::optional<std::uint8_t> style;  // the whole style byte
  std::optional<std::string> name;
  friend bool operator==(const ModulePort&, const ModulePort&) = default;
};

struct Label {
  std::optional<Point> at;
  std::optional<std::int16_t> size;
  std::optional<std::string> name;
  friend bool operator==(const Label&, const Label&) = default;
};

struct BusEntry {
  std::optional<Point> at;
  std::optional<std::uint8_t> direction;
  friend bool operator==(const BusEntry&, const BusEntry&) = default;
};

struct DashedLine {
  std::optional<Point> at;
  std::optional<Point> to;
  friend bool operator==(const DashedLine&, const DashedLine&) = default;
};

enum class PowerDirection { kUp, kDown, kLeft, kRight };
enum class PowerShape { kCircle, kArrow, kBar, kWave };
PowerDirection PowerDirectionOf(std::uint8_t style);
PowerShape PowerShapeOf(std::uint8_t style);

struct Power {
  std::optional<Point> at;
  std::optional<std::uint8_t> style;  // the whole byte at offset 7
  std::optional<std::string> name;
  friend bool operator==(const Power&, const Power&) = default;
};

struct Text {
  std::optional<Point> at;
  std::optional<std::int16_t> size;
  std::optional<std::string> text;
  friend bool operator==(const Text&, const Text&) = default;
};

struct NoConnect {
  std::optional<Point> at;
  friend bool operator==(const NoConnect&, const NoConnect&) = default;
};

// The end record; its payload is carried along, not interpreted.
struct End {
  std::string payload;
  friend bool operator==(const End&, const End&) = default;
};

// Types 13 and 14, which real sheets do not hold, and a record cut off by
// the end of the data: the payload bytes that are there.
struct Unknown {
  std::string payload;
  friend bool operator==(const Unknown&, const Unknown&) = default;
};

using Fields = std::variant<TitleBlock, SheetSymbol, Part, Line, Junction, ModulePort, Label,
                            BusEntry, DashedLine, Power, Text, NoConnect, End, Unknown>;

struct Record {
  std::size_t offset = 0;          // of the record's first byte in the file
  std::uint8_t type_byte = 0;      // whole, high bits included
  int type = 0;                    // its low 4 bits
  std::optional<std::uint16_t> length;  // stated payload length; none when cut inside the frame
  std::size_t size = 0;            // the bytes of the record that lie in the data
  // Its frame runs past the data: nothing is decoded, and fields hold
  // Unknown (End for an end record) with the payload bytes that are there.
  bool cut_off = false;
  // Every known field of the type lies inside the record.
  bool complete = false;
  // One past the last byte the known fields take (when complete): the bytes
  // from here to `size` are carried along undecoded.
  std::size_t known_size = 0;
  Fields fields;
  friend bool operator==(const Record&, const Record&) = default;
};

// The record `view` at file offset `offset`, decoded by its type.
Record DecodeRecord(const RecordView& view, std::size_t offset);

// --- The part name table ----------------------------------------------------
enum class TableProblem {
  kPastFile,     // 32 + the record-area size lies past the end of the file
  kMissing,      // the sheet has parts, but the file ends where the table should begin
  kFewerNames,   // fewer names than part records
  kMoreNames,    // more names than part records
  kCutName,      // the last name runs past the end of the file
  kSizeOff,      // 32 + the record-area size is not where the end record ends
};

struct TableName {
  std::size_t offset = 0;  // of its length byte in the file
  std::string name;
  friend bool operator==(const TableName&, const TableName&) = default;
};

struct NameTable {
  std::size_t at = 0;               // where it was read from: 32 + the record-area size
  std::vector<TableName> names;     // every whole string from there to the end of the file
  std::vector<TableProblem> problems;
  friend bool operator==(const NameTable&, const NameTable&) = default;
};

// The table without its names: where it is, how many whole names it
// holds, and what is wrong, for a reader that goes through the names one by
// one (NextTableName) instead of keeping them.
struct TableOutline {
  std::size_t at = 0;
  std::size_t name_count = 0;
  std::vector<TableProblem> problems;
};
TableOutline OutlineNameTable(const std::uint8_t* data, std::size_t size, std::size_t at,
                              std::size_t part_count, std::optional<std::size_t> end_of_records);

// The whole name whose length byte is at `*at` among the `size` bytes at
// `data`, stepping `*at` behind it; none (and `*at` left) at the end of the
// data or when the name runs past it.
std::optional<std::string_view> NextTableName(const std::uint8_t* data, std::size_t size, std::size_t* at);

// Reads strings from `at` to the end of the `size` bytes at `data`, and
// finds what is wrong for a sheet of `part_count` parts whose end record
// ends at `end_of_records` (none: no end record). Reads nothing past `size`.
NameTable ReadNameTable(const std::uint8_t* data, std::size_t size, std::size_t at,
                        std::size_t part_count, std::optional<std::size_t> end_of_records);

// --- A whole sheet ---------------------------------------------------------
struct Header {
  bool signature_ok = false;       // the first 16 bytes are kSignature
  std::string signature;           // the first 16 bytes (fewer when the file is shorter)
  std::optional<std::uint8_t> byte_16;     // 1A in the editor's sheets
  std::optional<std::uint32_t> record_area_size;
  std::optional<std::uint16_t> cursor_x;
  std::optional<std::uint16_t> cursor_y;
  std::optional<std::uint16_t> zoom;
  friend bool operator==(const Header&, const Header&) = default;
};

struct Sheet {
  std::size_t file_size = 0;
  Header header;
  // The records as the tools walk them: from offset 32 through the end
  // record, or up to the end of the data, or through a record cut off by it.
  std::vector<Record> records;
  WalkEnd end = WalkEnd::kDataEnd;  // kEndRecord, kDataEnd or kCutOff
  // One past the end record, when the walk met one.
  std::optional<std::size_t> end_of_records;
  std::size_t part_count = 0;       // part records among `records`
  // Read from 32 + the record-area size; none when the header ends before
  // the size.
  std::optional<NameTable> table;
};

// The header of the `size` bytes at `data`, as far as they hold it.
Header DecodeHeader(const std::uint8_t* data, std::size_t size);

// Decodes the `size` bytes at `data` as a sheet, whatever they hold: a file
// without the signature is decoded all the same (header.signature_ok tells).
// Reads nothing past `size`.
Sheet DecodeSheet(std::uint8_t* data, std::size_t size);

// The same walk, each record handed to `take` as it is decoded and then
// dropped: the sheet it gives holds no records, and all else as above. A
// sheet of millions of records is so read in the memory of one.
Sheet DecodeSheet(std::uint8_t* data, std::size_t size, const std::function<void(Record&)>& take);

// The symbol name of the `index`-th part record (from 0), or none when the
// table holds no name for it.
std::optional<std::string_view> SymbolName(const Sheet& sheet, std::size_t index);

// --- Words for the codes ----------------------------------------------------
// "A" to "E" for the sheet size codes 0 to 4; empty for other codes.
std::string_view SheetSizeName(std::uint8_t size_code);
// For instance "turned 90 degrees, mirrored" or "upright, unit 2".
std::string OrientationWords(std::uint8_t orientation);
std::string_view OutlineWords(PortOutline outline);     // "plain", "pointed left", ...
std::string_view DirectionWords(PowerDirection direction);  // "up", "down", "left", "right"
std::string_view ShapeWords(PowerShape shape);          // "circle", "arrow", "bar", "wave"
// What the problem means, for instance "the table holds 3 names for 4 parts".
std::string ProblemWords(const Sheet& sheet, TableProblem problem);
// The same for a sheet of `file_size` bytes and `part_count` parts whose
// table at `table_at` holds `names` names.
std::string ProblemWords(TableProblem problem, std::size_t file_size, std::size_t part_count,
                         std::size_t table_at, std::size_t names,
                         std::optional<std::size_t> end_of_records);

}  // namespace sheetkit::records
