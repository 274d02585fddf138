// The parts of sheetview that do not need a browser: the geometry, the text
// made fit for markup, the signals' pages, and what the
// drawing of one sheet holds.
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawing.h"
#include "geometry.h"
#include "markup.h"
#include "portname.h"
#include "records.h"
#include "sheetview.h"
#include "run_program.h"
#include "support/sheet_builder.h"
#include "symbols.h"

namespace sheetkit::view {
namespace {

using test::PartFields;

TEST(GeometryTest, OrientationTurnsCounterclockwiseAfterTheMirror) {
  struct Case {
    std::uint8_t byte;
    Point right;  // where the point 10 units right of the origin goes
    Point below;  // where the point 5 units below it goes
  };
  // y grows downward: a counterclockwise quarter turn takes right to up.
  const Case kCases[] = {
      {0x00, {10, 0}, {0, 5}},   {0x20, {0, -10}, {5, 0}},  {0x40, {-10, 0}, {0, -5}},
      {0x60, {0, 10}, {-5, 0}},  {0x80, {-10, 0}, {0, 5}},  {0xA0, {0, 10}, {5, 0}},
      {0xC0, {10, 0}, {0, -5}},  {0xE0, {0, -10}, {-5, 0}},
      // The low bits name a unit of the package, not a turn.
      {0x1F, {10, 0}, {0, 5}},
  };
  for (const Case& c : kCases) {
    Orientation o = DecodeOrientation(c.byte);
    EXPECT_EQ(Place({100, 200}, o, {10, 0}), (Point{100 + c.right.x, 200 + c.right.y})) << int(c.byte);
    EXPECT_EQ(Place({100, 200}, o, {0, 5}), (Point{100 + c.below.x, 200 + c.below.y})) << int(c.byte);
  }
}

TEST(GeometryTest, SheetSizesAreLandscapeInHundredthsOfAnInch) {
  struct Case {
    unsigned code;
    char letter;
    int width, height;
  };
  const Case kCases[] = {{0, 'A', 1100, 850}, {1, 'B', 1700, 1100}, {2, 'C', 2200, 1700},
                         {3, 'D', 3400, 2200}, {4, 'E', 4400, 3400}, {9, 'A', 1100, 850}};
  for (const Case& c : kCases) {
    SheetSize size = SheetSizeFor(c.code);
    EXPECT_EQ(size.letter, c.letter) << c.code;
    EXPECT_EQ(size.width, c.width) << c.code;
    EXPECT_EQ(size.height, c.height) << c.code;
  }
}

TEST(GeometryTest, PortOutlinesArePointedAtTheirEnds) {
  struct Case {
    bool left, right;
    std::vector<Point> points;
  };
  // A port at (100, 50), 40 long: its box spans 100 to 140, 44 to 56.
  const Case kCases[] = {
      {false, false, {{100, 44}, {140, 44}, {140, 56}, {100, 56}}},
      {true, false, {{106, 44}, {140, 44}, {140, 56}, {106, 56}, {100, 50}}},
      {false, true, {{100, 44}, {134, 44}, {140, 50}, {134, 56}, {100, 56}}},
      {true, true, {{106, 44}, {134, 44}, {140, 50}, {134, 56}, {106, 56}, {100, 50}}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(PortShape(100, 50, 40, c.left, c.right), c.points) << c.left << c.right;
  }
  // A port too short for full points keeps them within its length.
  EXPECT_EQ(PortShape(0, 10, 6, true, true),
            (std::vector<Point>{{3, 4}, {3, 4}, {6, 10}, {3, 16}, {3, 16}, {0, 10}}));
}

TEST(MarkupTest, EscapesWhatMarkupMeansAndShowsTheOldCodePage) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case kCases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"R&D \"5\" 'x'", "R&amp;D &quot;5&quot; &#39;x&#39;"},
      {"\x80\x81\x9b\xe1\xf8", "\xc3\x87\xc3\xbc\xc2\xa2\xc3\x9f\xc2\xb0"},  // Ç ü ¢ ß °
      {"2,7\x1b", "2,7\xe2\x86\x90"},                                  // the tie mark: ←
      {std::string("a\0b", 3), "a b"},
      {"\x01\x7f\xff", "\xe2\x98\xba\xe2\x8c\x82\xc2\xa0"},              // ☺ ⌂ no-break space
      {"\xb3\xc4\xdb", "\xe2\x94\x82\xe2\x94\x80\xe2\x96\x88"},          // │ ─ █
  };
  for (const Case& c : kCases) EXPECT_EQ(MarkupText(c.bytes), c.text) << c.bytes;
}

