// The drawing of one sheet by sheetview, with a symbol library from the
// input.
//
// The input (formats.h) gives the library source text and the sheet bytes;
// the sheet is drawn in-process as page 1 of a design of three pages, its
// SVG made, and the index of that one page. Besides the sanitizers: a file
// without the signature is no sheet; every document is valid UTF-8 with no
// control character but the line end; every element a sheet text could
// open is closed (the text cannot end an element early: it holds no "<");
// and the index holds no script but its own two.
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.h"
#include "records.h"
#include "schfile.h"
#include "sheetview.h"
#include "symbols.h"

namespace {

namespace view = sheetkit::view;

bool CleanUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\n') return false;
    std::size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (more == 4 || text.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += more + 1;
  }
  return true;
}

std::size_t Count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  input.remove_prefix(1);
  std::string_view library_text = input.substr(0, data[0]);
  input.remove_prefix(library_text.size());
  std::string sheet(input);

  view::SymbolLibrary library;
  view::ReadSymbols(library_text, library);
  view::SignalIndex signals;
  view::AddSignals(signals, 1,
                   sheetkit::records::DecodeSheet(reinterpret_cast<std::uint8_t*>(sheet.data()), sheet.size()));
  signals.Add(2, "CLK");
  signals.Add(3, "D[0..7]");

  view::SheetContext context;
  context.page = 1;
  context.library = &library;
  context.signals = &signals;
  context.href = [](unsigned page) {
    return page >= 1 && page <= 3 ? "page" + std::to_string(page) + ".svg" : std::string();
  };
  view::DrawnSheet drawn =
      view::DrawSheet(reinterpret_cast<std::uint8_t*>(sheet.data()), sheet.size(), "1.sch", context);
  const bool signed_ok = sheet.compare(0, sheetkit::kSignature.size(), sheetkit::kSignature) == 0;
  SHEETKIT_FUZZ_CHECK((drawn.state == view::SheetState::kNotASheet) == !signed_ok);
  SHEETKIT_FUZZ_CHECK(drawn.state == view::SheetState::kGood || !drawn.notes.empty());

  const std::string svg = view::SheetSvg(drawn, "1.sch");
  SHEETKIT_FUZZ_CHECK(CleanUtf8(svg));
  SHEETKIT_FUZZ_CHECK(Count(svg, "<text") == Count(svg, "</text>"));
  SHEETKIT_FUZZ_CHECK(Count(svg, "<title>") == Count(svg, "</title>"));
  SHEETKIT_FUZZ_CHECK(Count(svg, "<a ") == Count(svg, "</a>"));
  SHEETKIT_FUZZ_CHECK(Count(svg, "<g ") + Count(svg, "<g>") == Count(svg, "</g>"));
  SHEETKIT_FUZZ_CHECK(svg.find("<script") == std::string::npos);

  view::IndexPage page;
  page.number = 1;
  page.file = "1.sch";
  page.title = drawn.title;
  page.state = drawn.state;
  page.findable = drawn.findable;
  const std::vector<view::IndexPage> pages = {page};
  const std::string index = view::IndexHead("design", pages) + view::IndexTemplate(1, svg) + view::IndexTail(pages);
  SHEETKIT_FUZZ_CHECK(CleanUtf8(index));
  SHEETKIT_FUZZ_CHECK(Count(index, "<script") == 2);
  SHEETKIT_FUZZ_CHECK(Count(index, "</script>") == 2);
  SHEETKIT_FUZZ_CHECK(Count(index, "<template") == 1 && Count(index, "</template>") == 1);
  return 0;
}
