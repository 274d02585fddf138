// KiCad judges sheet2kicad: designs built as the editor writes them are
// converted, and kicad-cli's netlist of the project must group the pins
// exactly as the sheets' join rules do; its ERC must find nothing the
// conversion caused, every page must plot, its bill of materials must list
// the parts, and a second conversion must write the same bytes.
//
// kicad-cli runs with a HOME of its own. Without it these tests fail when
// CI=true and are skipped, with a line that says so, elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <variant>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"
#include "records.h"
#include "support/sheet_builder.h"
#include "support/wired_design.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

using Net = std::set<std::string>;  // "U1-3": reference and pin number
using Partition = std::set<Net>;

// kicad-cli as the shell would find it: the first on PATH.
std::string KicadCli() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(end > at ? dirs.substr(at, end - at) : ".") / "kicad-cli";
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    if (fs::is_regular_file(status) && (status.permissions() & fs::perms::others_exec) != fs::perms::none) {
      return candidate.string();
    }
    at = end + 1;
  }
  return {};
}

#define REQUIRE_KICAD()                                                                     \
  do {                                                                                      \
    if (KicadCli().empty()) {                                                               \
      const char* ci = std::getenv("CI");                                                   \
      if (ci && std::string(ci) == "true") FAIL() << "kicad-cli is missing (scripts/deps test installs it)"; \
      GTEST_SKIP() << "kicad-cli is not installed: KiCad's judgement skipped";              \
    }                                                                                       \
  } while (0)

// Runs kicad-cli with `args` in `dir`, HOME in a directory of its own.
int Kicad(const fs::path& dir, const std::string& args) {
  fs::path home = dir / ".kicad-home";
  fs::create_directories(home);
  std::string command = "cd '" + dir.string() + "' && HOME='" + home.string() + "' " + KicadCli() + " " + args +
                        " >'" + (home / "out.txt").string() + "' 2>&1";
  return std::system(command.c_str());
}

// The nets of kicad-cli's netlist, the nodes of power symbols left out.
Partition NetlistPartition(const std::string& text) {
  Partition nets;
  const std::regex node(R"re(\(node \(ref "([^"]*)"\) \(pin "([^"]*)"\))re");
  std::size_t at = text.find("(nets");
  while ((at = text.find("(net ", at)) != std::string::npos) {
    std::size_t end = text.find("(net ", at + 5);
    std::string body = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    Net net;
    for (std::sregex_iterator it(body.begin(), body.end(), node), stop; it != stop; ++it) {
      if ((*it)[1].str().starts_with("#")) continue;
      net.insert((*it)[1].str() + "-" + (*it)[2].str());
    }
    if (!net.empty()) nets.insert(net);
    at = end;
  }
  return nets;
}

std::string Show(const Partition& partition) {
  std::string out;
  for (const Net& net : partition) {
    out += "{";
    for (const std::string& node : net) out += " " + node;
    out += " }\n";
  }
  return out;
}

// A library source as DRUV writes it.
constexpr const char* kLibrary =
    "PREFIX\nEND\n\n"
    "'RES'\nREFERENCE 'R'\n1 1 1\nL1\t1\tPAS\t'A'\nR1\t2\tPAS\t'B'\n\n"
    "'CHIP'\nREFERENCE 'U'\n2 2 1\nL1\t1\tIN\t'I'\nR2\t2\tOUT\t'O'\nT1\t3\tI/O\t'D'\nB2\t4\tHiZ\t'Z'\n\n"
    "'PWRCHIP'\nREFERENCE 'U'\n1 1 1\nL1\t1\tPAS\t'X'\nT1\t2\tPWR\t'VCC'\n\n";

// RES upright at (x, y) has its pin 1 at (x - 30, y + 10), its pin 2 at
// (x + 50, y + 10).

struct Page {
  std::string file;
  Sheet sheet;
};

// A design of pages whose root links the others; the directory is named
// after the root.
fs::path WriteJudgedDesign(const TempDir& temp, std::vector<Page>& pages) {
  fs::path dir = temp.Subdir("judged");
  std::vector<std::string> others;
  for (std::size_t i = 1; i < pages.size(); ++i) others.push_back(pages[i].file);
  if (!others.empty()) pages[0].sheet.LinkColumn(3000, 100, others);
  Design design;
  for (Page& page : pages) design[page.file] = page.sheet.End().Bytes();
  design["parts.L"] = kLibrary;
  WriteDesign(dir, design);
  return dir;
}

struct Judged {
  Partition nets;
  std::string erc;
  int exit_code = -1;
  std::string out;
};

Judged ConvertAndJudge(const fs::path& dir) {
  Judged judged;
  RunResult run = RunProgram("sheet2kicad", dir, {"-o", "kicad"});
  judged.exit_code = run.exit_code;
  judged.out = run.out;
  const fs::path project = dir / "kicad";
  EXPECT_EQ(Kicad(project, "sch export netlist -o net.net judged.kicad_sch"), 0);
  judged.nets = NetlistPartition(ReadBytes(project / "net.net"));
  EXPECT_EQ(Kicad(project, "sch erc --format json -o erc.json judged.kicad_sch"), 0);
  judged.erc = ReadBytes(project / "erc.json");
  return judged;
}

// Every violation type in the ERC report.
std::set<std::string> ViolationTypes(const std::string& report) {
  std::set<std::string> types;
  const std::regex type(R"re("type": "([a-z_]+)")re");
  for (std::sregex_iterator it(report.begin(), report.end(), type), stop; it != stop; ++it) {
    types.insert((*it)[1].str());
  }
  return types;
}

