// Random wired designs whose nets are known, read from a design directory
// as every tool reads it, must give exactly the nets they were drawn from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "connections.h"
#include "run_program.h"
#include "support/in_process.h"
#include "support/wired_design.h"

namespace sheetkit::nets {
namespace {

TEST(RandomDesignTest, NetsAreThePartitionTheWiresWereDrawnFrom) {
  const std::filesystem::path before = std::filesystem::current_path();
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    test::WiredOptions options;
    options.pages = 1 + static_cast<int>(seed % 4);
    options.parts_per_page = 1 + static_cast<int>(seed % 13);
    test::WiredDesign wired = test::MakeWiredDesign(seed, options);
    test::TempDir dir;
    test::WriteDesign(dir.Root(), wired.files);
    SymbolLibrary library;
    ReadSymbols(wired.library, library);
    std::filesystem::current_path(dir.Root());
    test::CapturedIo captured;
    Design design = ReadDesign(captured.io, library);
    std::filesystem::current_path(before);

    ASSERT_EQ(design.pages.size(), static_cast<std::size_t>(options.pages)) << seed;
    EXPECT_TRUE(design.all_read) << seed;
    EXPECT_EQ(design.parts.size(), wired.parts) << seed;
    std::vector<test::ExpectedNet> found;
    for (const Net& net : design.nets) {
      test::ExpectedNet e{FoldName(net.name), {}};
      for (const Node& node : net.nodes) e.nodes.push_back(node.ref + "." + node.pin);
      std::sort(e.nodes.begin(), e.nodes.end());
      found.push_back(e);
    }
    std::sort(found.begin(), found.end(),
              [](const test::ExpectedNet& a, const test::ExpectedNet& b) { return a.nodes < b.nodes; });
    ASSERT_EQ(found.size(), wired.nets.size()) << seed;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].nodes, wired.nets[i].nodes) << seed;
      EXPECT_EQ(found[i].name, wired.nets[i].name) << seed;
    }
    for (const Problem& p : design.problems) {
      EXPECT_TRUE(p.kind == "tee-without-dot" || p.kind == "single-pin" || p.kind == "letter-case")
          << seed << ": " << p.kind << " " << p.text;
    }
  }
}

}  // namespace
}  // namespace sheetkit::nets
