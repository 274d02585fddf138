#include "modport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sheetkit::kalvo {
namespace {

TEST(SplitPortNameTest, BaseNameAndRange) {
  struct Case {
    const char* name;
    const char* base;
    std::uint16_t lo, hi;
  };
  const Case kCases[] = {
      {"CLK", "CLK", 0, 0},          {"clk2", "clk", 2, 2},        {"D[0..7]", "D", 0, 7},
      {"A[15:0]", "A", 0, 15},       {"D7", "D", 7, 7},            {"A1[0..3]", "A", 0, 1},
      {"BUS[8..15]", "BUS", 8, 15},  {"X12Y3", "X12Y", 3, 3},      {"[3]", "", 3, 3},
      {"9", "", 9, 9},               {"", "", 0, 0},               {"Q]", "Q", 0, 0},
      {"D[7..]", "D", 7, 7},         {"A.B", "A.B", 0, 0},         {"D[0..7]X", "D[0..7]X", 0, 0},
      {"N70000", "N", 4464, 4464},   {"S1_2", "S1_", 2, 2},        {"P[3..1..9]", "P", 1, 3},
  };
  for (const Case& c : kCases) {
    PortName parts = SplitPortName(c.name);
    EXPECT_EQ(std::string_view(c.name).substr(0, parts.base_length), c.base) << c.name;
    EXPECT_EQ(parts.lo, c.lo) << c.name;
    EXPECT_EQ(parts.hi, c.hi) << c.name;
  }
}

TEST(HashBaseNameTest, AddsThenRotatesRight) {
  struct Case {
    std::string base;
    std::uint8_t hash;
  };
  const Case kCases[] = {
      {"", 0},
      {"A", 160},         // 65 = 0100 0001 -> 1010 0000
      {"AB", 113},        // 160 + 66 = 226 = 1110 0010 -> 0111 0001
      {"CLK", 160},       // 67 -> 161; + 76 = 237 -> 246; + 75 = 65 (mod 256) -> 160
      {"\xFF\xFF", 127},  // 255 -> 255; + 255 = 254 (mod 256) -> 0111 1111
  };
  for (const Case& c : kCases) EXPECT_EQ(HashBaseName(c.base), c.hash) << c.base;
}

// A design of ports put page by page, as the Scan pass does.
struct PortSpec {
  std::uint16_t page;
  std::string name;
  std::uint16_t x = 100, y = 200;
  std::uint8_t length = 30, style = 0;
  bool wired = false;  // a wire ends at its reference point
};

struct Tie {
  std::uint16_t x, y;
  std::string text;
  bool operator==(const Tie&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tie& t) {
  return os << "(" << t.x << "," << t.y << ") \"" << t.text << "\"";
}

class PortTableTest : public ::testing::Test {
 protected:
  void TearDown() override { FreePorts(ports); }

  void Scan(const std::vector<PortSpec>& specs) {
    ResetPorts(ports);
    std::uint16_t last_page = 0;
    for (const PortSpec& s : specs) last_page = std::max(last_page, s.page);
    for (std::uint16_t page = 1; page <= last_page; ++page) {
      ports.PageNumber = page;
      WireState wires;
      ClearWires(wires);
      for (const PortSpec& s : specs) {
        if (s.page != page) continue;
        AddPort(ports, {s.x, s.y, s.length, s.style, s.name});
        if (s.wired) AddWire(wires, 0, s.y, s.x, s.y);
      }
      MarkConnectedPorts(ports, wires);
      FreeWires(wires);
    }
    pages = last_page;
    BeginTies(ports);
  }

  // The ties of every page, from the last page down, as the Update pass asks
  // for them. What a page held for the console goes out after it, as with
  // the page's dot (here an empty write).
  std::vector<std::vector<Tie>> AllTies() {
    std::vector<std::vector<Tie>> result(pages + 1);
    for (std::uint16_t page = pages; page >= 1; --page) {
      ports.PageNumber = page;
      ports.BucketIndex = 0;
      for (;;) {
        NextTie(io, ports);
        if (ports.Tie.TextLength() == 0) break;
        result[page].push_back({ports.Tie.X(), ports.Tie.Y(), std::string(ports.Tie.Text())});
      }
      ConsoleWrite(io, "");
    }
    return result;
  }

  PortState ports;
  IoState io;
  std::string console;
  std::uint16_t pages = 0;