// Every byte comes out as one whole UTF-8 character that XML allows.
TEST(MarkupTest, EveryByteIsOneValidCharacter) {
  for (int b = 0; b < 256; ++b) {
    std::string out = MarkupText(std::string(1, static_cast<char>(b)));
    ASSERT_FALSE(out.empty()) << b;
    auto lead = static_cast<unsigned char>(out[0]);
    if (out[0] == '&') continue;
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    EXPECT_EQ(out.size(), length) << b;
    EXPECT_TRUE(lead >= 0x20 || lead == '\t') << b;  // no control character
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]) >> 6, 2) << b;
    if (length == 2) {
      EXPECT_GE(lead, 0xC2) << b;  // shortest form
    }
  }
}

TEST(Utf8Test, OnlyWellFormedSequencesAreUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
  };
  const Case kCases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("ab\0c", 4), true},
      {"two bytes", "\xc3\xa9", true},
      {"three bytes", "\xe2\x82\xac", true},
      {"three bytes, the last before the surrogates", "\xed\x9f\xbf", true},
      {"four bytes, the highest code point", "\xf4\x8f\xbf\xbf", true},
      {"four bytes, the lowest", "\xf0\x90\x80\x80", true},
      {"a lone continuation byte", "\x80", false},
      {"overlong two bytes (C0)", "\xc0\xaf", false},
      {"overlong two bytes (C1)", "\xc1\xbf", false},
      {"overlong three bytes", "\xe0\x80\xaf", false},
      {"overlong three bytes, the highest", "\xe0\x9f\xbf", false},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
      {"a high surrogate", "\xed\xa0\x80", false},
      {"a low surrogate", "\xed\xbf\xbf", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"lead byte F5", "\xf5\x80\x80\x80", false},
      {"lead byte FF", "\xff", false},
      {"two bytes cut", "ab\xc3", false},
      {"three bytes cut after two", "ab\xe2\x82", false},
      {"four bytes cut after three", "\xf0\x9f\x98", false},
      {"a sequence broken by ASCII", "\xe2" "a\xac", false},
      {"a good character after a bad one", "\xff\xc3\xa9", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.what;
}

// A file name, or a note holding one, keeps its UTF-8 characters, and every
// byte that is not one becomes the old code page's character.
TEST(MarkupTest, NamesKeepTheirUtf8AndShowEveryOtherByte) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const Case kCases[] = {
      {"UTF-8 kept", "caf\xc3\xa9.sch", "caf\xc3\xa9.sch"},
      {"escaped", "<a&b>.sch", "&lt;a&amp;b&gt;.sch"},
      {"a control byte", "p\x01.sch", "p\xe2\x98\xba.sch"},
      {"a NUL", std::string("p\0.sch", 6), "p .sch"},
      {"a line end", "p\n.sch", "p\xe2\x97\x99.sch"},
      {"a byte of the old code page", "\x82t\xe9.sch", "\xc3\xa9t\xce\x98.sch"},
      {"a name cut inside a character", "ab\xc3\xa9\xe2\x82", "ab\xc3\xa9\xce\x93\xc3\xa9"},
      {"a surrogate", "\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},
      {"a C1 control written as UTF-8", "\xc2\x85", "\xe2\x94\xac\xc3\xa0"},
  };
  for (const Case& c : kCases) EXPECT_EQ(MarkupName(c.bytes), c.text) << c.what;
}

TEST(MarkupTest, ScriptStringsCannotEndTheScript) {
  std::string out;
  AppendScriptString(out, "</script><!--\"\\'&\x82");
  EXPECT_EQ(out, "\"\\u003c/script\\u003e\\u003c!--\\u0022\\u005c\\u0027\\u0026\xc3\xa9\"");
  EXPECT_EQ(out.find('<'), std::string::npos);
}

