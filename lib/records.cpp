/*
 * Turns the bytes of a sheet into structs: the header first, then one record after another from
 * the frame walk, then the name table. Each whole record gets its own FieldReader, and the decoder
 * for its type pulls the fields through it, so completeness and the extent of the known bytes come
 * out of the decoding itself. The walk has to finish before the table is judged, because the part
 * count and the end of the records come from it. The functions at the end put codes and table
 * problems into words.
 */
#include "records.h"

#include <algorithm>

namespace sheetkit::records {

namespace {

// Reads a record's fields in order and remembers how far the known ones
// reached and whether every one of them was there.
class FieldReader {
 public:
  explicit FieldReader(const RecordView& view) : view_(view) {}

  // The second argument of Note is the offset one past the field: a word found at 4 moves the
  // reach to at least 6.
  std::optional<std::uint8_t> Byte(std::size_t at) { return Note(view_.Byte(at), at + 1); }
  std::optional<std::uint16_t> Word(std::size_t at) { return Note(view_.Word(at), at + 2); }
  // Word already notes the field, so a missing one needs no second mark. The cast keeps the bits:
  // FFF6 becomes -10.
  std::optional<std::int16_t> Signed(std::size_t at) {
    std::optional<std::uint16_t> word = Word(at);
    if (!word) return std::nullopt;
    return static_cast<std::int16_t>(*word);
  }
  std::optional<Point> PointAt(std::size_t x_at, std::size_t y_at) {
    // Both halves come straight from the view, so a point with only one half present marks the
    // record incomplete without moving the reach. The larger of the two offsets sets the end, so x
    // and y may be stored in either order.
    std::optional<std::uint16_t> x = view_.Word(x_at);
    std::optional<std::uint16_t> y = view_.Word(y_at);
    if (!x || !y) return Note<Point>(std::nullopt, 0);
    return Note(std::optional<Point>(Point{*x, *y}), std::max(x_at, y_at) + 2);
  }
  std::optional<Offset> OffsetAt(std::size_t dx_at, std::size_t dy_at) {
    std::optional<Point> point = PointAt(dx_at, dy_at);
    if (!point) return std::nullopt;
    return Offset{static_cast<std::int16_t>(point->x), static_cast<std::int16_t>(point->y)};
  }
  // The string at `at`; on success `next` is the offset behind it.
  std::optional<std::string> String(std::size_t at, std::size_t* next = nullptr) {
    // A string is a length byte and its characters: 3 characters at offset 10 end at 14. On
    // failure `next` keeps its old value, so a caller has to test the result before reading on
    // from there.
    std::optional<std::string_view> text = view_.String(at);
    if (!text) {
      complete_ = false;
      return std::nullopt;
    }
    std::size_t end = at + 1 + text->size();
    reach_ = std::max(reach_, end);
    if (next) *next = end;
    return std::string(*text);
  }
  // Marks a field that could not even be looked for (it follows a missing
  // one).
  void Missing() { complete_ = false; }

  bool Complete() const { return complete_; }
  std::size_t Reach() const { return reach_; }

 private:
  // Every field except strings and points with a missing half passes its value through here
  // unchanged. The reach only grows, so fields may be read in any order.
  template <typename T>
  std::optional<T> Note(std::optional<T> value, std::size_t end) {
    if (value) {
      reach_ = std::max(reach_, end);
    } else {
      complete_ = false;
    }
    return value;
  }