  void SetUp() override { io.Capture = &console; }
};

std::string T(const std::string& pages) { return pages + '\x1b'; }

TEST_F(PortTableTest, EntriesHoldTheSignalAndStandNewestFirst) {
  Scan({{1, "clk2", 11, 22, 33, 0x30}, {2, "Clk[4:1]", 44, 55, 66, 0x10}});
  std::uint8_t hash = HashBaseName("CLK");
  const PortEntry* newest = ports.PortTable[hash];
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->page, 2);
  EXPECT_EQ(BaseName(*newest), "CLK");
  EXPECT_EQ(newest->lo, 1);
  EXPECT_EQ(newest->hi, 4);
  EXPECT_EQ(newest->x, 44);
  EXPECT_EQ(newest->y, 55);
  EXPECT_EQ(newest->length, 66);
  EXPECT_EQ(newest->style, 0x10);
  EXPECT_EQ(newest->hash, hash);
  const PortEntry* older = newest->link;
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->page, 1);
  EXPECT_EQ(older->lo, 2);
  EXPECT_EQ(older->hi, 2);
  EXPECT_EQ(older->style, 0x30);
  EXPECT_EQ(older->link, nullptr);
}

TEST_F(PortTableTest, ConnectedFlagsAreSetForTheScannedPageOnly) {
  Scan({{1, "A", 10, 20, 5, 0, true}, {1, "B", 10, 30}, {2, "A", 10, 20}});
  const PortEntry* a2 = ports.PortTable[HashBaseName("A")];
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->page, 2);
  EXPECT_FALSE(a2->connected);
  EXPECT_TRUE(a2->link->connected);
  EXPECT_FALSE(ports.PortTable[HashBaseName("B")]->connected);
}

TEST_F(PortTableTest, ASignalOnThreePagesListsTheOtherTwo) {
  Scan({{2, "SIG"}, {5, "SIG"}, {7, "SIG"}});
  auto ties = AllTies();
  // Unconnected: the tie ends at the reference point, 8 units per character.
  EXPECT_EQ(ties[5], (std::vector<Tie>{{68, 205, T("2,7")}}));
  EXPECT_EQ(ties[2], (std::vector<Tie>{{68, 205, T("5,7")}}));
  EXPECT_EQ(ties[7], (std::vector<Tie>{{68, 205, T("2,5")}}));
  EXPECT_TRUE(ties[1].empty());
}

// Looks a tie text up among the ties of one page by its y (every port of the
// tests below has a y of its own).
std::string TextAt(const std::vector<Tie>& ties, std::uint16_t port_y) {
  for (const Tie& t : ties) {
    if (t.y == port_y + 5) return t.text;
  }
  return "(none)";
}

TEST_F(PortTableTest, SignalsMatchByBaseNameAndOverlappingRange) {
  Scan({
      {1, "d[0..7]", 100, 10}, {2, "D3", 100, 20}, {3, "D8", 100, 30},
      {1, "CLK", 100, 40}, {2, "CLK1", 100, 50}, {3, "clk0", 100, 60},
      {1, "A[15:8]", 100, 70}, {2, "A8", 100, 80}, {3, "A7", 100, 90},
  });
  auto ties = AllTies();
  EXPECT_EQ(TextAt(ties[1], 10), T("2"));
  EXPECT_EQ(TextAt(ties[2], 20), T("1"));
  EXPECT_EQ(TextAt(ties[3], 30), "(none)");
  EXPECT_EQ(TextAt(ties[1], 40), T("3"));
  EXPECT_EQ(TextAt(ties[2], 50), "(none)");
  EXPECT_EQ(TextAt(ties[3], 60), T("1"));
  EXPECT_EQ(TextAt(ties[1], 70), T("2"));
  EXPECT_EQ(TextAt(ties[3], 90), "(none)");
}

TEST_F(PortTableTest, TwoPortsOfOneSheetListTheirOwnPage) {
  Scan({{3, "RESET", 100, 10}, {3, "reset", 100, 20}, {4, "RESET", 100, 30}, {5, "LONE", 100, 40}});
  auto ties = AllTies();
  EXPECT_EQ(TextAt(ties[3], 10), T("3,4"));
  EXPECT_EQ(TextAt(ties[3], 20), T("3,4"));
  EXPECT_EQ(TextAt(ties[4], 30), T("3"));
  EXPECT_TRUE(ties[5].empty());
}

TEST_F(PortTableTest, PageNumbersAreWrittenInFull) {
  std::vector<PortSpec> specs = {{9, "X"}, {10, "X"}, {100, "X"}};
  Scan(specs);
  auto ties = AllTies();
  EXPECT_EQ(ties[9][0].text, T("10,100"));
  EXPECT_EQ(ties[100][0].text, T("9,10"));
}

