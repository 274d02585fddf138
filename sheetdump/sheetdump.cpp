/*
 * Turns the bytes of one sheet into a text listing or a JSON document. OutlineOf first walks the
 * record frames to learn the part count, the stopping point and the name table; ForEachRecord and
 * ForEachName then go over the same bytes again, decoding one item at a time. Both writers share
 * that Outline and pass their output through Blocks to a Sink, which may be the console or a
 * string. The text side builds each record line with Line, where an absent field ends the line,
 * while the JSON side leaves out absent fields with Put. The outline must be made before any
 * record is shown, because symbols are matched to parts by their order in the table.
 */
#include "sheetdump.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace sheetkit::dump {

namespace {

using records::Record;
using Json = nlohmann::ordered_json;

constexpr std::string_view kDamaged = "(damaged: runs past the record)";
// The headings match the widths RecordLine uses: 8 for the offset, a blank and 4 for the type, a
// blank and 5 for the length, then two blanks. A change to either needs the same change in the
// other.
constexpr std::string_view kColumns = "  offset type   len  record\n";

std::string Number(std::size_t value) { return std::to_string(value); }

std::string Signed(long value) { return std::to_string(value); }

// The record's kind, as every tool names it.
std::string Kind(const Record& record) { return std::string(KindName(record.type)); }

// A right-aligned number in a column of `width`.
std::string Column(std::size_t value, int width) {
  // Room for the 20 digits of the largest 64-bit size and for the widths used here, 8 at most. The
  // width is a minimum: 335 in 5 columns gives two blanks and "335", while a longer number pushes
  // the rest of the line right.
  char text[32];
  std::snprintf(text, sizeof text, "%*zu", width, value);
  return text;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// Bytes as two-digit hex with blanks between them, so the bytes 26 and 0 give "1a 00".
std::string HexBytes(std::string_view bytes) {
  if (bytes.empty()) return "(none)";
  std::string text;
  // Read as unsigned char, since a negative char would be widened to an int with its upper bits
  // set and print as more than two digits.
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
    // After a damaged field even fixed words are dropped, so no label can follow the damage mark.
    if (!damaged_) text_ += std::string(separator) + piece;
    return *this;
  }
  // `show` is called with the value itself, and not at all for an absent value or on a line
  // already damaged, so the show functions need no check of their own. Returning the line lets
  // calls be chained.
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
    // For lists that are not held as optional fields, such as a part's attributes. A line that
    // already carries the mark does not get a second one.
    if (!damaged_) text_ += " " + std::string(kDamaged);
    damaged_ = true;
    return *this;
  }
  // Returns a copy, so it may be called at the end of a chain on a temporary Line.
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
// A negative size means vertical text and keeps its sign: -2 gives "size -2 vertical".
std::string ShowSize(std::int16_t size) {
  return "size " + Signed(size) + (size < 0 ? " vertical" : "");
}

std::string DescribeTitleBlock(const Record& record, const records::TitleBlock& t) {
  // The sheet number, sheet count and size code are dereferenced below without a check, so an
  // incomplete block must leave here. The fields after them go through Field and may be absent.
  if (!record.complete) {
    return Kind(record) + "  (damaged: " + Number(record.size) + " bytes, the fields need " +
           Number(kTitleBlockSize) + ")";
  }
  std::string_view size = records::SheetSizeName(*t.size_code);
  Line line(Kind(record));
  line.Add("sheet " + Number(*t.sheet_number) + " of " + Number(*t.sheet_count), "  ");
  // A size code without a name is shown as its number, marked unknown, so it does not stop the
  // line the way a damaged field does.
  line.Add("size " + (size.empty() ? Number(*t.size_code) + " (unknown)" : std::string(size)), "  ");
  line.Field(t.date, [](const std::string& s) { return "date " + Quote(s); }, "  ");
  line.Field(t.document_number, [](const std::string& s) { return "document " + Quote(s); }, "  ");
  line.Field(t.revision, [](const std::string& s) { return "revision " + Quote(s); }, "  ");
  line.Field(t.title, [](const std::string& s) { return "title " + Quote(s); }, "  ");
  line.Field(t.organization, [](const std::string& s) { return "organization " + Quote(s); }, "  ");
  line.Add("address", "  ");
  // The address lines follow one "address" label; the first absent one puts the damage mark in its
  // place and ends the list.
  for (const std::optional<std::string>& a : t.address) line.Field(a, ShowString);
  return line.Text();
}

std::string PartFlagWords(std::uint8_t flags) {
  std::string words;
  if (flags & kPartReferenceHidden) words += ", reference hidden";
  if (flags & kPartValueHidden) words += ", value hidden";
  if (flags & kPartHasAttributes) words += ", attributes";
  // Each word is added with ", " in front, and substr(2) cuts the first of these: ", value hidden,
  // attributes" becomes "value hidden, attributes". The hex value comes first, so bits without a
  // word still show.
  return Hex(flags) + (words.empty() ? "" : " (" + words.substr(2) + ")");
}

std::string DescribePart(const Record& record, const records::Part& p,
                         std::optional<std::string_view> symbol) {
  Line line(Kind(record));
  line.Field(p.reference, ShowString, "  ").Field(p.value, ShowString);
  // Uses Add and not Field: a missing name is a gap in the table, not damage in this record, so
  // the fields after it must still be shown.
  line.Add(symbol ? "symbol " + Quote(*symbol) : "symbol (none in the table)", "  ");
  line.Field(p.origin, [](const records::Point& at) { return "at " + ShowPoint(at); }, "  ");
  line.Field(p.orientation, [](std::uint8_t o) { return records::OrientationWords(o); });
  line.Field(p.reference_at, [](const records::Offset& o) { return "reference " + ShowOffset(o); }, "  ");
  line.Field(p.value_at, [](const records::Offset& o) { return "value " + ShowOffset(o); });
  // An empty optional compares unequal to 0, so absent flags enter this branch and show as
  // damaged, while flags that are present and zero are left out of the line.
  if (p.flags != std::uint8_t{0}) {
    line.Field(p.flags, [](std::uint8_t f) { return "flags " + PartFlagWords(f); }, "  ");
  }
  if (p.flags && (*p.flags & kPartHasAttributes)) {
    line.Add("attributes", "  ");
    for (const records::Attribute& a : p.attributes) line.Add(ShowOffset(a.at) + " " + Quote(a.text));
    // A list shorter than the fixed count means that its end could not be read, so the line is
    // marked after the attributes that are there.
    if (p.attributes.size() < kPartAttributeCount) line.Damaged();
  }
  return line.Text();
}

// Picks the layout by the type the variant holds. The branches are `if constexpr` because each
// uses members that the other record types do not have. Both namespaces have a Line: dump::Line is
// the text builder and records::Line is the decoded wire record, so the names must stay qualified.
std::string DescribeFields(const Record& record, std::optional<std::string_view> symbol) {
  using namespace records;
  return std::visit(
      [&](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, TitleBlock>) {
          return DescribeTitleBlock(record, f);
        } else if constexpr (std::is_same_v<T, SheetSymbol>) {
          dump::Line line(Kind(record));
          // Width and height are two fields that read as one measure: 40 and 20 give "40 x 20". If
          // the height is absent, the width still shows before the damage mark.
          line.Field(f.at, ShowPoint, "  ").Field(f.width, ShowNumber);
          line.Field(f.height, [](unsigned h) { return "x " + Number(h); });
          line.Field(f.file_name, [](const std::string& s) { return "file " + Quote(s); }, "  ");
          line.Field(f.text, [](const std::string& s) { return "text " + Quote(s); }, "  ");
          return line.Text();
        } else if constexpr (std::is_same_v<T, Part>) {
          return DescribePart(record, f, symbol);
        } else if constexpr (std::is_same_v<T, records::Line>) {
          dump::Line line(Kind(record));
          // The "-" separator joins the two ends, as in "(10,20)-(30,20)".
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
          // Shows a special text under a kind of its own, while the type column still gives the
          // record's type number. The page tie test comes first, so a text that passes both tests
          // is shown as a page tie; the JSON reports the two answers separately.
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
          // An end record normally carries nothing, so its payload is mentioned just when there is
          // one. The branch below also prints an empty payload, as "(none)".
          return f.payload.empty() ? Kind(record) : Kind(record) + "  payload " + HexBytes(f.payload);
        } else {
          return Kind(record) + " type " + Number(static_cast<std::size_t>(record.type)) + "  payload " +
                 HexBytes(f.payload);
        }
      },
      record.fields);
}

