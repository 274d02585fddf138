// sheetnet on the example board finds the circuit its designer drew: the
// nets of examples/cpuboard-netlist.txt, written by hand from the circuit,
// pin for pin and name for name, and nothing in the drawing to complain of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// A net as "NAME: U1.5 U2.2" with its pins sorted; "-" for a net without a
// name.
using Net = std::string;

Net Written(const std::string& name, const std::set<std::string>& pins) {
  std::string net = (name.empty() ? "-" : name) + ":";
  for (const std::string& pin : pins) net += " " + pin;
  return net;
}

// The hand-written netlist: "NAME PIN...", "- PIN..." for a net without a
// name, "open PIN..." for pins left unconnected, each then a net of its own.
std::multiset<Net> HandNetlist(const fs::path& path) {
  std::ifstream in(path);
  std::multiset<Net> nets;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#') continue;
    std::set<std::string> pins;
    for (std::string pin; words >> pin;) {
      if (name == "open") {
        nets.insert(Written("", {pin}));
      } else {
        EXPECT_TRUE(pins.insert(pin).second) << pin << " twice in " << line;
      }
    }
    if (name != "open") nets.insert(Written(name == "-" ? "" : name, pins));
  }
  return nets;
}

std::vector<Net> Missing(const std::multiset<Net>& from, const std::multiset<Net>& in) {
  std::vector<Net> missing;
  for (const Net& net : from) {
    if (in.count(net) < from.count(net)) missing.push_back(net);
  }
  return missing;
}

TEST(SheetnetExample, FindsTheBoardsNetsAsItsDesignerWroteThem) {
  const std::multiset<Net> expected = HandNetlist(fs::path(SHEETKIT_EXAMPLES_DIR) / "cpuboard-netlist.txt");
  ASSERT_FALSE(expected.empty());

  TempDir temp;
  const fs::path design = temp.Root() / "cpuboard";
  fs::copy(fs::path(SHEETKIT_EXAMPLES_DIR) / "cpuboard", design);
  const RunResult r = RunProgram("sheetnet", design, {"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);

  std::multiset<Net> found;
  for (const auto& net : doc.at("nets")) {
    std::set<std::string> pins;
    for (const auto& node : net.at("nodes")) {
      pins.insert(node.at("ref").get<std::string>() + "." + node.at("pin").get<std::string>());
    }
    found.insert(Written(net.at("name").get<std::string>(), pins));
  }
  EXPECT_EQ(Missing(expected, found), std::vector<Net>{}) << "nets of the hand-written list sheetnet does not find";
  EXPECT_EQ(Missing(found, expected), std::vector<Net>{}) << "nets sheetnet finds that the list does not hold";

  // Drawn as a designer draws: every part's symbol found, no wire end left
  // open, every T with its dot, every open pin marked.
  for (const auto& part : doc.at("parts")) EXPECT_TRUE(part.at("has_symbol").get<bool>()) << part;
  EXPECT_EQ(doc.at("problems"), nlohmann::json::array());
}

}  // namespace
}  // namespace sheetkit::test
