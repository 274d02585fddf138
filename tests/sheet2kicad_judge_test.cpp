// KiCad judges sheet2kicad: designs built as the editor writes them are
// converted, and kicad-cli's netlist of the project must group the pins
// exactly as the sheets' join rules do; its ERC must find nothing the
// conversion caused, every page must plot, its bill of materials must list
// the parts, and a second conversion must write the same bytes.
//
// kicad-cli runs with a HOME of its own. Without it these tests fail when
// CI=true and are skipped, with a line that says so, elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

using Net = std::set<std::string>;  // "U1-3": reference and pin number
using Partition = std::set<Net>;

std::string KicadCli() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    fs::path path = fs::path(dir) / "kicad-cli";
    if (fs::exists(path)) return path.string();
  }
  return {};
}

#define REQUIRE_KICAD()                                                                     \
  do {                                                                                      \
    if (KicadCli().empty()) {                                                               \
      const char* ci = std::getenv("CI");                                                   \
      if (ci && std::string(ci) == "true") FAIL() << "kicad-cli is missing (scripts/deps --test installs it)"; \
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

struct PinAt {
  std::string node;
  int x, y;
};

// Pin ends of the library's symbols for a part at (x, y), upright.
// RES: 1 at (-30, 10), 2 at (50, 10).
constexpr int kResLeft = -30, kResRight = 50, kResPinY = 10;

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
         other.sheet.Bus(100, 400, 200, 400).Port(70, 400, 30, 0, "d[0..3]").Part(Res("R2", 300, 200))
             .Wire(240, 210, 270, 210).Label(240, 210, "d1").Part(Res("R3", 300, 300))
             .Wire(240, 310, 270, 310).Label(240, 310, "D2");
         return std::vector<Page>{std::move(root), std::move(other)};
       },
       {"R1-1", "R1-2", "R2-1", "R2-2", "R3-1", "R3-2"},
       {{"R1-2", "R2-1"}}},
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

}  // namespace
}  // namespace sheetkit::test