// The partition with every pin of `all` that no group names as a net of
// its own.
Partition WithSingles(Partition groups, const std::vector<std::string>& all) {
  std::set<std::string> grouped;
  for (const Net& net : groups) grouped.insert(net.begin(), net.end());
  for (const std::string& node : all) {
    if (!grouped.count(node)) groups.insert({node});
  }
  return groups;
}

PartFields Res(std::string ref, std::uint16_t x, std::uint16_t y) {
  PartFields part;
  part.reference = std::move(ref);
  part.value = "10k";
  part.symbol = "RES";
  part.x = x;
  part.y = y;
  return part;
}

// Violations a design may hold whatever the conversion does: pins the
// design leaves open without a no-connect marker, pins whose types the
// design drives wrongly or not at all (the sheets know no drivers, so a
// power net has none), footprints named by the design that KiCad's own
// footprint libraries do not hold.
// A page's own net named as a design-wide one of another page is the
// design's too: KiCad keeps the two apart, as the netlist shows, but warns.
const std::set<std::string> kDesignMade = {"pin_not_connected", "pin_not_driven",   "power_pin_not_driven",
                                           "pin_to_pin",        "footprint_link_issues", "same_local_global_label"};

// KiCad's dangling wires and labels that the sheets hold as well, told by
// the problems the run printed (sheetnet's, and where the conversion moved
// a name's point): a wire with an end where sheetnet finds a wire end that
// meets nothing (KiCad reports a wire at one end, its length tells of the
// other), a label or port whose net sheetnet finds with one pin or none, or
// that stands on nothing. An item's page is the first field of its
// identity, as the conversion numbers them; the run names the pages' files
// in page order.
class SheetsHoldIt {
 public:
  explicit SheetsHoldIt(const std::string& out) {
    const std::regex written(R"re(^\S*/([^/]+)\.kicad_sch$)re");
    const std::regex located(R"re(^problem: (\S+) \((\d+), (\d+)\) ([a-z-]+): (.*)$)re");
    const std::regex one_pin(R"re(^net (.*) has one pin)re");
    const std::regex moved(R"re(^problem: (\S+): .* at \((\d+), (\d+)\) .* stands at \((\d+), (\d+)\) in KiCad$)re");
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(at, end - at);
      at = end + 1;
      std::smatch m;
      if (std::regex_match(line, m, written)) {
        pages_.push_back(Fold(m[1].str() + ".sch"));
      } else if (std::regex_match(line, m, located)) {
        const std::string page = Fold(m[1]);
        const std::pair<long, long> point{std::stol(m[2]), std::stol(m[3])};
        const std::string text = m[5];
        std::smatch n;
        if (m[4] == "unconnected-wire-end") open_ends_.insert({page, point});
        if (m[4] == "label-on-nothing") on_nothing_.insert({page, point});
        if (m[4] == "single-pin" && std::regex_search(text, n, one_pin)) lone_nets_.insert({page, Fold(n[1])});
      } else if (std::regex_match(line, m, moved)) {
        moved_.insert({{Fold(m[1]), {std::stol(m[4]), std::stol(m[5])}}, {std::stol(m[2]), std::stol(m[3])}});
      }
    }
  }

  bool Holds(const nlohmann::json& violation) const {
    const std::string type = violation["type"];
    for (const auto& item : violation["items"]) {
      const std::string what = item["description"];
      const std::size_t number = std::stoul(item["uuid"].get<std::string>().substr(0, 8), nullptr, 16);
      if (number == 0 || number > pages_.size()) return false;
      const std::string& page = pages_[number - 1];
      const std::pair<long, long> at{Units(item["pos"]["x"]), Units(item["pos"]["y"])};
      if (type == "unconnected_wire_endpoint" || type == "wire_dangling") {
        const std::size_t length = what.find("length ");
        // In the units of the positions, whatever it says.
        const long l = length == std::string::npos ? 0 : Units(std::stod(what.substr(length + 7)));
        const bool horizontal = what.starts_with("Horizontal");
        for (long sign : {0L, 1L, -1L}) {
          std::pair<long, long> end = at;
          (horizontal ? end.first : end.second) += sign * l;
          if (open_ends_.count({page, end})) return true;
        }
      } else if (type == "label_dangling" || type == "global_label_dangling") {
        const std::size_t quote = what.find('\'');
        const std::string name = quote == std::string::npos ? "" : what.substr(quote + 1, what.size() - quote - 2);
        if (lone_nets_.count({page, Fold(name)})) return true;
        auto from = moved_.find({page, at});
        if (on_nothing_.count({page, from == moved_.end() ? at : from->second})) return true;
      }
    }
    return false;
  }

 private:
  using Point = std::pair<long, long>;
  static std::string Fold(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  // Sheet units from ERC's positions (in units of 100 mm).
  static long Units(double hundred_mm) { return std::lround(hundred_mm * 100000.0 / 254.0); }

  std::vector<std::string> pages_;
  std::set<std::pair<std::string, Point>> open_ends_, on_nothing_;
  std::set<std::pair<std::string, std::string>> lone_nets_;
  std::map<std::pair<std::string, Point>, Point> moved_;
};

// --- Join rules, one small design each -------------------------------------

