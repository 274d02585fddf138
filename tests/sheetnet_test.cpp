// sheetnet run in a small design directory: every output byte for byte,
// what it says on standard error, and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>
#include <string>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

// Writes small designs into temporary directories, runs sheetnet on them and compares the report,
// the JSON, the parts list and the KiCad netlist with text spelled out here. Most tests share
// SmallBoard and this library, whose one symbol R has pins 1 (A) and 2 (B). kReportPattern is the
// report for that board: ReportFor completes it for the whole comparison, and the tests with a bad
// third page cut its Nets section out. A change to SmallBoard therefore has to be carried into the
// pattern and into the JSON, parts list and netlist texts.
constexpr std::string_view kLibrary =
    "PREFIX\r\nEND\r\n\r\n'R'\r\nREFERENCE 'R'\r\n1 1 1\r\nL1\t1\tPAS\t'A'\r\nR1\t2\tPAS\t'B'\r\n\r\n";

// Page 1: R1 (pins at (70, 110) and (150, 110)) wired to a power object VCC
// and to a port SIG. Page 2 (linked in capitals, named in small letters):
// R2 with a footprint, its pin 1 wired to a port sig.
Design SmallBoard(bool missing_page = false) {
  PartFields r1{.reference = "R1", .value = "1k", .symbol = "R"};
  PartFields r2{.reference = "R2", .value = "2k2", .symbol = "R"};
  // The attribute at index 7 is the one that comes out as the footprint, so the list is first made
  // long enough to hold it.
  r2.attributes.resize(8);
  r2.attributes[7].text = "0805";
  std::vector<std::string> links = {"P2.SCH"};
  // The page is linked but not supplied: it stays missing unless the caller adds P3.SCH to the
  // design.
  if (missing_page) links.push_back("P3.SCH");
  Sheet root;
  root.TitleBlock({.title = "ROOT"})
      .Part(r1)
      .Wire(150, 110, 250, 110)
      .Port(250, 110, 30, 0, "SIG")
      .Wire(70, 110, 40, 110)
      .Power(40, 110, 0, "VCC")
      .LinkColumn(3000, 10, links)
      .End();
  Sheet second;
  // The port sig meets SIG of page 1 once letter case is folded. This joins R2.1 to R1.2 across
  // the pages and also brings the letter-case problem at (20, 110), where this port stands.
  second.TitleBlock({.title = "SECOND"}).Part(r2).Wire(70, 110, 20, 110).Port(20, 110, 30, 0, "sig").End();
  // The tests name no root on the command line; they count on 1.sch being taken for it.
  return {{"1.sch", root.Bytes()}, {"p2.sch", second.Bytes()}, {"parts.L", std::string(kLibrary)}};
}

// Four pins make three nets: R1.2 and R2.1 share SIG, R1.1 is alone on VCC, and R2.2 is alone
// without a name. A power object is no pin, so VCC still counts as a net of one pin. ReportFor
// puts the file name of the second page where PAGE2 stands.
constexpr std::string_view kReportPattern =
    "Design board: 2 pages, 2 parts, 3 nets\n"
    "\n"
    "Nets\n"
    "  SIG  pages 1, 2\n"
    "    R1.2 (B) R2.1 (A)\n"
    "  VCC  page 1\n"
    "    R1.1 (A)\n"
    "  (unnamed)  page 2\n"
    "    R2.2 (B)\n"
    "\n"
    "Parts\n"
    "  page 1 1.sch \"ROOT\"\n"
    "    R1  1k  R\n"
    "  page 2 PAGE2 \"SECOND\"\n"
    "    R2  2k2  R  0805\n"
    "\n"
    "Problems\n"
    "  page 1 (70, 110) single-pin: net VCC has one pin (R1.1) and no no-connect\n"
    "  page 2 (20, 110) letter-case: names SIG and sig join only because letter case is folded\n"
    "  page 2 (150, 110) single-pin: net of R2.2 has one pin (R2.2) and no no-connect\n";

// The second page's file as the report names it: its real name where the
// letter-case lookup finds it, the name as linked on Windows, which opens it
// as written.
std::string Page2() { return ForSystem<std::string>("p2.sch", "P2.SCH"); }

// Only the first PAGE2 is replaced, so the pattern must hold it exactly once; if it were absent,
// replace would throw out_of_range. The 5 is the length of that word.
std::string ReportFor() {
  std::string report(kReportPattern);
  report.replace(report.find("PAGE2"), 5, Page2());
  return report;
}

