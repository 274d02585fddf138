// Helpers of the bench generators: a small random source, whose seed gives
// the same numbers on every platform and standard library, so that a
// generated input is the same bytes wherever it is made; and Cat, which puts
// texts and numbers together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sheetkit::bench {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // The next 64 random bits (splitmix64).
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // A number from 0 to n - 1; n must not be 0.
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }

  // A number from lo to hi, both included.
  unsigned Between(unsigned lo, unsigned hi) { return lo + Below(hi - lo + 1); }

 private:
  std::uint64_t state_;
};

inline void AppendPiece(std::string& out, std::string_view text) { out += text; }
inline void AppendPiece(std::string& out, char c) { out += c; }
inline void AppendPiece(std::string& out, unsigned number) { out += std::to_string(number); }

// Texts, characters and numbers in a row: Cat("X", 12u, '_', 3u) is "X12_3".
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string out;
  (AppendPiece(out, pieces), ...);
  return out;
}

}  // namespace sheetkit::bench
