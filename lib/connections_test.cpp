// The join rules on small hand-laid sheets: each case draws a few parts and
// wires and says which nets they must give.
#include "connections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/sheet_builder.h"

namespace sheetkit::nets {
namespace {

// R: a body of 20 x 20 units; pin 1 (A) meets wires 30 units left of the
// origin, 10 below it; pin 2 (B) 50 right of the origin, 10 below it.
// REG: the same outline, pin 1 a PWR pin named VCC.
constexpr std::string_view kLibrary =
    "PREFIX\r\nEND\r\n\r\n"
    "'R'\r\nREFERENCE 'R'\r\n1 1 1\r\nL1\t1\tPAS\t'A'\r\nR1\t2\tPAS\t'B'\r\n\r\n"
    "'REG'\r\nREFERENCE 'U'\r\n1 1 1\r\nL1\t1\tPWR\t'VCC'\r\nR1\t2\tOUT\t'Q'\r\n\r\n";

using Draw = std::function<void(test::Sheet&)>;

void Resistor(test::Sheet& sheet, const std::string& ref, std::uint16_t x, std::uint16_t y,
              std::uint8_t orientation = 0, const std::string& symbol = "R") {
  test::PartFields f;
  f.reference = ref;
  f.value = "1k";
  f.symbol = symbol;
  f.x = x;
  f.y = y;
  f.orientation = orientation;
  sheet.Part(f);
}

Design Build(const std::vector<Draw>& pages, std::vector<PageConnections>* connections = nullptr,
             bool nets_only = false) {
  SymbolLibrary library;
  ReadSymbols(kLibrary, library);
  DesignBuilder builder(library, nets_only);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    test::Sheet sheet;
    sheet.TitleBlock({.title = "P" + std::to_string(i + 1)});
    pages[i](sheet);
    std::string bytes = sheet.End().Bytes();
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    records::Sheet decoded = records::DecodeSheet(data.data(), data.size());
    const PageConnections& page = builder.AddPage("P" + std::to_string(i + 1) + ".SCH", decoded);
    if (connections != nullptr) connections->push_back(page);
  }
  return builder.Finish("test");
}

// Each net as "NAME: R1.1 R2.2" ("-" for an unnamed net), nodes sorted; the
// nets sorted.
std::vector<std::string> NetsOf(const Design& design) {
  std::vector<std::string> out;
  for (const Net& net : design.nets) {
    std::vector<std::string> nodes;
    for (const Node& node : net.nodes) nodes.push_back(node.ref + "." + node.pin);
    std::sort(nodes.begin(), nodes.end());
    std::string text = (net.name.empty() ? "-" : net.name) + ":";
    for (const std::string& node : nodes) text += " " + node;
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each bus as "NAME NAME: 1 2", its names sorted ("-" for a bus without
// one), then its pages; the buses sorted.
std::vector<std::string> BusesOf(const Design& design) {
  std::vector<std::string> out;
  for (const Bus& bus : design.buses) {
    std::vector<std::string> names = bus.names;
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    text = (text.empty() ? "-" : text) + ":";
    for (int page : bus.pages) text += " " + std::to_string(page);
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The pins told as nets of one pin without a no-connect ("... has one pin
// (R1.1) and ..."), sorted.
std::vector<std::string> SinglePinsOf(const Design& design) {
  std::vector<std::string> out;
  for (const Problem& p : design.problems) {
    if (p.kind != "single-pin") continue;
    const std::size_t open = p.text.find("one pin (");
    const std::size_t close = p.text.find(')', open);
    if (open == std::string::npos || close == std::string::npos) {
      out.push_back("?" + p.text);
      continue;
    }
    out.push_back(p.text.substr(open + 9, close - open - 9));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> KindsOf(const Design& design) {
  std::vector<std::string> kinds;
  for (const Problem& p : design.problems) {
    if (p.kind != "single-pin") kinds.push_back(p.kind);
  }
  std::sort(kinds.begin(), kinds.end());
  return kinds;
}

struct Case {
  const char* what;
  std::vector<Draw> pages;
  std::vector<std::string> nets;
  std::vector<std::string> problems;  // kinds, sorted, without "single-pin"
  std::vector<std::string> buses{};   // as BusesOf gives them
  // The nodes told as nets of one pin without a no-connect (sorted), for a
  // case about them.
  std::optional<std::vector<std::string>> single_pins{};
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Design design = Build(c.pages);
    std::vector<std::string> want = c.nets;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(NetsOf(design), want) << c.what;
    EXPECT_EQ(KindsOf(design), c.problems) << c.what;
    EXPECT_EQ(BusesOf(design), c.buses) << c.what;
    if (c.single_pins) {
      EXPECT_EQ(SinglePinsOf(design), *c.single_pins) << c.what;
    }
    // Built for its nets only, the design numbers, names and places its
    // nets and buses the same, and maps every page's local nets the same.
    Design lean = Build(c.pages, nullptr, true);
    ASSERT_EQ(lean.nets.size(), design.nets.size()) << c.what;
    for (std::size_t i = 0; i < design.nets.size(); ++i) {
      EXPECT_EQ(lean.nets[i].name, design.nets[i].name) << c.what << " net " << i;
      EXPECT_EQ(lean.nets[i].names, design.nets[i].names) << c.what << " net " << i;
      EXPECT_EQ(lean.nets[i].pages, design.nets[i].pages) << c.what << " net " << i;
      EXPECT_TRUE(lean.nets[i].nodes.empty()) << c.what << " net " << i;
    }
    ASSERT_EQ(lean.buses.size(), design.buses.size()) << c.what;
    for (std::size_t i = 0; i < design.buses.size(); ++i) {
      EXPECT_EQ(lean.buses[i].names, design.buses[i].names) << c.what << " bus " << i;
      EXPECT_EQ(lean.buses[i].pages, design.buses[i].pages) << c.what << " bus " << i;
    }
    EXPECT_EQ(lean.net_of_local, design.net_of_local) << c.what;
  }
}

// R1 at (100, 100): pins at (70, 110) and (150, 110). R2 at (300, 100):
// pins at (270, 110) and (350, 110).
void TwoResistors(test::Sheet& s) {
  Resistor(s, "R1", 100, 100);
  Resistor(s, "R2", 300, 100);
}

TEST(JoinTest, WireEnds) {
  RunCases({
      {"one wire from pin to pin",
       {[](test::Sheet& s) { TwoResistors(s); s.Wire(150, 110, 270, 110); }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"},
       {}},
      {"two wires end on end",
       {[](test::Sheet& s) { TwoResistors(s); s.Wire(150, 110, 200, 110).Wire(270, 110, 200, 110); }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"},
       {}},
      {"a bend of three wires",
       {[](test::Sheet& s) {
         TwoResistors(s);
         s.Wire(150, 110, 200, 110).Wire(200, 110, 200, 300).Wire(200, 300, 270, 300).Wire(270, 300, 270, 110);
       }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"},
       {}},
      {"a gap of ten units joins nothing",
       {[](test::Sheet& s) { TwoResistors(s); s.Wire(150, 110, 200, 110).Wire(210, 110, 270, 110); }},
       {"-: R1.1", "-: R1.2", "-: R2.1", "-: R2.2"},
       {"unconnected-wire-end", "unconnected-wire-end"}},
  });
}

// R3 at (230, 190): its pin 1 at (200, 200), below the wire from R1 to R2.
TEST(JoinTest, TeeWithAndWithoutDot) {
  auto tee = [](bool dot, bool reaches) {
    return [dot, reaches](test::Sheet& s) {
      TwoResistors(s);
      Resistor(s, "R3", 230, 190);
      s.Wire(150, 110, 270, 110).Wire(200, 200, 200, reaches ? 110 : 120);
      if (dot) s.Junction(200, 110);
    };
  };
  RunCases({
      {"T without a dot joins and is told", {tee(false, true)},
       {"-: R1.1", "-: R1.2 R2.1 R3.1", "-: R2.2", "-: R3.2"}, {"tee-without-dot"}},
      {"T with a dot", {tee(true, true)}, {"-: R1.1", "-: R1.2 R2.1 R3.1", "-: R2.2", "-: R3.2"}, {}},
      {"an end short of the wire is no T", {tee(false, false)},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2", "-: R3.1", "-: R3.2"}, {"unconnected-wire-end"}},
  });
}

// A vertical wire from R3's pin 1 (200, 50) down to R4's pin 1 (200, 200)
// crosses the wire from R1 to R2 at (200, 110).
TEST(JoinTest, CrossingWithAndWithoutDot) {
  auto crossing = [](bool dot) {
    return [dot](test::Sheet& s) {
      TwoResistors(s);
      Resistor(s, "R3", 230, 40);
      Resistor(s, "R4", 230, 190);
      s.Wire(150, 110, 270, 110).Wire(200, 50, 200, 200);
      if (dot) s.Junction(200, 110);
    };
  };
  RunCases({
      {"wires that only cross", {crossing(false)},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2", "-: R3.1 R4.1", "-: R3.2", "-: R4.2"}, {}},
      {"a dot on the crossing", {crossing(true)},
       {"-: R1.1", "-: R1.2 R2.1 R3.1 R4.1", "-: R2.2", "-: R3.2", "-: R4.2"}, {}},
  });
}

TEST(JoinTest, PinOnAWire) {
  RunCases({
      {"a pin on a wire's end", {[](test::Sheet& s) { TwoResistors(s); s.Wire(150, 110, 270, 110); }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"}, {}},
      {"a wire over a pin's point does not join it",
       {[](test::Sheet& s) { TwoResistors(s); s.Wire(150, 110, 400, 110).Power(400, 110, 0, "VCC"); }},
       {"-: R1.1", "VCC: R1.2", "-: R2.1", "-: R2.2"}, {}},
      {"a dot on the pin's point joins the wire over it",
       {[](test::Sheet& s) {
         TwoResistors(s);
         s.Wire(150, 110, 400, 110).Power(400, 110, 0, "VCC").Junction(270, 110);
       }},
       {"-: R1.1", "VCC: R1.2 R2.1", "-: R2.2"}, {}},
      {"two pins on one point",
       {[](test::Sheet& s) { Resistor(s, "R1", 100, 100); Resistor(s, "R2", 180, 100); }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"}, {}},
  });
}

// A wire from R1's pin 2 to a label at (200, 110); another from R2's pin 1
// to one at (220, 110).
TEST(JoinTest, Labels) {
  auto half = [](const std::string& ref, std::uint16_t x, std::string name) {
    return [ref, x, name](test::Sheet& s) {
      Resistor(s, ref, x, 100);
      s.Wire(x + 50, 110, x + 100, 110).Label(x + 100, 110, name);
    };
  };
  RunCases({
      {"one name on one page", {[&](test::Sheet& s) { half("R1", 100, "N1")(s); half("R2", 300, "N1")(s); }},
       {"-: R1.1", "-: R2.1", "N1: R1.2 R2.2"}, {}},
      {"a label in the middle of a wire names it",
       {[](test::Sheet& s) {
         TwoResistors(s);
         s.Wire(150, 110, 270, 110).Label(200, 110, "MID");
       }},
       {"-: R1.1", "MID: R1.2 R2.1", "-: R2.2"}, {}},
      {"two names on one page", {[&](test::Sheet& s) { half("R1", 100, "N1")(s); half("R2", 300, "N2")(s); }},
       {"-: R1.1", "-: R2.1", "N1: R1.2", "N2: R2.2"}, {}},
      {"a label stays on its page", {half("R1", 100, "N1"), half("R2", 100, "N1")},
       {"-: R1.1", "-: R2.1", "N1: R1.2", "N1: R2.2"}, {}},
      {"a port of its name takes it to other pages",
       {[&](test::Sheet& s) { half("R1", 100, "N1")(s); s.Port(500, 500, 30, 0, "N1"); },
        [&](test::Sheet& s) { half("R2", 100, "n1")(s); s.Port(500, 500, 30, 0, "N1"); }},
       {"-: R1.1", "-: R2.1", "N1: R1.2 R2.2"}, {"letter-case"}},
      {"a label on nothing",
       {[](test::Sheet& s) { TwoResistors(s); s.Wire(150, 110, 270, 110).Label(200, 120, "OFF"); }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"}, {"label-on-nothing"}},
  });
}

// A wire from a part's pin 2 to a port at (x + 150, 110).
Draw PortedPart(const std::string& ref, std::string port, std::uint16_t x = 100) {
  return [ref, port, x](test::Sheet& s) {
    Resistor(s, ref, x, 100);
    s.Wire(x + 50, 110, x + 150, 110).Port(x + 150, 110, 30, 0, port);
  };
}

TEST(JoinTest, PortsAcrossPages) {
  RunCases({
      {"one name on two pages", {PortedPart("R1", "CLK"), PortedPart("R2", "CLK")},
       {"-: R1.1", "-: R2.1", "CLK: R1.2 R2.2"}, {}},
      {"letter case is folded and told", {PortedPart("R1", "Clk"), PortedPart("R2", "CLK")},
       {"-: R1.1", "-: R2.1", "Clk: R1.2 R2.2"}, {"letter-case"}},
      {"CLK and CLK0 are two nets", {PortedPart("R1", "CLK"), PortedPart("R2", "CLK0")},
       {"-: R1.1", "-: R2.1", "CLK: R1.2", "CLK0: R2.2"}, {}},
      {"three pages", {PortedPart("R1", "A"), PortedPart("R2", "B"), PortedPart("R3", "A")},
       {"-: R1.1", "-: R2.1", "-: R3.1", "A: R1.2 R3.2", "B: R2.2"}, {}},
      {"a label of the name on the same page joins it",
       {PortedPart("R1", "SIG"),
        [](test::Sheet& s) {
          Resistor(s, "R2", 100, 100);
          s.Wire(150, 110, 250, 110).Label(250, 110, "sig").Port(600, 600, 30, 0, "SIG");
        }},
       {"-: R1.1", "-: R2.1", "SIG: R1.2 R2.2"}, {"letter-case"}},
  });
}

// On each page a bus from (100, 300) to (600, 300) carries a bus port at
// its left end; a wire from R's pin 2 runs to a bus entry and is named by a
// label.
Draw BusPage(const std::string& ref, std::string port, std::string wire_name, bool label_on_bus = false) {
  return [=](test::Sheet& s) {
    Resistor(s, ref, 100, 100);
    s.Bus(100, 300, 600, 300).Port(100, 300, 30, 0, port);
    if (label_on_bus) s.Label(400, 300, port);
    s.BusEntry(200, 300, 0).Wire(150, 110, 210, 110).Wire(210, 110, 210, 290).Label(210, 200, wire_name);
  };
}

TEST(JoinTest, BusMembersThroughPortsAndEntries) {
  RunCases({
      {"D3 on two pages through a bus port", {BusPage("R1", "D[0..7]", "D3"), BusPage("R2", "D[7:0]", "d3")},
       {"-: R1.1", "-: R2.1", "D3: R1.2 R2.2"}, {"letter-case"}, {"D[0..7]: 1", "D[7:0]: 2"}},
      {"D8 is no member of D[0..7]", {BusPage("R1", "D[0..7]", "D3"), BusPage("R2", "D[0..7]", "D8")},
       {"-: R1.1", "-: R2.1", "D3: R1.2", "D8: R2.2"}, {}, {"D[0..7]: 1 2"}},
      {"a bus label names its members on its page",
       {[](test::Sheet& s) {
         BusPage("R1", "A[0..3]", "A1", true)(s);
         Resistor(s, "R2", 300, 100);
         s.Wire(350, 110, 410, 110).Wire(410, 110, 410, 290).Label(410, 200, "A1").BusEntry(400, 300, 0);
       }},
       {"-: R1.1", "-: R2.1", "A1: R1.2 R2.2"}, {}, {"A[0..3]: 1"}},
      {"a wire end on the bus is told and joins nothing",
       {[](test::Sheet& s) {
         Resistor(s, "R1", 100, 100);
         s.Bus(100, 300, 600, 300).Port(100, 300, 30, 0, "D[0..7]").Wire(150, 110, 150, 300);
       }},
       {"-: R1.1", "-: R1.2"}, {"wire-end-on-bus"}, {"D[0..7]: 1"}},
  });
}

// Buses join buses as wires join wires. On a page, bus A from (100, 300) to
// (300, 300) carries a bus port D[0..7] at its left end; bus B carries a
// label Q[0..7] at (300, 400) or (400, 300). Joined, they are one bus of
// both names; apart, two.
TEST(JoinTest, BusesJoinBuses) {
  auto buses = [](std::uint16_t b_x1, std::uint16_t b_y1, std::uint16_t b_x2, std::uint16_t b_y2, bool dot,
                  std::uint16_t a_x2 = 300) {
    return [=](test::Sheet& s) {
      s.Bus(100, 300, a_x2, 300).Port(100, 300, 30, 0, "D[0..7]").Bus(b_x1, b_y1, b_x2, b_y2);
      s.Label(b_x1 == b_x2 ? b_x1 : 400, b_x1 == b_x2 ? 400 : 300, "Q[0..7]");
      if (dot) s.Junction(300, 300);
    };
  };
  const std::vector<std::string> one = {"D[0..7] Q[0..7]: 1"}, two = {"D[0..7]: 1", "Q[0..7]: 1"};
  RunCases({
      {"bus ends meet", {buses(300, 300, 500, 300, false)}, {}, {}, one},
      {"bus ends ten units apart", {buses(310, 300, 500, 300, false)}, {}, {}, two},
      {"a bus T without a dot joins and is told", {buses(300, 300, 300, 500, false, 500)}, {}, {"tee-without-dot"},
       one},
      {"a bus T with a dot", {buses(300, 300, 300, 500, true, 500)}, {}, {}, one},
      {"buses that only cross", {buses(300, 200, 300, 500, false, 500)}, {}, {}, two},
      {"a dot on crossing buses", {buses(300, 200, 300, 500, true, 500)}, {}, {}, one},
      {"a bus ending on a wire's middle joins no wire",
       {[](test::Sheet& s) {
         TwoResistors(s);
         s.Wire(150, 110, 270, 110).Bus(200, 110, 200, 300).Label(200, 200, "B[0..1]");
       }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"}, {}, {"B[0..1]: 1"}},
      {"a dot where a bus crosses a wire joins neither to the other",
       {[](test::Sheet& s) {
         TwoResistors(s);
         s.Wire(150, 110, 270, 110).Bus(200, 50, 200, 300).Label(200, 200, "B[0..1]").Junction(200, 110);
       }},
       {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"}, {}, {"B[0..1]: 1"}},
  });
}

// A no-connect on a pin's point says the pin is open on purpose: its net of
// one pin is not told. R1's pin 1 is at (70, 110), R2's pin 2 at (350, 110).
TEST(JoinTest, NoConnects) {
  auto marked = [](std::uint16_t x, std::uint16_t y) {
    return [=](test::Sheet& s) {
      TwoResistors(s);
      s.Wire(150, 110, 270, 110).NoConnect(x, y);
    };
  };
  const std::vector<std::string> nets = {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"};
  RunCases({
      {"no no-connect", {marked(700, 700)}, nets, {}, {}, std::vector<std::string>{"R1.1", "R2.2"}},
      {"a no-connect on a pin's point", {marked(70, 110)}, nets, {}, {}, std::vector<std::string>{"R2.2"}},
      {"a no-connect on each open pin", {[&](test::Sheet& s) { marked(70, 110)(s); s.NoConnect(350, 110); }},
       nets, {}, {}, std::vector<std::string>{}},
      {"a no-connect ten units from the pin", {marked(80, 110)}, nets, {}, {},
       std::vector<std::string>{"R1.1", "R2.2"}},
      {"a no-connect over a wire's middle joins nothing and leaves the pins told", {marked(200, 110)}, nets, {}, {},
       std::vector<std::string>{"R1.1", "R2.2"}},
      {"a wire's end on a no-connect meets it",
       {[&](test::Sheet& s) { marked(40, 110)(s); s.Wire(70, 110, 40, 110); }}, nets, {}},
  });
}

// A part whose symbol is in no library, or that has no entry in the name
// table, has no pins: a wire to where its pin would be meets nothing.
TEST(JoinTest, PartsWhosePinsAreUnknown) {
  auto parts = [](std::string second_symbol, bool short_table) {
    return [=](test::Sheet& s) {
      Resistor(s, "R1", 100, 100);
      test::PartFields f{.reference = "R2", .value = "R", .symbol = second_symbol, .x = 300, .y = 100};
      s.Part(f).Wire(150, 110, 270, 110);
      // The table cut short behind R1's entry, as in a file cut off there.
      if (short_table) s.NameTable({"R"});
    };
  };
  RunCases({
      {"both symbols in the library", {parts("R", false)}, {"-: R1.1", "-: R1.2 R2.1", "-: R2.2"}, {}},
      {"a symbol in no library (the value names one: the table's entry counts)", {parts("XYZ", false)},
       {"-: R1.1", "-: R1.2"}, {"no-symbol", "unconnected-wire-end"}},
      {"a part without a name-table entry", {parts("R", true)}, {"-: R1.1", "-: R1.2"},
       {"no-table-entry", "unconnected-wire-end"}},
  });
}

TEST(JoinTest, PowerObjectsAndPowerPins) {
  auto powered = [](const std::string& ref, std::string name) {
    return [ref, name](test::Sheet& s) {
      Resistor(s, ref, 100, 100);
      s.Wire(150, 110, 200, 110).Power(200, 110, 0, name);
    };
  };
  RunCases({
      {"power objects of one name on two pages", {powered("R1", "VCC"), powered("R2", "VCC")},
       {"-: R1.1", "-: R2.1", "VCC: R1.2 R2.2"}, {}},
      {"a PWR pin joins the net of its name without a wire",
       {powered("R1", "VCC"), [](test::Sheet& s) { Resistor(s, "U1", 300, 300, 0, "REG"); }},
       {"-: R1.1", "VCC: R1.2 U1.1", "-: U1.2"}, {}},
      {"a power object names the net before a label does",
       {[&](test::Sheet& s) {
         powered("R1", "VCC")(s);
         s.Label(170, 110, "AAA");
       }},
       {"-: R1.1", "VCC: R1.2"}, {"two-names"}},
  });
}

// Part R1 turned as `orientation` at (500, 500); a wire from its pin 2 to a
// port named P. Pin 2 stands upright 50 right of the origin, 10 below.
TEST(JoinTest, EveryOrientationAndMirrorOfASymbol) {
  struct Turned {
    std::uint8_t orientation;
    std::int16_t dx, dy;  // pin 2 from the origin
  };
  const Turned kCases[] = {{0x00, 50, 10},  {0x20, 10, -50}, {0x40, -50, -10}, {0x60, -10, 50},
                           {0x80, -50, 10}, {0xA0, 10, 50},  {0xC0, 50, -10},  {0xE0, -10, -50}};
  for (const Turned& t : kCases) {
    const std::uint16_t x = static_cast<std::uint16_t>(500 + t.dx), y = static_cast<std::uint16_t>(500 + t.dy);
    Design design = Build({[&](test::Sheet& s) {
      Resistor(s, "R1", 500, 500, t.orientation);
      s.Wire(x, y, 900, 900).Port(900, 900, 30, 0, "P");
    }});
    EXPECT_EQ(NetsOf(design), (std::vector<std::string>{"-: R1.1", "P: R1.2"})) << int(t.orientation);
    EXPECT_EQ(KindsOf(design), std::vector<std::string>{}) << int(t.orientation);
  }
}

TEST(PageConnectionsTest, RecordsAndJoinPointsCarryTheirNets) {
  std::vector<PageConnections> pages;
  Design design = Build({[](test::Sheet& s) {
                           TwoResistors(s);  // records 1, 2
                           Resistor(s, "R3", 230, 190);  // record 3
                           s.Wire(150, 110, 270, 110)    // 4
                               .Wire(200, 200, 200, 110)  // 5
                               .Junction(200, 110)        // 6
                               .Label(160, 110, "X")      // 7
                               .Bus(10, 400, 300, 400)    // 8
                               .Text(10, 10, "note");     // 9
                         }},
                        &pages);
  ASSERT_EQ(pages.size(), 1u);
  const PageConnections& page = pages[0];
  const int x = page.record_net[4];
  ASSERT_NE(x, kNoNet);
  EXPECT_EQ(page.record_net[5], x);
  EXPECT_EQ(page.record_net[6], x);
  EXPECT_EQ(page.record_net[7], x);
  EXPECT_NE(page.record_net[8], kNoNet);
  EXPECT_NE(page.record_net[8], x);
  EXPECT_TRUE(page.is_bus[static_cast<std::size_t>(page.record_net[8])]);
  EXPECT_EQ(page.record_net[9], kNoNet);
  EXPECT_EQ(page.record_net[0], kNoNet);
  const std::vector<JoinPoint> want = {
      {{160, 110}, JoinKind::kLabelPoint, false, x, 0},
      {{200, 110}, JoinKind::kTeeWithDot, false, x, 0},
      {{150, 110}, JoinKind::kPinOnWireEnd, false, x, 0},
      {{270, 110}, JoinKind::kPinOnWireEnd, false, x, 0},
      {{200, 200}, JoinKind::kPinOnWireEnd, false, x, 0},
  };
  std::vector<JoinPoint> got = page.joins;
  auto order = [](const JoinPoint& a, const JoinPoint& b) {
    return std::tuple(a.at.y, a.at.x, static_cast<int>(a.kind)) < std::tuple(b.at.y, b.at.x, static_cast<int>(b.kind));
  };
  std::vector<JoinPoint> sorted_want = want;
  std::sort(sorted_want.begin(), sorted_want.end(), order);
  EXPECT_EQ(got, sorted_want);
  // The design net of the page's local net is the named one.
  const int net = design.net_of_local[0][static_cast<std::size_t>(x)];
  ASSERT_GE(net, 0);
  EXPECT_EQ(design.nets[static_cast<std::size_t>(net)].name, "X");
  EXPECT_EQ(design.nets[static_cast<std::size_t>(net)].joins.size(), want.size());
}

TEST(NamesTest, BusNamesAndNaturalOrder) {
  struct Split {
    const char* name;
    bool bus;
    const char* base;
    unsigned lo, hi;
  };
  const Split kSplits[] = {{"D[0..7]", true, "D", 0, 7},  {"A[15:0]", true, "A", 0, 15},
                           {"CLK", false, "", 0, 0},      {"D[0..]", false, "", 0, 0},
                           {"[0..3]", false, "", 0, 0},   {"X[0..99999]", false, "", 0, 0},
                           {"B1[2..2]", true, "B1", 2, 2}};
  for (const Split& s : kSplits) {
    BusName bus;
    ASSERT_EQ(SplitBusName(s.name, bus), s.bus) << s.name;
    if (!s.bus) continue;
    EXPECT_EQ(bus.base, s.base) << s.name;
    EXPECT_EQ(bus.lo, s.lo) << s.name;
    EXPECT_EQ(bus.hi, s.hi) << s.name;
  }
  std::vector<std::string> refs = {"C10", "c2", "C2", "R1", "C1", "U10A", "U9B", "C02"};
  std::sort(refs.begin(), refs.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  EXPECT_EQ(refs, (std::vector<std::string>{"C1", "C02", "C2", "c2", "C10", "R1", "U9B", "U10A"}));
}

}  // namespace
}  // namespace sheetkit::nets