struct JoinCase {
  const char* name;
  std::function<std::vector<Page>()> build;
  std::vector<std::string> pins;
  Partition groups;
};

std::vector<JoinCase> JoinCases() {
  // R1 at (100, 100): pins at (70, 110) and (150, 110).
  // R2 at (300, 200): pins at (270, 210) and (350, 210).
  auto two = [](Sheet& sheet) { sheet.Part(Res("R1", 100, 100)).Part(Res("R2", 300, 200)); };
  return {
      {"T without a dot joins",
       [&] {
         Page p{"judged.sch", {}};
         p.sheet.TitleBlock({});
         two(p.sheet);
         p.sheet.Wire(150, 110, 400, 110).Wire(270, 110, 270, 210);
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {{"R1-2", "R2-1"}}},
      {"crossing with a dot joins",
       [&] {
         Page p{"judged.sch", {}};
         two(p.sheet);
         p.sheet.Wire(150, 110, 400, 110).Wire(270, 50, 270, 210).Junction(270, 110);
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {{"R1-2", "R2-1"}}},
      {"crossing without a dot does not join",
       [&] {
         Page p{"judged.sch", {}};
         two(p.sheet);
         p.sheet.Wire(150, 110, 400, 110).Wire(270, 50, 270, 210);
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {}},
      {"a pin end on a wire's middle does not join",
       [&] {
         Page p{"judged.sch", {}};
         two(p.sheet);
         p.sheet.Wire(150, 110, 200, 110).Wire(200, 110, 200, 210).Wire(200, 210, 330, 210);
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {}},
      {"labels of two letter cases are one net",
       [&] {
         Page p{"judged.sch", {}};
         two(p.sheet);
         p.sheet.Wire(150, 110, 180, 110).Label(180, 110, "clk").Wire(240, 210, 270, 210).Label(240, 210, "CLK");
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {{"R1-2", "R2-1"}}},
      {"a label stays on its page",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 180, 110).Label(180, 110, "X");
         other.sheet.Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Label(240, 210, "X");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {}},
      {"a label joins the power object of its name on its page",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(70, 110, 70, 60).Power(70, 60, 0x04, "Vcc")
             .Wire(150, 110, 180, 110).Label(180, 110, "VCC");
         other.sheet.Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Power(240, 210, 0x0C, "vcc");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {{"R1-1", "R1-2", "R2-1"}}},
      {"a label does not reach a port or power object of another page",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 180, 110).Port(180, 110, 30, 0, "X")
             .Wire(70, 110, 70, 60).Power(70, 60, 0, "VCC");
         other.sheet.Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Label(240, 210, "x")
             .Wire(350, 210, 380, 210).Label(380, 210, "VCC");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {}},
      {"ports join across pages whatever their case",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 180, 110).Port(180, 110, 30, 0, "Data");
         other.sheet.Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Port(240, 210, 30, 0, "DATA")
             .Wire(350, 210, 380, 210).Label(380, 210, "data");
         other.sheet.Part(Res("R3", 300, 300)).Wire(240, 310, 270, 310).Label(240, 310, "dAtA");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2"},
       {{"R1-2", "R2-1", "R2-2", "R3-1"}}},
      {"PWR pins and power objects join by name",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         PartFields u1 = Res("U1", 100, 100);
         u1.symbol = "PWRCHIP";
         root.sheet.Part(u1);
         PartFields u2 = Res("U2", 300, 300);
         u2.symbol = "PWRCHIP";
         u2.orientation = 0xA0;  // mirrored, turned 90 degrees
         other.sheet.Part(u2).Part(Res("R1", 500, 100)).Wire(470, 110, 470, 60).Power(470, 60, 0, "vcc");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"U1-1", "U1-2", "U2-1", "U2-2", "R1-1", "R1-2"},
       {{"U1-2", "U2-2", "R1-1"}}},
      {"a wire takes part in a bus by its name",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 180, 110).Label(180, 110, "D1")
             .Bus(200, 50, 200, 400).Label(200, 300, "D[0..3]").Bus(200, 400, 260, 400)
             .Port(260, 400, 30, 0, "D[0..3]");
         other.sheet.Bus(100, 400, 200, 400).Port(100, 400, 30, 0, "d[0..3]").Part(Res("R2", 300, 200))
             .Wire(240, 210, 270, 210).Label(240, 210, "d1").Part(Res("R3", 300, 300))
             .Wire(240, 310, 270, 310).Label(240, 310, "D2");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2"},
       {{"R1-2", "R2-1"}}},
      {"a port off its bus makes no member design-wide",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 180, 110).Label(180, 110, "D1")
             .Bus(200, 50, 200, 400).Label(200, 300, "D[0..3]").Bus(200, 400, 260, 400)
             .Port(260, 400, 30, 0, "D[0..3]");
         other.sheet.Bus(100, 400, 200, 400).Port(70, 400, 30, 0, "d[0..3]").Part(Res("R2", 300, 200))
             .Wire(240, 210, 270, 210).Label(240, 210, "d1").Part(Res("R3", 300, 300))
             .Wire(240, 310, 270, 310).Label(240, 310, "D2");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2"},
       {}},
      // A pin joins only wire ends and pins at its point, a port or power
      // object only wire ends: KiCad joins all of them to whatever stands
      // there, so the conversion moves them off.
      {"a label, port or power object on a pin's end with no wire there joins nothing",
       [&] {
         Page p{"judged.sch", {}};
         p.sheet.Part(Res("R1", 100, 100)).Label(150, 110, "N").Part(Res("R2", 300, 100)).Port(350, 110, 30, 0, "P")
             .Part(Res("R3", 500, 100)).Power(550, 110, 0, "VX").Part(Res("R4", 100, 300))
             .Wire(150, 310, 180, 310).Label(180, 310, "n").Part(Res("R5", 300, 300)).Wire(350, 310, 380, 310)
             .Port(380, 310, 30, 0, "p").Part(Res("R6", 500, 300)).Wire(550, 310, 580, 310).Power(580, 310, 0, "vx");
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2", "R4-1", "R4-2", "R5-1", "R5-2", "R6-1", "R6-2"},
       {}},
      {"a port on a wire's middle does not join the wire",
       [&] {
         Page p{"judged.sch", {}};
         p.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 250, 110).Port(200, 110, 30, 0, "M")
             .Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Label(240, 210, "M");
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2"},
       {}},
      {"a label on a wire's middle at a pin's end names the wire and not the pin",
       [&] {
         Page p{"judged.sch", {}};
         p.sheet.Part(Res("R1", 100, 100)).Part(Res("R3", 100, 300)).Wire(70, 50, 70, 310).Label(70, 110, "L")
             .Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Label(240, 210, "L");
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2"},
       {{"R3-1", "R2-1"}}},
      {"a label where two wires cross names the first of them",
       [&] {
         Page p{"judged.sch", {}};
         p.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 300, 110).Part(Res("R2", 300, 200))
             .Wire(270, 50, 270, 210).Label(270, 110, "X").Part(Res("R3", 500, 300)).Wire(440, 310, 470, 310)
             .Label(440, 310, "X");
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2"},
       {{"R1-2", "R3-1"}}},
      // A bus name on a wire names that one net, a bus to KiCad.
      {"a bus name on a wire names one net",
       [&] {
         Page root{"judged.sch", {}}, other{"other.sch", {}};
         root.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 180, 110).Port(180, 110, 30, 0, "D[0..3]")
             .Part(Res("R3", 100, 300)).Wire(150, 310, 180, 310).Label(180, 310, "D1")
             .Part(Res("R4", 100, 400)).Wire(150, 410, 180, 410).Label(180, 410, "Q[0..1]")
             .Part(Res("R5", 100, 500)).Wire(150, 510, 180, 510).Label(180, 510, "q[0..1]");
         other.sheet.Part(Res("R2", 300, 200)).Wire(240, 210, 270, 210).Port(240, 210, 30, 0, "D[0..3]");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2", "R4-1", "R4-2", "R5-1", "R5-2"},
       {{"R1-2", "R2-1"}, {"R4-2", "R5-2"}}},
      // Bus entries are drawing in the sheets; KiCad takes an entry for
      // one only where a bus segment ends at it.
      {"wires by bus entries into a bus join by their names",
       [&] {
         Page p{"judged.sch", {}};
         p.sheet.Bus(300, 50, 300, 400).Label(300, 380, "D[0..7]");
         p.sheet.Part(Res("R1", 100, 100)).Wire(150, 110, 290, 110).Label(200, 110, "D0").BusEntry(290, 110, 0);
         p.sheet.Part(Res("R2", 100, 200)).Wire(150, 210, 290, 210).Label(200, 210, "D1").BusEntry(290, 210, 0);
         p.sheet.Part(Res("R3", 500, 140)).Wire(310, 150, 470, 150).Label(400, 150, "d0").BusEntry(310, 150, 1);
         p.sheet.Part(Res("R4", 500, 240)).Wire(310, 250, 470, 250).Label(400, 250, "D1").BusEntry(310, 250, 1);
         return std::vector<Page>{std::move(p)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2", "R4-1", "R4-2"},
       {{"R1-2", "R3-1"}, {"R2-2", "R4-1"}}},
      // Names that KiCad would read as bus groups, escapes, sheet paths or
      // text markup: each joins its own twin and nothing else.
      {"every name means itself",
       [&] {
         Page p{"judged.sch", {}};
         const char* names[] = {"R{T}S", "{slash}", "/", "q{brace}", "q{", "~{X}", "^{Y}", "_{Z}", "${V}", "a}b{"};
         for (int i = 0; i < 10; ++i) {
           const auto y = static_cast<std::uint16_t>(100 + 50 * i);
           p.sheet.Part(Res("A" + std::to_string(i + 1), 100, y)).Wire(150, y + 10, 180, y + 10)
               .Label(180, y + 10, names[i]);
           p.sheet.Part(Res("B" + std::to_string(i + 1), 400, y)).Wire(450, y + 10, 480, y + 10)
               .Label(480, y + 10, names[i]);
         }
         return std::vector<Page>{std::move(p)};
       },
       [] {
         std::vector<std::string> pins;
         for (const char* part : {"A", "B"}) {
           for (int i = 1; i <= 10; ++i) {
             for (const char* pin : {"-1", "-2"}) pins.push_back(part + std::to_string(i) + pin);
           }
         }
         return pins;
       }(),
       {{"A1-2", "B1-2"}, {"A2-2", "B2-2"}, {"A3-2", "B3-2"}, {"A4-2", "B4-2"}, {"A5-2", "B5-2"},
        {"A6-2", "B6-2"}, {"A7-2", "B7-2"}, {"A8-2", "B8-2"}, {"A9-2", "B9-2"}, {"A10-2", "B10-2"}}},
  };
}

TEST(Sheet2kicadJudge, KicadJoinsWhatTheSheetsJoin) {
  REQUIRE_KICAD();
  for (const JoinCase& c : JoinCases()) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    std::vector<Page> pages = c.build();
    fs::path dir = WriteJudgedDesign(temp, pages);
    Judged judged = ConvertAndJudge(dir);
    EXPECT_EQ(judged.exit_code, 0) << judged.out;
    Partition want = WithSingles(c.groups, c.pins);
    EXPECT_EQ(Show(judged.nets), Show(want));
    RunResult sheetnet = RunProgram("sheetnet", dir, {"--kicad"});
    EXPECT_EQ(Show(WithSingles(NetlistPartition(sheetnet.out), c.pins)), Show(want));
    // The cases leave pins open, wire ends meeting nothing and nets of one
    // pin; KiCad may find those and nothing else.
    const SheetsHoldIt sheets(judged.out);
    const nlohmann::json erc = nlohmann::json::parse(judged.erc);
    for (const auto& sheet : erc["sheets"]) {
      for (const auto& violation : sheet["violations"]) {
        EXPECT_TRUE(kDesignMade.count(violation["type"]) || sheets.Holds(violation))
            << violation.dump() << "\n" << judged.out;
      }
    }
  }
}

// Every orientation and mirror: each pin of a CHIP meets a wire stub with
// a label, one name per pin position; the eight parts' pins of a position
// form one net, in any letter case.
TEST(Sheet2kicadJudge, EveryOrientationPutsThePinsWhereTheSheetsHaveThem) {
  REQUIRE_KICAD();
  TempDir temp;
  Page page{"judged.sch", {}};
  // CHIP, 2 x 2: pin ends and the way out of each, upright.
  struct Stub {
    int x, y, dx, dy;
    const char* name;
  };
  const Stub stubs[] = {{-30, 10, -1, 0, "In"}, {60, 20, 1, 0, "Out"}, {10, -30, 0, -1, "Io"}, {20, 60, 0, 1, "Hiz"}};
  const std::uint8_t orientations[] = {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0};
  std::vector<std::string> pins;
  Partition groups;
  std::map<std::string, Net> by_name;
  for (int k = 0; k < 8; ++k) {
    PartFields part;
    part.reference = "U" + std::to_string(k + 1);
    part.value = "CHIP";
    part.symbol = "CHIP";
    part.x = static_cast<std::uint16_t>(300 + 250 * (k % 4));
    part.y = static_cast<std::uint16_t>(300 + 300 * (k / 4));
    part.orientation = orientations[k];
    page.sheet.Part(part);
    for (int i = 0; i < 4; ++i) {
      const Stub& s = stubs[i];
      auto orient = [&](int x, int y) {
        if (orientations[k] & 0x80) x = -x;
        int turns = ((orientations[k] & 0x20) ? 1 : 0) + ((orientations[k] & 0x40) ? 2 : 0);
        for (int t = 0; t < turns; ++t) {
          int nx = y, ny = -x;
          x = nx;
          y = ny;
        }
        return std::pair<int, int>{x, y};
      };
      auto [ex, ey] = orient(s.x, s.y);
      auto [ox, oy] = orient(s.dx, s.dy);
      int x1 = part.x + ex, y1 = part.y + ey, x2 = x1 + 20 * ox, y2 = y1 + 20 * oy;
      std::string name = k % 2 ? s.name : std::string(s.name) + "";
      if (k % 3 == 1) {
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      page.sheet.Wire(static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1), static_cast<std::uint16_t>(x2),
                      static_cast<std::uint16_t>(y2))
          .Label(static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2), name);
      std::string node = part.reference + "-" + std::to_string(i + 1);
      pins.push_back(node);
      by_name[s.name].insert(node);
    }
  }
  for (auto& [name, net] : by_name) groups.insert(net);
  std::vector<Page> pages{std::move(page)};
  fs::path dir = WriteJudgedDesign(temp, pages);
  Judged judged = ConvertAndJudge(dir);
  EXPECT_EQ(Show(judged.nets), Show(WithSingles(groups, pins)));
  // Every pin is driven or driving on a net of its own kind: KiCad finds no
  // wire, label or pin left dangling.
  std::set<std::string> types = ViolationTypes(judged.erc);
  for (const char* bad : {"wire_dangling", "unconnected_wire_endpoint", "label_dangling", "pin_not_connected",
                          "global_label_dangling", "lib_symbol_issues", "endpoint_off_grid"}) {
    EXPECT_FALSE(types.count(bad)) << bad << " in\n" << judged.erc;
  }
}

// An ERC position (KiCad reports them in units of 100 mm) off the sheets'
// 5-unit (0.05 inch) grid.
bool OffGrid(double hundred_mm) {
  const long micrometres = std::lround(hundred_mm * 100000.0);  // 1 unit = 254 um
  return micrometres % 1270 != 0;
}

// A random design of known nets: pages of CHIP, RES and PWRCHIP parts in
// every orientation, each pin with a stub wire ending at a label or a port
// whose name comes from a small pool in any letter case.
struct RandomDesign {
  std::vector<Page> pages;
  std::vector<std::string> pins;
  Partition groups;
};

RandomDesign MakeRandomDesign(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* pool[] = {"net1", "ADDR", "Sel", "clk", "q"};
  RandomDesign design;
  const int page_count = 1 + pick(3);
  std::map<std::string, Net> nets;  // by page ("*" design-wide) and folded name
  struct Stub {
    std::string node;
    int page;
    std::string name;
    bool port;
  };
  std::vector<Stub> stubs;
  std::vector<std::set<std::string>> ports(static_cast<std::size_t>(page_count));
  int reference = 0;
  for (int p = 0; p < page_count; ++p) {
    Page page{p == 0 ? "judged.sch" : "page" + std::to_string(p + 1) + ".sch", {}};
    page.sheet.TitleBlock({.sheet_number = static_cast<std::uint16_t>(p + 1),
                           .sheet_count = static_cast<std::uint16_t>(page_count),
                           .title = "Random " + std::to_string(seed)});
    struct OpenPin {
      std::string node;
      int x, y, dx, dy;
    };
    std::vector<OpenPin> open;
    const int parts = 2 + pick(5);
    for (int k = 0; k < parts; ++k) {
      PartFields part;
      const int kind = pick(3);
      part.symbol = kind == 0 ? "CHIP" : kind == 1 ? "RES" : "PWRCHIP";
      part.reference = (kind == 1 ? "R" : "U") + std::to_string(++reference);
      part.value = *part.symbol;
      part.x = static_cast<std::uint16_t>(300 + 250 * (k % 4));
      part.y = static_cast<std::uint16_t>(300 + 300 * (k / 4));
      part.orientation = static_cast<std::uint8_t>(pick(8) << 5);
      page.sheet.Part(part);
      // Pin ends and the way out, upright.
      struct End {
        int x, y, dx, dy;
        bool power;
      };
      std::vector<End> ends;
      if (kind == 0) ends = {{-30, 10, -1, 0, false}, {60, 20, 1, 0, false}, {10, -30, 0, -1, false}, {20, 60, 0, 1, false}};
      if (kind == 1) ends = {{-30, 10, -1, 0, false}, {50, 10, 1, 0, false}};
      if (kind == 2) ends = {{-30, 10, -1, 0, false}, {10, -30, 0, -1, true}};
      for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::string node = part.reference + "-" + std::to_string(i + 1);
        design.pins.push_back(node);
        if (ends[i].power) {
          nets["*VCC"].insert(node);
          continue;
        }
        if (pick(4) == 0) continue;  // left open
        auto orient = [&](int x, int y) {
          if (part.orientation & 0x80) x = -x;
          int turns = ((part.orientation & 0x20) ? 1 : 0) + ((part.orientation & 0x40) ? 2 : 0);
          for (int t = 0; t < turns; ++t) {
            int nx = y, ny = -x;
            x = nx;
            y = ny;
          }
          return std::pair<int, int>{x, y};
        };
        auto [ex, ey] = orient(ends[i].x, ends[i].y);
        auto [ox, oy] = orient(ends[i].dx, ends[i].dy);
        open.push_back({node, part.x + ex, part.y + ey, ox, oy});
      }
    }
    // The stubs in pairs of one name, so that no name stands alone: two
    // labels, two ports, or a port and a label; an odd one out stays open.
    std::shuffle(open.begin(), open.end(), random);
    for (std::size_t i = 0; i + 1 < open.size(); i += 2) {
      const std::string base = pool[pick(5)];
      const int kinds = pick(3);  // 0 two labels, 1 two ports, 2 a port and a label
      for (std::size_t j = 0; j < 2; ++j) {
        const OpenPin& pin = open[i + j];
        std::string name = base;
        for (char& c : name) {
          if (pick(2)) c = static_cast<char>(pick(2) ? std::toupper(c) : std::tolower(c));
        }
        const bool port = kinds == 1 || (kinds == 2 && j == 0);
        const int x2 = pin.x + 20 * pin.dx, y2 = pin.y + 20 * pin.dy;
        page.sheet.Wire(static_cast<std::uint16_t>(pin.x), static_cast<std::uint16_t>(pin.y),
                        static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2));
        if (port) {
          page.sheet.Port(static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2), 30,
                          static_cast<std::uint8_t>(pick(4) << 4), name);
        } else {
          page.sheet.Label(static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2), name);
        }
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (port) ports[static_cast<std::size_t>(p)].insert(folded);
        stubs.push_back({pin.node, p, folded, port});
      }
    }
    design.pages.push_back(std::move(page));
  }
  // A name is design-wide on a page that has a port of it; else it stays
  // on its page.
  for (const Stub& stub : stubs) {
    const bool wide = ports[static_cast<std::size_t>(stub.page)].count(stub.name) > 0;
    nets[(wide ? "*" : std::to_string(stub.page)) + stub.name].insert(stub.node);
  }
  for (auto& [key, net] : nets) design.groups.insert(net);
  return design;
}