// --- JSON -------------------------------------------------------------------

// Sets `key` when the field was there.
template <typename T, typename Make>
void Put(Json& object, const char* key, const std::optional<T>& value, Make make) {
  // An absent field leaves its key out, with no null in its place. ordered_json keeps keys in the
  // order they are set, so the order of the Put calls is the order in the document.
  if (value) object[key] = make(*value);
}
// A braced list whose items are all pairs starting with a string becomes a JSON object, not an
// array of arrays.
Json PointJson(const records::Point& p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json OffsetJson(const records::Offset& o) { return Json{{"dx", o.dx}, {"dy", o.dy}}; }
// dump() throws on strings that are not valid UTF-8, and a lone byte such as 0xe9 is not, so sheet
// texts pass through Latin1 before they enter a Json value.
std::string StringJson(const std::string& s) { return Latin1(s); }
// Lets Put take numbers that need no conversion. Callers write out the type, as in
// Same<std::uint16_t>, because a bare template name cannot be deduced as Make.
template <typename T>
T Same(T value) { return value; }

Json PartJson(const records::Part& p, std::optional<std::string_view> symbol) {
  Json f = Json::object();
  Put(f, "reference", p.reference, StringJson);
  Put(f, "value", p.value, StringJson);
  // The key is set even without a symbol, as null, so a reader can tell that the table gave this
  // part no name.
  f["symbol"] = symbol ? Json(Latin1(*symbol)) : Json(nullptr);
  Put(f, "at", p.origin, PointJson);
  if (p.orientation) {
    const std::uint8_t o = *p.orientation;
    f["orientation"] = o;
    f["orientation_words"] = records::OrientationWords(o);
    // The two turn bits add up: neither gives 0, one gives 90 or 180, and both give 270.
    f["rotation"] = ((o & kPartTurned90) ? 90 : 0) + ((o & kPartTurned180) ? 180 : 0);
    f["mirrored"] = (o & kPartMirrored) != 0;
    // The unit bits are given as they stand in the byte, masked but not shifted.
    f["unit"] = o & kPartUnitMask;
  }
  Put(f, "reference_at", p.reference_at, OffsetJson);
  Put(f, "value_at", p.value_at, OffsetJson);
  if (p.flags) {
    f["flags"] = *p.flags;
    f["reference_hidden"] = (*p.flags & kPartReferenceHidden) != 0;
    f["value_hidden"] = (*p.flags & kPartValueHidden) != 0;
    if (*p.flags & kPartHasAttributes) {
      // Starts as an array, so that set flags with no readable attribute give [] and not null. A
      // damaged list is simply shorter here.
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
        // Starts as an object, so a record whose fields are all absent gives {} and not null.
        Json f = Json::object();
        if constexpr (std::is_same_v<T, TitleBlock>) {
          Put(f, "sheet_number", r.sheet_number, Same<std::uint16_t>);
          Put(f, "sheet_count", r.sheet_count, Same<std::uint16_t>);
          Put(f, "size", r.size_code, Same<std::uint8_t>);
          // An unknown size code keeps its number under "size" and gets no "size_name".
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
            // An absent address line becomes null and is not skipped, so each entry keeps its
            // position in the array.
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
          // The start of a dashed line is the member `at`; it is written as "from" so that both
          // kinds of line have the same keys.
          Put(f, "from", r.at, PointJson);
          Put(f, "to", r.to, PointJson);
        } else if constexpr (std::is_same_v<T, Junction> || std::is_same_v<T, NoConnect>) {
          Put(f, "at", r.at, PointJson);
        } else if constexpr (std::is_same_v<T, ModulePort>) {
          Put(f, "at", r.at, PointJson);
          Put(f, "length", r.length, Same<std::uint8_t>);
          if (r.style) {
            // The raw style byte is kept beside the values derived from it, so no bits are lost to
            // the reader.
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
          // Reached by the end record and by records of unknown type. The key is set for an empty
          // payload too.
          f["payload"] = Latin1(r.payload);
        }
        return f;
      },
      record.fields);
}

// What a dump must know of a sheet before its records: the header, how
// the walk ends and where, the parts, and the name table's outline. Made in
// one walk of the frames that keeps nothing.
struct Outline {
  // Points into the caller's bytes and does not own them. They must stay in place and unchanged
  // while the outline is used, because the later walks read them again and `stop` also points into
  // them.
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  records::Header header;
  WalkStop stop{WalkEnd::kDataEnd, nullptr};
  // The offset just behind the end record, set when the walk stopped at one.
  std::optional<std::size_t> end_of_records;
  std::size_t part_count = 0;
  // Set whenever the header's record area size could be read; both the warnings and the name
  // listing depend on it.
  std::optional<records::TableOutline> table;
};

// Data shorter than the header gives a start equal to its end, so the walk sees no records and no
// pointer goes beyond the data.
std::uint8_t* RecordsStart(std::uint8_t* data, std::size_t size) { return data + std::min(size, kHeaderSize); }

Outline OutlineOf(std::uint8_t* data, std::size_t size) {
  Outline o;
  o.data = data;
  o.size = size;
  o.header = records::DecodeHeader(data, size);
  o.stop = WalkFrames(RecordsStart(data, size), data + size, [&](const RecordView& view) {
    // Counts the parts whose frames the walk handed over. A part cut off by the end of the data is
    // not among them, which agrees with ForEachRecord giving such a part no name.
    if (view.Type() == kPartRecord) ++o.part_count;
  });
  if (o.stop.end == WalkEnd::kEndRecord) {
    const auto at = static_cast<std::size_t>(o.stop.at - data);
    o.end_of_records = at + RecordView(o.stop.at, size - at).Size();
  }
  // The header's own figure places the table, not the end record found by the walk. This must come
  // after the walk, because the outline of the table takes the part count and the end of the
  // records.
  if (o.header.record_area_size) {
    o.table = records::OutlineNameTable(data, size, kHeaderSize + *o.header.record_area_size, o.part_count,
                                        o.end_of_records);
  }
  return o;
}

// Hands every record of the sheet, decoded, to `show` in file order with the
// symbol name of each part (the names of the table in the order of the
// parts); the last one is the record the walk stopped at, if any.
template <typename Show>
void ForEachRecord(const Outline& o, Show&& show) {
  // Without a table the position starts at the end of the data, where there are no bytes left to
  // take a name from.
  std::size_t name_at = o.table ? o.table->at : o.size;
  auto decoded = [&](const RecordView& view) {
    Record record = records::DecodeRecord(view, static_cast<std::size_t>(view.Start() - o.data));
    std::optional<std::string_view> symbol;
    // Each call moves name_at on to the next name, so it must happen once for each whole part and
    // for no other record. One call too many or too few would shift the symbols of all the parts
    // after it.
    if (record.type == kPartRecord && !record.cut_off) symbol = records::NextTableName(o.data, o.size, &name_at);
    show(record, symbol);
  };
  WalkFrames(RecordsStart(o.data, o.size), o.data + o.size, decoded);
  if (o.stop.end != WalkEnd::kDataEnd) {
    // The walk does not hand over the record it stopped at, so that record is decoded here, after
    // the others, with the bytes left from its start to the end of the data. The stop found by the
    // first walk still holds because the data is the same.
    decoded(RecordView(o.stop.at, o.size - static_cast<std::size_t>(o.stop.at - o.data)));
  }
}

// Hands every name of the table, with the offset of its length byte, to
// `show`.
template <typename Show>
void ForEachName(const Outline& o, Show&& show) {
  std::size_t at = o.table->at;
  // NextTableName moves `at` beyond the name it returns, so the name's own offset is kept here and
  // renewed after each call to `show`.
  std::size_t name_at = at;
  while (std::optional<std::string_view> name = records::NextTableName(o.data, o.size, &at)) {
    show(name_at, *name);
    name_at = at;
  }
}

std::vector<std::string> Warnings(const Outline& o) {
  std::vector<std::string> warnings;
  if (o.table) {
    for (records::TableProblem p : o.table->problems) {
      warnings.push_back(
          records::ProblemWords(p, o.size, o.part_count, o.table->at, o.table->name_count, o.end_of_records));
    }
  }
  return warnings;
}

// In the sample of sheetdump.h the records end at 1212 of 1234 bytes, which leaves 22. The result
// 0 can also mean that there is no end record; the JSON's "walk" value tells the two apart.
std::size_t AfterEndRecord(const Outline& o) { return o.end_of_records ? o.size - *o.end_of_records : 0; }

// Pieces of a dump gathered into blocks for the sink, so that a sheet of
// many records costs a few writes and no more memory than a block.
class Blocks {
 public:
  // Keeps a reference, so the sink must outlive this object.
  explicit Blocks(const Sink& sink) : sink_(sink) {}
  // Writes the last, partly filled block, also on an early return from a writer. Without it the
  // tail of each dump would be lost.
  ~Blocks() { Flush(); }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  void Add(std::string_view piece) {
    block_ += piece;
    // Checked after the piece is added: pieces are not split, so a block can be larger than 65536
    // bytes by part of its last piece.
    if (block_.size() >= kBlockSize) Flush();
  }
  void Flush() {
    if (!block_.empty()) sink_(block_);
    block_.clear();
  }

 private:
  static constexpr std::size_t kBlockSize = 1 << 16;
  const Sink& sink_;
  std::string block_;
};

// `value` as dump(2) gives it, every line after the first `indent` blanks
// further in.
std::string Nested(const Json& value, std::size_t indent, bool ascii) {
  std::string text = value.dump(2, ' ', ascii);
  std::string nested;
  for (char c : text) {
    nested += c;
    // A line end inside a JSON string is written as an escape, so each one met here belongs to the
    // layout and can be indented without changing a value. The caller has already placed the first
    // line.
    if (c == '\n') nested.append(indent, ' ');
  }
  return nested;
}

Json RecordJson(const Record& r, std::optional<std::string_view> symbol) {
  Json record;
  record["offset"] = r.offset;
  record["type"] = r.type;
  record["type_byte"] = r.type_byte;
  record["length"] = r.length ? Json(*r.length) : Json(nullptr);
  record["size"] = r.size;
  // An end record keeps its own kind even when cut off, as it also does in RecordLine.
  record["kind"] = r.cut_off && r.type != kEndRecord ? "cut off" : KindName(r.type);
  record["complete"] = r.complete;
  // The key is missing for a cut-off record, which sets it apart from a whole record with damaged
  // fields, whose object is just smaller.
  if (!r.cut_off) record["fields"] = FieldsJson(r, symbol);
  // Bytes behind the known fields: a record of 44 bytes with 40 known gives 4. The end record is
  // left out because its payload is shown whole.
  if (r.complete && r.known_size < r.size && r.type != kEndRecord) record["undecoded"] = r.size - r.known_size;
  return record;
}

}  // namespace

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  // Unsigned, so that the range test and the shift work on 0 to 255; a negative char would index
  // kHex out of bounds.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      quoted += "\\x";
      // Two digits for each byte: 0x1b gives 1 and 11, written as \x1b. The backslash itself is
      // escaped above, so an escape cannot be confused with the same characters in the text.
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
  // The same condition as for "undecoded" in RecordJson; the two must change together for text and
  // JSON to agree.
  if (record.complete && record.known_size < record.size && record.type != kEndRecord) {
    text += "  +" + Number(record.size - record.known_size) + " bytes not decoded";
  }
  return text;
}

