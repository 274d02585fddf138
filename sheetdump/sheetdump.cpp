#include "sheetdump.h"

#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace sheetkit::dump {

namespace {

using records::Record;
using records::Sheet;
using Json = nlohmann::ordered_json;

constexpr std::string_view kDamaged = "(damaged: runs past the record)";
constexpr std::string_view kColumns = "  offset type   len  record\n";

std::string Number(std::size_t value) { return std::to_string(value); }

std::string Signed(long value) { return std::to_string(value); }

// The record's kind, as every tool names it.
std::string Kind(const Record& record) { return std::string(KindName(record.type)); }

// A right-aligned number in a column of `width`.
std::string Column(std::size_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*zu", width, value);
  return text;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string HexBytes(std::string_view bytes) {
  if (bytes.empty()) return "(none)";
  std::string text;
  for (unsigned char c : bytes) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", c);
    if (!text.empty()) text += ' ';
    text += byte;
  }
  return text;
}

// The fields of one record line, in order. The first field that is absent
// shows as damaged, and the line ends there: what follows it in the record
// cannot be told.
class Line {
 public:
  explicit Line(std::string kind) : text_(std::move(kind)) {}

  // `piece` joins with `separator` when every field so far was there.
  Line& Add(const std::string& piece, std::string_view separator = " ") {
    if (!damaged_) text_ += std::string(separator) + piece;
    return *this;
  }
  template <typename T, typename Show>
  Line& Field(const std::optional<T>& value, Show show, std::string_view separator = " ") {
    if (damaged_) return *this;
    if (!value) {
      text_ += std::string(separator) + std::string(kDamaged);
      damaged_ = true;
    } else {
      text_ += std::string(separator) + show(*value);
    }
    return *this;
  }
  // Marks the field here as damaged.
  Line& Damaged() {
    if (!damaged_) text_ += " " + std::string(kDamaged);
    damaged_ = true;
    return *this;
  }
  std::string Text() const { return text_; }

