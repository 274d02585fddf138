// The link list operations under any sequence of calls and any text records.
//
// The input is a program of operations, each an opcode byte and its operands
// (16-bit values low byte first, strings as a length byte and characters):
// add a link text (a well-formed text record with x, y and text from the
// input, or raw record bytes of any kind, each in a heap block of exactly its
// size), NextSheet, PrevSheet, RestartSheets, CountSheets, DerivedName,
// MatchText, UpcaseText. Besides the sanitizers, every result is checked
// against a plain model of the list that keeps the same rules: the entries in
// order of x then y with the last added first among equals, the column walk
// forward and back, the sheet count, the derived names and the comparison.
//
// The harness works in an empty directory of its own, so that the letter-case
// lookup of sheet names finds nothing; texts handed in lose their path
// separators, so that no lookup leaves that directory.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "linkfile.h"
#include "schfile.h"

namespace {

using sheetkit::LinkState;
using sheetkit::SheetLink;

struct ModelEntry {
  int id;
  std::uint16_t x, y;
  std::string text;
  std::optional<int> prev;
};

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool ModelMatch(const std::string& text, const std::string& pattern, bool exact) {
  if (exact ? text.size() != pattern.size() : text.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (Fold(text[i]) != pattern[i]) return false;
  }
  return true;
}

std::string ModelName(const std::string& text) {
  size_t end = text.size();
  size_t begin = 1;
  while (begin < end && text[begin] == ' ') ++begin;
  return text.substr(begin, end - begin);
}

// The list as the rules say it must be.
struct Model {
  std::vector<ModelEntry> order;  // list order
  int next_id = 0;
  bool in_column = false;
  std::uint16_t column = 0;
  std::optional<int> cursor;  // id

  int IndexOf(int id) const {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i].id == id) return static_cast<int>(i);
    }
    std::abort();
  }

  void Add(std::uint16_t x, std::uint16_t y, const std::string& text) {
    size_t i = 0;
    while (i < order.size() && (order[i].x < x || (order[i].x == x && order[i].y < y))) ++i;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(i), ModelEntry{next_id++, x, y, text, {}});
  }

  std::optional<int> Heading() const {
    for (const ModelEntry& e : order) {
      if (ModelMatch(e.text, "|LINK", true)) return e.id;
    }
    return std::nullopt;
  }

  std::string Next() {
    if (!in_column) {
      cursor = Heading();
      if (!cursor) return "";
      column = order[IndexOf(*cursor)].x;
      in_column = true;
      order[IndexOf(*cursor)].prev.reset();
    }
    if (!cursor) return "";
    int at = IndexOf(*cursor);
    if (at + 1 >= static_cast<int>(order.size()) || order[at + 1].x != column) return "";
    order[at + 1].prev = *cursor;
    cursor = order[at + 1].id;
    return ModelName(order[at + 1].text);
  }

  std::string Prev() {
    if (!cursor || !in_column) return "";
    ModelEntry& e = order[IndexOf(*cursor)];
    if (!e.prev) return "";
    std::string name = ModelName(e.text);
    cursor = *e.prev;
    return name;
  }

  int Count() const {
    int total = 1;
    std::optional<int> heading = Heading();
    if (!heading) return total;
    int at = IndexOf(*heading);
    for (size_t i = static_cast<size_t>(at) + 1; i < order.size() && order[i].x == order[at].x; ++i) {
      if (ModelName(order[i].text).empty()) break;
      ++total;
    }
    return total;
  }
};

// The real list must hold exactly the model's entries, in the model's order.
void CheckList(const LinkState& links, const Model& model) {
  const SheetLink* entry = links.LinkList;
  for (const ModelEntry& m : model.order) {
    SHEETKIT_FUZZ_CHECK(entry != nullptr);
    SHEETKIT_FUZZ_CHECK(entry->x == m.x && entry->y == m.y && entry->text == m.text);
    entry = entry->next;
  }
  SHEETKIT_FUZZ_CHECK(entry == nullptr);
}

std::string CleanText(std::string text) {
  for (char& c : text) {
    if (c == '/' || c == '\\') c = '_';
  }
  return text;
}

