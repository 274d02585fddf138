// The conversion in-process: numbers, characters, and what the records
// become in the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kicad.h"
#include "symbols.h"
#include "support/sheet_builder.h"

namespace sheetkit::kicad {
namespace {

TEST(Sheet2kicadCore, MillimetresAreExact) {
  const std::vector<std::pair<long, std::string>> cases = {
      {0, "0"}, {1, "0.254"}, {5, "1.27"}, {10, "2.54"}, {-30, "-7.62"}, {65535, "16645.89"}, {4, "1.016"}};
  for (const auto& [units, mm] : cases) EXPECT_EQ(Millimetres(units), mm) << units;
}

TEST(Sheet2kicadCore, BytesAreCodePage437) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CLK", "CLK"},
      {"\x80", "\xC3\x87"},             // Ç
      {"\xE1", "\xC3\x9F"},             // ß
      {"\xFF", "\xC2\xA0"},             // no-break space
      {"\x1B", "\xE2\x86\x90"},         // ←, as Kalvo's page ties end
      {"\x7F", "\xE2\x8C\x82"},         // ⌂
      {"a\xB0z", "a\xE2\x96\x91z"},     // ░
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(bytes), utf8);
}

Design OnePage(const std::string& bytes, const std::string& library = {}) {
  Design design;
  design.name = "one";
  Page page;
  page.number = 1;
  page.file = "one.sch";
  page.bytes = bytes;
  page.sheet = records::DecodeSheet(reinterpret_cast<std::uint8_t*>(page.bytes.data()), page.bytes.size());
  design.pages.push_back(std::move(page));
  ReadSymbols(library, design.library);
  return design;
}

const std::string& Root(const Conversion& conversion) { return conversion.files.at(1).bytes; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Sheet2kicadCore, NamesTakeOneSpellingAndMeanThemselves) {
  test::Sheet sheet;
  sheet.Wire(100, 100, 200, 100).Label(120, 100, "Clk").Label(150, 100, "CLK").Label(180, 100, "a/b").Label(190, 100, "q{brace}{x}")
      .Bus(100, 300, 400, 300).Label(150, 300, "A[15:0]").Label(200, 300, "say \"hi\"").Port(400, 300, 30, 0x30, "a[0..7]")
      .Wire(500, 100, 600, 100).Label(550, 100, "a3")
      .End();
  std::string bytes = sheet.Bytes();
  Conversion conversion = Convert(OnePage(bytes));
  const std::string& root = Root(conversion);
  EXPECT_EQ(std::count(root.begin(), root.end(), '\n') > 0, true);
  EXPECT_TRUE(Has(root, "(label \"Clk\" (at 30.48 25.4 0)")) << root;
  EXPECT_TRUE(Has(root, "(label \"Clk\" (at 38.1 25.4 0)"));
  EXPECT_FALSE(Has(root, "\"CLK\""));
  EXPECT_TRUE(Has(root, "(label \"a{slash}b\""));
  // A brace with a closing one after it would open a bus group.
  EXPECT_TRUE(Has(root, "(label \"q\xEF\xBD\x9B" "brace}\xEF\xBD\x9B" "x}\""));
  EXPECT_TRUE(Has(root, "(label \"A[15..0]\""));
  EXPECT_TRUE(Has(root, "(label \"say \\\"hi\\\"\""));
  // The port's bus is spelled as the first bus of its prefix, and the wire
  // named a3 is its member, design-wide as the port makes it.
  EXPECT_TRUE(Has(root, "(global_label \"A[0..7]\" (shape bidirectional) (at 101.6 76.2 0)"));
  EXPECT_TRUE(Has(root, "(global_label \"A3\" (shape passive)"));
}

