#include "schfile.h"

#include <algorithm>

namespace sheetkit {

RecordView::RecordView(std::uint8_t* start, std::size_t available) : start_(start) {
  frame_size_ = available >= kFrameSize ? kFrameSize + Get16(start + kLengthAt) : kFrameSize;
  size_ = std::min(available, frame_size_);
}

std::optional<std::uint8_t> RecordView::Byte(std::size_t offset) const {
  if (!Has(offset, 1)) return std::nullopt;
  return start_[offset];
}

std::optional<std::uint16_t> RecordView::Word(std::size_t offset) const {
  if (!Has(offset, 2)) return std::nullopt;
  return Get16(start_ + offset);
}

std::optional<std::string_view> RecordView::String(std::size_t offset) const {
  if (!Has(offset, 1)) return std::nullopt;
  std::size_t length = start_[offset];
  if (!Has(offset + 1, length)) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(start_ + offset + 1), length);
}

std::optional<PartNames> ReadPartNames(const RecordView& record) {
  std::optional<std::string_view> reference = record.String(kPartFirstNameAt);
  if (!reference) return std::nullopt;
  std::optional<std::string_view> component =
      record.String(kPartFirstNameAt + 1 + reference->size());
  if (!component) return std::nullopt;
  return PartNames{*reference, *component};
}

void CheckSignature(IoState& io, BufferedFile& file, const std::string& sheet_name) {
  std::size_t available = static_cast<std::size_t>(file.Limit - file.Pos);
  if (available < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), file.Pos,
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    std::string message(kNotSchematicText);
    message += sheet_name;
    Fail(io, message);
  }
  file.Pos += std::min(available, kHeaderSize);
}

RecordView RecordAt(const BufferedFile& file) {
  return RecordView(file.Pos, static_cast<std::size_t>(file.Limit - file.Pos));
}

}  // namespace sheetkit