std::string RecordLine(const Record& record, std::optional<std::string_view> symbol) {
  std::string line =
      Column(record.offset, 8) + " " + Column(static_cast<std::size_t>(record.type), 4);
  // The question mark stands at the right of the same five columns when the data ends before the
  // length could be read.
  line += " " + (record.length ? Column(*record.length, 5) : std::string("    ?"));
  line += "  ";
  // The full size is the frame plus the stated length, so a length of 44 with a 3-byte frame makes
  // 47. If the length is missing too, the frame alone is counted.
  if (record.cut_off && record.type != kEndRecord) {
    line += "(damaged: " + Number(record.size) + " of its " +
            Number(kFrameSize + record.length.value_or(0)) +
            " bytes are in the file; the walk ends here)";
  } else {
    line += DescribeRecord(record, symbol);
  }
  // The type column shows the type alone, so a byte with bits outside the mask is added in full at
  // the end of the line.
  if ((record.type_byte & ~kTypeMask) != 0) line += "  [type byte " + Hex(record.type_byte) + "]";
  return line + "\n";
}

std::string RecordLine(std::size_t offset, const RecordView& view) {
  // No name table is at hand here, so a part's line reads "symbol (none in the table)".
  return RecordLine(records::DecodeRecord(view, offset));
}

void WriteSheetText(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized,
                    const Sink& sink) {
  const Outline o = OutlineOf(data, size);
  Blocks out(sink);
  std::string head = name + ": " + Number(size) + " bytes";
  if (oversized) head += " (more than the tools' buffer of " + Number(kSheetBufferSize) + ")";
  head += "\n  header  signature " + Quote(o.header.signature);
  // Everything below dereferences header fields and the table, which need a whole header. The
  // return still writes the line, as Blocks flushes when it is destroyed.
  if (size < kHeaderSize) {
    out.Add(head + "  (cut short at " + Number(size) + " bytes: no records)\n");
    return;
  }
  head += "  record area " + Number(*o.header.record_area_size);
  if (o.stop.end == WalkEnd::kEndRecord) {
    // Counted from the end of the header, like the stated size before it, so the two can be
    // compared directly: in the sample 1212 - 32 = 1180 agrees with the header.
    head += " (through the end record: " + Number(*o.end_of_records - kHeaderSize) + ")";
  } else {
    head += " (no end record)";
  }
  head += "  cursor (" + Number(*o.header.cursor_x) + "," + Number(*o.header.cursor_y) + ") zoom " +
          Number(*o.header.zoom) + "\n";
  out.Add(head);
  out.Add(kColumns);
  ForEachRecord(o, [&](const Record& record, std::optional<std::string_view> symbol) {
    out.Add(RecordLine(record, symbol));
  });
  if (o.stop.end == WalkEnd::kEndRecord) {
    out.Add("  " + Number(AfterEndRecord(o)) + " bytes after the end record\n");
  }
  const records::TableOutline& table = *o.table;
  // The header may state an area larger than the file, which puts the table beyond the data. The
  // listing is then left out, but the warnings below are still written.
  if (table.at <= size) {
    std::size_t count = table.name_count;
    out.Add("  name table  at " + Number(table.at) + ", " + Number(count) + (count == 1 ? " name\n" : " names\n"));
    ForEachName(o, [&](std::size_t offset, std::string_view name) {
      out.Add(Column(offset, 8) + "  " + Quote(name) + "\n");
    });
  }
  for (const std::string& w : Warnings(o)) out.Add("  warning: " + w + "\n");
}

