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

// One bit for each byte of `v` that ends a line or the input. LF and Ctrl-Z
// differ only in bit 4, so one compare with that bit cleared finds both.
inline unsigned LineStops(__m128i v) {
  static_assert(('\n' | 0x10) == kCtrlZ);
  __m128i lf_or_ctrl_z = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(~0x10)), _mm_set1_epi8('\n'));
  __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(lf_or_ctrl_z, cr)));
}

// `v` with tabs made blanks and a to z upper case.
inline __m128i NormalBytes(__m128i v) {
  static_assert('a' - 'A' == ' ' && ' ' - '\t' == 23);
  const __m128i blank = _mm_set1_epi8(' ');
  v = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_set1_epi8(23)));
  // Adding 0x80 - 'a' moves a to z to the 26 lowest signed bytes, so that one
  // signed compare finds them.
  __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x80 - 'a')), _mm_set1_epi8(-128 + 26));
  return _mm_sub_epi8(v, _mm_and_si128(lower, blank));
}

// Keeps what the line keeps of the first `count` bytes of the normalised block
// `v`, after the `n` characters kept so far, and returns their new count.
// `word_before` is 1 when the byte before the block is no blank, and becomes
// so for the block's last byte.
inline std::size_t KeepBlock(char* to, std::size_t n, __m128i v, unsigned count, unsigned& word_before) {
  unsigned in_line = (1u << count) - 1;
  unsigned words = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) & in_line;
  // Bit i of `after_word`: the byte before byte i is no blank.
  unsigned after_word = (words << 1) | word_before;
  unsigned keep = (words | after_word) & in_line;
  word_before = (after_word >> count) & 1;
  // The common case: one run from the block's first byte, the whole block or
  // all of it up to some blanks at its end. One store then does.
  if ((keep & (keep + 1)) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), v);
    return n + static_cast<std::size_t>(std::countr_one(keep));
  }
  // The normalised block, then 16 zeros, so that a run's store may take all
  // 16 bytes from wherever the run starts.
  alignas(16) char block[32];
  _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
  _mm_store_si128(reinterpret_cast<__m128i*>(block + 16), _mm_setzero_si128());
  while (keep != 0) {
    unsigned start = static_cast<unsigned>(std::countr_zero(keep));
    unsigned run = static_cast<unsigned>(std::countr_one(keep >> start));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + start)));
    n += run;
    keep &= keep + (1u << start);  // clears the run
  }
  return n;
}

