// The sheet file format: one header of constants, the little-endian helpers,
// a bounds-checked view of one record, the signature check and the record
// walk.
//
// A sheet file is a 32-byte header that begins with kSignature, then records
// one after the other, closed by an end record; bytes after the end record
// belong to nobody and are kept by every tool that rewrites a sheet. A record
// is a type byte (the type in its low 4 bits), a 16-bit little-endian payload
// length L, and L bytes of payload: 3 + L bytes in all. Field offsets below
// count from a record's first byte, so a payload begins at offset 3. A string
// field is a length byte n and n characters; it "lies at" the offset of its
// length byte.
//
// The records are never copied out of the buffer to be read: a RecordView
// points into the BufferedFile's buffer and knows where the record ends, and
// every field read through it is checked against that end. A field that does
// not lie wholly inside the record (and so inside the data read) reads as
// absent; a name that runs past its record is no name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pfile.h"

namespace sheetkit {

// Every tool reads and writes sheets through a buffer of this many bytes.
constexpr std::size_t kSheetBufferSize = 131072;

// --- Header -----------------------------------------------------------------
constexpr std::string_view kSignature{"Schematic FILE\r\n", 16};  // the first 16 bytes of every sheet
constexpr std::size_t kHeaderSize = 32;         // signature, then bytes no tool interprets
constexpr std::size_t kCtrlZAt = 16;            // kCtrlZ directly after the signature
constexpr std::size_t kRecordAreaSizeAt = 22;   // 32-bit count of the bytes from 32 through the end record; Kalvo rewrites it
constexpr std::size_t kCursorXAt = 26;          // 16-bit editor cursor x when the sheet was saved
constexpr std::size_t kCursorYAt = 28;          // 16-bit editor cursor y
constexpr std::size_t kZoomAt = 30;             // 16-bit editor zoom

// --- Record frame -----------------------------------------------------------
constexpr std::size_t kFrameSize = 3;           // type byte, then 16-bit little-endian payload length
constexpr std::size_t kLengthAt = 1;            // the 16-bit payload length
constexpr std::uint8_t kTypeMask = 0x0F;        // the type is the low 4 bits; the high 4 ride along unread

// --- Record types -----------------------------------------------------------
constexpr int kTitleBlockRecord = 0;            // sheet number, sheet count, title block texts
constexpr int kSheetSymbolRecord = 1;           // a box standing for a sheet of a hierarchy
constexpr int kPartRecord = 2;                  // a placed part: reference designator and component name
constexpr int kWireRecord = 3;                  // a straight wire between two points
constexpr int kBusRecord = 4;                   // laid out as a wire, drawn thick; the tools treat it as a wire
constexpr int kJunctionRecord = 5;              // a junction dot
constexpr int kModulePortRecord = 6;            // a named port through which a signal leaves the sheet
constexpr int kLabelRecord = 7;                 // a net name placed on a wire, where a module port has its name
constexpr int kBusEntryRecord = 8;              // a bus entry
constexpr int kDashedLineRecord = 9;            // a dashed line
constexpr int kPowerRecord = 10;                // a power or ground object
constexpr int kTextRecord = 11;                 // a free text: sheet links and page ties ride on it
constexpr int kNoConnectRecord = 12;            // a no-connect marker on a pin
constexpr int kEndRecord = 15;                  // closes the record area
// Types 13 and 14 are not known: real sheets do not hold them.

// The kind of record of each known type, as every tool that shows records
// names it; any other type is kUnknownKind.
struct RecordType {
  int type;
  std::string_view kind;
};
inline constexpr RecordType kRecordTypes[] = {
    {kTitleBlockRecord, "title block"}, {kSheetSymbolRecord, "sheet symbol"},
    {kPartRecord, "part"},              {kWireRecord, "wire"},
    {kBusRecord, "bus"},                {kJunctionRecord, "junction"},
    {kModulePortRecord, "module port"}, {kLabelRecord, "label"},
    {kBusEntryRecord, "bus entry"},     {kDashedLineRecord, "dashed line"},
    {kPowerRecord, "power"},            {kTextRecord, "text"},
    {kNoConnectRecord, "no-connect"},   {kEndRecord, "end"},
};
inline constexpr std::string_view kUnknownKind = "unknown";

// The kind of a record of type `type` (its low 4 bits).
constexpr std::string_view KindName(int type) {
  for (const RecordType& known : kRecordTypes) {
    if (known.type == type) return known.kind;
  }
  return kUnknownKind;
}

// --- Title block record (type 0) -------------------------------------------
constexpr std::size_t kSheetNumberAt = 3;       // 16-bit sheet number
constexpr std::size_t kSheetCountAt = 5;        // 16-bit number of sheets of the design
constexpr std::size_t kSheetSizeAt = 7;         // low 4 bits: sheet size 0 to 4 for A to E
constexpr std::uint8_t kSheetSizeMask = 0x0F;
constexpr std::size_t kDateAt = 8;              // string of up to 18 characters
constexpr std::size_t kDocumentNumberAt = 27;   // string of up to 36 characters, field of 37 bytes
constexpr std::size_t kRevisionAt = 64;         // string of up to 3 characters, field of 4 bytes
constexpr std::size_t kTitleAt = 68;            // string of up to 44 characters, field of 45 bytes
constexpr std::size_t kOrganizationAt = 113;    // string, field of 45 bytes (TAMEK writes up to 36 characters)
constexpr std::size_t kAddressLine1At = 158;    // string of up to 44 characters, field of 45 bytes
constexpr std::size_t kAddressLine2At = 203;    // likewise
constexpr std::size_t kAddressLine3At = 248;    // likewise
constexpr std::size_t kAddressLine4At = 293;    // likewise
constexpr std::size_t kTitleBlockSize = 338;    // the bytes the fields take; TAMEK writes back this many

// --- Sheet symbol record (type 1) ------------------------------------------
constexpr std::size_t kSymbolXAt = 3;           // 16-bit x of the box
constexpr std::size_t kSymbolYAt = 5;           // 16-bit y
constexpr std::size_t kSymbolWidthAt = 7;       // 16-bit width
constexpr std::size_t kSymbolHeightAt = 9;      // 16-bit height
constexpr std::size_t kSymbolFileNameAt = 16;   // string: the sheet's file name (11 to 15 not decoded); its text follows

// --- Part record (type 2) --------------------------------------------------
constexpr std::size_t kPartXAt = 3;             // 16-bit x of the origin
constexpr std::size_t kPartYAt = 5;             // 16-bit y of the origin
constexpr std::size_t kPartReferenceDxAt = 7;   // signed 16-bit: the reference designator's place from the origin
constexpr std::size_t kPartReferenceDyAt = 9;
constexpr std::size_t kPartValueDxAt = 11;      // signed 16-bit: the value's place from the origin
constexpr std::size_t kPartValueDyAt = 13;
constexpr std::size_t kPartOrientationAt = 15;  // see the orientation bits below
constexpr std::size_t kPartFlagsAt = 16;        // see the flag bits below; 17 to 30 not decoded
constexpr std::size_t kPartFirstNameAt = 31;    // reference designator; the component name follows it directly
constexpr std::uint8_t kPartMirrored = 0x80;    // orientation bits
constexpr std::uint8_t kPartTurned90 = 0x20;
constexpr std::uint8_t kPartTurned180 = 0x40;   // with kPartTurned90: 270 degrees
constexpr std::uint8_t kPartUnitMask = 0x1F;    // probably the unit of a package of several
constexpr std::uint8_t kPartReferenceHidden = 0x02;  // flag bits
constexpr std::uint8_t kPartValueHidden = 0x04;
constexpr std::uint8_t kPartHasAttributes = 0x40;  // eight attribute fields follow the two names
constexpr std::size_t kPartAttributeCount = 8;  // each: signed dx, dy (2 + 2), then a string

// --- Wire and bus records (types 3 and 4) ----------------------------------
constexpr std::size_t kWireX1At = 3;            // 16-bit x of the first end point
constexpr std::size_t kWireY1At = 5;            // 16-bit y of the first end point
constexpr std::size_t kWireX2At = 7;            // 16-bit x of the second end point
constexpr std::size_t kWireY2At = 9;            // 16-bit y of the second end point
constexpr std::size_t kWireFieldsSize = 11;     // a wire record holds at least this many bytes

// --- Module port record (type 6) -------------------------------------------
constexpr std::size_t kPortXAt = 3;             // 16-bit x of the reference point
constexpr std::size_t kPortYAt = 5;             // 16-bit y of the reference point
constexpr std::size_t kPortLengthAt = 7;        // 8-bit length of the port along x
constexpr std::size_t kPortStyleAt = 8;         // style bits; bits 4 and 5 are the style code
constexpr unsigned kPortStyleCodeShift = 4;     // the style code's lowest bit in the style bits
constexpr unsigned kPortStyleCodeMask = 3;      // the style code's two bits, once shifted down
constexpr std::size_t kPortNameAt = 9;          // string: the signal's name

// --- Label record (type 7) -------------------------------------------------
constexpr std::size_t kLabelXAt = 3;
constexpr std::size_t kLabelYAt = 5;
constexpr std::size_t kLabelSizeAt = 7;         // signed 16-bit text size; negative: vertical
constexpr std::size_t kLabelNameAt = 9;         // string: the net name

// --- Bus entry record (type 8) ---------------------------------------------
constexpr std::size_t kBusEntryDirectionAt = 7; // a byte for its direction

// --- Power object record (type 10) -----------------------------------------
constexpr std::size_t kPowerStyleAt = 7;        // bits 0x0C where it points, 0x03 its shape
constexpr std::size_t kPowerNameAt = 8;         // string: the net name (VCC, GND, ...)
constexpr unsigned kPowerDirectionShift = 2;
constexpr std::uint8_t kPowerShapeMask = 0x03;

// --- Text record (type 11) -------------------------------------------------
constexpr std::size_t kTextXAt = 3;             // 16-bit x
constexpr std::size_t kTextYAt = 5;             // 16-bit y
constexpr std::size_t kTextSizeAt = 7;          // signed 16-bit text size, 1 normal; negative: vertical (Kalvo writes 1)
constexpr std::size_t kTextAt = 9;              // string: the text (its length byte)
constexpr std::size_t kTextCharsAt = kTextAt + 1;  // the text's first character
constexpr char kLinkMark = '|';                 // a text beginning with it is a link text (root sheet)
constexpr char kPageTieMark = 27;               // a text ending in it is a page tie
// Where Kalvo puts a port's page tie: its y this far below the port's; right
// of a connected port's far end by kTieGaps[style code], else ending at the
// port's point, kTieCharWidth units a character (the final byte 27 counted).
constexpr std::uint16_t kTieRise = 5;
constexpr std::array<std::uint32_t, 4> kTieGaps = {5, 15, 15, 25};
constexpr unsigned kTieCharWidth = 8;

// --- Records holding a place, first in their payload -----------------------
// Junction, bus entry, dashed line, power object and no-connect.
constexpr std::size_t kPlaceXAt = 3;
constexpr std::size_t kPlaceYAt = 5;
// A dashed line is laid out as a wire: its second point follows the place
// (the editor draws boxes of four of them).
constexpr std::size_t kDashedX2At = 7;
constexpr std::size_t kDashedY2At = 9;

// The message for a file that does not begin with kSignature; the sheet name
// follows it, and no line end.
constexpr std::string_view kNotSchematicText = "Not a schematic file: ";

// The style code (0 to 3) of a module port with the given style bits.
constexpr unsigned PortStyleCode(std::uint8_t style_bits) {
  return (static_cast<unsigned>(style_bits) >> kPortStyleCodeShift) & kPortStyleCodeMask;
}

// True when a text record's text makes it a page tie: it ends in kPageTieMark.
constexpr bool IsPageTieText(std::string_view text) {
  return !text.empty() && text.back() == kPageTieMark;
}

// True when a text record's text makes it a link text: it begins with kLinkMark.
constexpr bool IsLinkText(std::string_view text) { return !text.empty() && text.front() == kLinkMark; }

// Sheet names, link texts and port names are compared with the letters a to
// z taken as capitals; every other byte, those above 127 included, stays.
constexpr char Upcase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Upcase on every character of `text`, in place.
inline void UpcaseText(std::string& text) {
  for (char& c : text) c = Upcase(c);
}

// A sheet's bytes as UTF-8 with each byte the character of its number
// (Latin-1), so that JSON carries every byte and a script recovers them.
inline std::string Latin1(std::string_view bytes) {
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

// --- Little-endian values ---------------------------------------------------
inline std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One record where it lies in a sheet's buffer. Valid as long as the buffer
// is (until CloseFile). Size() is the part of the record that lies in the
// data: the whole frame for a complete record, less for one cut off by the
// end of the data. Every field read is checked against Size().
class RecordView {
 public:
  // The record at `start`, with `available` (at least 1) bytes of data from
  // `start` to the end of the data read.
  RecordView(std::uint8_t* start, std::size_t available)
      : start_(start),
        size_(0),
        frame_size_(available >= kFrameSize ? kFrameSize + Get16(start + kLengthAt) : kFrameSize) {
    size_ = available < frame_size_ ? available : frame_size_;
  }

  // A record whose whole frame of `frame_size` bytes lies in the data (the
  // record walk has checked it).
  static RecordView Whole(std::uint8_t* start, std::size_t frame_size) {
    return RecordView(start, frame_size, frame_size);
  }

  std::uint8_t* Start() const { return start_; }
  // The low 4 bits of the first byte.
  int Type() const { return start_[0] & kTypeMask; }
  // 3 + the stated payload length, or kFrameSize when the length itself
  // lies beyond the data.
  std::size_t FrameSize() const { return frame_size_; }
  // The bytes of the record that lie in the data.
  std::size_t Size() const { return size_; }
  // True when the whole frame lies in the data.
  bool Complete() const { return size_ == frame_size_; }

  // True when the `count` bytes at `offset` lie inside the record.
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // Every record a tool walks is framed here and most have a field read, so
  // these stay inline.
  std::optional<std::uint8_t> Byte(std::size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return start_[offset];
  }
  std::optional<std::uint16_t> Word(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return Get16(start_ + offset);
  }
  // The characters of the string whose length byte is at `offset`; none when
  // the length byte or any of its characters lies outside the record.
  std::optional<std::string_view> String(std::size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    std::size_t length = start_[offset];
    if (!Has(offset + 1, length)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(start_ + offset + 1), length);
  }

 private:
  RecordView(std::uint8_t* start, std::size_t size, std::size_t frame_size)
      : start_(start), size_(size), frame_size_(frame_size) {}

  std::uint8_t* start_;
  std::size_t size_;
  std::size_t frame_size_;
};

// The part's two names: the reference designator at kPartFirstNameAt and the
// component name directly behind it. Both absent when the record is too short
// for both.
struct PartNames {
  std::string_view reference;
  std::string_view component;
};
std::optional<PartNames> ReadPartNames(const RecordView& record);

// True for a text record whose text is a page tie. An empty text never is
// one; neither is a text that runs past its record.
inline bool IsPageTie(const RecordView& record) {
  std::optional<std::string_view> text = record.String(kTextAt);
  return text && IsPageTieText(*text);
}

// Checks that the data from file.Pos on begins with kSignature (case counts;
// fewer than 16 bytes fail) and steps Pos over the header (to Limit at most:
// a file that ends inside the header has no records). On a mismatch, fails
// with kNotSchematicText and `sheet_name`.
void CheckSignature(IoState& io, BufferedFile& file, const std::string& sheet_name);

// How a record walk ended. In every case but kDataEnd, file.Pos is on the
// record concerned.
enum class WalkEnd {
  kEndRecord,  // an end record (type 15), read no further
  kDataEnd,    // Pos reached Limit: a sheet without an end record
  kCutOff,     // the record at Pos runs past the end of the data: a damaged sheet
  kStopped,    // the action asked to stop at the record at Pos
};

// The record at file.Pos; Pos must lie below Limit.
inline RecordView RecordAt(const BufferedFile& file) {
  return RecordView(file.Pos, static_cast<std::size_t>(file.Limit - file.Pos));
}

// Where a walk of the records ended: how, and at which record (`limit` for
// kDataEnd).
struct WalkStop {
  WalkEnd end;
  std::uint8_t* at;
};

// The one record walk of every tool and of the decoder: the records from
// `pos` up to `limit`, in file order. `action(record)` runs for every
// complete record other than an end record; it returns nothing to go on, or
// a bool: false stops the walk there. An end record, or a record whose frame
// runs past `limit` (its length bytes included), ends the walk without the
// action.
template <typename Action>
WalkStop WalkFrames(std::uint8_t* pos, std::uint8_t* const limit, Action&& action) {
  // Every record of every sheet passes here, once per pass: the frame is
  // checked once, and the action gets a view that need not check it again.
  while (pos < limit) {
    auto available = static_cast<std::size_t>(limit - pos);
    if ((pos[0] & kTypeMask) == kEndRecord) return {WalkEnd::kEndRecord, pos};
    if (available < kFrameSize) return {WalkEnd::kCutOff, pos};
    std::size_t frame_size = kFrameSize + Get16(pos + kLengthAt);
    if (frame_size > available) return {WalkEnd::kCutOff, pos};
    RecordView record = RecordView::Whole(pos, frame_size);
    if constexpr (std::is_void_v<std::invoke_result_t<Action&, const RecordView&>>) {
      action(record);
    } else {
      if (!action(record)) return {WalkEnd::kStopped, pos};
    }
    pos += frame_size;
  }
  return {WalkEnd::kDataEnd, limit};
}

// WalkFrames over the records from file.Pos on, with file.Pos on each record
// while its action runs (so file.Pos - file.Buffer is the record's offset in
// the file); the action may read the record and must leave Pos alone. When
// the walk ends, Pos is on the record concerned (on Limit for kDataEnd).
template <typename Action>
WalkEnd WalkRecords(BufferedFile& file, Action&& action) {
  WalkStop stop = WalkFrames(file.Pos, file.Limit, [&](const RecordView& record) {
    file.Pos = record.Start();
    return action(record);
  });
  file.Pos = stop.at;
  return stop.end;
}

}  // namespace sheetkit