TEST(SheetnetTest, ReportsNetsPartsAndProblems) {
  TempDir tmp;
  const auto dir = tmp.Subdir("board");
  WriteDesign(dir, SmallBoard());
  // sheetnet only reads the design; the snapshot is compared after the run to show that nothing in
  // the directory was changed or added.
  const auto before = Snapshot(dir);
  RunResult r = RunProgram("sheetnet", dir, std::vector<std::string>{});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, ReportFor());
  // The note on the libraries goes to standard error, so standard output is the same report with
  // and without --library.
  EXPECT_EQ(r.err, "sheetnet: libraries: parts.L\n");
  EXPECT_EQ(Snapshot(dir), before);
  // A library named on the command line: nothing said of it.
  r = RunProgram("sheetnet", dir, {"--library", "parts.L"});
  EXPECT_EQ(r.out, ReportFor());
  EXPECT_EQ(r.err, "");
}

// The report lists named nets in the natural order of their names (digits
// by value, letter case folded), not as the design sorts them (by the folded
// text, which puts A10 before A2), and the unnamed after them.
TEST(SheetnetTest, ReportListsNetsInTheNaturalOrderOfTheirNames) {
  TempDir tmp;
  const auto dir = tmp.Subdir("order");
  // R1 carries A10 and a3, R2 carries A2 and leaves its pin 2 open. R2 stands at y 300, which puts
  // its pins at (70, 310) and (150, 310), clear of R1's wires.
  Sheet root;
  root.TitleBlock({.title = "ORDER"})
      .Part({.reference = "R1", .value = "1k", .symbol = "R"})
      .Wire(70, 110, 40, 110)
      .Port(40, 110, 30, 0, "A10")
      .Wire(150, 110, 250, 110)
      .Port(250, 110, 30, 0, "a3")
      .Part({.reference = "R2", .value = "1k", .symbol = "R", .y = 300})
      .Wire(70, 310, 40, 310)
      .Port(40, 310, 30, 0, "A2")
      .End();
  WriteDesign(dir, {{"1.sch", root.Bytes()}, {"parts.L", std::string(kLibrary)}});
  RunResult r = RunProgram("sheetnet", dir, std::vector<std::string>{});
  EXPECT_EQ(r.exit_code, 0);
  // By value 2 comes before 3 and 3 before 10, and the small a of a3 makes no difference. The
  // problems are not in this order: they go by place, x first and then y, so A10 at (70, 110)
  // leads and A2 at (70, 310) follows.
  EXPECT_EQ(r.out,
            "Design order: 1 pages, 2 parts, 4 nets\n"
            "\n"
            "Nets\n"
            "  A2  page 1\n"
            "    R2.1 (A)\n"
            "  a3  page 1\n"
            "    R1.2 (B)\n"
            "  A10  page 1\n"
            "    R1.1 (A)\n"
            "  (unnamed)  page 1\n"
            "    R2.2 (B)\n"
            "\n"
            "Parts\n"
            "  page 1 1.sch \"ORDER\"\n"
            "    R1  1k  R\n"
            "    R2  1k  R\n"
            "\n"
            "Problems\n"
            "  page 1 (70, 110) single-pin: net A10 has one pin (R1.1) and no no-connect\n"
            "  page 1 (70, 310) single-pin: net A2 has one pin (R2.1) and no no-connect\n"
            "  page 1 (150, 110) single-pin: net a3 has one pin (R1.2) and no no-connect\n"
            "  page 1 (150, 310) single-pin: net of R2.2 has one pin (R2.2) and no no-connect\n");
  // The JSON document keeps the design's order.
  r = RunProgram("sheetnet", dir, {"--json"});
  const auto doc = nlohmann::json::parse(r.out);
  std::vector<std::string> names;
  for (const auto& net : doc["nets"]) names.push_back(net["name"]);
  // As folded text a10 comes before a2, because the character 1 is less than 2. The net without a
  // name is last here too, although an empty text would sort first.
  EXPECT_EQ(names, (std::vector<std::string>{"A10", "A2", "a3", ""}));
}

