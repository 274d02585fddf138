// Random wired designs whose nets are known, read from a design directory
// as every tool reads it, must give exactly the nets they were drawn from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <tuple>
#include <numeric>

#include "connections.h"
#include "linkfile.h"
#include "run_program.h"
#include "support/in_process.h"
#include "support/wired_design.h"

namespace sheetkit::nets {
namespace {

// Each seed's design is written to a temporary directory, read back with ReadDesign and checked
// twice: first the set of nets, compared by sorted pins, then the map from each page's local nets
// to the design's nets.
TEST(RandomDesignTest, NetsAreThePartitionTheWiresWereDrawnFrom) {
  // ReadDesign is given no directory here, so the design is found through the working directory.
  // That is state of the whole process and has to be put back after each read.
  const std::filesystem::path before = std::filesystem::current_path();
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    test::WiredOptions options;
    // Pages run from 1 to 4 and parts from 1 to 13: seed 17 gives 2 pages of 5 parts. As 4 and 13
    // share no factor, seeds 1 to 52 already meet every pair of the two.
    options.pages = 1 + static_cast<int>(seed % 4);
    options.parts_per_page = 1 + static_cast<int>(seed % 13);
    test::WiredDesign wired = test::MakeWiredDesign(seed, options);
    test::TempDir dir;
    test::WriteDesign(dir.Root(), wired.files);
    SymbolLibrary library;
    ReadSymbols(wired.library, library);
    std::filesystem::current_path(dir.Root());
    test::CapturedIo captured;
    // What the pages give as they are read: each pin's local net.
    struct SeenPin {
      int page;
      std::string node;
      int local;
    };
    // The callback can only collect pins, because the map they are checked against exists once
    // ReadDesign has returned.
    std::vector<SeenPin> seen;
    std::vector<int> visited;
    Design design = ReadDesign(captured.io, library,
                               [&](const Page& page, const records::Sheet& sheet, const PageConnections& c) {
                                 visited.push_back(page.page);
                                 EXPECT_EQ(page.title, "PAGE " + std::to_string(page.page)) << seed;
                                 EXPECT_EQ(c.record_net.size(), sheet.records.size()) << seed;
                                 for (const PagePin& pin : c.pins) {
                                   const PagePart& part = c.parts[pin.part];
                                   // pin.part indexes the page's parts and pin.pin the pins of
                                   // that part's symbol, so part R1 with pin number 2 is kept as
                                   // "R1.2", the form used for the nodes below.
                                   seen.push_back({page.page, part.reference + "." + part.found->pins[pin.pin].number,
                                                   pin.net});
                                 }
                               });
    // Restored ahead of the first ASSERT, which would leave the test at once, and before dir goes
    // out of scope.
    std::filesystem::current_path(before);

    ASSERT_EQ(design.pages.size(), static_cast<std::size_t>(options.pages)) << seed;
    EXPECT_TRUE(design.all_read) << seed;
    EXPECT_EQ(design.parts.size(), wired.parts) << seed;
    std::vector<test::ExpectedNet> found;
    for (const Net& net : design.nets) {
      // The name is folded on this side only, so wired.nets must hold its names folded already.
      test::ExpectedNet e{FoldName(net.name), {}};
      for (const Node& node : net.nodes) e.nodes.push_back(node.ref + "." + node.pin);
      std::sort(e.nodes.begin(), e.nodes.end());
      found.push_back(e);
    }
    // The order of nets in the design is not under test. Sorting by nodes lines them up with
    // wired.nets, which is not sorted here and so must come in that order.
    std::sort(found.begin(), found.end(),
              [](const test::ExpectedNet& a, const test::ExpectedNet& b) { return a.nodes < b.nodes; });
    ASSERT_EQ(found.size(), wired.nets.size()) << seed;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].nodes, wired.nets[i].nodes) << seed;
      EXPECT_EQ(found[i].name, wired.nets[i].name) << seed;
    }
    // Each page's local nets map to the design net that holds their pins.
    std::vector<int> pages(static_cast<std::size_t>(options.pages));
    std::iota(pages.begin(), pages.end(), 1);
    EXPECT_EQ(visited, pages) << seed;
    for (const SeenPin& pin : seen) {
      // Page numbers start at 1 and net_of_local at 0: a pin on page 3 is looked up in entry 2.
      const int net = design.net_of_local[static_cast<std::size_t>(pin.page - 1)][static_cast<std::size_t>(pin.local)];
      ASSERT_GE(net, 0) << seed;
      bool found = false;
      for (const Node& node : design.nets[static_cast<std::size_t>(net)].nodes) {
        // The page must match too, so a pin of the same name placed on another page does not
        // count.
        found = found || (node.ref + "." + node.pin == pin.node && node.page == pin.page);
      }
      EXPECT_TRUE(found) << seed << " " << pin.node;
    }
    // These three kinds may turn up in a random drawing; a problem of any other kind fails the
    // seed.
    for (const Problem& p : design.problems) {
      EXPECT_TRUE(p.kind == "tee-without-dot" || p.kind == "single-pin" || p.kind == "letter-case")
          << seed << ": " << p.kind << " " << p.text;
    }
  }
}

