/*
 * Turns sheet files into text for the console, one line per record. DumpSheet opens a sheet
 * read-only, checks its signature and walks its records; RecordLine lays out the columns for each
 * one and leaves the rest to DescribeRecord, which picks a describer by record type. Fields are
 * read through accessors that give an empty optional when the field does not fit its record, and
 * the describers turn that into the damaged text. The header line is finished only after the walk,
 * so the record lines gather in a string until then.
 */
#include "sheetdump.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace sheetkit::dump {

namespace {

constexpr std::string_view kDamaged = "(damaged: runs past the record)";
// The headings end where RecordLine's right-aligned columns end: 8 for the offset, a space and 4
// for the type, a space and 5 for the length.
constexpr std::string_view kColumns = "  offset type   len  record\n";

std::string Number(std::size_t value) { return std::to_string(value); }

// A right-aligned number in a column of `width`.
std::string Column(std::size_t value, int width) {
  // A 64-bit value has at most 20 digits, so 32 bytes hold it at the widths used here. A number
  // wider than its column is not cut; it pushes the line to the right.
  char text[32];
  std::snprintf(text, sizeof text, "%*zu", width, value);
  return text;
}

std::string Point(const RecordView& record, std::size_t x_at, std::size_t y_at) {
  std::optional<std::uint16_t> x = record.Word(x_at);
  std::optional<std::uint16_t> y = record.Word(y_at);
  // One missing coordinate marks the whole point as damaged.
  if (!x || !y) return std::string(kDamaged);
  // Appended to one string: GCC 12 warns (-Wrestrict) on a literal put in
  // front of a temporary string.
  std::string point = "(";
  point += Number(*x);
  point += ',';
  point += Number(*y);
  point += ')';
  return point;
}

std::string QuotedField(const RecordView& record, std::size_t at) {
  std::optional<std::string_view> text = record.String(at);
  return text ? Quote(*text) : std::string(kDamaged);
}

std::string DescribeTitleBlock(const RecordView& record) {
  // This test has to come first: the sheet number and count below are dereferenced without a check
  // of their own.
  if (!record.Has(0, kTitleBlockSize)) {
    return "title block  (damaged: " + Number(record.Size()) + " bytes, the fields need " +
           Number(kTitleBlockSize) + ")";
  }
  std::string line = "title block  sheet " + Number(*record.Word(kSheetNumberAt)) + " of " +
                     Number(*record.Word(kSheetCountAt));
  line += "  document " + QuotedField(record, kDocumentNumberAt);
  line += "  revision " + QuotedField(record, kRevisionAt);
  line += "  title " + QuotedField(record, kTitleAt);
  line += "  organization " + QuotedField(record, kOrganizationAt);
  line += "  address";
  for (std::size_t at : {kAddressLine1At, kAddressLine2At, kAddressLine3At, kAddressLine4At}) {
    line += ' ';
    line += QuotedField(record, at);
  }
  return line;
}

std::string DescribePart(const RecordView& record) {
  std::optional<PartNames> names = ReadPartNames(record);
  if (!names) return "part  " + std::string(kDamaged);
  return "part  " + Quote(names->reference) + " " + Quote(names->component);
}

std::string DescribeWire(const RecordView& record) {
  return "wire  " + Point(record, kWireX1At, kWireY1At) + "-" +
         Point(record, kWireX2At, kWireY2At);
}

std::string DescribePort(const RecordView& record) {
  std::optional<std::uint8_t> length = record.Byte(kPortLengthAt);
  std::optional<std::uint8_t> style = record.Byte(kPortStyleAt);
  // Only these two bytes are dereferenced here; the point and the name report their own damage.
  if (!length || !style) return "module port  " + std::string(kDamaged);
  return "module port  " + Point(record, kPortXAt, kPortYAt) + " length " + Number(*length) +
         " style " + Number(PortStyleCode(*style)) + " " + QuotedField(record, kPortNameAt);
}

std::string DescribeText(const RecordView& record) {
  std::optional<std::string_view> text = record.String(kTextAt);
  std::string kind = "text";
  // The page tie test goes first, so a text that passes both tests shows as a page tie. A text
  // that does not fit its record stays plain "text".
  if (text && IsPageTieText(*text)) {
    kind = "page tie";
  } else if (text && IsLinkText(*text)) {
    kind = "link text";
  }
  return kind + "  " + Point(record, kTextXAt, kTextYAt) + " " +
         (text ? Quote(*text) : std::string(kDamaged));
}

}  // namespace

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  // The unsigned type matters: as a negative char, a byte from 0x80 up would index outside kHex.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      // Doubling the backslash keeps a text that really holds the characters \x1b apart from the
      // single byte 27.
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      quoted += "\\x";
      // High half first: byte 27 is 0x1b, so the digits are kHex[1] and kHex[11], giving \x1b.
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string DescribeRecord(const RecordView& record) {
  switch (record.Type()) {
    case kTitleBlockRecord: return DescribeTitleBlock(record);
    case kPartRecord: return DescribePart(record);
    case kWireRecord:
    case kWireRecordToo: return DescribeWire(record);
    case kModulePortRecord: return DescribePort(record);
    case kNamedObjectRecord: return "named object  " + QuotedField(record, kNamedObjectNameAt);
    case kTextRecord: return DescribeText(record);
    case kEndRecord: return "end";
    default: return "other";
  }
}