TEST(SheetnetTest, WritesJsonBomAndKicadNetlist) {
  TempDir tmp;
  const auto dir = tmp.Subdir("board");
  WriteDesign(dir, SmallBoard());
  using Json = nlohmann::ordered_json;
  // Builds one pin of a net with its keys in the order the program writes them. ordered_json keeps
  // that order, and the comparison is of text, so swapping two keys here would fail the test.
  auto node = [](const char* ref, const char* pin, const char* name, int page) {
    return Json{{"ref", ref}, {"pin", pin}, {"pin_name", name}, {"type", "PAS"}, {"page", page}};
  };
  auto problem = [](int page, int x, int y, const char* kind, const char* text) {
    return Json{{"page", page}, {"x", x}, {"y", y}, {"kind", kind}, {"text", text}};
  };
  // Braces become an object where each element is a pair that starts with a string, and an array
  // otherwise. An empty array has to be written Json::array(), since empty braces do not give one.
  Json want = {
      {"design", "board"},
      {"pages", {{{"page", 1}, {"file", "1.sch"}, {"title", "ROOT"}}, {{"page", 2}, {"file", Page2()}, {"title", "SECOND"}}}},
      {"parts",
       {{{"ref", "R1"}, {"value", "1k"}, {"symbol", "R"}, {"footprint", ""}, {"page", 1}, {"x", 100}, {"y", 100}, {"has_symbol", true}},
        {{"ref", "R2"}, {"value", "2k2"}, {"symbol", "R"}, {"footprint", "0805"}, {"page", 2}, {"x", 100}, {"y", 100}, {"has_symbol", true}}}},
      {"nets",
       {{{"name", "SIG"}, {"names", {"SIG"}}, {"pages", {1, 2}}, {"nodes", {node("R1", "2", "B", 1), node("R2", "1", "A", 2)}}},
        {{"name", "VCC"}, {"names", {"VCC"}}, {"pages", {1}}, {"nodes", {node("R1", "1", "A", 1)}}},
        {{"name", ""}, {"names", Json::array()}, {"pages", {2}}, {"nodes", {node("R2", "2", "B", 2)}}}}},
      {"problems",
       {problem(1, 70, 110, "single-pin", "net VCC has one pin (R1.1) and no no-connect"),
        problem(2, 20, 110, "letter-case", "names SIG and sig join only because letter case is folded"),
        problem(2, 150, 110, "single-pin", "net of R2.2 has one pin (R2.2) and no no-connect")}},
  };
  RunResult r = RunProgram("sheetnet", dir, {"--json"});
  EXPECT_EQ(r.exit_code, 0);
  // The program's layout is an indent of two and one newline at the end.
  EXPECT_EQ(r.out, want.dump(2) + "\n");

  r = RunProgram("sheetnet", dir, {"--bom", "-o", "bom.csv"});
  EXPECT_EQ(r.exit_code, 0);
  // With -o everything goes into the file, and nothing may be left on standard output.
  EXPECT_EQ(r.out, "");
  // Lines end in CR LF. The two resistors differ in value and footprint, so they take a row each
  // with quantity 1; R1 has no footprint and leaves that field empty.
  EXPECT_EQ(ReadBytes(dir / "bom.csv"), "value,symbol,footprint,quantity,references\r\n1k,R,,1,R1\r\n2k2,R,0805,1,R2\r\n");

  // The output named is written as a shell's redirection writes it: through
  // a link, into what stands there (a device such as /dev/null stays one).
  std::filesystem::create_symlink("real.csv", dir / "linked.csv");
  // real.csv does not exist yet, so the link points at nothing and the program has to create the
  // file through it.
  r = RunProgram("sheetnet", dir, {"--bom", "-o", "linked.csv"});
  EXPECT_EQ(r.exit_code, 0);
  // A program that wrote a new file and renamed it over the output would have replaced the link
  // with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "linked.csv"));
  EXPECT_EQ(ReadBytes(dir / "real.csv"), ReadBytes(dir / "bom.csv"));

  r = RunProgram("sheetnet", dir, {"--kicad"});
  EXPECT_EQ(r.exit_code, 0);
  // Nets are numbered from 1 in the order of the JSON, and so are the parts in their tstamps.
  // KiCad needs a name for each net, so the one without a name is called after its pin,
  // unconnected-(R2-Pad2). R1 has no footprint line at all, where R2 has one, and PAS is written
  // as passive.
  EXPECT_EQ(r.out,
            "(export (version \"E\")\n"
            "  (design\n"
            "    (source \"board\")\n"
            "    (tool \"sheetnet (sheetkit) " SHEETKIT_VERSION "\"))\n"
            "  (components\n"
            "    (comp (ref \"R1\")\n"
            "      (value \"1k\")\n"
            "      (libsource (lib \"sheetkit\") (part \"R\") (description \"\"))\n"
            "      (sheetpath (names \"/\") (tstamps \"/\"))\n"
            "      (tstamps \"00000000-0000-0000-0000-000000000001\"))\n"
            "    (comp (ref \"R2\")\n"
            "      (value \"2k2\")\n"
            "      (footprint \"0805\")\n"
            "      (libsource (lib \"sheetkit\") (part \"R\") (description \"\"))\n"
            "      (sheetpath (names \"/\") (tstamps \"/\"))\n"
            "      (tstamps \"00000000-0000-0000-0000-000000000002\")))\n"
            "  (nets\n"
            "    (net (code \"1\") (name \"SIG\") (class \"Default\")\n"
            "      (node (ref \"R1\") (pin \"2\") (pinfunction \"B\") (pintype \"passive\"))\n"
            "      (node (ref \"R2\") (pin \"1\") (pinfunction \"A\") (pintype \"passive\")))\n"
            "    (net (code \"2\") (name \"VCC\") (class \"Default\")\n"
            "      (node (ref \"R1\") (pin \"1\") (pinfunction \"A\") (pintype \"passive\")))\n"
            "    (net (code \"3\") (name \"unconnected-(R2-Pad2)\") (class \"Default\")\n"
            "      (node (ref \"R2\") (pin \"2\") (pinfunction \"B\") (pintype \"passive\")))))\n");
}

