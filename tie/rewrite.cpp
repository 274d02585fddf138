#include "rewrite.h"

#include <cstring>
#include <vector>

#include "texts.h"

namespace sheetkit::kalvo {

namespace {

// The end record given to a sheet that has none: type 15, payload length 0.
constexpr std::uint8_t kEndRecordBytes[kFrameSize] = {kEndRecord, 0, 0};

// The new sheet is put together as runs, in order: runs of the input (the
// header and the kept records, read where they lie, never copied) and the
// new ties, built one after the other in the output's buffer. The runs go
// to the ".tie" file with one gathered write.
class SheetCopy {
 public:
  explicit SheetCopy(Rewrite& job) : job_(job), copy_from_(job.input.Buffer) {}

  // Stops the run when the new sheet cannot take `count` more bytes.
  void CheckRoom(std::size_t count) {
    if (count > kOutputLimit - size_) Fail(job_.io, kOverflowText);
  }

  // Appends a run, joining it to the one before when they touch.
  void AddRun(const std::uint8_t* bytes, std::size_t count) {
    CheckRoom(count);
    size_ += count;
    if (!runs_.empty() && runs_.back().bytes + runs_.back().count == bytes) {
      runs_.back().count += count;
    } else {
      runs_.push_back({bytes, count});
    }
  }

  // Takes the input passed since the last run, up to the read position.
  void FlushPending() {
    auto count = static_cast<std::size_t>(job_.input.Pos - copy_from_);
    if (count == 0) return;
    AddRun(copy_from_, count);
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
    CheckRoom(size);
    Put16(&tie.bytes[kLengthAt], static_cast<std::uint16_t>(size - kFrameSize));
    BufferedFile& output = job_.output;
    std::memcpy(output.Pos, tie.bytes.data(), size);
    AddRun(output.Pos, size);
    output.Pos += size;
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

  // The record area runs from the end of the header through an end record
  // of 3 bytes right behind what the new sheet holds now. The header is the
  // input's own, at the start of the first run.
  void SetRecordAreaSize() {
    Put32(job_.input.Buffer + kRecordAreaSizeAt, static_cast<std::uint32_t>(size_ + kFrameSize - kHeaderSize));
  }

  // The end record and all that follows it, or a new end record.
  void FinishWith(WalkEnd end) {
    if (end == WalkEnd::kEndRecord) {
      job_.input.Pos = job_.input.Limit;
      FlushPending();
    } else {
      AddRun(kEndRecordBytes, sizeof kEndRecordBytes);
    }
  }

  const std::vector<platform::ByteRun>& Runs() const { return runs_; }

 private:
  Rewrite& job_;
  std::uint8_t* copy_from_;
  std::vector<platform::ByteRun> runs_;
  std::size_t size_ = 0;  // the bytes of every run
};

}  // namespace

bool IsPageTie(const RecordView& record) {
  std::optional<std::string_view> text = record.String(kTextAt);
  return text && !text->empty() && text->back() == kPageTieMark;
}

void UpdateSheet(Rewrite& job) {
  const std::string& sheet = job.links.SheetName;
  OpenSheet(job.links, job.io, job.input, kSheetBufferSize, OpenMode::kRead);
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
  copy.SetRecordAreaSize();
  copy.FinishWith(end);

  FlushRuns(job.io, job.output, copy.Runs());
  FlushToDisk(job.io, job.output);
  CloseFile(job.io, job.input);
  CloseFile(job.io, job.output);
  ConsoleWrite(job.io, kSheetDone);
}

}  // namespace sheetkit::kalvo
