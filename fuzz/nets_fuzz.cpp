// The net builder over the pages of a design, with a symbol library from
// the input (laid out as formats.h says). Besides the sanitizers: every
// record of a page has its local net or none, every local net maps to a
// design net or bus, every pin of a part with a symbol is in exactly one
// net, and the design made of the same pages side by side (BuildDesign) is
// the design made page by page.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "connections.h"
#include "formats.h"
#include "records.h"

namespace {

namespace nets = sheetkit::nets;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto [library_text, input] = sheetkit::fuzz::SplitLibrary(data, size);
  std::vector<std::string> pages;
  for (std::string_view page : sheetkit::fuzz::SplitDesign(input)) pages.emplace_back(page);

  sheetkit::SymbolLibrary library;
  sheetkit::ReadSymbols(library_text, library);
  nets::DesignBuilder builder(library);
  std::vector<std::size_t> local_counts;
  std::size_t pins = 0;
  std::vector<sheetkit::records::Sheet> sheets;
  for (std::string& page : pages) {
    sheets.push_back(sheetkit::records::DecodeSheet(reinterpret_cast<std::uint8_t*>(page.data()), page.size()));
    const sheetkit::records::Sheet& sheet = sheets.back();
    const nets::PageConnections& c = builder.AddPage("PAGE.SCH", sheet);
    Check(c.record_net.size() == sheet.records.size());
    for (int net : c.record_net) Check(net == nets::kNoNet || (net >= 0 && static_cast<std::size_t>(net) < c.is_bus.size()));
    for (const nets::PagePin& pin : c.pins) {
      Check(pin.net >= 0 && static_cast<std::size_t>(pin.net) < c.is_bus.size());
      Check(!c.is_bus[static_cast<std::size_t>(pin.net)]);
    }
    local_counts.push_back(c.is_bus.size());
    pins += c.pins.size();
  }
  nets::Design design = builder.Finish("fuzz");
  Check(design.net_of_local.size() == pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    Check(design.net_of_local[p].size() == local_counts[p]);
    for (int net : design.net_of_local[p]) Check(net >= 0);
  }
  std::size_t nodes = 0;
  for (const nets::Net& net : design.nets) nodes += net.nodes.size();
  Check(nodes == pins);

  std::vector<nets::DecodedPage> decoded;
  for (const sheetkit::records::Sheet& sheet : sheets) decoded.push_back({"PAGE.SCH", &sheet, ""});
  const nets::Design built = nets::BuildDesign(library, decoded, "fuzz");
  Check(built.problems == design.problems);
  Check(built.net_of_local == design.net_of_local);
  Check(built.nets.size() == design.nets.size());
  for (std::size_t i = 0; i < design.nets.size(); ++i) {
    const nets::Net& a = built.nets[i];
    const nets::Net& b = design.nets[i];
    Check(a.name == b.name && a.names == b.names && a.pages == b.pages && a.nodes == b.nodes && a.joins == b.joins);
  }
  return 0;
}