TEST(Sheet2kicadJudge, RandomDesignsKeepTheirNets) {
  REQUIRE_KICAD();
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir temp;
    RandomDesign design = MakeRandomDesign(seed);
    fs::path dir = WriteJudgedDesign(temp, design.pages);
    Judged judged = ConvertAndJudge(dir);
    EXPECT_EQ(judged.exit_code, 0) << judged.out;
    EXPECT_EQ(Show(judged.nets), Show(WithSingles(design.groups, design.pins)));
    for (const std::string& type : ViolationTypes(judged.erc)) {
      EXPECT_TRUE(kDesignMade.count(type)) << type << " in\n" << judged.erc;
    }
  }
}

// The parts of a bill of materials as "reference,value,footprint" lines:
// kicad-cli's one row per part, or sheetnet's rows by value, symbol and
// footprint with their references.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      if (!field.empty() && field.back() == '\r') field.pop_back();
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

std::set<std::string> KicadBomParts(const std::string& csv) {
  std::set<std::string> parts;
  std::vector<std::vector<std::string>> rows = CsvRows(csv);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() == 3) parts.insert(rows[i][0] + "," + rows[i][1] + "," + rows[i][2]);
  }
  return parts;
}

std::set<std::string> SheetnetBomParts(const std::string& csv) {
  std::set<std::string> parts;
  std::vector<std::vector<std::string>> rows = CsvRows(csv);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() != 5) continue;
    std::string refs = rows[i][4];
    for (std::size_t at = 0; at <= refs.size();) {
      std::size_t end = refs.find(' ', at);
      if (end == std::string::npos) end = refs.size();
      if (end > at) parts.insert(refs.substr(at, end - at) + "," + rows[i][0] + "," + rows[i][2]);
      at = end + 1;
    }
  }
  return parts;
}