// A text record of exactly 10 + n bytes, in a block of its own.
std::vector<std::uint8_t> TextRecord(std::uint16_t x, std::uint16_t y, const std::string& text) {
  std::vector<std::uint8_t> r(10 + text.size());
  r[0] = sheetkit::kTextRecord;
  sheetkit::Put16(&r[1], static_cast<std::uint16_t>(7 + text.size()));
  sheetkit::Put16(&r[3], x);
  sheetkit::Put16(&r[5], y);
  sheetkit::Put16(&r[7], 1);
  r[9] = static_cast<std::uint8_t>(text.size());
  std::memcpy(&r[10], text.data(), text.size());
  return r;
}

// Reads the program from the front; past the end every read gives zeros.
class Program {
 public:
  Program(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() {
    std::uint8_t lo = Byte();
    return static_cast<std::uint16_t>(lo | (Byte() << 8));
  }
  std::string Bytes(size_t n) {
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string String() { return Bytes(Byte()); }

 private:
  const std::uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

const std::string_view kExtensions[] = {sheetkit::kSheetExtension, sheetkit::kBackupExtension,
                                        sheetkit::kTieExtension};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sheetkit::fuzz::EnterScratchDirectory("links");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  Program in(data, size);
  LinkState links;
  Model model;
  for (int ops = 0; ops < 512 && !in.AtEnd(); ++ops) {
    switch (in.Byte() % 9) {
      case 0: {  // a well-formed text record
        std::uint16_t x = in.Word();
        std::uint16_t y = in.Word();
        std::string text = CleanText(in.String());
        std::vector<std::uint8_t> record = TextRecord(x, y, text);
        sheetkit::AddLinkText(links, sheetkit::RecordView(record.data(), record.size()));
        if (!text.empty() && text[0] == '|') model.Add(x, y, text);
        CheckList(links, model);
        break;
      }
      case 1: {  // raw bytes: the record may be cut anywhere
        std::string raw = CleanText(in.Bytes(size_t{in.Byte()} + 1));
        if (raw.empty()) break;
        auto* block = static_cast<std::uint8_t*>(std::malloc(raw.size()));
        std::memcpy(block, raw.data(), raw.size());
        sheetkit::RecordView view(block, raw.size());
        sheetkit::AddLinkText(links, view);
        std::optional<std::uint16_t> x = view.Word(sheetkit::kTextXAt), y = view.Word(sheetkit::kTextYAt);
        std::optional<std::string_view> text = view.String(sheetkit::kTextAt);
        if (x && y && text && !text->empty() && (*text)[0] == '|') model.Add(*x, *y, std::string(*text));
        std::free(block);
        CheckList(links, model);
        break;
      }
      case 2:
        sheetkit::NextSheet(links);
        SHEETKIT_FUZZ_CHECK(links.SheetName == model.Next());
        break;
      case 3:
        sheetkit::PrevSheet(links);
        SHEETKIT_FUZZ_CHECK(links.SheetName == model.Prev());
        break;
      case 4:
        sheetkit::RestartSheets(links);
        model.in_column = false;
        break;
      case 5:
        sheetkit::CountSheets(links);
        SHEETKIT_FUZZ_CHECK(links.SheetTotal == model.Count());
        break;
      case 6: {
        links.SheetName = in.String();
        std::string_view ext = kExtensions[in.Byte() % 3];
        std::string expected = links.SheetName;
        size_t slash = expected.find_last_of('/');
        size_t dot = expected.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) expected.erase(dot);
        expected += ext;
        SHEETKIT_FUZZ_CHECK(sheetkit::DerivedName(links.SheetName, ext) == expected);
        break;
      }
      case 7: {
        std::string text = in.String();
        std::string pattern = in.String();
        bool exact = (in.Byte() & 1) != 0;
        SHEETKIT_FUZZ_CHECK(sheetkit::MatchText(text, pattern, exact) == ModelMatch(text, pattern, exact));
        break;
      }
      case 8: {
        std::string text = in.String();
        std::string upper = text;
        sheetkit::UpcaseText(upper);
        SHEETKIT_FUZZ_CHECK(upper.size() == text.size());
        for (size_t i = 0; i < text.size(); ++i) SHEETKIT_FUZZ_CHECK(upper[i] == Fold(text[i]));
        break;
      }
    }
  }
  return 0;
}
