// The drawing of one sheet by sheetview, with a symbol library from the
// input.
//
// The input (formats.h) gives the library source text and the sheet bytes;
// the sheet is drawn in-process as page 1 of a design of three pages, its
// SVG made, and the index of that one page. Besides the sanitizers: a file
// without the signature is no sheet; the SVG document, whose file name holds
// the control, non-UTF-8 and cut bytes a name may hold, is well-formed XML
// as libexpat (a parser that is not ours) reads it; the index is text that
// the same parser takes as valid UTF-8 of XML characters; and the page's
// script and the search script keep every string of the sheet a string.
#include <expat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "formats.h"
#include "harness.h"
#include "records.h"
#include "schfile.h"
#include "sheetview.h"
#include "symbols.h"

namespace {

namespace view = sheetkit::view;

// Whether libexpat reads `document` as well-formed XML.
bool WellFormed(std::string_view document) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool ok =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  return ok;
}

// Whether libexpat takes `text` as the character data of a document: valid
// UTF-8, every character one XML allows.
bool XmlText(std::string_view text) {
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>";
  for (char c : text) {
    if (c == '<') {
      document += "&lt;";
    } else if (c == '&') {
      document += "&amp;";
    } else {
      document += c;
    }
  }
  return WellFormed(document + "</t>");
}

// A file name with what names may hold: a control byte, a byte that is no
// UTF-8, a character cut in the middle.
const std::string kName = "p\x01\xe9 \xc3\xa9\xc3.sch";

// Whether every double-quoted string of a script ends on its own line, read
// as a script reader reads it: a backslash takes the next character along.
bool StringsClosed(std::string_view script) {
  bool in_string = false;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (in_string && c == '\\') {
      ++i;
      if (i < script.size() && (script[i] == '\n' || script[i] == '\r')) return false;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (in_string && (c == '\n' || c == '\r')) {
      return false;
    }
  }
  return !in_string;
}

std::size_t Count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto [library_text, input] = sheetkit::fuzz::SplitLibrary(data, size);
  std::string sheet(input);

  sheetkit::SymbolLibrary library;
  sheetkit::ReadSymbols(library_text, library);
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
      view::DrawSheet(reinterpret_cast<std::uint8_t*>(sheet.data()), sheet.size(), kName, context);
  const bool signed_ok = sheet.compare(0, sheetkit::kSignature.size(), sheetkit::kSignature) == 0;
  SHEETKIT_FUZZ_CHECK((drawn.state == view::SheetState::kNotASheet) == !signed_ok);
  SHEETKIT_FUZZ_CHECK(drawn.state == view::SheetState::kGood || !drawn.notes.empty());

  const std::string svg = view::SheetSvg(drawn, kName);
  SHEETKIT_FUZZ_CHECK(WellFormed(svg));
  SHEETKIT_FUZZ_CHECK(svg.find("<script") == std::string::npos);
  // The page of a file that could not be read, with the name in its note.
  const std::string unread = view::SheetSvg(view::UnreadableSheet(kName, "\r\nI/O error 02 " + kName), kName);
  SHEETKIT_FUZZ_CHECK(WellFormed(unread));

  view::IndexPage page;
  page.number = 1;
  page.file = kName;
  page.title = drawn.title;
  page.state = drawn.state;
  page.names = view::SearchNames(drawn.findable);
  const std::vector<view::IndexPage> pages = {page};
  const std::string index = view::IndexHtml("design", pages);
  SHEETKIT_FUZZ_CHECK(XmlText(index));
  SHEETKIT_FUZZ_CHECK(Count(index, "<script") == Count(index, "</script>"));
  // The page's script and the search script: whatever the sheet holds, its
  // strings stay strings, one call each.
  const std::string script = view::PageScript(1, drawn);
  SHEETKIT_FUZZ_CHECK(script.rfind("sheetviewPage(1,", 0) == 0 && script.ends_with("});\n"));
  SHEETKIT_FUZZ_CHECK(XmlText(script) && StringsClosed(script));
  std::string search;
  view::WriteSearchScript(pages, [&search](std::string_view piece) { search += piece; });
  SHEETKIT_FUZZ_CHECK(search.rfind("sheetviewSearch([", 0) == 0 && search.ends_with("]);\n"));
  SHEETKIT_FUZZ_CHECK(StringsClosed(search));
  return 0;
}
