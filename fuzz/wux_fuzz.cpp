// Sheets as WUX walks them, with a search word taken from the input.
//
// The input (formats.h) gives the search word and the design; the sheets are
// written into the harness's scratch directory and WUX runs there in-process,
// its failure path ending in a throw. Besides the sanitizers: WUX changes no
// file, ends with 0 or 1, and what it prints for the root sheet (page 1) is
// what a walk of that sheet written here, from the format alone, finds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "harness.h"
#include "helpwords.h"
#include "wux.h"

namespace {

namespace fuzz = sheetkit::fuzz;
std::filesystem::path g_dir;

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

struct Word {
  std::string text;  // upper case, without the final "*"
  bool exact = true;
};

Word PrepareWord(std::string argument) {
  Word w;
  w.text = argument.substr(0, 79);
  for (char& c : w.text) c = Fold(c);
  if (!w.text.empty() && w.text.back() == '*') {
    w.text.pop_back();
    w.exact = false;
  }
  return w;
}

bool Matches(std::string_view name, const Word& w) {
  if (w.exact ? name.size() != w.text.size() : name.size() < w.text.size()) return false;
  for (size_t i = 0; i < w.text.size(); ++i) {
    if (Fold(name[i]) != w.text[i]) return false;
  }
  return true;
}

// The string whose length byte is at `at` of the record [r, r + size), when
// it lies wholly inside.
std::optional<std::string_view> StringAt(std::string_view record, size_t at) {
  if (at >= record.size() || at + 1 + static_cast<unsigned char>(record[at]) > record.size()) return std::nullopt;
  return record.substr(at + 1, static_cast<unsigned char>(record[at]));
}

// What the search prints for the sheet `sheet` as page 1.
std::string PageOneLines(std::string_view sheet, const Word& w) {
  std::string lines;
  size_t pos = 32;
  while (pos < sheet.size()) {
    const int type = sheet[pos] & 0x0F;
    if (type == 15 || sheet.size() - pos < 3) break;
    const size_t frame = 3 + (static_cast<unsigned char>(sheet[pos + 1]) | static_cast<unsigned char>(sheet[pos + 2]) << 8);
    if (frame > sheet.size() - pos) break;
    std::string_view record = sheet.substr(pos, frame);
    if (type == 2) {
      auto first = StringAt(record, 31);
      auto second = first ? StringAt(record, 32 + first->size()) : std::nullopt;
      if (second && (Matches(*first, w) || Matches(*second, w))) {
        lines += "Page 1 " + std::string(*first) + " " + std::string(*second) + "\r\n";
      }
    } else if (type == 6 || type == 7) {
      auto name = StringAt(record, 9);
      if (name && Matches(*name, w)) lines += "Page 1 " + std::string(*name) + "\r\n";
    }
    pos += frame;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::EnterScratchDirectory("wux");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (fuzz::MayLeaveDirectory(input)) return -1;
  input.remove_prefix(1);
  std::string word(input.substr(0, data[0]));
  input.remove_prefix(word.size());

  std::map<std::string, std::string> before = fuzz::PutDesign(g_dir, input);

  std::string console;
  sheetkit::IoState io;
  io.End = fuzz::EndByThrowing;
  io.Capture = &console;
  int exit_code = 0;
  try {
    exit_code = sheetkit::wux::RunSearch(io, {word});
  } catch (const fuzz::ProgramEnded& ended) {
    exit_code = ended.exit_code;
  }
  SHEETKIT_FUZZ_CHECK(exit_code == 0 || exit_code == 1);
  SHEETKIT_FUZZ_CHECK(fuzz::Snapshot() == before);
  // A question is answered alone, before the design is looked at.
  if (sheetkit::AskedQuestion(std::vector<std::string>{word}) != sheetkit::Question::kNone) {
    SHEETKIT_FUZZ_CHECK(exit_code == 0);
    SHEETKIT_FUZZ_CHECK(console == sheetkit::wux::kHelpText ||
                        console == sheetkit::VersionLine(sheetkit::wux::kProgramName, "\r\n"));
    return 0;
  }

  std::string head = std::string(sheetkit::wux::kBanner) + std::string(sheetkit::wux::kCopyright);
  SHEETKIT_FUZZ_CHECK(console.compare(0, head.size(), head) == 0);
  const std::string& root = before.at(fuzz::SheetFileName(0));
  std::string_view rest = std::string_view(console).substr(head.size());
  if (root.compare(0, sheetkit::kSignature.size(), sheetkit::kSignature) != 0) {
    SHEETKIT_FUZZ_CHECK(exit_code == 1 && rest == std::string(sheetkit::kNotSchematicText) + "1.sch");
  } else {
    std::string page_one = PageOneLines(root, PrepareWord(word));
    SHEETKIT_FUZZ_CHECK(rest.substr(0, page_one.size()) == page_one);
    SHEETKIT_FUZZ_CHECK(rest.substr(page_one.size(), 7) != "Page 1 ");  // nothing more for page 1
  }
  return 0;
}