TEST_F(PortTableTest, AtMost63PagesTheHighestOnes) {
  std::vector<PortSpec> specs;
  for (std::uint16_t page = 1; page <= 70; ++page) specs.push_back({page, "WIDE", 2000});
  Scan(specs);
  auto ties = AllTies();
  std::string low, high;
  for (int page = 8; page <= 70; ++page) low += std::to_string(page) + ",";
  for (int page = 7; page <= 69; ++page) high += std::to_string(page) + ",";
  low.back() = '\x1b';
  high.back() = '\x1b';
  EXPECT_EQ(ties[1][0].text, low);
  EXPECT_EQ(ties[70][0].text, high);
}

TEST_F(PortTableTest, PlacementBesideAWireOrToTheLeft) {
  struct Case {
    std::uint16_t x;
    std::uint8_t length, style;
    bool wired;
    std::uint16_t tie_x;
  };
  const Case kCases[] = {
      {100, 30, 0x30, true, 155},  // style code 3: 25 past the far end
      {100, 30, 0x00, true, 135},  {100, 30, 0x10, true, 145}, {100, 30, 0x20, true, 145},
      {100, 30, 0xCF, true, 135},  // only bits 4 and 5 count
      {100, 30, 0x30, false, 84},  // to the left: 8 per character, "3" and the mark
      {16, 30, 0, false, 0},       // ending at the reference point, right at 0
  };
  std::vector<PortSpec> specs;
  std::uint16_t y = 10;
  for (const Case& c : kCases) {
    specs.push_back({1, "P" + std::to_string(y) + "X", c.x, y, c.length, c.style, c.wired});
    specs.push_back({3, "P" + std::to_string(y) + "X", 500, y});
    y += 10;
  }
  Scan(specs);
  auto ties = AllTies();
  y = 10;
  for (const Case& c : kCases) {
    bool found = false;
    for (const Tie& t : ties[1]) {
      if (t.y != y + 5) continue;
      found = true;
      EXPECT_EQ(t.x, c.tie_x) << "port at " << c.x << " style " << int(c.style);
      EXPECT_EQ(t.text, T("3"));
    }
    EXPECT_TRUE(found) << "port at y " << y;
    y += 10;
  }
  EXPECT_EQ(console, "");
}

TEST_F(PortTableTest, ATieLeftOfZeroIsReportedAndLeftOut) {
  Scan({{1, "SIG", 40, 10}, {1, "SIGB", 48, 20}, {12, "SIG"}, {13, "SIG"}, {12, "SIGB"}, {13, "SIGB"}});
  auto ties = AllTies();
  // "12,13" and the mark are 6 characters, 48 units: from x 40 that is -8.
  EXPECT_EQ(ties[1], (std::vector<Tie>{{0, 25, T("12,13")}}));
  EXPECT_EQ(console, "\rToo long: 1:SIG:12,13\x1b\r\n");
}

TEST_F(PortTableTest, ALeftTieIsTooLongFrom0xF000On) {
  // The tie "3" and its mark take 16 units. Left of 0 shows as 0xF000 or
  // more in 16 bits, and so does a start that far right.
  struct Case {
    std::uint16_t port_x;
    bool placed;
  };
  const Case kCases[] = {
      {16, true},            // begins at 0
      {15, false},           // would begin at -1, 0xFFFF
      {0xEFFF + 16, true},   // begins at 0xEFFF
      {0xF000 + 16, false},  // begins at 0xF000
      {0xFFFF, false},
  };
  for (const Case& c : kCases) {
    console.clear();
    FreePorts(ports);
    Scan({{1, "P", c.port_x, 10}, {3, "P", 500, 10}});
    auto ties = AllTies();
    std::uint16_t start = static_cast<std::uint16_t>(c.port_x - 16);
    if (c.placed) {
      EXPECT_EQ(ties[1], (std::vector<Tie>{{start, 15, T("3")}})) << c.port_x;
      EXPECT_EQ(console, "") << c.port_x;
    } else {
      EXPECT_TRUE(ties[1].empty()) << c.port_x;
      EXPECT_EQ(console, "\rToo long: 1:P:3\x1b\r\n") << c.port_x;
    }
    EXPECT_EQ(ties[3], (std::vector<Tie>{{484, 15, T("1")}})) << c.port_x;
  }
}