inline const char* NormaliseBlocks(LineNormaliser& line, const char* p, const char* end) {
  std::size_t n = line.kept;
  unsigned word_before = line.blank_before ? 0 : 1;
  while (p != end) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The bytes of the line in this block: up to the first that ends it, the
    // end of the block (bit 16) or `end`.
    auto count = static_cast<unsigned>(std::min<std::size_t>(
        static_cast<std::size_t>(std::countr_zero(LineStops(v) | 0x10000u)), static_cast<std::size_t>(end - p)));
    n = KeepBlock(line.to, n, NormalBytes(v), count, word_before);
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

// Takes the rest of the line that StartRawLine began, from input.pos on: what
// `line` holds of it so far, and `room` bytes of it left to take. Returns its
// length. Long lines and lines that run on into the next block come here; it
// stands outside the unnamed namespace, so that it is not folded into
// ReadLine, whose common case then stays small.
std::size_t TakeRestOfLine(TextFiles& files, LineNormaliser line, std::size_t room) {
  auto keep = [&line](const char* p, const char* end) { return NormaliseBlocks(line, p, end); };
  ScanRawLineRest(files, keep, room);
  return line.Finish();
}

namespace {

// Takes the line that StartRawLine began into `to`, normalised, and returns
// its length. With SSE2, the line is taken here 16 bytes at a time while they
// stand in the input block, up to its first 240 bytes; what goes on past the
// block or past them is left to TakeRestOfLine.
inline std::size_t TakeLine(TextFiles& files, char* to) {
#if defined(__SSE2__)
  TextInput& input = files.input;
  const char* begin = input.buffer.data() + input.pos;
  const char* end = input.buffer.data() + input.limit;
  const char* p = begin;
  std::size_t n = 0;
  unsigned word_before = 0;
  do {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto count = static_cast<unsigned>(std::countr_zero(LineStops(v) | 0x10000u));
    // The block must hold the bytes taken and the byte that ends the line.
    if (std::min(count + 1, 16u) > static_cast<std::size_t>(end - p)) break;
    n = KeepBlock(to, n, NormalBytes(v), count, word_before);
    if (count < 16) {
      FinishRawLine(files, p + count);
      // A blank kept at the end is dropped.
      return n - (n != 0 && word_before == 0 ? 1 : 0);
    }
    p += 16;
  } while (p - begin + 16 <= static_cast<std::ptrdiff_t>(kRawLineCapacity));
  input.pos += static_cast<std::size_t>(p - begin);
  return TakeRestOfLine(files, LineNormaliser{to, n, word_before == 0},
                        kRawLineCapacity - static_cast<std::size_t>(p - begin));
#else
  return TakeRestOfLine(files, LineNormaliser{to}, kRawLineCapacity);
#endif
}

}  // namespace

// ReadLine for every line: comments, long lines, lines across input blocks,
// every line end, the end of the input. Out of line, so that ReadLine's own
// common case needs no registers saved.
void ReadLineInBlocks(Reader& reader) {
  char* to = reader.chars.data();
  do {
    if (!StartRawLine(reader.files)) {
      to[0] = kCtrlZ;
      to[1] = '\0';
      reader.length = 1;
      return;
    }
    reader.length = TakeLine(reader.files, to);
    to[reader.length] = '\0';
  } while (IsCommentLine(reader));
  reader.cursor = 1;
}

namespace {

// What ReadShortLine made of the line at the input's position.
enum class ShortLine {
  kTaken,    // it is the current line now
  kComment,  // it was a comment and has been passed over
  kNone,     // it is none of the common kind; nothing of the input changed
};

#if defined(__SSE2__)

// Keeps the bytes of `keep` of the 32 normalised bytes at `to`, in order, and
// returns how many. The first run stays where it stands; then each gap is
// closed by moving all the rest of the line down over it, with two 16-byte
// loads and two stores (both loads before the stores, so the overlap does no
// harm; they read at most 63 bytes of the line's array, which holds more).
// `rest` holds the bits of the bytes from `n` on as they stand after the
// moves so far.
std::size_t KeepRuns(char* to, unsigned keep) {
  auto n = static_cast<unsigned>(std::countr_one(keep));
  unsigned rest = keep >> n;
  while (rest != 0) {
    auto gap = static_cast<unsigned>(std::countr_zero(rest));
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + n + gap));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + n + gap + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n + 16), high);
    rest >>= gap;
    auto run = static_cast<unsigned>(std::countr_one(rest));
    n += run;
    rest >>= run;
  }
  return n;
}

#endif

#if defined(__SSE2__)

// How many bytes a line whose line end stands at `p[stop]` takes with it, of
// the `left` in the block; 0 unless it ends in LF or CR LF, and the byte after
// the stop is in the block too (so that both bytes of a CR LF are there; a
// line whose LF ends the block is left to the general way). The two bytes are
// looked at as one number.
inline std::size_t TakenWithLineEnd(const char* p, std::size_t left, unsigned stop) {
  if (stop + 1 >= left) return 0;
  unsigned end = static_cast<unsigned char>(p[stop]) | static_cast<unsigned>(static_cast<unsigned char>(p[stop + 1])) << 8;
  if (end == ('\r' | '\n' << 8)) return stop + 2;
  return (end & 0xFF) == '\n' ? stop + 1 : 0;
}