// Pages are examined side by side a batch at a time: a design of many
// batches, with a page that cannot be read among them, comes out of
// ReadDesign and of BuildDesign as the same design added page by page in
// one thread.
TEST(RandomDesignTest, ReadingSideBySideGivesThePagesInOrder) {
  test::WiredOptions options;
  options.pages = 150;
  options.parts_per_page = 3;
  test::WiredDesign wired = test::MakeWiredDesign(7, options);
  test::TempDir dir;
  test::WriteDesign(dir.Root(), wired.files);
  const std::string gone = std::next(wired.files.begin(), 40)->first;
  // The removed page must not be the root file, or the test would no longer be about one bad page
  // among good ones.
  ASSERT_NE(gone, options.root_name);
  std::filesystem::remove(dir.Root() / gone);
  SymbolLibrary library;
  ReadSymbols(wired.library, library);

  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Root());
  test::CapturedIo side_by_side_io;
  std::vector<int> visited;
  Design side_by_side = ReadDesign(side_by_side_io.io, library,
                                   [&](const Page& page, const records::Sheet&, const PageConnections& c) {
                                     visited.push_back(page.page);
                                     EXPECT_EQ(c.page, page.page);
                                   });
  test::CapturedIo one_by_one_io;
  LinkState links;
  DesignBuilder builder(library);
  // The same pages decoded first, for BuildDesign.
  std::vector<records::Sheet> sheets;
  std::vector<DecodedPage> decoded;
  ForEachPage(one_by_one_io.io, links,
              [&](const std::string& name, BufferedFile& file, const std::optional<std::string>& failure) {
                // A failed page still gets its entry in both the builder and decoded, which keeps
                // the later pages in their places.
                if (failure) {
                  builder.AddUnreadablePage(name, *failure);
                  decoded.push_back({name, nullptr, *failure});
                } else {
                  builder.AddPage(name, records::DecodeSheet(file.Buffer, file.DataSize()));
                  sheets.push_back(records::DecodeSheet(file.Buffer, file.DataSize()));
                  decoded.push_back({name, nullptr, ""});
                }
              });
  Design one_by_one = builder.Finish("design");
  std::filesystem::current_path(before);
  // Pointers are set only now because sheets may move its elements while it grows. s counts
  // readable pages alone: if entry 5 failed, entry 6 takes sheets[5]. An empty failure text marks
  // a page as readable.
  for (std::size_t i = 0, s = 0; i < decoded.size(); ++i) {
    if (decoded[i].failure.empty()) decoded[i].sheet = &sheets[s++];
  }
  const Design built = BuildDesign(library, decoded, "design");

  // The unreadable page is still counted among the 150.
  ASSERT_EQ(side_by_side.pages.size(), 150U);
  EXPECT_FALSE(side_by_side.all_read);
  std::vector<int> read_pages;
  for (const Page& page : one_by_one.pages) {
    if (page.read) read_pages.push_back(page.page);
  }
  // The callback is expected for the pages that were read, in page order, and not for the removed
  // one.
  EXPECT_EQ(visited, read_pages);
  // The cast gives both pointers one type, which the braced list needs since only built is const.
  for (const Design* design : {static_cast<const Design*>(&side_by_side), &built}) {
    const std::string which = design == &built ? "built" : "read";
    ASSERT_EQ(design->pages.size(), one_by_one.pages.size()) << which;
    for (std::size_t i = 0; i < one_by_one.pages.size(); ++i) {
      const Page& a = design->pages[i];
      const Page& b = one_by_one.pages[i];
      EXPECT_EQ(std::tie(a.page, a.file, a.title, a.read, a.damaged),
                std::tie(b.page, b.file, b.title, b.read, b.damaged))
          << which << " " << i;
    }
    EXPECT_EQ(design->problems, one_by_one.problems) << which;
    EXPECT_EQ(design->net_of_local, one_by_one.net_of_local) << which;
    ASSERT_EQ(design->nets.size(), one_by_one.nets.size()) << which;
    for (std::size_t i = 0; i < one_by_one.nets.size(); ++i) {
      const Net& a = design->nets[i];
      const Net& b = one_by_one.nets[i];
      EXPECT_EQ(std::tie(a.name, a.names, a.pages, a.nodes, a.joins),
                std::tie(b.name, b.names, b.pages, b.nodes, b.joins))
          << which << " " << i;
    }
  }
}

}  // namespace
}  // namespace sheetkit::nets