 private:
  std::string text_;
  bool damaged_ = false;
};

// A pair as "(a,b)", appended to one string: GCC 12 warns (-Wrestrict) on a
// literal put in front of a temporary string.
std::string Pair(const std::string& a, const std::string& b) {
  std::string pair = "(";
  pair += a;
  pair += ',';
  pair += b;
  pair += ')';
  return pair;
}
std::string ShowPoint(const records::Point& p) { return Pair(Number(p.x), Number(p.y)); }
std::string ShowOffset(const records::Offset& o) { return Pair(Signed(o.dx), Signed(o.dy)); }
std::string ShowString(const std::string& s) { return Quote(s); }
std::string ShowNumber(unsigned value) { return Number(value); }
std::string ShowSize(std::int16_t size) {
  return "size " + Signed(size) + (size < 0 ? " vertical" : "");
}

std::string DescribeTitleBlock(const Record& record, const records::TitleBlock& t) {
  if (!record.complete) {
    return Kind(record) + "  (damaged: " + Number(record.size) + " bytes, the fields need " +
           Number(kTitleBlockSize) + ")";
  }
  std::string_view size = records::SheetSizeName(*t.size_code);
  Line line(Kind(record));
  line.Add("sheet " + Number(*t.sheet_number) + " of " + Number(*t.sheet_count), "  ");
  line.Add("size " + (size.empty() ? Number(*t.size_code) + " (unknown)" : std::string(size)), "  ");
  line.Field(t.date, [](const std::string& s) { return "date " + Quote(s); }, "  ");
  line.Field(t.document_number, [](const std::string& s) { return "document " + Quote(s); }, "  ");
  line.Field(t.revision, [](const std::string& s) { return "revision " + Quote(s); }, "  ");
  line.Field(t.title, [](const std::string& s) { return "title " + Quote(s); }, "  ");
  line.Field(t.organization, [](const std::string& s) { return "organization " + Quote(s); }, "  ");
  line.Add("address", "  ");
  for (const std::optional<std::string>& a : t.address) line.Field(a, ShowString);
  return line.Text();
}

std::string PartFlagWords(std::uint8_t flags) {
  std::string words;
  if (flags & kPartReferenceHidden) words += ", reference hidden";
  if (flags & kPartValueHidden) words += ", value hidden";
  if (flags & kPartHasAttributes) words += ", attributes";
  return Hex(flags) + (words.empty() ? "" : " (" + words.substr(2) + ")");
}

std::string DescribePart(const Record& record, const records::Part& p,
                         std::optional<std::string_view> symbol) {
  Line line(Kind(record));
  line.Field(p.reference, ShowString, "  ").Field(p.value, ShowString);
  line.Add(symbol ? "symbol " + Quote(*symbol) : "symbol (none in the table)", "  ");
  line.Field(p.origin, [](const records::Point& at) { return "at " + ShowPoint(at); }, "  ");
  line.Field(p.orientation, [](std::uint8_t o) { return records::OrientationWords(o); });
  line.Field(p.reference_at, [](const records::Offset& o) { return "reference " + ShowOffset(o); }, "  ");
  line.Field(p.value_at, [](const records::Offset& o) { return "value " + ShowOffset(o); });
  if (p.flags != std::uint8_t{0}) {
    line.Field(p.flags, [](std::uint8_t f) { return "flags " + PartFlagWords(f); }, "  ");
  }
  if (p.flags && (*p.flags & kPartHasAttributes)) {
    line.Add("attributes", "  ");
    for (const records::Attribute& a : p.attributes) line.Add(ShowOffset(a.at) + " " + Quote(a.text));
    if (p.attributes.size() < kPartAttributeCount) line.Damaged();
  }
  return line.Text();
}

std::string DescribeFields(const Record& record, std::optional<std::string_view> symbol) {
  using namespace records;
  return std::visit(
      [&](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, TitleBlock>) {
          return DescribeTitleBlock(record, f);
        } else if constexpr (std::is_same_v<T, SheetSymbol>) {
          dump::Line line(Kind(record));
          line.Field(f.at, ShowPoint, "  ").Field(f.width, ShowNumber);
          line.Field(f.height, [](unsigned h) { return "x " + Number(h); });
          line.Field(f.file_name, [](const std::string& s) { return "file " + Quote(s); }, "  ");
          line.Field(f.text, [](const std::string& s) { return "text " + Quote(s); }, "  ");
          return line.Text();
        } else if constexpr (std::is_same_v<T, Part>) {
          return DescribePart(record, f, symbol);
        } else if constexpr (std::is_same_v<T, records::Line>) {
          dump::Line line(Kind(record));
          line.Field(f.from, ShowPoint, "  ").Field(f.to, ShowPoint, "-");
          return line.Text();
        } else if constexpr (std::is_same_v<T, Junction>) {
          return dump::Line(Kind(record)).Field(f.at, ShowPoint, "  ").Text();
        } else if constexpr (std::is_same_v<T, ModulePort>) {
          dump::Line line(Kind(record));
          line.Field(f.at, ShowPoint, "  ");
          line.Field(f.length, [](unsigned l) { return "length " + Number(l); });
          line.Field(f.style, [](std::uint8_t s) {
            return "style " + Number(PortStyleCode(s)) + " " +
                   std::string(OutlineWords(PortOutlineOf(s)));
          });
          line.Field(f.name, ShowString);
          return line.Text();
        } else if constexpr (std::is_same_v<T, Label>) {
          dump::Line line(Kind(record));
          line.Field(f.at, ShowPoint, "  ").Field(f.size, ShowSize).Field(f.name, ShowString);
          return line.Text();
        } else if constexpr (std::is_same_v<T, BusEntry>) {
          dump::Line line(Kind(record));
          line.Field(f.at, ShowPoint, "  ");
          line.Field(f.direction, [](unsigned d) { return "direction " + Number(d); });
          return line.Text();
        } else if constexpr (std::is_same_v<T, DashedLine>) {
          return dump::Line(Kind(record)).Field(f.at, ShowPoint, "  ").Field(f.to, ShowPoint, "-").Text();
        } else if constexpr (std::is_same_v<T, Power>) {
          dump::Line line(Kind(record));
          line.Field(f.at, ShowPoint, "  ");
          line.Field(f.style, [](std::uint8_t s) {
            return "points " + std::string(DirectionWords(PowerDirectionOf(s))) + ", " +
                   std::string(ShapeWords(PowerShapeOf(s)));
          });
          line.Field(f.name, ShowString);
          return line.Text();
        } else if constexpr (std::is_same_v<T, Text>) {
          std::string kind = Kind(record);
          if (f.text && IsPageTieText(*f.text)) {
            kind = "page tie";
          } else if (f.text && IsLinkText(*f.text)) {
            kind = "link text";
          }
          dump::Line line(kind);
          line.Field(f.at, ShowPoint, "  ").Field(f.size, ShowSize).Field(f.text, ShowString);
          return line.Text();
        } else if constexpr (std::is_same_v<T, NoConnect>) {
          return dump::Line(Kind(record)).Field(f.at, ShowPoint, "  ").Text();
        } else if constexpr (std::is_same_v<T, End>) {
          return f.payload.empty() ? Kind(record) : Kind(record) + "  payload " + HexBytes(f.payload);
        } else {
          return Kind(record) + " type " + Number(static_cast<std::size_t>(record.type)) + "  payload " +
                 HexBytes(f.payload);
        }
      },
      record.fields);
}