TEST(MarkupTest, NumbersAreShort) {
  struct Case {
    double value;
    const char* text;
  };
  const Case kCases[] = {{0, "0"}, {-0.0, "0"}, {12, "12"}, {-7, "-7"}, {14.4, "14.4"},
                         {3.126, "3.13"}, {-0.001, "0"}, {65535, "65535"}};
  for (const Case& c : kCases) EXPECT_EQ(Num(c.value), c.text) << c.value;
}

TEST(SignalIndexTest, ListsThePagesKalvoWouldTie) {
  SignalIndex signals;
  struct Port {
    unsigned page;
    const char* name;
  };
  const Port kPorts[] = {{2, "SIG"},  {5, "sig"},   {7, "SIG"},  {1, "d[0..7]"}, {2, "D3"},
                         {3, "D8"},   {3, "RESET"}, {3, "RESET"}, {4, "RESET"}, {1, "CLK"},
                         {2, "CLK1"}, {3, "CLK0"}};
  for (const Port& p : kPorts) signals.Add(p.page, p.name);
  struct Case {
    unsigned page;
    const char* name;
    std::vector<unsigned> pages;
  };
  const Case kCases[] = {
      {5, "SIG", {2, 7}},  {2, "SIG", {5, 7}},   {1, "D[0..7]", {2}}, {2, "D3", {1}},
      {3, "D8", {}},       {3, "RESET", {3, 4}}, {4, "RESET", {3}},   {1, "CLK", {3}},
      {2, "CLK1", {}},     {3, "CLK0", {1}},     {9, "NONE", {}},
  };
  for (const Case& c : kCases) EXPECT_EQ(signals.PagesOf(c.page, c.name), c.pages) << c.page << c.name;
}

TEST(SignalIndexTest, ListsTheSixtyThreeHighestPages) {
  SignalIndex signals;
  for (unsigned page = 1; page <= 100; ++page) signals.Add(page, "BUS");
  std::vector<unsigned> pages = signals.PagesOf(1, "BUS");
  ASSERT_EQ(pages.size(), 63u);
  EXPECT_EQ(pages.front(), 38u);
  EXPECT_EQ(pages.back(), 100u);
}

// The pages of a port worked out from their meaning, port against port:
// every other port of the same signal, the port itself being one port of its
// page with its very range.
std::vector<unsigned> PagesByDefinition(const std::vector<std::pair<unsigned, std::string>>& ports,
                                        unsigned page, const std::string& name) {
  const Signal own = SignalOf(name);
  bool passed_itself = false;
  std::vector<unsigned> pages;
  for (const auto& [other_page, other_name] : ports) {
    const Signal other = SignalOf(other_name);
    if (!passed_itself && other_page == page && other.base == own.base && other.lo == own.lo && other.hi == own.hi) {
      passed_itself = true;
      continue;
    }
    if (SameSignal(own, other)) pages.push_back(other_page);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.size() > 63) pages.erase(pages.begin(), pages.end() - 63);
  return pages;
}