  // Held by reference, so the view has to outlive the reader.
  const RecordView& view_;
  bool complete_ = true;
  // The frame counts as known from the start, which gives a record without decoded fields a known
  // size too.
  std::size_t reach_ = kFrameSize;
};

TitleBlock DecodeTitleBlock(FieldReader& r, const RecordView& view) {
  TitleBlock t;
  t.sheet_number = r.Word(kSheetNumberAt);
  t.sheet_count = r.Word(kSheetCountAt);
  if (std::optional<std::uint8_t> size = r.Byte(kSheetSizeAt)) {
    // Only the masked bits are kept, yet the whole byte counts towards the reach.
    t.size_code = static_cast<std::uint8_t>(*size & kSheetSizeMask);
  }
  t.date = r.String(kDateAt);
  t.document_number = r.String(kDocumentNumberAt);
  t.revision = r.String(kRevisionAt);
  t.title = r.String(kTitleAt);
  t.organization = r.String(kOrganizationAt);
  const std::size_t address_at[] = {kAddressLine1At, kAddressLine2At, kAddressLine3At,
                                    kAddressLine4At};
  for (std::size_t i = 0; i < t.address.size(); ++i) t.address[i] = r.String(address_at[i]);
  // The fields take their whole width, whatever their strings hold.
  if (view.Has(0, kTitleBlockSize)) {
    // Read only to push the reach to kTitleBlockSize; the value is dropped. Without it, the space
    // behind a short last string would pass for undecoded bytes.
    r.Byte(kTitleBlockSize - 1);
  } else {
    r.Missing();
  }
  return t;
}

SheetSymbol DecodeSheetSymbol(FieldReader& r) {
  SheetSymbol s;
  s.at = r.PointAt(kSymbolXAt, kSymbolYAt);
  s.width = r.Word(kSymbolWidthAt);
  s.height = r.Word(kSymbolHeightAt);
  std::size_t next = 0;
  s.file_name = r.String(kSymbolFileNameAt, &next);
  if (s.file_name) {
    // This string has no fixed offset. It starts where the file name ends, so it cannot be found
    // without the file name.
    s.text = r.String(next);
  } else {
    r.Missing();
  }
  return s;
}

// Fields at fixed offsets come first, then a chain of strings in which each start depends on the
// end of the one before. The first break in the chain ends the decoding, and what was read until
// then is kept.
Part DecodePart(FieldReader& r) {
  Part p;
  p.origin = r.PointAt(kPartXAt, kPartYAt);
  p.reference_at = r.OffsetAt(kPartReferenceDxAt, kPartReferenceDyAt);
  p.value_at = r.OffsetAt(kPartValueDxAt, kPartValueDyAt);
  p.orientation = r.Byte(kPartOrientationAt);
  p.flags = r.Byte(kPartFlagsAt);
  std::size_t next = 0;
  p.reference = r.String(kPartFirstNameAt, &next);
  if (!p.reference) {
    r.Missing();
    return p;
  }
  // The start is passed by value, so `next` can be both the start of this string and the place its
  // end is written to.
  p.value = r.String(next, &next);
  // A part without the attribute flag stops here and can still be complete; bytes behind its value
  // then lie beyond the known size.
  if (!p.value || !p.flags || (*p.flags & kPartHasAttributes) == 0) return p;
  for (std::size_t i = 0; i < kPartAttributeCount; ++i) {
    // An attribute is two signed words and a string. With `next` at 40, the words are at 40 and 42
    // and the length byte at 44; 3 characters then put the next attribute at 48. A failed read
    // keeps the attributes found so far, and the reader has already marked the record incomplete.
    std::optional<Offset> at = r.OffsetAt(next, next + 2);
    if (!at) return p;
    std::optional<std::string> text = r.String(next + 4, &next);
    if (!text) return p;
    p.attributes.push_back({*at, std::move(*text)});
  }
  return p;
}

Line DecodeLine(FieldReader& r, int type) {
  Line l;
  // Wires and buses share one layout; within the struct only this flag tells them apart.
  l.bus = type == kBusRecord;
  l.from = r.PointAt(kWireX1At, kWireY1At);
  l.to = r.PointAt(kWireX2At, kWireY2At);
  return l;
}

ModulePort DecodeModulePort(FieldReader& r) {
  ModulePort m;
  m.at = r.PointAt(kPortXAt, kPortYAt);
  m.length = r.Byte(kPortLengthAt);
  m.style = r.Byte(kPortStyleAt);
  m.name = r.String(kPortNameAt);
  return m;
}

Label DecodeLabel(FieldReader& r) {
  Label l;
  l.at = r.PointAt(kLabelXAt, kLabelYAt);
  l.size = r.Signed(kLabelSizeAt);
  l.name = r.String(kLabelNameAt);
  return l;
}

BusEntry DecodeBusEntry(FieldReader& r) {
  BusEntry b;
  b.at = r.PointAt(kPlaceXAt, kPlaceYAt);
  b.direction = r.Byte(kBusEntryDirectionAt);
  return b;
}

Power DecodePower(FieldReader& r) {
  Power p;
  p.at = r.PointAt(kPlaceXAt, kPlaceYAt);
  p.style = r.Byte(kPowerStyleAt);
  p.name = r.String(kPowerNameAt);
  return p;
}

Text DecodeText(FieldReader& r) {
  Text t;
  t.at = r.PointAt(kTextXAt, kTextYAt);
  t.size = r.Signed(kTextSizeAt);
  t.text = r.String(kTextAt);
  return t;
}

std::string PayloadOf(const RecordView& view) {
  // Without this test, the unsigned subtraction below would wrap for a record cut off inside its
  // frame.
  if (view.Size() <= kFrameSize) return {};
  return std::string(reinterpret_cast<const char*>(view.Start() + kFrameSize),
                     view.Size() - kFrameSize);
}

Fields DecodeFields(FieldReader& r, const RecordView& view) {
  switch (view.Type()) {
    case kTitleBlockRecord: return DecodeTitleBlock(r, view);
    case kSheetSymbolRecord: return DecodeSheetSymbol(r);
    case kPartRecord: return DecodePart(r);
    case kWireRecord:
    case kBusRecord: return DecodeLine(r, view.Type());
    case kJunctionRecord: return Junction{r.PointAt(kPlaceXAt, kPlaceYAt)};
    case kModulePortRecord: return DecodeModulePort(r);
    case kLabelRecord: return DecodeLabel(r);
    case kBusEntryRecord: return DecodeBusEntry(r);
    case kDashedLineRecord: {
      std::optional<Point> at = r.PointAt(kPlaceXAt, kPlaceYAt);
      return DashedLine{at, r.PointAt(kDashedX2At, kDashedY2At)};
    }
    case kPowerRecord: return DecodePower(r);
    case kTextRecord: return DecodeText(r);
    case kNoConnectRecord: return NoConnect{r.PointAt(kPlaceXAt, kPlaceYAt)};
    // The payload bypasses the reader, so an end record is complete while its known size covers
    // just the frame.
    case kEndRecord: return End{PayloadOf(view)};
    // Marked missing so that a type without a decoder never counts as complete, though its payload
    // is kept.
    default: r.Missing(); return Unknown{PayloadOf(view)};
  }
}

}  // namespace

PortOutline PortOutlineOf(std::uint8_t style_bits) {
  // The cast ties the order of the enumerators to the codes in the file; reordering PortOutline
  // would change what a style byte means.
  return static_cast<PortOutline>(PortStyleCode(style_bits));
}

PowerDirection PowerDirectionOf(std::uint8_t style) {
  // The mask leaves 0 to 3, so each style byte gives one of the four directions. Their order in
  // the enum has to match the codes.
  return static_cast<PowerDirection>((style >> kPowerDirectionShift) & 3);
}

PowerShape PowerShapeOf(std::uint8_t style) {
  return static_cast<PowerShape>(style & kPowerShapeMask);
}

// The view must hold at least one byte, since the type byte is read unchecked. `offset` is only
// stored, so it has to be the place of the view in the file for the record to be traced back.
Record DecodeRecord(const RecordView& view, std::size_t offset) {
  Record record;
  record.offset = offset;
  record.type_byte = view.Start()[0];
  record.type = view.Type();
  record.length = view.Word(kLengthAt);
  record.size = view.Size();
  // A cut-off record returns before a reader exists, so `complete` stays false and `known_size` 0.
  // An end record still becomes End, which lets callers recognize it by its struct.
  if (!view.Complete()) {
    record.cut_off = true;
    if (record.type == kEndRecord) {
      record.fields = End{PayloadOf(view)};
    } else {
      record.fields = Unknown{PayloadOf(view)};
    }
    return record;
  }
  FieldReader reader(view);
  record.fields = DecodeFields(reader, view);
  record.complete = reader.Complete();
  // Capped so that `known_size` never exceeds `size`, and the undecoded rest can be had by
  // subtraction.
  record.known_size = std::min(reader.Reach(), view.Size());
  return record;
}

std::optional<std::string_view> NextTableName(const std::uint8_t* data, std::size_t size, std::size_t* at) {
  if (*at >= size) return std::nullopt;
  std::size_t length = data[*at];
  // The test above makes this subtraction safe from wrapping. With 10 bytes and a name at 6, a
  // length of 3 fits exactly and moves `*at` to 10, while 4 is refused. A length of 0 is a valid
  // empty name and still moves on by one byte, so loops over the names end.
  if (length > size - *at - 1) return std::nullopt;
  std::string_view name(reinterpret_cast<const char*>(data + *at + 1), length);
  *at += 1 + length;
  return name;
}

TableOutline OutlineNameTable(const std::uint8_t* data, std::size_t size, std::size_t at,
                              std::size_t part_count, std::optional<std::size_t> end_of_records) {
  TableOutline table;
  table.at = at;
  // Checked before the early returns, so a table past the file or missing can be reported as
  // misplaced too.
  if (!end_of_records || *end_of_records != at) table.problems.push_back(TableProblem::kSizeOff);
  if (at > size) {
    table.problems.push_back(TableProblem::kPastFile);
    return table;
  }
  // A sheet without parts may end here: it falls through with no names and no further problem.
  if (at == size && part_count > 0) {
    table.problems.push_back(TableProblem::kMissing);
    return table;
  }
  while (NextTableName(data, size, &at)) ++table.name_count;
  // Names stop at the end of the data, or at a name that runs past it.
  if (at < size) table.problems.push_back(TableProblem::kCutName);
  // A cut name is not counted. With 4 parts, 3 whole names and a cut fourth, both kCutName and
  // kFewerNames are reported.
  if (table.name_count < part_count) table.problems.push_back(TableProblem::kFewerNames);
  if (table.name_count > part_count) table.problems.push_back(TableProblem::kMoreNames);
  return table;
}

NameTable ReadNameTable(const std::uint8_t* data, std::size_t size, std::size_t at,
                        std::size_t part_count, std::optional<std::size_t> end_of_records) {
  // The names are walked twice: once to count them and find the problems, and once below to keep
  // them. Both walks step with NextTableName, so the count and the list agree.
  TableOutline outline = OutlineNameTable(data, size, at, part_count, end_of_records);
  NameTable table;
  table.at = at;
  table.problems = std::move(outline.problems);
  if (at >= size) return table;
  std::size_t next = at;
  while (std::optional<std::string_view> name = NextTableName(data, size, &next)) {
    // `at` is still the start of this name while `next` is already behind it: a name of 6
    // characters at 100 is stored with 100, and the next starts at 107.
    table.names.push_back({at, std::string(*name)});
    at = next;
  }
  return table;
}

Header DecodeHeader(const std::uint8_t* data, std::size_t size) {
  Header h;
  // A file shorter than the signature gives a shorter string, which then fails the comparison. The
  // numeric fields below are each tested against the size, so a short header keeps those that lie
  // whole in it.
  h.signature.assign(reinterpret_cast<const char*>(data), std::min(size, kSignature.size()));
  h.signature_ok = h.signature == kSignature;
  if (size > kCtrlZAt) h.byte_16 = data[kCtrlZAt];
  if (size >= kRecordAreaSizeAt + 4) h.record_area_size = Get32(data + kRecordAreaSizeAt);
  if (size >= kCursorXAt + 2) h.cursor_x = Get16(data + kCursorXAt);
  if (size >= kCursorYAt + 2) h.cursor_y = Get16(data + kCursorYAt);
  if (size >= kZoomAt + 2) h.zoom = Get16(data + kZoomAt);
  return h;
}

Sheet DecodeSheet(std::uint8_t* data, std::size_t size) {
  std::vector<Record> records;
  // Moving the record out is allowed because the walk does not use it again after handing it over.
  Sheet sheet = DecodeSheet(data, size, [&records](Record& record) { records.push_back(std::move(record)); });
  sheet.records = std::move(records);
  return sheet;
}

Sheet DecodeSheet(std::uint8_t* data, std::size_t size, const std::function<void(Record&)>& take) {
  Sheet sheet;
  sheet.file_size = size;
  sheet.header = DecodeHeader(data, size);
  const Header& h = sheet.header;

  // The tools' walk, handing over every record, and then the record it
  // stopped at: the end record, or the one cut off by the end of the data.
  std::uint8_t* const end = data + size;
  // For data shorter than a header the start is clamped to its end, so the walk never begins
  // outside the buffer.
  WalkStop stop = WalkFrames(data + std::min(size, kHeaderSize), end, [&](const RecordView& view) {
    Record record = DecodeRecord(view, static_cast<std::size_t>(view.Start() - data));
    take(record);
    // Asks the view, because `take` may have changed or emptied the record.
    if (view.Type() == kPartRecord) ++sheet.part_count;
  });
  sheet.end = stop.end;
  // The callback does not get the record the walk stopped at, so it is decoded here from the bytes
  // left. A part record cut off by the end of the data is handed over but not added to
  // `part_count`.
  if (stop.end != WalkEnd::kDataEnd) {
    const auto at = static_cast<std::size_t>(stop.at - data);
    RecordView view(stop.at, size - at);
    Record record = DecodeRecord(view, at);
    take(record);
    if (stop.end == WalkEnd::kEndRecord) sheet.end_of_records = at + view.Size();
  }

  // Has to follow the walk: the table is checked against the part count and the end of the records
  // found above.
  if (h.record_area_size) {
    const std::size_t table_at = kHeaderSize + static_cast<std::size_t>(*h.record_area_size);
    sheet.table = ReadNameTable(data, size, table_at, sheet.part_count, sheet.end_of_records);
  }
  return sheet;
}

// Pairs names with parts purely by position. The view points into the sheet's own string, so the
// sheet must outlive it and keep its table unchanged.
std::optional<std::string_view> SymbolName(const Sheet& sheet, std::size_t index) {
  if (!sheet.table || index >= sheet.table->names.size()) return std::nullopt;
  return sheet.table->names[index].name;
}

std::string_view SheetSizeName(std::uint8_t size_code) {
  static constexpr std::string_view kNames[] = {"A", "B", "C", "D", "E"};
  return size_code < std::size(kNames) ? kNames[size_code] : std::string_view();
}

std::string OrientationWords(std::uint8_t orientation) {
  static constexpr std::string_view kTurns[] = {"upright", "turned 90 degrees",
                                                "turned 180 degrees", "turned 270 degrees"};
  // The two turn bits add up: neither gives 0, both give 3 and so "turned 270 degrees".
  int turns = ((orientation & kPartTurned90) ? 1 : 0) + ((orientation & kPartTurned180) ? 2 : 0);
  std::string words(kTurns[turns]);
  if (orientation & kPartMirrored) words += ", mirrored";
  // Unit bits of zero are left unsaid; other values are printed as they stand, without a shift.
  if (orientation & kPartUnitMask) words += ", unit " + std::to_string(orientation & kPartUnitMask);
  return words;
}

std::string_view OutlineWords(PortOutline outline) {
  switch (outline) {
    case PortOutline::kPlain: return "plain";
    case PortOutline::kPointedLeft: return "pointed left";
    case PortOutline::kPointedRight: return "pointed right";
    case PortOutline::kPointedBoth: return "pointed both ends";
  }
  // Reached only by a value that is none of the enumerators, which a cast from a number can
  // produce.
  return "";
}

std::string_view DirectionWords(PowerDirection direction) {
  switch (direction) {
    case PowerDirection::kUp: return "up";
    case PowerDirection::kDown: return "down";
    case PowerDirection::kLeft: return "left";
    case PowerDirection::kRight: return "right";
  }
  return "";
}

std::string_view ShapeWords(PowerShape shape) {
  switch (shape) {
    case PowerShape::kCircle: return "circle";
    case PowerShape::kArrow: return "arrow";
    case PowerShape::kBar: return "bar";
    case PowerShape::kWave: return "wave";
  }
  return "";
}

std::string ProblemWords(const Sheet& sheet, TableProblem problem) {
  // A sheet without a table is described with position 0 and 0 names.
  return ProblemWords(problem, sheet.file_size, sheet.part_count, sheet.table ? sheet.table->at : 0,
                      sheet.table ? sheet.table->names.size() : 0, sheet.end_of_records);
}

std::string ProblemWords(TableProblem problem, std::size_t file_size, std::size_t part_count,
                         std::size_t at, std::size_t names, std::optional<std::size_t> end_of_records) {
  // Shared by the two count problems; 1 name and 2 parts give "the table holds 1 name for 2
  // parts".
  auto counted = [&] {
    return "the table holds " + std::to_string(names) + (names == 1 ? " name" : " names") +
           " for " + std::to_string(part_count) + (part_count == 1 ? " part" : " parts");
  };
  switch (problem) {
    case TableProblem::kPastFile:
      return "the record-area size puts the table at " + std::to_string(at) +
             ", past the end of the file (" + std::to_string(file_size) + " bytes)";
    case TableProblem::kMissing:
      return "the part name table is missing: the file ends at " + std::to_string(at) + " with " +
             std::to_string(part_count) + (part_count == 1 ? " part" : " parts") +
             " to name";
    case TableProblem::kFewerNames: return counted() + ": the file is cut short";
    case TableProblem::kMoreNames: return counted();
    case TableProblem::kCutName: return "the last name of the table runs past the end of the file";
    case TableProblem::kSizeOff:
      // kSizeOff covers two cases, and the end offset may be read only once this one is ruled out.
      if (!end_of_records) {
        return "the record-area size puts the table at " + std::to_string(at) +
               ", but the sheet has no end record";
      }
      return "the record-area size puts the table at " + std::to_string(at) +
             ", but the end record ends at " + std::to_string(*end_of_records);
  }
  return "";
}

}  // namespace sheetkit::records
