/*
 * Reads a part record's two names, and checks a sheet's signature and steps over its header,
 * within the bounds of the data.
 */
#include "schfile.h"

#include <algorithm>

namespace sheetkit {

std::optional<PartNames> ReadPartNames(const RecordView& record) {
  std::optional<std::string_view> reference = record.String(kPartFirstNameAt);
  if (!reference) return std::nullopt;
  // The second length byte lies right behind the first name: with "U1" at 31 it is at 31 + 1 + 2 =
  // 34.
  std::optional<std::string_view> component =
      record.String(kPartFirstNameAt + 1 + reference->size());
  if (!component) return std::nullopt;
  return PartNames{*reference, *component};
}

void CheckSignature(IoState& io, BufferedFile& file, const std::string& sheet_name) {
  std::size_t available = static_cast<std::size_t>(file.Limit - file.Pos);
  // The size test comes first, so the comparison never reads past Limit.
  if (available < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), file.Pos,
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    FailNaming(io, kNotSchematicText, sheet_name);
  }
  file.Pos += std::min(available, kHeaderSize);
}

}  // namespace sheetkit