TEST(SignalIndexTest, AgreesWithTheMeaningOnRandomDesigns) {
  // Few base names and pages, ranges narrow and wide, so that groups
  // overlap in every way, lists run past 63 pages and pages repeat.
  std::uint64_t state = 7;
  auto below = [&state](unsigned n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % n);
  };
  for (int design = 0; design < 40; ++design) {
    std::vector<std::pair<unsigned, std::string>> ports;
    const unsigned count = 1 + below(design % 4 == 0 ? 600 : 60);
    const unsigned page_count = 1 + below(design % 3 == 0 ? 120 : 8);
    for (unsigned i = 0; i < count; ++i) {
      std::string name = below(2) ? "d" : "A";
      const unsigned lo = below(40);
      switch (below(4)) {
        case 0: break;
        case 1: name += std::to_string(lo); break;
        case 2: name += "[" + std::to_string(lo) + ".." + std::to_string(lo + below(3)) + "]"; break;
        default: name += "[" + std::to_string(lo + below(30)) + ":" + std::to_string(lo) + "]"; break;
      }
      ports.emplace_back(1 + below(page_count), name);
    }
    SignalIndex signals;
    // Half the ports before a first question, half after: the index takes
    // ports at any time.
    const std::size_t half = ports.size() / 2;
    for (std::size_t i = 0; i < half; ++i) signals.Add(ports[i].first, ports[i].second);
    std::vector<std::pair<unsigned, std::string>> first_half(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(half));
    if (half > 0) {
      EXPECT_EQ(signals.PagesOf(ports[0].first, ports[0].second),
                PagesByDefinition(first_half, ports[0].first, ports[0].second));
    }
    for (std::size_t i = half; i < ports.size(); ++i) signals.Add(ports[i].first, ports[i].second);
    for (const auto& [page, name] : ports) {
      ASSERT_EQ(signals.PagesOf(page, name), PagesByDefinition(ports, page, name))
          << "design " << design << ", page " << page << " " << name;
    }
    // A port the index was not given lists every page of its signal.
    EXPECT_EQ(signals.PagesOf(page_count + 1, "A[0..39]"), PagesByDefinition(ports, page_count + 1, "A[0..39]"));
  }
}

// Draws `bytes` as page 1 of a design of `pages` pages.
DrawnSheet Draw(std::string bytes, unsigned pages = 3, const SymbolLibrary* library = nullptr,
                const SignalIndex* signals = nullptr) {
  SheetContext context;
  context.page = 1;
  context.library = library;
  context.signals = signals;
  context.href = [pages](unsigned page) {
    return page >= 1 && page <= pages ? "page" + std::to_string(page) + ".svg" : std::string();
  };
  return DrawSheet(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), "t.sch", context);
}

bool Holds(const std::string& svg, const std::string& piece) { return svg.find(piece) != std::string::npos; }

TEST(DrawSheetTest, APartWithoutItsSymbolIsABoxHoldingTheNamesItShows) {
  test::Sheet sheet;
  sheet.TitleBlock({.title = "Board"});
  sheet.Part(PartFields{.reference = "U1", .value = "74HC04", .x = 600, .y = 300, .reference_dx = 10,
                        .reference_dy = -12, .value_dx = -5, .value_dy = 40});
  sheet.Part(PartFields{.reference = "R9", .value = "10K", .x = 50, .y = 60, .flags = 0x06});
  sheet.End();
  DrawnSheet drawn = Draw(sheet.Bytes());
  EXPECT_EQ(drawn.state, SheetState::kGood);
  EXPECT_EQ(drawn.title, "Board");
  const std::string& svg = drawn.canvas.body;
  // Without the library each part is a box at its origin that holds the
  // names it shows (its symbol's when it shows neither); no mark beside it.
  EXPECT_TRUE(Holds(svg, "<path class=\"body\" d=\"M600 300h52v30h-52z\"/>"
                         "<text class=\"ref\" x=\"604\" y=\"313\">U1</text><text class=\"value\" x=\"604\" "
                         "y=\"325\">74HC04</text>")) << svg;
  EXPECT_FALSE(Holds(svg, ">R9<"));
  EXPECT_TRUE(Holds(svg, "<text class=\"symname\" x=\"54\" y=\"73\">10K</text>")) << svg;
  EXPECT_FALSE(Holds(svg, "+"));
  ASSERT_EQ(drawn.findable.size(), 2u);
  EXPECT_EQ(drawn.findable[0].name, "U1");
  EXPECT_EQ(drawn.findable[0].second, "74HC04");
  // The box of what the part covers, for the viewer's marks.
  const Bounds& box = drawn.findable[0].box;
  EXPECT_EQ((std::vector<double>{box.left, box.top, box.right, box.bottom}),
            (std::vector<double>{600, 300, 652, 330}));
  EXPECT_EQ(drawn.findable[1].name, "R9");
}