TEST_F(PortTableTest, ASheetWithoutPortsHasNoTies) {
  Scan({{2, "X"}, {2, "X"}});
  ports.PageNumber = 2;
  ports.BucketIndex = 0;
  NextTie(io, ports);
  EXPECT_EQ(ports.Tie.TextLength(), 2);
  ports.PageNumber = 1;
  ports.BucketIndex = 0;
  NextTie(io, ports);
  EXPECT_EQ(ports.Tie.TextLength(), 0);
  EXPECT_EQ(ports.BucketIndex, kPortBuckets - 1);
}

TEST_F(PortTableTest, TiesComeByBucketThenLastPortFirst) {
  // Two base names of one bucket, and one of a lower bucket.
  std::string same_a = "AB", same_b;
  for (char c1 = 'A'; c1 <= 'Z' && same_b.empty(); ++c1) {
    for (char c2 = 'A'; c2 <= 'Z'; ++c2) {
      std::string s{c1, c2};
      if (s != same_a && HashBaseName(s) == HashBaseName(same_a)) {
        same_b = s;
        break;
      }
    }
  }
  ASSERT_FALSE(same_b.empty());
  std::string lower;
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (HashBaseName(std::string(1, c)) < HashBaseName(same_a)) lower = std::string(1, c);
  }
  ASSERT_FALSE(lower.empty());
  Scan({{1, same_a, 100, 10}, {1, same_b, 100, 20}, {1, lower, 100, 30},
        {2, same_a}, {2, same_b}, {2, lower}});
  auto ties = AllTies();
  ASSERT_EQ(ties[1].size(), 3u);
  EXPECT_EQ(ties[1][0].y, 35);  // the lower bucket first
  EXPECT_EQ(ties[1][1].y, 25);  // then the bucket's last port
  EXPECT_EQ(ties[1][2].y, 15);
}

// The page list as a walk over the whole bucket gives it: every entry of the
// port's bucket, highest page first, that carries the same base name and an
// overlapping range, is not the port itself and has another page than the
// one added last, while fewer than 63 pages are listed.
std::vector<std::uint16_t> BucketWalk(const PortState& ports, const PortEntry& port) {
  std::vector<std::uint16_t> list;
  std::uint16_t last = 0;
  for (const PortEntry* e = ports.PortTable[port.hash]; e != nullptr; e = e->link) {
    if (BaseName(*e) != BaseName(port) || e == &port) continue;
    if (port.lo > e->hi || port.hi < e->lo) continue;
    if (e->page == last || list.size() >= kMaxTiePages) continue;
    list.push_back(e->page);
    last = e->page;
  }
  return list;
}

TEST_F(PortTableTest, FindOtherPagesAgreesWithTheBucketWalk) {
  std::mt19937 random(4);
  const char* kBases[] = {"D", "A", "CLK", "N", "RESET"};
  std::size_t full_lists = 0;  // lists cut at kMaxTiePages
  for (int round = 0; round < 40; ++round) {
    std::vector<PortSpec> specs;
    // Every fourth design is wide: more pages than a tie may list, few names.
    bool wide = round % 4 == 3;
    int sheet_count = wide ? 64 + static_cast<int>(random() % 100) : 1 + static_cast<int>(random() % 90);
    int port_count = wide ? 400 + static_cast<int>(random() % 800) : static_cast<int>(random() % 400);
    for (int i = 0; i < port_count; ++i) {
      auto page = static_cast<std::uint16_t>(1 + random() % sheet_count);
      std::string name = kBases[random() % (wide ? 2 : 5)];
      switch (random() % 4) {
        case 0: break;
        case 1: name += std::to_string(random() % 12); break;
        case 2: name += "[" + std::to_string(random() % 12) + ".." + std::to_string(random() % 12) + "]"; break;
        case 3: name += "[" + std::to_string(random() % 3) + ":" + std::to_string(random() % 3) + "]"; break;
      }
      specs.push_back({page, name});
    }
    FreePorts(ports);
    Scan(specs);
    for (const PortEntry* head : ports.PortTable) {
      for (const PortEntry* e = head; e != nullptr; e = e->link) {
        FindOtherPages(ports, *e);
        std::vector<std::uint16_t> got(ports.OtherPages.pages.begin() + 1,
                                       ports.OtherPages.pages.begin() + 1 + ports.OtherPages.count);
        ASSERT_EQ(got, BucketWalk(ports, *e)) << "round " << round << ", page " << e->page << " "
                                              << BaseName(*e) << " " << e->lo << ".." << e->hi;
        if (got.size() == kMaxTiePages) ++full_lists;
      }
    }
  }
  EXPECT_GT(full_lists, 0u);
}

}  // namespace
}  // namespace sheetkit::kalvo