// As kicad-cli 9 reads a label: {brace} is a brace, but a brace with a
// closing one after it opens a bus group whatever stands for it; ~{ ^{ _{
// are markup that keeps the name as written; a range makes a bus. Each
// label here names a wire.
TEST(Sheet2kicadCore, NamesAreWrittenSoThatKicadReadsThemAsTheyAre) {
  struct Case {
    const char* name;
    const char* written;
    const char* told;  // the problem's words, or "" for none
  };
  const Case cases[] = {
      {"q{", "q{brace}", ""},
      {"a}b{", "a}b{brace}", ""},
      {"R{T}S", "R\xEF\xBD\x9BT}S", "bus group"},
      {"{slash}", "\xEF\xBD\x9Bslash}", "bus group"},
      {"${V}", "$\xEF\xBD\x9BV}", "bus group"},
      {"a/b", "a{slash}b", ""},
      {"~{X}", "~{X}", "overbar"},
      {"^{Y}", "^{Y}", "overbar"},
      {"_{Z}", "_{Z}", "overbar"},
      // On a wire a bus name names one net; KiCad would take it for a bus.
      {"D[0..3]", "D\xEF\xBC\xBB" "0..3]", "full-width bracket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Sheet sheet;
    sheet.Wire(100, 100, 200, 100).Label(150, 100, c.name).End();
    std::string bytes = sheet.Bytes();
    const Conversion conversion = Convert(OnePage(bytes));
    EXPECT_TRUE(Has(Root(conversion), "(label \"" + std::string(c.written) + "\" (at 38.1 25.4 0)")) << Root(conversion);
    const std::string told = std::string(c.told);
    EXPECT_EQ(conversion.problems.size(), told.empty() ? 0u : 1u);
    for (const std::string& problem : conversion.problems) {
      EXPECT_TRUE(Has(problem, "one.sch: name " + std::string(c.name) + ": ") && Has(problem, told)) << problem;
    }
  }
}

// The pages are written side by side; what runs through them comes out as
// if they were written one after the other: a name's trouble told once, on
// the page where the name is first met, and the power symbols numbered on
// from page to page.
TEST(Sheet2kicadCore, PagesWrittenSideBySideAreWrittenInTheirOrder) {
  std::vector<std::string> sheets;
  sheets.push_back(test::Sheet().Wire(100, 100, 200, 100).Label(150, 100, "R{T}S").Power(300, 300, 0, "VCC").End().Bytes());
  sheets.push_back(test::Sheet()
                       .Wire(100, 100, 200, 100)
                       .Label(150, 100, "R{T}S")
                       .Power(300, 300, 0, "VCC")
                       .Power(400, 300, 0, "~{P}")
                       .End()
                       .Bytes());
  sheets.push_back(test::Sheet().Power(300, 300, 0, "~{P}").Power(400, 300, 0, "GND").End().Bytes());
  Design design;
  design.name = "three";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    Page page;
    page.number = static_cast<unsigned>(i + 1);
    page.file = "p" + std::to_string(i + 1) + ".sch";
    page.bytes = sheets[i];
    page.sheet = records::DecodeSheet(reinterpret_cast<std::uint8_t*>(page.bytes.data()), page.bytes.size());
    design.pages.push_back(std::move(page));
  }
  const Conversion conversion = Convert(design);
  ASSERT_EQ(conversion.problems.size(), 2U);
  EXPECT_TRUE(Has(conversion.problems[0], "p1.sch: name R{T}S: ")) << conversion.problems[0];
  EXPECT_TRUE(Has(conversion.problems[1], "p2.sch: name ~{P}: ")) << conversion.problems[1];
  // Files: the project, then the pages in order.
  const std::string* pages[] = {&conversion.files.at(1).bytes, &conversion.files.at(2).bytes,
                                &conversion.files.at(3).bytes};
  EXPECT_TRUE(Has(*pages[0], "\"#PWR0001\"") && !Has(*pages[0], "#PWR0002"));
  EXPECT_TRUE(Has(*pages[1], "\"#PWR0002\"") && Has(*pages[1], "\"#PWR0003\"") && !Has(*pages[1], "#PWR0004"));
  EXPECT_TRUE(Has(*pages[2], "\"#PWR0004\"") && Has(*pages[2], "\"#PWR0005\""));
}