void WriteSheetJson(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized,
                    const Sink& sink, bool ascii) {
  const Outline o = OutlineOf(data, size);
  Blocks out(sink);
  // The document is written a record and a name at a time, laid out as
  // dump(2) lays out the whole: the parts around them come from dump(2)
  // of objects of their own.
  Json head;
  head["file"] = Latin1(name);
  head["size"] = size;
  head["oversized"] = oversized;
  const records::Header& h = o.header;
  Json header;
  header["signature"] = Latin1(h.signature);
  header["signature_ok"] = h.signature_ok;
  Put(header, "byte_16", h.byte_16, Same<std::uint8_t>);
  Put(header, "record_area_size", h.record_area_size, Same<std::uint32_t>);
  if (h.cursor_x && h.cursor_y) header["cursor"] = {{"x", *h.cursor_x}, {"y", *h.cursor_y}};
  Put(header, "zoom", h.zoom, Same<std::uint16_t>);
  head["header"] = header;
  std::string text = head.dump(2, ' ', ascii);
  // The object stays open for the keys that follow. It is never empty here, so its text ends in a
  // line end and a brace, two characters.
  text.erase(text.size() - 2);  // the object's closing line end and brace
  out.Add(text + ",\n  \"records\": [");
  bool first = true;
  ForEachRecord(o, [&](const Record& record, std::optional<std::string_view> symbol) {
    // The separator goes before each record, so no comma trails the last one. With no records at
    // all, `first` stays true and the array closes on the same line as "[]".
    out.Add(first ? "\n    " : ",\n    ");
    out.Add(Nested(RecordJson(record, symbol), 4, ascii));
    first = false;
  });
  out.Add(first ? "]" : "\n  ]");
  Json walk;
  walk["walk"] = o.stop.end == WalkEnd::kEndRecord ? "end record"
                 : o.stop.end == WalkEnd::kCutOff  ? "cut off"
                                                   : "no end record";
  walk["end_of_records"] = o.end_of_records ? Json(*o.end_of_records) : Json(nullptr);
  walk["bytes_after_end_record"] = AfterEndRecord(o);
  walk["part_count"] = o.part_count;
  text = walk.dump(2, ' ', ascii);
  // Cuts the opening brace with its line end and the closing line end with its brace, two
  // characters at either side. What remains are the keys, already indented for the outer object.
  out.Add(",\n" + text.substr(2, text.size() - 4));
  if (o.table) {
    out.Add(",\n  \"name_table\": {\n    \"at\": " + Json(o.table->at).dump() + ",\n    \"names\": [");
    first = true;
    ForEachName(o, [&](std::size_t offset, std::string_view name) {
      out.Add(first ? "\n      " : ",\n      ");
      out.Add(Nested(Json{{"offset", offset}, {"name", Latin1(name)}}, 6, ascii));
      first = false;
    });
    out.Add(first ? "]\n  }" : "\n    ]\n  }");
  } else {
    out.Add(",\n  \"name_table\": null");
  }
  Json warnings = Json::array();
  for (const std::string& w : Warnings(o)) warnings.push_back(w);
  out.Add(",\n  \"warnings\": " + Nested(warnings, 2, ascii) + "\n}\n");
}