std::string RecordLine(std::size_t offset, const RecordView& record) {
  std::string line = Column(offset, 8) + " " + Column(static_cast<std::size_t>(record.Type()), 4);
  std::optional<std::uint16_t> length = record.Word(kLengthAt);
  line += ' ';
  // A record cut off before its length word ends has no length to show; the question mark keeps
  // the column's width of 5.
  line += length ? Column(*length, 5) : std::string("    ?");
  line += "  ";
  // Tested before completeness, so an end record reads "end" even when its frame is cut off.
  if (record.Type() == kEndRecord) {
    line += "end";
  } else if (!record.Complete()) {
    line += "(damaged: " + Number(record.Size()) + " of its " + Number(record.FrameSize()) +
            " bytes are in the file; the walk ends here)";
  } else {
    line += DescribeRecord(record);
  }
  if ((record.Start()[0] & ~kTypeMask) != 0) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", record.Start()[0]);
    line += std::string("  [type byte ") + byte + "]";
  }
  return line + "\n";
}

void DumpSheet(IoState& io, BufferedFile& file, const std::string& name) {
  OpenFile(io, file, kSheetBufferSize, OpenMode::kReadOnly, name);
  std::string head = name + ": " + Number(file.DataSize()) + " bytes";
  if (file.Oversized) head += " (more than the tools' buffer of " + Number(kSheetBufferSize) + ")";
  ConsoleWrite(io, head + "\n");
  CheckSignature(io, file, name);

  std::string header = "  header  signature " + Quote(std::string_view(
                           reinterpret_cast<const char*>(file.Buffer), kSignature.size()));
  // A file can carry the signature and still end inside the header; leaving here keeps the record
  // area size from being read past the data.
  if (file.DataSize() < kHeaderSize) {
    ConsoleWrite(io, header + "  (cut short at " + Number(file.DataSize()) + " bytes: no records)\n");
    CloseFile(io, file);
    return;
  }
  header += "  record area " + Number(Get32(file.Buffer + kRecordAreaSizeAt));

  std::string lines(kColumns);
  WalkEnd end = WalkRecords(file, [&](const RecordView& record) {
    // During the callback file.Pos stands on the record being shown, so its distance from the
    // buffer's start is the file offset.
    lines += RecordLine(static_cast<std::size_t>(file.Pos - file.Buffer), record);
  });
  // After the walk file.Pos stands on the record that ended it. The callback has not seen that
  // record, so its line is added below.
  const std::size_t at = static_cast<std::size_t>(file.Pos - file.Buffer);
  if (end == WalkEnd::kEndRecord) {
    RecordView record = RecordAt(file);
    lines += RecordLine(at, record);
    // Counted from the end of the header, to compare with the stated size: an end record of 3
    // bytes at 1231 after a 32-byte header gives 1231 + 3 - 32 = 1202.
    header += " (through the end record: " + Number(at + record.Size() - kHeaderSize) + ")";
    lines += "  " + Number(file.DataSize() - at - record.Size()) + " bytes after the end record\n";
  } else {
    if (end == WalkEnd::kCutOff) lines += RecordLine(at, RecordAt(file));
    header += " (no end record)";
  }
  ConsoleWrite(io, header + "\n" + lines);
  CloseFile(io, file);
}

int RunSheetdump(IoState& io, int argc, const char* const* argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> answered = AnswerQuestion(io, args, kProgramName, kHelpText, "\n")) {
    return *answered;
  }
  if (argc < 2) Fail(io, kUsage);
  BufferedFile file;
  // The sheets share one BufferedFile, which DumpSheet closes before the next opens. A sheet that
  // fails ends the program, so the names after it are not shown.
  for (int i = 1; i < argc; ++i) DumpSheet(io, file, argv[i]);
  return 0;
}

}  // namespace sheetkit::dump