TEST(DrawSheetTest, TheTitleBlockShowsTheAddressAndTheSearchFindsAttributeFields) {
  test::Sheet sheet;
  sheet.TitleBlock({.organization = "Labs", .address1 = "1 Main St", .address4 = "<USA>"});
  std::vector<test::AttributeField> fields(8);
  fields[2].text = "100V";
  fields[7].text = "RADIAL200";
  sheet.Part(PartFields{.reference = "C1", .value = "10uF", .x = 100, .y = 100, .attributes = fields});
  sheet.End();
  DrawnSheet drawn = Draw(sheet.Bytes());
  EXPECT_EQ(drawn.state, SheetState::kGood) << (drawn.notes.empty() ? "" : drawn.notes[0]);
  EXPECT_TRUE(Holds(drawn.canvas.body, ">1 Main St</text>")) << drawn.canvas.body;
  EXPECT_TRUE(Holds(drawn.canvas.body, ">&lt;USA&gt;</text>"));
  // The part, then its fields that hold text, each with the part's reference.
  ASSERT_EQ(drawn.findable.size(), 3u);
  EXPECT_EQ(drawn.findable[1].kind, "attribute");
  EXPECT_EQ(drawn.findable[1].name, "100V");
  EXPECT_EQ(drawn.findable[2].name, "RADIAL200");
  EXPECT_EQ(drawn.findable[2].second, "C1");
  EXPECT_EQ(SearchNames(drawn.findable), "pC1\t10uF\x1e" "a100V\tC1\x1e" "aRADIAL200\tC1");
}

TEST(DrawSheetTest, APartWithItsSymbolIsDrawnTurnedAsItsOrientationSays) {
  SymbolLibrary library;
  ReadSymbols("'INV'\r\nREFERENCE 'U'\r\n2 1 1\r\nL1\t1\tIN\t'A'\r\nR1\t2\tOUT\t'Y'\r\n\r\n", library);
  struct Case {
    std::uint8_t orientation;
    std::string body, input_pin;
  };
  // The body spans 30 x 20 from the origin (200, 100); the input pin stands
  // at y 10 of the left side and reaches 30 out.
  const Case kCases[] = {
      {0x00, "points=\"200,100 230,100 230,120 200,120\"", "x1=\"200\" y1=\"110\" x2=\"170\" y2=\"110\""},
      {0x80, "points=\"200,100 170,100 170,120 200,120\"", "x1=\"200\" y1=\"110\" x2=\"230\" y2=\"110\""},
      {0x20, "points=\"200,100 200,70 220,70 220,100\"", "x1=\"210\" y1=\"100\" x2=\"210\" y2=\"130\""},
      {0x40, "points=\"200,100 170,100 170,80 200,80\"", "x1=\"200\" y1=\"90\" x2=\"230\" y2=\"90\""},
  };
  for (const Case& c : kCases) {
    test::Sheet sheet;
    sheet.Part(PartFields{.reference = "U5", .value = "inv", .x = 200, .y = 100, .orientation = c.orientation});
    sheet.End();
    const std::string svg = Draw(sheet.Bytes(), 1, &library).canvas.body;
    EXPECT_TRUE(Holds(svg, "<polygon class=\"body\" " + c.body)) << int(c.orientation) << svg;
    EXPECT_TRUE(Holds(svg, "<line class=\"pin\" " + c.input_pin)) << int(c.orientation) << svg;
    EXPECT_TRUE(Holds(svg, ">A</text>"));
    EXPECT_TRUE(Holds(svg, ">Y</text>"));
  }
}

TEST(DrawSheetTest, PageTiesLinkTheirPagesAndPortsTheirSignal) {
  test::Sheet sheet;
  sheet.Port(100, 50, 40, 0x10, "CLK").PageTie(150, 55, "2,9").Text(10, 10, "<script>x</script>");
  sheet.End();
  SignalIndex signals;
  signals.Add(1, "CLK");
  signals.Add(3, "clk");
  DrawnSheet drawn = Draw(sheet.Bytes(), 3, nullptr, &signals);
  const std::string& svg = drawn.canvas.body;
  // Page 9 is no page of the design: shown, not linked.
  EXPECT_TRUE(Holds(svg, "<a href=\"page2.svg\" data-page=\"2\">2</a>,9</text>")) << svg;
  EXPECT_TRUE(Holds(svg, "<a href=\"page3.svg\" data-page=\"3\" class=\"signal\"><title>CLK is also on page 3</title>"))
      << svg;
  EXPECT_TRUE(Holds(svg, "&lt;script&gt;x&lt;/script&gt;"));
  EXPECT_FALSE(Holds(svg, "<script"));
}