// The end of ReadShortLine, for a line of `stop` bytes (31 at most) that
// takes `taken` bytes of the input with its line end, its bytes normalised in
// `first` and `second`, and `blanks` with a bit for each of them that is a
// blank.
inline ShortLine TakeShortLine(Reader& reader, std::size_t taken, unsigned stop, __m128i first, __m128i second,
                               unsigned blanks) {
  reader.files.input.pos += taken;
  unsigned words = ~blanks & ((1u << stop) - 1);
  auto length = static_cast<unsigned>(std::bit_width(words));
  unsigned body = (1u << length) - 1;
  // The bytes kept: no blank, or a blank after one; trailing blanks go.
  unsigned keep = (words | (words << 1)) & body;
  char* to = reader.chars.data();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), second);
  if (keep != body) length = static_cast<unsigned>(KeepRuns(to, keep));
  if (length != 0 && (to[0] == ';' || to[0] == '#')) return ShortLine::kComment;
  to[length] = '\0';
  reader.length = length;
  reader.cursor = 1;
  return ShortLine::kTaken;
}

// ReadShortLine for a line with no line end in its first 16 bytes `raw`:
// its end must be in the next 16. Apart, so that ReadShortLine, with no
// second block to make ready for, needs fewer registers and steps.
[[gnu::noinline]] ShortLine TakeLongerShortLine(Reader& reader, const char* p, std::size_t left, __m128i raw) {
  if (left <= 16) return ShortLine::kNone;
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto stop = 16 + static_cast<unsigned>(std::countr_zero(LineStops(next) | 0x10000u));
  if (stop == 32) return ShortLine::kNone;
  std::size_t taken = TakenWithLineEnd(p, left, stop);
  if (taken == 0) return ShortLine::kNone;
  const __m128i blank = _mm_set1_epi8(' ');
  __m128i first = NormalBytes(raw);
  auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, blank)));
  // Most comments are as long: one whose first character stands in the
  // first 16 bytes is told from them, and passed over at once.
  unsigned words = ~blanks & 0xFFFF;
  unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8(';')), _mm_cmpeq_epi8(raw, _mm_set1_epi8('#')))));
  if ((words & (0u - words) & marks) != 0) {
    reader.files.input.pos += taken;
    return ShortLine::kComment;
  }
  __m128i second = NormalBytes(next);
  blanks |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(second, blank))) << 16;
  return TakeShortLine(reader, taken, stop, first, second, blanks);
}

#endif

// The common line, with SSE2: one that ends in LF or CR LF within its first
// 32 bytes and its input block. It is taken with one or two loads, and the
// input moves on only once the line is known to be such a line; a comment
// of that kind is passed over, and ReadLineAfterComment goes on from there.
// A bit for each byte of the line tells whether it is no blank; the line is
// as long as the last such bit, and when no blank stands before the first of
// them or next to another before the last, the normalised bytes are the line
// as they stand: two stores take it. Other lines are then folded in place by
// KeepRuns.
//
// No state of the input is checked: at the end of the input, and after a CR
// that ended the block (whose LF may start the next block), no byte is left
// in the block, so no line end is found in it.
inline ShortLine ReadShortLine(Reader& reader) {
#if defined(__SSE2__)
  TextInput& input = reader.files.input;
  const char* p = input.buffer.data() + input.pos;
  std::size_t left = input.limit - input.pos;
  __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto stop = static_cast<unsigned>(std::countr_zero(LineStops(raw) | 0x10000u));
  if (stop == 16) return TakeLongerShortLine(reader, p, left, raw);
  std::size_t taken = TakenWithLineEnd(p, left, stop);
  if (taken == 0) return ShortLine::kNone;
  __m128i first = NormalBytes(raw);
  auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_set1_epi8(' '))));
  return TakeShortLine(reader, taken, stop, first, first, blanks);
#else
  static_cast<void>(reader);
  return ShortLine::kNone;
#endif
}

// ReadLine after a comment, which often comes with more: the lines are tried
// one after another the short way. Apart from ReadLine, which then keeps no
// loop, so that it needs fewer registers.
[[gnu::noinline]] void ReadLineAfterComment(Reader& reader) {
  ShortLine line;
  do {
    line = ReadShortLine(reader);
  } while (line == ShortLine::kComment);
  if (line == ShortLine::kNone) ReadLineInBlocks(reader);
}

}  // namespace

void ReadLine(Reader& reader) {
  switch (ReadShortLine(reader)) {
    case ShortLine::kTaken:
      return;
    case ShortLine::kComment:
      ReadLineAfterComment(reader);
      return;
    case ShortLine::kNone:
      ReadLineInBlocks(reader);
      return;
  }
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