// The problem lines of an output that begin with `head` (in sheetnet's
// report, below its "Problems" heading), from the first " (" on:
// "(x, y) kind: text".
std::vector<std::string> ProblemsOf(const std::string& out, const std::string& head) {
  std::vector<std::string> problems;
  bool below = head == "problem: ";
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line == "Problems") below = true;
    if (below && line.starts_with(head)) {
      std::size_t open = line.find(" (");
      problems.push_back(open == std::string::npos ? line : line.substr(open + 1));
    }
    at = end + 1;
  }
  return problems;
}

// Random wired designs of the test support (every join rule, every
// orientation and mirror, buses, ports across pages in any letter case,
// power): KiCad's netlist of the converted project partitions the pins as
// the generator meant and as sheetnet reads them; ERC finds nothing the
// conversion made (a dangling wire or label only where sheetnet tells of
// one); the bill of materials is sheetnet's; every page plots.
TEST(Sheet2kicadJudge, WiredDesignsKeepTheirNetsBySheetnetAndByKicad) {
  REQUIRE_KICAD();
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir temp;
    WiredOptions options;
    options.root_name = "wired.sch";
    options.pages = 1 + static_cast<int>(seed % 4);
    WiredDesign wired = MakeWiredDesign(seed, options);
    const fs::path dir = temp.Subdir("wired");
    Design files = wired.files;
    files["wired.L"] = wired.library;
    WriteDesign(dir, files);
    RunResult run = RunProgram("sheet2kicad", dir, {"-o", "kicad"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // The problems are sheetnet's, and none of KiCad's.
    RunResult report = RunProgram("sheetnet", dir, std::vector<std::string>{});
    EXPECT_EQ(ProblemsOf(run.out, "problem: "), ProblemsOf(report.out, "  page ")) << run.out;

    Partition want;
    for (const ExpectedNet& net : wired.nets) {
      Net nodes;
      for (std::string node : net.nodes) nodes.insert(node.replace(node.find('.'), 1, "-"));
      want.insert(nodes);
    }
    RunResult sheetnet = RunProgram("sheetnet", dir, {"--kicad"});
    ASSERT_EQ(sheetnet.exit_code, 0);
    EXPECT_EQ(Show(NetlistPartition(sheetnet.out)), Show(want));

    const fs::path project = dir / "kicad";
    ASSERT_EQ(Kicad(project, "sch export netlist -o net.net wired.kicad_sch"), 0);
    EXPECT_EQ(Show(NetlistPartition(ReadBytes(project / "net.net"))), Show(want));

    ASSERT_EQ(Kicad(project, "sch erc --format json -o erc.json wired.kicad_sch"), 0);
    const nlohmann::json erc = nlohmann::json::parse(ReadBytes(project / "erc.json"));
    const SheetsHoldIt sheets(run.out);
    for (const auto& sheet : erc["sheets"]) {
      for (const auto& violation : sheet["violations"]) {
        const std::string type = violation["type"];
        if (kDesignMade.count(type)) continue;
        if (type == "endpoint_off_grid") {
          // Only where the design itself draws off the 0.05 inch grid.
          for (const auto& item : violation["items"]) {
            // A wire is reported at one end; its length tells of the other.
            const std::string what = item["description"];
            const std::size_t length = what.find("length ");
            const bool off = OffGrid(item["pos"]["x"]) || OffGrid(item["pos"]["y"]) ||
                             (length != std::string::npos && OffGrid(std::stod(what.substr(length + 7))));
            EXPECT_TRUE(off) << violation.dump();
          }
          continue;
        }
        EXPECT_TRUE(sheets.Holds(violation)) << violation.dump();
      }
    }

    ASSERT_EQ(Kicad(project,
                    "sch export bom -o bom.csv --fields Reference,Value,Footprint --labels Reference,Value,Footprint "
                    "--group-by '' --ref-range-delimiter '' wired.kicad_sch"),
              0);
    RunResult bom = RunProgram("sheetnet", dir, {"--bom"});
    EXPECT_EQ(KicadBomParts(ReadBytes(project / "bom.csv")), SheetnetBomParts(bom.out));
    EXPECT_EQ(SheetnetBomParts(bom.out).size(), wired.parts);

    ASSERT_EQ(Kicad(project, "sch export svg -o svg wired.kicad_sch"), 0);
    std::size_t plotted = 0;
    for (const auto& entry : fs::directory_iterator(project / "svg")) plotted += fs::file_size(entry.path()) > 0;
    EXPECT_EQ(plotted, static_cast<std::size_t>(options.pages));
  }
}

// The example: KiCad's netlist of the converted project is sheetnet's,
// every page plots, the bill of materials is sheetnet's, ERC finds nothing
// the conversion made, and a second conversion writes the same bytes.
TEST(Sheet2kicadJudge, TheExampleConvertsWhole) {
  REQUIRE_KICAD();
  TempDir temp;
  const fs::path dir = temp.Subdir("cpuboard");
  for (const auto& entry : fs::directory_iterator(SHEETKIT_EXAMPLE_DIR)) {
    fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  const std::map<std::string, std::string> design_before = Snapshot(dir);
  RunResult first = RunProgram("sheet2kicad", dir, {"-o", "kicad"});
  ASSERT_EQ(first.exit_code, 0) << first.out;
  EXPECT_EQ(ProblemsOf(first.out, "problem: "), ProblemsOf(RunProgram("sheetnet", dir, std::vector<std::string>{}).out, "  page "));
  const std::map<std::string, std::string> written = Snapshot(dir / "kicad");
  RunResult second = RunProgram("sheet2kicad", dir, {"-o", "kicad"});
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(Snapshot(dir / "kicad"), written);
  EXPECT_EQ(Snapshot(dir), design_before);

  const fs::path project = dir / "kicad";
  RunResult sheetnet = RunProgram("sheetnet", dir, {"--kicad"});
  ASSERT_EQ(sheetnet.exit_code, 0);
  const Partition nets = NetlistPartition(sheetnet.out);
  ASSERT_GT(nets.size(), 50u);
  ASSERT_EQ(Kicad(project, "sch export netlist -o net.net cpuboard.kicad_sch"), 0);
  EXPECT_EQ(Show(NetlistPartition(ReadBytes(project / "net.net"))), Show(nets));

  ASSERT_EQ(Kicad(project, "sch export svg -o svg cpuboard.kicad_sch"), 0);
  std::set<std::string> plotted;
  for (const auto& entry : fs::directory_iterator(project / "svg")) {
    if (fs::file_size(entry.path()) > 0) plotted.insert(entry.path().filename().string());
  }
  EXPECT_EQ(plotted, (std::set<std::string>{"cpuboard.svg", "cpuboard-cpu.svg", "cpuboard-memory.svg", "cpuboard-io.svg"}));

  ASSERT_EQ(Kicad(project,
                  "sch export bom -o bom.csv --fields Reference,Value,Footprint --labels Reference,Value,Footprint "
                  "--group-by '' --ref-range-delimiter '' cpuboard.kicad_sch"),
            0);
  RunResult bom = RunProgram("sheetnet", dir, {"--bom"});
  EXPECT_GT(SheetnetBomParts(bom.out).size(), 20u);
  EXPECT_EQ(KicadBomParts(ReadBytes(project / "bom.csv")), SheetnetBomParts(bom.out));

  // The example draws buses without a name (CLK, RESET and INT, the
  // serial lines) whose entries lead to named wires: KiCad warns that the
  // wire's net is no member of the bus, which has none. An entry whose bus
  // end lies on a wire is drawn as a line (KiCad would join that wire), so
  // KiCad finds the wire that ends at it open. Every other entry's bus end
  // is a bus segment's end, which KiCad takes for joined.
  std::set<std::pair<long, long>> entries;  // in micrometres
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".sch") continue;
    std::string bytes = ReadBytes(entry.path());
    records::Sheet decoded = records::DecodeSheet(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    for (const records::Record& record : decoded.records) {
      if (const auto* e = std::get_if<records::BusEntry>(&record.fields); e && e->at) {
        entries.insert({254L * e->at->x, 254L * e->at->y});
      }
    }
  }
  auto ends_at_entry = [&](const std::string& uuid) {
    const std::regex wire("\\(wire \\(pts \\(xy ([0-9.]+) ([0-9.]+)\\) \\(xy ([0-9.]+) ([0-9.]+)\\)\\)[^\n]*" + uuid);
    for (const auto& entry : fs::directory_iterator(project)) {
      if (entry.path().extension() != ".kicad_sch") continue;
      const std::string text = ReadBytes(entry.path());
      std::smatch m;
      if (!std::regex_search(text, m, wire)) continue;
      for (int end : {1, 3}) {
        if (entries.count({std::lround(std::stod(m[end]) * 1000), std::lround(std::stod(m[end + 1]) * 1000)})) return true;
      }
    }
    return false;
  };
  ASSERT_EQ(Kicad(project, "sch erc --format json -o erc.json cpuboard.kicad_sch"), 0);
  const nlohmann::json erc = nlohmann::json::parse(ReadBytes(project / "erc.json"));
  for (const auto& sheet : erc["sheets"]) {
    for (const auto& violation : sheet["violations"]) {
      const std::string type = violation["type"];
      if (kDesignMade.count(type)) continue;
      if (type == "net_not_bus_member") {
        EXPECT_TRUE(violation["description"].get<std::string>().ends_with("/<NO NET> but is not a member of that bus"))
            << violation.dump();
        continue;
      }
      EXPECT_EQ(violation["description"], "Unconnected wire endpoint") << violation.dump();
      EXPECT_TRUE(ends_at_entry(violation["items"][0]["uuid"])) << violation.dump();
    }
  }
}

}  // namespace
}  // namespace sheetkit::test
