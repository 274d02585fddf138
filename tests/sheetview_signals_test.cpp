// Kalvo's page ties and sheetview's signal links are two readings of one
// rule: the pages on which a port's signal has other ports. One table of
// designs, each tied by the real Kalvo and drawn by the real sheetview;
// for every port the pages of its tie, the pages its drawing names, and
// the pages the case says must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kalvo_design.h"
#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

struct SignalPort {
  int page;
  std::string name;
  std::string pages;  // what both must list, "2,7"; "" for none
};

struct SignalCase {
  const char* what;
  int sheets;
  std::vector<SignalPort> ports;
};

constexpr std::uint16_t kPortX = 4000;  // room on the left for a tie of 63 pages
std::uint16_t PortY(std::size_t index) { return static_cast<std::uint16_t>(100 + 20 * index); }

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The page ties of a sheet as Kalvo left them, by their y: the texts that
// end in byte 27, read from the records' frames (type byte, 16-bit length,
// the payload: x, y, flags, then the text with its length byte).
std::map<std::uint16_t, std::string> TiesOf(const std::string& sheet) {
  std::map<std::uint16_t, std::string> ties;
  for (std::size_t at = 32; at + 3 <= sheet.size();) {
    const int type = static_cast<unsigned char>(sheet[at]) & 0x0F;
    const std::size_t length = Word(sheet, at + 1);
    if (type == 15 || at + 3 + length > sheet.size()) break;
    if (type == 11 && length >= 7) {
      const std::string text = sheet.substr(at + 10, static_cast<unsigned char>(sheet[at + 9]));
      if (!text.empty() && text.back() == '\x1b') ties[Word(sheet, at + 5)] = text.substr(0, text.size() - 1);
    }
    at += 3 + length;
  }
  return ties;
}

// The pages each port of a drawn page names, in the order of the ports on
// the sheet: from its tooltip "NAME is also on pages 2, 7" ("" for none).
std::vector<std::string> SignalPagesOf(const std::string& svg) {
  std::vector<std::string> lists;
  const std::string open = "<g class=\"port\"";
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const std::size_t end = svg.find("</g>", at);
    const std::size_t title = svg.find("<title>", at);
    std::string pages;
    if (title < end) {
      const std::size_t close = svg.find("</title>", title);
      std::string text = svg.substr(title, close - title);
      for (const char* lead : {" is also on pages ", " is also on page "}) {
        if (const std::size_t from = text.find(lead); from != std::string::npos) {
          pages = text.substr(from + std::string(lead).size());
          break;
        }
      }
      for (std::size_t comma = pages.find(", "); comma != std::string::npos; comma = pages.find(", ")) {
        pages.erase(comma + 1, 1);
      }
    }
    // A run of pages stands as "8-70".
    std::string expanded;
    std::size_t from = 0;
    while (from < pages.size()) {
      std::size_t comma = pages.find(',', from);
      if (comma == std::string::npos) comma = pages.size();
      const std::string piece = pages.substr(from, comma - from);
      const std::size_t dash = piece.find('-');
      const int lo = std::stoi(piece), hi = dash == std::string::npos ? lo : std::stoi(piece.substr(dash + 1));
      for (int p = lo; p <= hi; ++p) expanded += (expanded.empty() ? "" : ",") + std::to_string(p);
      from = comma + 1;
    }
    lists.push_back(expanded);
  }
  return lists;
}

std::string Pages(int from, int to) {
  std::string pages;
  for (int page = from; page <= to; ++page) pages += (pages.empty() ? "" : ",") + std::to_string(page);
  return pages;
}

std::vector<SignalCase> Cases() {
  std::vector<SignalCase> cases = {
      {"one name on three pages", 3, {{1, "CLK", "2,3"}, {2, "CLK", "1,3"}, {3, "CLK", "1,2"}}},
      {"letters in either case", 3, {{1, "reset", "3"}, {3, "RESET", "1"}, {2, "RESET2", ""}}},
      {"bus ranges that overlap or not", 4,
       {{1, "D[0..7]", "2,4"}, {2, "D3", "1"}, {3, "D8", ""}, {4, "D[7:4]", "1"}}},
      {"two ports on one page", 3, {{2, "INT", "2,3"}, {2, "INT", "2,3"}, {3, "int", "2"}}},
      {"the port's own page by another range", 2, {{1, "A[0..3]", "1,2"}, {1, "A2", "1"}, {2, "A0", "1"}}},
      {"a signal alone", 2, {{2, "LOCAL", ""}, {1, "OTHER", ""}}},
  };
  // A signal on 70 pages: a tie lists the 63 highest.
  SignalCase wide{"the 63 highest pages", 70, {}};
  for (int page = 1; page <= 70; ++page) {
    wide.ports.push_back({page, "BUS", page <= 7 ? Pages(8, 70) : Pages(7, page - 1) + (page < 70 ? "," + Pages(page + 1, 70) : "")});
  }
  cases.push_back(wide);
  return cases;
}

TEST(SignalPagesTest, KalvosTiesAndSheetviewsLinksNameTheSamePages) {
  for (const SignalCase& c : Cases()) {
    TempDir temp;
    const fs::path dir = temp.Subdir("CPU");
    std::map<int, Sheet> sheets;
    sheets[1] = RootOf(c.sheets);
    for (int page = 2; page <= c.sheets; ++page) sheets[page];
    std::map<int, std::vector<std::size_t>> ports_of_page;  // indexes into c.ports, in sheet order
    for (std::size_t i = 0; i < c.ports.size(); ++i) {
      sheets[c.ports[i].page].Port(kPortX, PortY(i), 40, 0x20, c.ports[i].name);
      ports_of_page[c.ports[i].page].push_back(i);
    }
    Design design;
    for (auto& [page, sheet] : sheets) design[PageFile(page)] = sheet.End().Bytes();
    WriteDesign(dir, design);

    RunResult kalvo = RunProgram("kalvo", dir, std::vector<std::string>{});
    ASSERT_EQ(kalvo.exit_code, 0) << c.what << "\n" << kalvo.out;
    RunResult view = RunProgram("sheetview", dir, {"-o", "view"});
    ASSERT_EQ(view.exit_code, 0) << c.what << "\n" << view.err;

    for (int page = 1; page <= c.sheets; ++page) {
      const auto ties = TiesOf(ReadBytes(dir / PageFile(page)));
      const std::vector<std::string> links = SignalPagesOf(ReadBytes(dir / "view" / ("page" + std::to_string(page) + ".svg")));
      const std::vector<std::size_t>& ports = ports_of_page[page];
      ASSERT_EQ(links.size(), ports.size()) << c.what << ", page " << page;
      for (std::size_t k = 0; k < ports.size(); ++k) {
        const SignalPort& port = c.ports[ports[k]];
        const auto tie = ties.find(static_cast<std::uint16_t>(PortY(ports[k]) + 5));
        const std::string tied = tie == ties.end() ? "" : tie->second;
        EXPECT_EQ(tied, port.pages) << c.what << ": Kalvo's tie of " << port.name << " on page " << page;
        EXPECT_EQ(links[k], port.pages) << c.what << ": sheetview's links of " << port.name << " on page " << page;
      }
    }
  }
}

}  // namespace
}  // namespace sheetkit::test
