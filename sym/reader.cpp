#include "reader.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sheetkit::sym {

namespace {

bool IsCommentLine(const Reader& reader) {
  char first = At(reader, 1);
  return first == ';' || first == '#';
}

// What each byte of a line becomes: a tab a blank, a to z upper case, every
// other byte itself.
constexpr std::array<char, 256> kNormalChars = [] {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = static_cast<char>(byte);
  table['\t'] = ' ';
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = static_cast<char>(c - 'a' + 'A');
  return table;
}();

// 1 for each byte that does not become a blank, else 0.
constexpr std::array<std::uint8_t, 256> kWordChars = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = kNormalChars[byte] == ' ' ? 0 : 1;
  return table;
}();

}  // namespace

const char* LineNormaliser::KeepBytes(const char* p, const char* end) {
  std::size_t n = kept;
  // 0 or 1 as numbers, so that the step is one OR of two table values.
  std::size_t word_before = blank_before ? 0 : 1;
  for (; p != end; ++p) {
    auto byte = static_cast<unsigned char>(*p);
    if (IsLineStop(byte)) break;
    std::size_t word = kWordChars[byte];
    to[n] = kNormalChars[byte];
    n += word | word_before;
    word_before = word;
  }
  kept = n;
  blank_before = word_before == 0;
  return p;
}

namespace {

#if defined(__SSE2__)

// Sixteen bytes at a time. Each block is normalised in a register, and a mask
// with one bit per byte tells which bytes the line keeps: every byte that is
// no blank, and a blank right after one. The kept bytes stand in runs (a word
// and the blank after it); each run goes to the line with one 16-byte store,
// the next run's store starting where the run ends, over the rest.
inline const char* NormaliseBlocks(LineNormaliser& line, const char* p, const char* end) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i tab_to_blank = _mm_set1_epi8(' ' - '\t');
  const __m128i blank = _mm_set1_epi8(' ');
  // Adding 0x80 - 'a' moves a to z to the 26 lowest signed bytes, so that one
  // signed compare finds them.
  const __m128i a_to_lowest = _mm_set1_epi8(0x80 - 'a');
  const __m128i past_z = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i case_bit = blank;  // 'a' - 'A'
  static_assert('a' - 'A' == ' ');
  // The normalised block, then 16 zeros, so that a run's store may take all
  // 16 bytes from wherever the run starts.
  alignas(16) char block[32];
  _mm_store_si128(reinterpret_cast<__m128i*>(block + 16), _mm_setzero_si128());

  char* to = line.to;
  std::size_t n = line.kept;
  unsigned word_before = line.blank_before ? 0 : 1;
  while (p != end) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto left = static_cast<std::size_t>(end - p);
    // The bytes of the line in this block: up to the first that ends it, the
    // end of the block (bit 16) or `end`.
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, ctrl_z))));
    auto count = static_cast<unsigned>(
        std::min<std::size_t>(static_cast<std::size_t>(std::countr_zero(stops | 0x10000u)), left));
    unsigned in_line = (1u << count) - 1;

    v = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, tab), tab_to_blank));
    __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(v, a_to_lowest), past_z);
    v = _mm_sub_epi8(v, _mm_and_si128(lower, case_bit));
    unsigned words = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank))) & in_line;
    // Bit i of `after_word`: the byte before byte i is no blank.
    unsigned after_word = (words << 1) | word_before;
    unsigned keep = (words | after_word) & in_line;
    word_before = (after_word >> count) & 1;

    if (keep == in_line) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), v);
      n += count;
    } else {
      _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
      while (keep != 0) {
        unsigned start = static_cast<unsigned>(std::countr_zero(keep));
        unsigned run = static_cast<unsigned>(std::countr_one(keep >> start));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + start)));
        n += run;
        keep &= keep + (1u << start);  // clears the run
      }
    }
    if (count < 16) {
      p += count;
      break;
    }
    p += 16;
  }
  line.kept = n;
  line.blank_before = word_before == 0;
  return p;
}

#else

inline const char* NormaliseBlocks(LineNormaliser& line, const char* p, const char* end) {
  return line.KeepBytes(p, end);
}

#endif

}  // namespace

const char* LineNormaliser::operator()(const char* p, const char* end) { return NormaliseBlocks(*this, p, end); }

void ReadLine(Reader& reader) {
  do {
    LineNormaliser normaliser{reader.chars.data()};
    auto keep = [&normaliser](const char* p, const char* end) { return NormaliseBlocks(normaliser, p, end); };
    if (!ScanRawLine(reader.files, keep)) {
      reader.chars[0] = kCtrlZ;
      reader.chars[1] = '\0';
      reader.length = 1;
      return;
    }
    reader.length = normaliser.Finish();
    reader.chars[reader.length] = '\0';
  } while (IsCommentLine(reader));
  reader.cursor = 1;
}

std::uint16_t ReadNumber(Reader& reader) {
  std::uint32_t value = 0;
  for (char c = AtCursor(reader); c >= '0' && c <= '9'; c = AtCursor(reader)) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > UINT16_MAX) value = UINT16_MAX;
    ++reader.cursor;
  }
  return static_cast<std::uint16_t>(value);
}

void ReportError(Reader& reader, std::string_view message) {
  std::string report(message);
  report += CurrentLine(reader);
  report += kLineEnd;
  if (reader.cursor >= 3) report.append(reader.cursor - 2u, ' ');
  report += '^';
  EndRun(reader.files, report, 1);
}

}  // namespace sheetkit::sym
