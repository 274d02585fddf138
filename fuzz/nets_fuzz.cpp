// The net builder over the pages of a design, with a symbol library from
// the input.
//
// The input gives the library source text (its length in the first byte),
// then the pages' bytes one after the other, separated by kPageBreak (at
// most eight pages). Besides the sanitizers: every record of a page has its
// local net or none, every local net maps to a design net or bus, and every
// pin of a part with a symbol is in exactly one net.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "connections.h"
#include "records.h"

namespace {

namespace nets = sheetkit::nets;

constexpr std::string_view kPageBreak = "\n#P\n";

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  input.remove_prefix(1);
  std::string_view library_text = input.substr(0, data[0]);
  input.remove_prefix(library_text.size());
  std::vector<std::string> pages;
  while (pages.size() < 8) {
    std::size_t at = input.find(kPageBreak);
    pages.emplace_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + kPageBreak.size());
  }

  sheetkit::SymbolLibrary library;
  sheetkit::ReadSymbols(library_text, library);
  nets::DesignBuilder builder(library);
  std::vector<std::size_t> local_counts;
  std::size_t pins = 0;
  for (std::string& page : pages) {
    sheetkit::records::Sheet sheet =
        sheetkit::records::DecodeSheet(reinterpret_cast<std::uint8_t*>(page.data()), page.size());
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
  return 0;
}