TEST(DrawSheetTest, APageTieBelongsToThePortKalvoPutItBeside) {
  test::Sheet sheet;
  // 0: a port whose tie begins 15 right of its far end (style code 1); 2: one
  // whose tie ends at its point (4 characters, 8 units each); 4: a port
  // close to the end of the first port's tie; 5 and 6: a tie moved by hand,
  // and the port it was moved nearest to.
  sheet.Port(100, 50, 40, 0x10, "CLK").PageTie(155, 55, "2,3,4");
  sheet.Port(100, 70, 40, 0x00, "A[0..7]").PageTie(68, 75, "3,4");
  sheet.Port(200, 60, 30, 0x00, "RD");
  sheet.PageTie(500, 300, "2");
  sheet.Port(520, 290, 30, 0x00, "WR");
  sheet.End();
  std::string bytes = sheet.Bytes();
  const records::Sheet decoded = records::DecodeSheet(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(TiePorts(decoded), (std::map<std::size_t, std::size_t>{{1, 0}, {3, 2}, {5, 6}}));
}

TEST(DrawSheetTest, BesideItsSymbolAPartsNamesStandOverEveryBodyOnAHalo) {
  SymbolLibrary library;
  ReadSymbols("'INV'\r\nREFERENCE 'U'\r\n2 1 1\r\nL1\t1\tIN\t'A'\r\nR1\t2\tOUT\t'Y'\r\n\r\n", library);
  test::Sheet sheet;
  // U5's names stand where U6's body, drawn after it, lies.
  sheet.Part(PartFields{.reference = "U5", .value = "inv", .x = 200, .y = 100, .reference_dx = 40,
                        .reference_dy = 10, .value_dx = 40, .value_dy = 18});
  sheet.Part(PartFields{.reference = "U6", .value = "inv", .x = 235, .y = 95});
  sheet.End();
  DrawnSheet drawn = Draw(sheet.Bytes(), 1, &library);
  const std::string svg = SheetSvg(drawn, "t.sch");
  const std::size_t last_body = svg.rfind("class=\"body\"");
  const std::size_t last_pin = svg.rfind("class=\"pin\"");
  const std::size_t ref = svg.find("<text class=\"ref beside\" x=\"240\" y=\"110\">U5</text>");
  const std::size_t value = svg.find("<text class=\"value beside\" x=\"240\" y=\"118\">inv</text>");
  ASSERT_NE(last_body, std::string::npos);
  ASSERT_NE(ref, std::string::npos) << svg;
  ASSERT_NE(value, std::string::npos) << svg;
  EXPECT_GT(ref, last_body);
  EXPECT_GT(ref, last_pin);
  EXPECT_GT(value, last_body);
  // The halo: the paper's colour stroked under the letters.
  EXPECT_TRUE(Holds(svg, ".beside{paint-order:stroke;stroke:#fff;stroke-width:3"));
}

TEST(DrawSheetTest, DamageIsNotedAndWhatCanBeReadIsDrawn) {
  struct Case {
    const char* what;
    std::string bytes;
    SheetState state;
    std::string note;
  };
  test::Sheet cut;
  cut.Wire(1, 2, 3, 4).Append(std::string("\x03\x20\x00\x01", 4));
  test::Sheet no_end;
  no_end.Wire(1, 2, 3, 4);
  test::Sheet short_port;
  short_port.Raw(6, std::string("\x10\x00\x20\x00", 4)).Wire(5, 6, 7, 8).End();
  test::Sheet few_names;
  few_names.Part("U1", "74HC00").Part("U2", "74HC00").NameTable({"74HC00"}).End();
  test::Sheet odd_type;
  odd_type.Raw(13, "xy").End();
  const Case kCases[] = {
      {"cut off", cut.Bytes(), SheetState::kDamaged,
       "the record at offset 43 (type 3) runs past the end of the file: the drawing ends there"},
      {"no end", no_end.Bytes(), SheetState::kDamaged, "the sheet has no end record: the file ends after its last record"},
      {"short port", short_port.Bytes(), SheetState::kDamaged, "the module port record at offset 32 is too short for its fields"},
      {"few names", few_names.Bytes(), SheetState::kDamaged, "the table holds 1 name for 2 parts: the file is cut short"},
      {"type 13", odd_type.Bytes(), SheetState::kDamaged, "the record at offset 32 is of type 13, which no sheet holds"},
      {"header", std::string("Schematic FILE\r\n\x1a", 17), SheetState::kDamaged,
       "the file ends inside its header, after 17 bytes"},
      {"no sheet", "Schematic file\r\n" + std::string(40, '\0'), SheetState::kNotASheet,
       "t.sch is not a schematic file: it does not begin with the signature"},
  };
  for (const Case& c : kCases) {
    DrawnSheet drawn = Draw(c.bytes);
    EXPECT_EQ(drawn.state, c.state) << c.what;
    EXPECT_NE(std::find(drawn.notes.begin(), drawn.notes.end(), c.note), drawn.notes.end())
        << c.what << ": " << (drawn.notes.empty() ? "no note" : drawn.notes[0]);
    EXPECT_TRUE(Holds(drawn.canvas.body, "<text class=\"note\"")) << c.what;
  }
  // The wire before the damage is drawn.
  EXPECT_EQ(Draw(cut.Bytes()).canvas.wires, "M1 2L3 4");
  EXPECT_EQ(Draw(short_port.Bytes()).canvas.wires, "M5 6L7 8");
}

TEST(DrawSheetTest, APageShowsTheFirstNotesAndHowManyMore) {
  test::Sheet sheet;
  for (int i = 0; i < 10; ++i) sheet.Raw(5, "j");
  sheet.End();
  DrawnSheet drawn = Draw(sheet.Bytes());
  EXPECT_EQ(drawn.notes.size(), kNotesShown);
  EXPECT_EQ(drawn.note_count, 10u);
  EXPECT_TRUE(Holds(drawn.canvas.body, ">the junction record at offset 60 is too short for its fields</text>"));
  EXPECT_FALSE(Holds(drawn.canvas.body, "offset 64 is too short"));
  EXPECT_TRUE(Holds(drawn.canvas.body, ">... and 2 more</text>"));
}

TEST(DrawSheetTest, TheEditorsOtherObjectsAreDrawn) {
  test::Sheet sheet;
  sheet.Graphics(300, 300).Label(40, 60, "NET1", -1).End();
  DrawnSheet drawn = Draw(sheet.Bytes());
  EXPECT_EQ(drawn.state, SheetState::kGood) << (drawn.notes.empty() ? "" : drawn.notes[0]);
  const std::string& svg = drawn.canvas.body;
  EXPECT_FALSE(drawn.canvas.buses.empty());
  for (const char* piece : {"class=\"entry\"", "class=\"junction\"", "class=\"power\"",
                            "class=\"dashed\"", "class=\"nc\"", "class=\"sheetsym\"", "class=\"labeltext\""}) {
    EXPECT_TRUE(Holds(svg, piece)) << piece;
  }
  // A label of negative size reads upward.
  EXPECT_TRUE(Holds(svg, "transform=\"rotate(-90 38 60)\">NET1</text>")) << svg;
}

TEST(DrawSheetTest, ADashedLineRunsFromItsFirstPointToItsSecond) {
  test::Sheet sheet;
  sheet.DashedLine(120, 160, 540, 160).DashedLine(540, 160, 540, 360).End();
  DrawnSheet drawn = Draw(sheet.Bytes());
  EXPECT_EQ(drawn.state, SheetState::kGood);
  EXPECT_TRUE(Holds(drawn.canvas.body, "<line class=\"dashed\" x1=\"120\" y1=\"160\" x2=\"540\" y2=\"160\"/>"))
      << drawn.canvas.body;
  EXPECT_TRUE(Holds(drawn.canvas.body, "<line class=\"dashed\" x1=\"540\" y1=\"160\" x2=\"540\" y2=\"360\"/>"));
  // One cut after its first point is a damaged record, and not drawn.
  test::Sheet cut;
  cut.Raw(9, std::string("\x10\x00\x20\x00", 4)).End();
  DrawnSheet damaged = Draw(cut.Bytes());
  EXPECT_EQ(damaged.state, SheetState::kDamaged);
  EXPECT_FALSE(Holds(damaged.canvas.body, "class=\"dashed\""));
}

TEST(SheetSvgTest, TheDocumentCoversWhatIsDrawn) {
  test::Sheet sheet;
  sheet.Wire(100, 200, 700, 260).End();
  const std::string svg = SheetSvg(Draw(sheet.Bytes()), "t.sch");
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "viewBox=\"80 180 640 100\"", 0),
            0u)
      << svg.substr(0, 200);
}