// --- JSON -------------------------------------------------------------------

// A sheet's text as a JSON string: each byte the character of its number.
std::string Latin1(std::string_view bytes) {
  std::string utf8;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// Sets `key` when the field was there.
template <typename T, typename Make>
void Put(Json& object, const char* key, const std::optional<T>& value, Make make) {
  if (value) object[key] = make(*value);
}
Json PointJson(const records::Point& p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json OffsetJson(const records::Offset& o) { return Json{{"dx", o.dx}, {"dy", o.dy}}; }
std::string StringJson(const std::string& s) { return Latin1(s); }
template <typename T>
T Same(T value) { return value; }

Json PartJson(const records::Part& p, std::optional<std::string_view> symbol) {
  Json f = Json::object();
  Put(f, "reference", p.reference, StringJson);
  Put(f, "value", p.value, StringJson);
  f["symbol"] = symbol ? Json(Latin1(*symbol)) : Json(nullptr);
  Put(f, "at", p.origin, PointJson);
  if (p.orientation) {
    const std::uint8_t o = *p.orientation;
    f["orientation"] = o;
    f["orientation_words"] = records::OrientationWords(o);
    f["rotation"] = ((o & kPartTurned90) ? 90 : 0) + ((o & kPartTurned180) ? 180 : 0);
    f["mirrored"] = (o & kPartMirrored) != 0;
    f["unit"] = o & kPartUnitMask;
  }
  Put(f, "reference_at", p.reference_at, OffsetJson);
  Put(f, "value_at", p.value_at, OffsetJson);
  if (p.flags) {
    f["flags"] = *p.flags;
    f["reference_hidden"] = (*p.flags & kPartReferenceHidden) != 0;
    f["value_hidden"] = (*p.flags & kPartValueHidden) != 0;
    if (*p.flags & kPartHasAttributes) {
      Json attributes = Json::array();
      for (const records::Attribute& a : p.attributes) {
        attributes.push_back({{"at", OffsetJson(a.at)}, {"text", Latin1(a.text)}});
      }
      f["attributes"] = attributes;
    }
  }
  return f;
}

Json FieldsJson(const Record& record, std::optional<std::string_view> symbol) {
  using namespace records;
  return std::visit(
      [&](const auto& r) -> Json {
        using T = std::decay_t<decltype(r)>;
        Json f = Json::object();
        if constexpr (std::is_same_v<T, TitleBlock>) {
          Put(f, "sheet_number", r.sheet_number, Same<std::uint16_t>);
          Put(f, "sheet_count", r.sheet_count, Same<std::uint16_t>);
          Put(f, "size", r.size_code, Same<std::uint8_t>);
          if (r.size_code && !SheetSizeName(*r.size_code).empty()) {
            f["size_name"] = SheetSizeName(*r.size_code);
          }
          Put(f, "date", r.date, StringJson);
          Put(f, "document_number", r.document_number, StringJson);
          Put(f, "revision", r.revision, StringJson);
          Put(f, "title", r.title, StringJson);
          Put(f, "organization", r.organization, StringJson);
          Json address = Json::array();
          for (const std::optional<std::string>& a : r.address) {
            address.push_back(a ? Json(Latin1(*a)) : Json(nullptr));
          }
          f["address"] = address;
        } else if constexpr (std::is_same_v<T, SheetSymbol>) {
          Put(f, "at", r.at, PointJson);
          Put(f, "width", r.width, Same<std::uint16_t>);
          Put(f, "height", r.height, Same<std::uint16_t>);
          Put(f, "file_name", r.file_name, StringJson);
          Put(f, "text", r.text, StringJson);
        } else if constexpr (std::is_same_v<T, Part>) {
          f = PartJson(r, symbol);
        } else if constexpr (std::is_same_v<T, records::Line>) {
          Put(f, "from", r.from, PointJson);
          Put(f, "to", r.to, PointJson);
        } else if constexpr (std::is_same_v<T, DashedLine>) {
          Put(f, "from", r.at, PointJson);
          Put(f, "to", r.to, PointJson);
        } else if constexpr (std::is_same_v<T, Junction> || std::is_same_v<T, NoConnect>) {
          Put(f, "at", r.at, PointJson);
        } else if constexpr (std::is_same_v<T, ModulePort>) {
          Put(f, "at", r.at, PointJson);
          Put(f, "length", r.length, Same<std::uint8_t>);
          if (r.style) {
            f["style"] = *r.style;
            f["style_code"] = PortStyleCode(*r.style);
            f["outline"] = OutlineWords(PortOutlineOf(*r.style));
          }
          Put(f, "name", r.name, StringJson);
        } else if constexpr (std::is_same_v<T, Label>) {
          Put(f, "at", r.at, PointJson);
          Put(f, "size", r.size, Same<std::int16_t>);
          Put(f, "name", r.name, StringJson);
        } else if constexpr (std::is_same_v<T, BusEntry>) {
          Put(f, "at", r.at, PointJson);
          Put(f, "direction", r.direction, Same<std::uint8_t>);
        } else if constexpr (std::is_same_v<T, Power>) {
          Put(f, "at", r.at, PointJson);
          if (r.style) {
            f["style"] = *r.style;
            f["direction"] = DirectionWords(PowerDirectionOf(*r.style));
            f["shape"] = ShapeWords(PowerShapeOf(*r.style));
          }
          Put(f, "name", r.name, StringJson);
        } else if constexpr (std::is_same_v<T, Text>) {
          Put(f, "at", r.at, PointJson);
          Put(f, "size", r.size, Same<std::int16_t>);
          Put(f, "text", r.text, StringJson);
          if (r.text) {
            f["page_tie"] = IsPageTieText(*r.text);
            f["link"] = IsLinkText(*r.text);
          }
        } else {
          f["payload"] = Latin1(r.payload);
        }
        return f;
      },
      record.fields);
}

// The symbol name of every record that is a part, by the part's order.
std::vector<std::optional<std::string_view>> SymbolsOf(const Sheet& sheet) {
  std::vector<std::optional<std::string_view>> symbols;
  std::size_t parts = 0;
  for (const Record& r : sheet.records) {
    if (r.type == kPartRecord && !r.cut_off) {
      symbols.push_back(records::SymbolName(sheet, parts++));
    } else {
      symbols.push_back(std::nullopt);
    }
  }
  return symbols;
}

std::vector<std::string> Warnings(const Sheet& sheet) {
  std::vector<std::string> warnings;
  if (sheet.table) {
    for (records::TableProblem p : sheet.table->problems) {
      warnings.push_back(records::ProblemWords(sheet, p));
    }
  }
  return warnings;
}

std::size_t AfterEndRecord(const Sheet& sheet) {
  return sheet.end_of_records ? sheet.file_size - *sheet.end_of_records : 0;
}

}  // namespace

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string DescribeRecord(const Record& record, std::optional<std::string_view> symbol) {
  std::string text = DescribeFields(record, symbol);
  if (record.complete && record.known_size < record.size && record.type != kEndRecord) {
    text += "  +" + Number(record.size - record.known_size) + " bytes not decoded";
  }
  return text;
}

std::string RecordLine(const Record& record, std::optional<std::string_view> symbol) {
  std::string line =
      Column(record.offset, 8) + " " + Column(static_cast<std::size_t>(record.type), 4);
  line += " " + (record.length ? Column(*record.length, 5) : std::string("    ?"));
  line += "  ";
  if (record.cut_off && record.type != kEndRecord) {
    line += "(damaged: " + Number(record.size) + " of its " +
            Number(kFrameSize + record.length.value_or(0)) +
            " bytes are in the file; the walk ends here)";
  } else {
    line += DescribeRecord(record, symbol);
  }
  if ((record.type_byte & ~kTypeMask) != 0) line += "  [type byte " + Hex(record.type_byte) + "]";
  return line + "\n";
}

std::string RecordLine(std::size_t offset, const RecordView& view) {
  return RecordLine(records::DecodeRecord(view, offset));
}

std::string SheetText(const std::string& name, const Sheet& sheet, bool oversized) {
  std::string out = name + ": " + Number(sheet.file_size) + " bytes";
  if (oversized) out += " (more than the tools' buffer of " + Number(kSheetBufferSize) + ")";
  out += "\n  header  signature " + Quote(sheet.header.signature);
  if (sheet.file_size < kHeaderSize) {
    return out + "  (cut short at " + Number(sheet.file_size) + " bytes: no records)\n";
  }
  out += "  record area " + Number(*sheet.header.record_area_size);
  if (sheet.end == WalkEnd::kEndRecord) {
    out += " (through the end record: " + Number(*sheet.end_of_records - kHeaderSize) + ")";
  } else {
    out += " (no end record)";
  }
  out += "  cursor (" + Number(*sheet.header.cursor_x) + "," + Number(*sheet.header.cursor_y) +
         ") zoom " + Number(*sheet.header.zoom) + "\n";
  out += kColumns;
  std::vector<std::optional<std::string_view>> symbols = SymbolsOf(sheet);
  for (std::size_t i = 0; i < sheet.records.size(); ++i) {
    out += RecordLine(sheet.records[i], symbols[i]);
  }
  if (sheet.end == WalkEnd::kEndRecord) {
    out += "  " + Number(AfterEndRecord(sheet)) + " bytes after the end record\n";
  }
  const records::NameTable& table = *sheet.table;
  if (table.at <= sheet.file_size) {
    std::size_t count = table.names.size();
    out += "  name table  at " + Number(table.at) + ", " + Number(count) +
           (count == 1 ? " name\n" : " names\n");
    for (const records::TableName& n : table.names) {
      out += Column(n.offset, 8) + "  " + Quote(n.name) + "\n";
    }
  }
  for (const std::string& w : Warnings(sheet)) out += "  warning: " + w + "\n";
  return out;
}

std::string SheetJson(const std::string& name, const Sheet& sheet, bool oversized, bool ascii) {
  Json doc;
  doc["file"] = Latin1(name);
  doc["size"] = sheet.file_size;
  doc["oversized"] = oversized;
  const records::Header& h = sheet.header;
  Json header;
  header["signature"] = Latin1(h.signature);
  header["signature_ok"] = h.signature_ok;
  Put(header, "byte_16", h.byte_16, Same<std::uint8_t>);
  Put(header, "record_area_size", h.record_area_size, Same<std::uint32_t>);
  if (h.cursor_x && h.cursor_y) header["cursor"] = {{"x", *h.cursor_x}, {"y", *h.cursor_y}};
  Put(header, "zoom", h.zoom, Same<std::uint16_t>);
  doc["header"] = header;

  Json list = Json::array();
  std::vector<std::optional<std::string_view>> symbols = SymbolsOf(sheet);
  for (std::size_t i = 0; i < sheet.records.size(); ++i) {
    const Record& r = sheet.records[i];
    Json record;
    record["offset"] = r.offset;
    record["type"] = r.type;
    record["type_byte"] = r.type_byte;
    record["length"] = r.length ? Json(*r.length) : Json(nullptr);
    record["size"] = r.size;
    record["kind"] = r.cut_off && r.type != kEndRecord ? "cut off" : KindName(r.type);
    record["complete"] = r.complete;
    if (!r.cut_off) record["fields"] = FieldsJson(r, symbols[i]);
    if (r.complete && r.known_size < r.size && r.type != kEndRecord) {
      record["undecoded"] = r.size - r.known_size;
    }
    list.push_back(record);
  }
  doc["records"] = list;
  doc["walk"] = sheet.end == WalkEnd::kEndRecord ? "end record"
                : sheet.end == WalkEnd::kCutOff  ? "cut off"
                                                 : "no end record";
  doc["end_of_records"] = sheet.end_of_records ? Json(*sheet.end_of_records) : Json(nullptr);
  doc["bytes_after_end_record"] = AfterEndRecord(sheet);
  doc["part_count"] = sheet.part_count;
  if (sheet.table) {
    Json names = Json::array();
    for (const records::TableName& n : sheet.table->names) {
      names.push_back({{"offset", n.offset}, {"name", Latin1(n.name)}});
    }
    doc["name_table"] = {{"at", sheet.table->at}, {"names", names}};
  } else {
    doc["name_table"] = nullptr;
  }
  Json warnings = Json::array();
  for (const std::string& w : Warnings(sheet)) warnings.push_back(w);
  doc["warnings"] = warnings;
  return doc.dump(2, ' ', ascii) + "\n";
}

void DumpSheet(IoState& io, BufferedFile& file, const std::string& name, bool json) {
  OpenFile(io, file, kSheetBufferSize, OpenMode::kReadOnly, name);
  Sheet sheet = records::DecodeSheet(file.Buffer, file.DataSize());
  // The text shows a file that is no sheet by its name and size before the
  // signature check ends the program.
  if (!json && !sheet.header.signature_ok) {
    ConsoleWrite(io, ConsoleName(io, name) + ": " + Number(sheet.file_size) + " bytes\n");
  }
  CheckSignature(io, file, name);
  // A terminal gets the same JSON value with every character past ASCII
  // escaped, so that no C1 control reaches it; the text shows the sheet's
  // strings quoted already.
  ConsoleWrite(io, json ? SheetJson(name, sheet, file.Oversized, ConsoleIsTerminal(io))
                        : SheetText(ConsoleName(io, name), sheet, file.Oversized));
  CloseFile(io, file);
}

int RunSheetdump(IoState& io, int argc, const char* const* argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> answered = AnswerQuestion(io, args, kProgramName, kHelpText, "\n")) {
    return *answered;
  }
  int first = 1;
  bool json = argc > 1 && argv[1] == kJsonOption;
  if (json) ++first;
  if (argc <= first) Fail(io, kUsage);
  BufferedFile file;
  for (int i = first; i < argc; ++i) DumpSheet(io, file, argv[i], json);
  return 0;
}

}  // namespace sheetkit::dump
