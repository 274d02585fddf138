/*
 * Checks the files a run left against expected ones and builds the bytes of a rename journal.
 * ExpectFiles goes through the wanted files, then the found ones, adding a nonfatal failure per
 * mismatch, so one call reports them all. JournalOf works only from the bytes passed in.
 */
#include "kalvo_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace sheetkit::test {

namespace {

// A few bytes around `at`, in hex.
std::string Around(const std::string& bytes, std::size_t at) {
  std::string shown;
  // Offsets are unsigned, so at - 8 would wrap for a difference in the first 8 bytes.
  std::size_t from = at < 8 ? 0 : at - 8;
  for (std::size_t i = from; i < std::min(bytes.size(), at + 8); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    shown += (i == at ? "[" : " ") + std::string(hex) + (i == at ? "]" : "");
  }
  return shown;
}

void PutHex(std::string& bytes, std::uint64_t value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  bytes += hex;
}

}  // namespace

void ExpectFiles(const Files& got, const Files& want, const std::string& context) {
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << context << ": " << name << " is missing";
      continue;
    }
    if (it->second == bytes) continue;
    const std::string& have = it->second;
    // When one file is a prefix of the other, this stops at the shorter length, and the shorter
    // dump has no bracketed byte.
    std::size_t at = 0;
    while (at < have.size() && at < bytes.size() && have[at] == bytes[at]) ++at;
    ADD_FAILURE() << context << ": " << name << " differs at offset " << at << " (has " << have.size()
                  << " bytes, should have " << bytes.size() << ")\n  has:    " << Around(have, at)
                  << "\n  should: " << Around(bytes, at);
  }
  for (const auto& [name, bytes] : got) {
    if (want.count(name) == 0) ADD_FAILURE() << context << ": " << name << " should not be there";
  }
}

std::string JournalOf(const std::vector<std::string>& sheets, const Files& read) {
  std::string bytes = "Kalvo rename journal 2\r\n";
  for (const std::string& sheet : sheets) {
    auto it = read.find(sheet);
    const std::string none;
    const std::string& content = it == read.end() ? none : it->second;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t at = 0; at < content.size(); at += 8) {
      std::uint64_t word = 0;
      // Runs from the block's last byte down, so the first byte ends up lowest: "ABC" gives
      // 0x434241. A short last block is in effect zero-padded; the size written below tells "A"
      // from "A\0".
      for (std::size_t i = std::min(content.size(), at + 8); i-- > at;) {
        word = word << 8 | static_cast<unsigned char>(content[i]);
      }
      hash = (hash ^ word) * 0x100000001b3ULL;
    }
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    // Adding a char appends a real NUL; the literal "\0" would append nothing.
    bytes += sheet + '\0';
    PutHex(bytes, content.size());
    bytes += ' ';
    PutHex(bytes, hash);
    bytes += "\r\n";
  }
  return bytes + "end\r\n";
}

}  // namespace sheetkit::test