// Parts whose pins are unknown: R2's symbol is in no library, and R3 has no
// entry in the name table (the table cut short behind R2's, as in a file cut
// off there). The report says how many; the JSON marks them and tells each.
TEST(SheetnetTest, PartsWithoutASymbolAreCountedMarkedAndTold) {
  // R1 and R2 side by side, a wire from R1's pin 2 to where R2's pin 1 would
  // be; R3 below them.
  auto sheet = [](bool short_table) {
    Sheet root;
    // R2 stands 200 to the right of R1, so with the symbol R its pin 1 would be at (270, 110),
    // where the wire ends. Its value R is also the name of a symbol in the library, but only its
    // symbol name XYZ may be looked up.
    root.TitleBlock({.title = "PINS"})
        .Part({.reference = "R1", .value = "1k", .symbol = "R"})
        .Part({.reference = "R2", .value = "R", .symbol = "XYZ", .x = 300})
        .Part({.reference = "R3", .value = "1k", .symbol = "R", .y = 300})
        .Wire(150, 110, 270, 110);
    // Entries go to the parts in order: R1 gets R, R2 gets XYZ, and nothing is left for R3.
    if (short_table) root.NameTable({"R", "XYZ"});
    return root.End().Bytes();
  };
  TempDir tmp;
  const auto dir = tmp.Subdir("unknown");
  WriteDesign(dir, {{"1.sch", sheet(true)}, {"parts.L", std::string(kLibrary)}});
  RunResult r = RunProgram("sheetnet", dir, {"--library", "parts.L"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // Only R1 brings pins, hence two nets for three parts. R3 shows an empty symbol column because
  // its symbol name is lost with the table entry, while R2 still shows XYZ. The wire from R1.2
  // ends at (270, 110) with nothing there, so it is told both as a loose wire end and through the
  // single pin of its net.
  EXPECT_EQ(r.out,
            "Design unknown: 1 pages, 3 parts, 2 nets\n"
            "\n"
            "Nets\n"
            "  (unnamed)  page 1\n"
            "    R1.1 (A)\n"
            "  (unnamed)  page 1\n"
            "    R1.2 (B)\n"
            "\n"
            "Parts\n"
            "  page 1 1.sch \"PINS\"\n"
            "    R1  1k  R\n"
            "    R2  R  XYZ  (no symbol)\n"
            "    R3  1k    (no symbol)\n"
            "\n"
            "2 parts have no symbol in the libraries: their pins are unknown\n"
            "\n"
            "Problems\n"
            "  page 1 (300, 100) no-symbol: part R2: symbol XYZ is in no library (its pins are unknown)\n"
            "  page 1 (100, 300) no-table-entry: part R3 has no entry in the name table\n"
            "  page 1 (270, 110) unconnected-wire-end: wire end meets nothing\n"
            "  page 1 (70, 110) single-pin: net of R1.1 has one pin (R1.1) and no no-connect\n"
            "  page 1 (150, 110) single-pin: net of R1.2 has one pin (R1.2) and no no-connect\n");

  using Json = nlohmann::ordered_json;
  r = RunProgram("sheetnet", dir, {"--library", "parts.L", "--json"});
  EXPECT_EQ(r.exit_code, 0);
  const Json doc = Json::parse(r.out);
  auto part = [](const char* ref, const char* value, const char* symbol, int x, int y, bool has_symbol) {
    return Json{{"ref", ref}, {"value", value}, {"symbol", symbol}, {"footprint", ""}, {"page", 1},
                {"x", x},     {"y", y},         {"has_symbol", has_symbol}};
  };
  // has_symbol is false for both kinds of failure; the symbol text tells them apart, XYZ for R2
  // and empty for R3.
  EXPECT_EQ(doc["parts"], (Json{part("R1", "1k", "R", 100, 100, true), part("R2", "R", "XYZ", 300, 100, false),
                                part("R3", "1k", "", 100, 300, false)}));
  auto problem = [](int x, int y, const char* kind, const char* text) {
    return Json{{"page", 1}, {"x", x}, {"y", y}, {"kind", kind}, {"text", text}};
  };
  // The same five problems in the same order as in the report.
  EXPECT_EQ(doc["problems"],
            (Json{problem(300, 100, "no-symbol", "part R2: symbol XYZ is in no library (its pins are unknown)"),
                  problem(100, 300, "no-table-entry", "part R3 has no entry in the name table"),
                  problem(270, 110, "unconnected-wire-end", "wire end meets nothing"),
                  problem(70, 110, "single-pin", "net of R1.1 has one pin (R1.1) and no no-connect"),
                  problem(150, 110, "single-pin", "net of R1.2 has one pin (R1.2) and no no-connect")}));
  // Only the pins of R1 are in nets.
  std::vector<std::string> nodes;
  // Gathers the pins of all nets in one list, so that a pin made up for R2 or R3 would show
  // wherever it had been put.
  for (const auto& net : doc["nets"]) {
    for (const auto& node : net["nodes"]) nodes.push_back(node["ref"].get<std::string>() + "." + node["pin"].get<std::string>());
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"R1.1", "R1.2"}));

  // With the whole table, only R2 lacks its symbol.
  WriteDesign(dir, {{"1.sch", sheet(false)}});
  r = RunProgram("sheetnet", dir, {"--library", "parts.L"});
  EXPECT_EQ(r.exit_code, 0);
  // R3 now shows its symbol and no mark, and the count changes to the singular, "1 part has".
  EXPECT_NE(r.out.find("    R3  1k  R\n\n1 part has no symbol in the libraries: their pins are unknown\n\nProblems\n"),
            std::string::npos)
      << r.out;
}