TEST(Sheet2kicadCore, PartsCarryTheirFieldsAndTheTitleBlockItsTexts) {
  test::Sheet sheet;
  std::vector<test::AttributeField> fields(8);
  fields[0] = {5, 20, "5%"};
  fields[7] = {0, 30, "AXIAL400"};
  sheet.TitleBlock({.document_number = "SK-1", .revision = "B", .title = "Power", .organization = "Works",
                    .address1 = "1 Lane", .address4 = "Town", .sheet_size = 3, .date = "1-JAN-1990"})
      .Part({.reference = "R1", .value = "10k", .symbol = "RES", .x = 200, .y = 100, .reference_dx = 10,
             .reference_dy = -10, .orientation = 0xA0, .flags = 0x04, .attributes = fields})
      .End();
  std::string bytes = sheet.Bytes();
  Conversion conversion =
      Convert(OnePage(bytes, "'RES'\n1 1 1\nL1\t1\tPAS\t'A'\nR1\t2\tPAS\t'B'\n"));
  EXPECT_TRUE(conversion.problems.empty());
  const std::string& root = Root(conversion);
  EXPECT_TRUE(Has(root, "(paper \"D\")"));
  EXPECT_TRUE(Has(root, "(title \"Power\")\n    (date \"1-JAN-1990\")\n    (rev \"B\")\n    (company \"Works\")\n"
                        "    (comment 4 \"1 Lane\")\n    (comment 3 \"\")\n    (comment 2 \"\")\n    (comment 1 \"Town\")\n"
                        "    (comment 5 \"SK-1\")"))
      << root;
  // Mirrored and turned 90 degrees: KiCad's angle runs the other way.
  EXPECT_TRUE(Has(root, "(symbol (lib_id \"sheetkit:RES\") (at 50.8 25.4 270) (mirror y)"));
  EXPECT_TRUE(Has(root, "(property \"Reference\" \"R1\" (id 0) (at 53.34 22.86 0) (effects (font (size 1.27 1.27)) "
                        "(justify left)))"));
  EXPECT_TRUE(Has(root, "(property \"Value\" \"10k\" (id 1) (at 50.8 27.94 0) (effects (font (size 1.27 1.27)) "
                        "(justify left) hide))"));
  EXPECT_TRUE(Has(root, "(property \"Footprint\" \"AXIAL400\" (id 2) (at 50.8 33.02 0)"));
  EXPECT_TRUE(Has(root, "(property \"Field1\" \"5%\" (id 4) (at 52.07 30.48 0)"));
}

TEST(Sheet2kicadCore, WiresAreSplitWhereTheSheetsJoinThem) {
  test::Sheet sheet;
  // A T at (150, 100) and a dot where two wires cross at (300, 100).
  sheet.Wire(100, 100, 400, 100).Wire(150, 100, 150, 200).Wire(300, 50, 300, 150).Junction(300, 100)
      .Wire(350, 50, 350, 150)  // crosses without a dot: stays whole
      .End();
  std::string bytes = sheet.Bytes();
  const Conversion conversion = Convert(OnePage(bytes));
  const std::string& root = Root(conversion);
  for (const char* piece : {"(xy 25.4 25.4) (xy 38.1 25.4)", "(xy 38.1 25.4) (xy 76.2 25.4)",
                            "(xy 76.2 25.4) (xy 101.6 25.4)", "(xy 76.2 12.7) (xy 76.2 25.4)",
                            "(xy 76.2 25.4) (xy 76.2 38.1)", "(xy 88.9 12.7) (xy 88.9 38.1)",
                            "(junction (at 38.1 25.4)", "(junction (at 76.2 25.4)"}) {
    EXPECT_TRUE(Has(root, piece)) << piece << "\n" << root;
  }
  EXPECT_FALSE(Has(root, "(junction (at 88.9 25.4)"));
}

TEST(Sheet2kicadCore, BusEntriesStandAtTheirBusEndWhereTheyMeetABusAndAWire) {
  test::Sheet sheet;
  // All reach the bus at x = 310, 10 up: one from the right (direction 1),
  // one from the left (direction 0) onto a wire that crosses the bus, one
  // with no wire at its other end.
  sheet.Bus(310, 100, 310, 300).BusEntry(320, 130, 1).Wire(320, 130, 360, 130)
      .Wire(250, 190, 400, 190).BusEntry(300, 200, 0).Wire(260, 200, 300, 200)
      .BusEntry(300, 260, 0)
      .End();
  std::string bytes = sheet.Bytes();
  const Conversion conversion = Convert(OnePage(bytes));
  const std::string& root = Root(conversion);
  EXPECT_TRUE(Has(root, "(bus_entry (at 78.74 30.48) (size 2.54 2.54)")) << root;
  // KiCad takes an entry for joined only at a bus segment's end: the bus is
  // cut there.
  EXPECT_TRUE(Has(root, "(bus (pts (xy 78.74 25.4) (xy 78.74 30.48))"));
  EXPECT_TRUE(Has(root, "(bus (pts (xy 78.74 30.48) (xy 78.74 48.26))"));
  EXPECT_TRUE(Has(root, "(polyline (pts (xy 78.74 48.26) (xy 76.2 50.8)) (stroke (width 0) (type default))"));
  EXPECT_TRUE(Has(root, "(polyline (pts (xy 78.74 63.5) (xy 76.2 66.04)) (stroke (width 0) (type default))"));
  EXPECT_EQ(root.find("(bus_entry (at 78.74 48.26)"), std::string::npos);
  EXPECT_EQ(root.find("(bus_entry (at 78.74 63.5)"), std::string::npos);
}

}  // namespace
}  // namespace sheetkit::kicad
