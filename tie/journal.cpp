/*
 * Turns a list of sheet names into journal bytes and back, giving names only when the bytes fit
 * the format from first to last.
 */
#include "journal.h"

namespace sheetkit::kalvo {

namespace {

constexpr char kNameEnd = '\0';

}  // namespace

std::string JournalBytes(const std::vector<std::string>& sheets) {
  std::string bytes(kJournalSignature);
  for (const std::string& sheet : sheets) {
    bytes += sheet;
    bytes += kNameEnd;
  }
  bytes += kJournalEnd;
  return bytes;
}

std::optional<std::vector<std::string>> ParseJournal(std::string_view bytes) {
  if (!bytes.starts_with(kJournalSignature) || !bytes.ends_with(kJournalEnd)) return std::nullopt;
  std::string_view names = bytes.substr(kJournalSignature.size());
  if (names.size() < kJournalEnd.size()) return std::nullopt;
  // The end is cut off by length, not searched for, so a sheet may itself be named "end\r\n".
  names.remove_suffix(kJournalEnd.size());
  std::vector<std::string> sheets;
  while (!names.empty()) {
    std::size_t end = names.find(kNameEnd);
    // At 0 the name is empty; npos means the last name lacks its NUL.
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    sheets.emplace_back(names.substr(0, end));
    names.remove_prefix(end + 1);
  }
  return sheets;
}

}  // namespace sheetkit::kalvo