TEST(SheetnetTest, AMissingPageIsToldAndTheRestPrinted) {
  TempDir tmp;
  const auto dir = tmp.Subdir("board");
  WriteDesign(dir, SmallBoard(true));
  RunResult r = RunProgram("sheetnet", dir, {"--library", "parts.L"});
  // The exit code tells that a page failed, although the report is still printed.
  EXPECT_EQ(r.exit_code, 1);
  const std::string_view report = kReportPattern;
  // Cuts the pattern from the Nets heading up to the Parts heading. A page that cannot be read
  // must leave the nets of the other two pages exactly as they are without it.
  const std::string nets(report.substr(report.find("\nNets\n"), report.find("\nParts\n") - report.find("\nNets\n")));
  EXPECT_NE(r.out.find(nets), std::string::npos) << r.out;
  // No title follows the file name, because nothing of the page was read.
  EXPECT_NE(r.out.find("  page 3 P3.SCH (could not be read)\n"), std::string::npos) << r.out;
  // The problem concerns the whole page, so its place is (0, 0). The text is compared only up to
  // the colon; the reason after it is not fixed by this test.
  EXPECT_NE(r.out.find("  page 3 (0, 0) unreadable-sheet: P3.SCH could not be read: "), std::string::npos) << r.out;
}

TEST(SheetnetTest, ADamagedPageIsToldAndTheRestPrinted) {
  // One way to spoil the third page: bytes is the file's content, why the reason the program must
  // give, and what labels the case in a failure message.
  struct Case {
    const char* what;
    std::string bytes;
    std::string why;
    std::string listed;  // the page's line among the parts
  };
  Sheet cut;
  cut.TitleBlock({.title = "CUT"});
  // Taken before the wire is added, so this is where the wire's record begins and the offset the
  // message must name.
  const std::size_t wire_at = cut.Offset();
  cut.Wire(10, 10, 50, 10).End();
  // Keeps six bytes of the wire's record: enough for it to have begun, too few for it to be whole.
  // The title block before it stays intact, so the title CUT is still listed.
  std::string cut_bytes = cut.Bytes().substr(0, wire_at + 6);
  Sheet odd;
  odd.TitleBlock({.title = "ODD"});
  const std::size_t odd_at = odd.Offset();
  // A record with an otherwise sound file around it, so that its type, 13, is the only thing to
  // object to.
  odd.Raw(13, "xyz").End();
  // The listed line shows a title where the title block was read before the damage was met. The
  // file without a signature yields none.
  const Case kCases[] = {
      {"a record cut off", cut_bytes, "the record at offset " + std::to_string(wire_at) + " runs past the end of the file",
       "  page 3 P3.SCH \"CUT\" (damaged)\n"},
      {"no signature", "Not a schematic file at all, but long enough\r\n", "it does not begin with the signature",
       "  page 3 P3.SCH (damaged)\n"},
      {"a type no sheet holds", odd.Bytes(), "the record at offset " + std::to_string(odd_at) + " is of type 13, which no sheet holds",
       "  page 3 P3.SCH \"ODD\" (damaged)\n"},
  };
  const std::string_view report = kReportPattern;
  const std::string nets(report.substr(report.find("\nNets\n"), report.find("\nParts\n") - report.find("\nNets\n")));
  for (const Case& c : kCases) {
    TempDir tmp;
    const auto dir = tmp.Subdir("board");
    Design design = SmallBoard(true);
    // Stored under the very spelling the root links to, so the page is found whether or not the
    // system's file names heed letter case.
    design["P3.SCH"] = c.bytes;
    WriteDesign(dir, design);
    RunResult r = RunProgram("sheetnet", dir, {"--library", "parts.L"});
    EXPECT_EQ(r.exit_code, 1) << c.what;
    // Pages 1 and 2 must give the same nets as on the sound board, whatever the third page holds.
    EXPECT_NE(r.out.find(nets), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.listed), std::string::npos) << c.what << "\n" << r.out;
    // Here the reason is the program's own wording, so the line is compared to its end, offset
    // included.
    EXPECT_NE(r.out.find("  page 3 (0, 0) damaged-sheet: P3.SCH is damaged: " + c.why + "\n"), std::string::npos)
        << c.what << "\n" << r.out;
  }
}

