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
  explicit SheetCopy(Rewrite& job) : job_(job), copy_from_(job.Input.Buffer) {}

  // Stops the run when the new sheet cannot take `count` more bytes.
  void CheckRoom(std::size_t count) {
    if (count > kOutputLimit - size_) Fail(job_.Io, kOverflowText);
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
    auto count = static_cast<std::size_t>(job_.Input.Pos - copy_from_);
    if (count == 0) return;
    AddRun(copy_from_, count);
    copy_from_ = job_.Input.Pos;
  }

  // Leaves an old page tie out, whole by its frame, whatever its stated
  // length holds behind the text.
  void DropOldTie(const RecordView& record) {
    if (!IsPageTie(record)) return;
    FlushPending();
    copy_from_ = record.Start() + record.FrameSize();
  }

  void EmitTie(TieRecord& tie) {
    std::size_t size = kTextCharsAt + tie.TextLength();
    CheckRoom(size);
    Put16(&tie.bytes[kLengthAt], static_cast<std::uint16_t>(size - kFrameSize));
    BufferedFile& output = job_.Output;
    std::memcpy(output.Pos, tie.bytes.data(), size);
    AddRun(output.Pos, size);
    output.Pos += size;
  }

  void EmitTies() {
    PortState& ports = job_.Ports;
    ports.BucketIndex = 0;
    for (;;) {
      NextTie(job_.Io, ports);
      if (ports.Tie.TextLength() == 0) return;
      EmitTie(ports.Tie);
    }
  }

  // The record area runs from the end of the header through the end record
  // of `end_size` bytes that comes right behind what the new sheet holds
  // now: readers find the part name table behind it at 32 + this size. The
  // header is the input's own, at the start of the first run.
  void SetRecordAreaSize(std::size_t end_size) {
    Put32(job_.Input.Buffer + kRecordAreaSizeAt, static_cast<std::uint32_t>(size_ + end_size - kHeaderSize));
  }

  // The end record and all that follows it, or a new end record.
  void FinishWith(WalkEnd end) {
    if (end == WalkEnd::kEndRecord) {
      job_.Input.Pos = job_.Input.Limit;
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

void UpdateSheet(Rewrite& job) {
  const std::string& sheet = job.Links.SheetName;
  OpenSheet(job.Links, job.Io, job.Input, kSheetBufferSize, OpenMode::kRead, Oversize::kRefuse);
  // The Scan pass refused sheets like these; one that changed since is not
  // rewritten either.
  if (job.Input.Oversized) FailNaming(job.Io, kTooLargeText, sheet);
  CheckSignature(job.Io, job.Input, sheet);
  if (job.Input.DataSize() < kHeaderSize) FailNaming(job.Io, kDamagedText, sheet);

  OpenFile(job.Io, job.Output, kOutputLimit, OpenMode::kWriteNew,
           DerivedName(job.Links.SheetName, kTieExtension));
  SheetCopy copy(job);
  WalkEnd end = WalkRecords(job.Input, [&](const RecordView& record) {
    if (record.Type() == kTextRecord) copy.DropOldTie(record);
  });
  if (end == WalkEnd::kCutOff) FailNaming(job.Io, kDamagedText, sheet);
  copy.FlushPending();
  if (!job.DeleteTiesOption) copy.EmitTies();
  // The end record as it stands: its payload counts; a sheet without one
  // gets one of 3 bytes.
  copy.SetRecordAreaSize(end == WalkEnd::kEndRecord ? RecordAt(job.Input).Size() : kFrameSize);
  copy.FinishWith(end);

  FlushRuns(job.Io, job.Output, copy.Runs());
  FlushToDiskUnlessWatched(job.Io, job.Output);
  CloseFile(job.Io, job.Input);
  CloseFile(job.Io, job.Output);
  ConsoleWrite(job.Io, kSheetDone);
}

}  // namespace sheetkit::kalvo
