#include "rewrite.h"

#include <cstring>

#include "texts.h"

namespace sheetkit::kalvo {

namespace {

// The end record given to a sheet that has none: type 15, payload length 0.
constexpr std::uint8_t kEndRecordBytes[kFrameSize] = {kEndRecord, 0, 0};

class SheetCopy {
 public:
  explicit SheetCopy(Rewrite& job) : job_(job), copy_from_(job.input.Buffer) {}

  // Stops the run when the output cannot take `count` more bytes.
  void CheckRoom(std::size_t count) {
    if (count > static_cast<std::size_t>(job_.output.Limit - job_.output.Pos)) Fail(job_.io, kOverflowText);
  }

  void Put(const std::uint8_t* bytes, std::size_t count) {
    CheckRoom(count);
    std::memcpy(job_.output.Pos, bytes, count);
    job_.output.Pos += count;
  }

  // Copies the input passed since the last copy, up to the read position.
  void FlushPending() {
    auto count = static_cast<std::size_t>(job_.input.Pos - copy_from_);
    if (count == 0) return;
    Put(copy_from_, count);
    copy_from_ = job_.input.Pos;
  }

  // Leaves an old page tie out, whole by its frame, whatever its stated
  // length holds behind the text.
  void DropOldTie(const RecordView& record) {
    if (!IsPageTie(record)) return;
    FlushPending();
    copy_from_ = record.Start() + record.FrameSize();
  }

  void EmitTie(TieRecord& tie) {
    std::size_t size = kTieTextAt + tie.TextLength();
    Put16(&tie.bytes[kLengthAt], static_cast<std::uint16_t>(size - kFrameSize));
    Put(tie.bytes.data(), size);
  }

  void EmitTies() {
    PortState& ports = job_.ports;
    ports.bucket_index = 0;
    for (;;) {
      NextTie(job_.io, ports);
      if (ports.tie.TextLength() == 0) return;
      EmitTie(ports.tie);
    }
  }

  // The record area runs from the end of the header through the end record
  // of `end_size` bytes that comes right behind what is in the output now:
  // readers find the part name table behind it at 32 + this size.
  void SetRecordAreaSize(std::size_t end_size) {
    auto written = static_cast<std::size_t>(job_.output.Pos - job_.output.Buffer);
    Put32(job_.output.Buffer + kRecordAreaSizeAt, static_cast<std::uint32_t>(written + end_size - kHeaderSize));
  }

  // The end record and all that follows it, or a new end record.
  void FinishWith(WalkEnd end) {
    if (end == WalkEnd::kEndRecord) {
      job_.input.Pos = job_.input.Limit;
      FlushPending();
    } else {
      Put(kEndRecordBytes, sizeof kEndRecordBytes);
    }
  }

 private:
  Rewrite& job_;
  std::uint8_t* copy_from_;
};

}  // namespace

bool IsPageTie(const RecordView& record) {
  std::optional<std::string_view> text = record.String(kTextAt);
  return text && !text->empty() && text->back() == kPageTieMark;
}

void UpdateSheet(Rewrite& job) {
  const std::string& sheet = job.links.SheetName;
  OpenFile(job.io, job.input, kSheetBufferSize, OpenMode::kRead, sheet);
  // The Scan pass refused sheets like these; one that changed since is not
  // rewritten either.
  if (job.input.Oversized) Fail(job.io, std::string(kTooLargeText) + sheet);
  CheckSignature(job.io, job.input, sheet);
  if (job.input.DataSize() < kHeaderSize) Fail(job.io, std::string(kDamagedText) + sheet);

  MakeFileName(job.links, kTieExtension);
  OpenFile(job.io, job.output, kOutputLimit, OpenMode::kWrite, job.links.DerivedName);
  SheetCopy copy(job);
  WalkEnd end = WalkRecords(job.input, [&](const RecordView& record) {
    if (record.Type() == kTextRecord) copy.DropOldTie(record);
  });
  if (end == WalkEnd::kCutOff) Fail(job.io, std::string(kDamagedText) + sheet);
  copy.FlushPending();
  if (!job.DeleteTiesOption) copy.EmitTies();
  // The end record as it stands: its payload counts; a sheet without one
  // gets one of 3 bytes.
  copy.SetRecordAreaSize(end == WalkEnd::kEndRecord ? RecordAt(job.input).Size() : kFrameSize);
  copy.FinishWith(end);

  FlushFile(job.io, job.output);
  FlushToDisk(job.io, job.output);
  CloseFile(job.io, job.input);
  CloseFile(job.io, job.output);
  ConsoleWrite(job.io, kSheetDone);
}

}  // namespace sheetkit::kalvo