std::string SheetText(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized) {
  std::string text;
  // The Blocks object inside the writer is destroyed before the call returns, so `text` is
  // complete by then.
  WriteSheetText(name, data, size, oversized, [&](std::string_view piece) { text += piece; });
  return text;
}

std::string SheetJson(const std::string& name, std::uint8_t* data, std::size_t size, bool oversized,
                      bool ascii) {
  std::string text;
  WriteSheetJson(name, data, size, oversized, [&](std::string_view piece) { text += piece; }, ascii);
  return text;
}

void DumpSheet(IoState& io, BufferedFile& file, const std::string& name, bool json) {
  OpenFile(io, file, kSheetBufferSize, OpenMode::kReadOnly, name);
  // The text shows a file that is no sheet by its name and size before the
  // signature check ends the program.
  if (!json && !records::DecodeHeader(file.Buffer, file.DataSize()).signature_ok) {
    ConsoleWrite(io, ConsoleName(io, name) + ": " + Number(file.DataSize()) + " bytes\n");
  }
  CheckSignature(io, file, name);
  // A terminal gets the same JSON value with every character past ASCII
  // escaped, so that no C1 control reaches it; the text shows the sheet's
  // strings quoted already.
  const Sink console = [&](std::string_view piece) { ConsoleWrite(io, piece); };
  if (json) {
    WriteSheetJson(name, file.Buffer, file.DataSize(), file.Oversized, console, ConsoleIsTerminal(io));
  } else {
    WriteSheetText(ConsoleName(io, name), file.Buffer, file.DataSize(), file.Oversized, console);
  }
  // The same BufferedFile serves the next sheet on the command line, so it is closed before
  // DumpSheet returns.
  CloseFile(io, file);
}

int RunSheetdump(IoState& io, int argc, const char* const* argv) {
  // Standard output carries the dumps only: `sheetdump --json a b | jq`
  // reads documents whatever fails.
  io.FailsOnStandardError = true;
  // Leaves out the program name; argc must be at least 1 for this range to be valid.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> answered = AnswerQuestion(io, args, kProgramName, kHelpText, "\n")) {
    return *answered;
  }
  int first = 1;
  // The option counts as the first argument alone; further on, "--json" is taken as a file name.
  // The comparison is of characters, not pointers, because kJsonOption is a string_view.
  bool json = argc > 1 && argv[1] == kJsonOption;
  if (json) ++first;
  // Also catches "--json" without a sheet: `first` is then 2 and so is argc.
  if (argc <= first) Fail(io, kUsage);
  BufferedFile file;
  // The sheets are dumped in the order given. A sheet that cannot be read ends the program, so the
  // ones after it are not shown.
  for (int i = first; i < argc; ++i) DumpSheet(io, file, argv[i], json);
  return 0;
}

}  // namespace sheetkit::dump