// What an XML parser that is not ours says of `document`: "" when it is
// well-formed.
std::string XmlError(std::string_view document) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  std::string error;
  if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_ERROR) {
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
            std::to_string(XML_GetCurrentColumnNumber(parser));
  }
  XML_ParserFree(parser);
  return error;
}

// The same parser's word on whether `text` is UTF-8 made only of characters
// XML allows: the text as the character data of a document.
std::string XmlTextError(std::string text) {
  std::string escaped;
  for (char c : text) {
    if (c == '<') escaped += "&lt;";
    else if (c == '&') escaped += "&amp;";
    else escaped += c;
  }
  return XmlError("<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>" + escaped + "</t>");
}

TEST(XmlCheckTest, TheParserRefusesWhatAPageMustNotHold) {
  EXPECT_EQ(XmlTextError("caf\xc3\xa9 \xe2\x94\x82"), "");
  for (const char* bad : {"a\x01", "caf\xe9", "\xc3", "\xed\xa0\x80", "\xc0\xaf"}) EXPECT_NE(XmlTextError(bad), "") << bad;
  EXPECT_NE(XmlError("<svg><text></svg>"), "");
}

// Whatever bytes the names of a design hold, and wherever a note shows
// them, every page the real program writes is well-formed UTF-8 XML.
TEST(PagesTest, EveryPageParsesWhateverTheNamesHold) {
  namespace fs = std::filesystem;
  test::TempDir temp;
  const fs::path dir = temp.Subdir("TOP");
  std::string long_name;
  while (long_name.size() < 120) long_name += "\xc3\xa9";  // cut by the I/O report inside a character
  long_name += ".sch";
  const std::vector<std::string> links = {"p\x01.sch", "caf\xe9.sch", long_name, "a&b<c>\x1b.sch", "notes\x7f.sch"};
  test::Sheet root;
  root.TitleBlock({.title = "T\x02op"}).LinkColumn(900, 50, links).End();
  test::WriteDesign(dir, {{"TOP.sch", root.Bytes()}, {"notes\x7f.sch", "plain text, no sheet"}});
  test::RunResult result = test::RunProgram("sheetview", dir, {"-o", "view"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "sheetview: no *.L file in the design directory: parts are drawn as boxes\n");
  std::string pages;
  for (std::size_t page = 1; page <= links.size() + 1; ++page) {
    const std::string svg = test::ReadBytes(dir / "view" / ("page" + std::to_string(page) + ".svg"));
    ASSERT_FALSE(svg.empty()) << page;
    EXPECT_EQ(XmlError(svg), "") << "page " << page << "\n" << svg;
    pages += svg;
  }
  // A note keeps the characters of a name that are UTF-8, and shows the
  // piece of one that the report cut off as the code page's.
  EXPECT_NE(pages.find(">" + long_name + " could not be read: I/O error 02 " + long_name.substr(0, 78) + "\xe2\x94\x9c</text>"),
            std::string::npos) << pages;
  EXPECT_EQ(XmlTextError(test::ReadBytes(dir / "view" / "index.html")), "");

  // One sheet of such a name, on standard output.
  for (const std::string& name : {std::string("x\x01y.sch"), std::string("\xff\xfe.sch"), std::string("notes\x7f.sch")}) {
    test::RunResult one = test::RunProgram("sheetview", dir, {name});
    EXPECT_EQ(one.exit_code, 1) << name;
    EXPECT_EQ(XmlError(one.out), "") << name << "\n" << one.out;
  }
}

}  // namespace
}  // namespace sheetkit::view
