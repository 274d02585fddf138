/*
 * Turns a list of sheets into the journal's bytes and back, and computes the identity stored with
 * each name. JournalBytes and ParseJournal build on the same layout constants, so a change of the
 * format must be made in both. Nothing here opens a file or keeps state between calls.
 */
#include "journal.h"

namespace sheetkit::kalvo {

namespace {

constexpr char kNameEnd = '\0';
constexpr std::size_t kDigits = 16;
constexpr std::string_view kLineEnd = "\r\n";
// The identity after the name's NUL: two numbers, a blank between them.
constexpr std::size_t kIdentitySize = kDigits + 1 + kDigits + kLineEnd.size();

void PutHex(std::string& bytes, std::uint64_t value) {
  constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) bytes += kHex[(value >> shift) & 0xF];
}

// Upper-case digits are refused, so a value has one spelling. The caller passes exactly 16 digits;
// with more, the top bits would be shifted out unnoticed.
std::optional<std::uint64_t> TakeHex(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace

SheetIdentity IdentityOfBytes(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::size_t at = 0;
  // Eight bytes a step, one multiplication each: a sheet is hashed at the
  // speed it is read.
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    // Shifting in the highest byte first gives the same word on a host of either byte order:
    // "abcdefgh" becomes 0x6867666564636261.
    for (int i = 7; i >= 0; --i) word = word << 8 | bytes[at + static_cast<std::size_t>(i)];
    hash = (hash ^ word) * kPrime;
  }
  if (at < bytes.size()) {
    std::uint64_t word = 0;
    // The test uses the index before it is decremented, so the loop also ends when at is 0.
    for (std::size_t i = bytes.size(); i-- > at;) word = word << 8 | bytes[i];
    hash = (hash ^ word) * kPrime;
  }
  // A multiplication carries a change only upward: the finalizer of
  // SplitMix64 spreads it over every bit.
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
  hash ^= hash >> 31;
  return {bytes.size(), hash};
}

std::string JournalBytes(const std::vector<JournalSheet>& sheets) {
  std::string bytes(kJournalSignature);
  for (const JournalSheet& sheet : sheets) {
    bytes += sheet.name;
    bytes += kNameEnd;
    PutHex(bytes, sheet.identity.size);
    bytes += ' ';
    PutHex(bytes, sheet.identity.hash);
    bytes += kLineEnd;
  }
  bytes += kJournalEnd;
  return bytes;
}

std::optional<std::vector<JournalSheet>> ParseJournal(std::string_view bytes) {
  if (!bytes.starts_with(kJournalSignature)) return std::nullopt;
  std::string_view rest = bytes.substr(kJournalSignature.size());
  std::vector<JournalSheet> sheets;
  // Only an exact match ends the loop: bytes after the end mark are refused, while a sheet named
  // like the mark still parses, since a NUL follows it.
  while (rest != kJournalEnd) {
    std::size_t end = rest.find(kNameEnd);
    if (end == std::string_view::npos || end == 0 || end > kMaxJournalName) return std::nullopt;
    std::string_view identity = rest.substr(end + 1);
    // The length test must come first: it keeps the index and the cuts below within the 16 + 1 +
    // 16 + 2 = 35 bytes.
    if (identity.size() < kIdentitySize || identity[kDigits] != ' ' ||
        identity.substr(2 * kDigits + 1, kLineEnd.size()) != kLineEnd) {
      return std::nullopt;
    }
    std::optional<std::uint64_t> size = TakeHex(identity.substr(0, kDigits));
    std::optional<std::uint64_t> hash = TakeHex(identity.substr(kDigits + 1, kDigits));
    if (!size || !hash) return std::nullopt;
    sheets.push_back({std::string(rest.substr(0, end)), {*size, *hash}});
    rest = identity.substr(kIdentitySize);
  }
  return sheets;
}

}  // namespace sheetkit::kalvo