TEST(SheetnetTest, CommandLine) {
  TempDir tmp;
  const auto dir = tmp.Subdir("board");
  // A sound design is in place, so a failure further down comes from the arguments and not from
  // the directory.
  WriteDesign(dir, SmallBoard());
  RunResult help = RunProgram("sheetnet", dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 can match only at the start, so this asks that the help begin with the
  // usage line; more text may follow.
  EXPECT_EQ(help.out.rfind("Usage: sheetnet [--library FILE.L]... [--json | --bom | --kicad] [-o FILE]\n", 0), 0u);
  for (const char* word : {"-h", "/?"}) EXPECT_EQ(RunProgram("sheetnet", dir, {word}).out, help.out) << word;
  EXPECT_EQ(RunProgram("sheetnet", dir, {"--version"}).out, "sheetnet (sheetkit) " SHEETKIT_VERSION "\n");
  // Two output forms at once, an unknown option, -o and --library without their values, -o given
  // twice, and --help beside another option, which is accepted only alone.
  const std::vector<std::string> kWrong[] = {{"--json", "--bom"}, {"--frob"}, {"-o"}, {"--library"}, {"-o", "a", "-o", "b"}, {"--json", "--help"}};
  for (const auto& args : kWrong) {
    RunResult r = RunProgram("sheetnet", dir, args);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    // On a wrong command line standard output holds the usage line and nothing else.
    EXPECT_EQ(r.out, "Usage: sheetnet [--library FILE.L]... [--json | --bom | --kicad] [-o FILE]\n") << args[0];
  }
}

}  // namespace
}  // namespace sheetkit::test
