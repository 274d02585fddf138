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

// A net's pins, "U1.5 U2.2", sorted.
std::string Pins(const std::set<std::string>& pins) {
  std::string text;
  for (const std::string& pin : pins) text += (text.empty() ? "" : " ") + pin;
  return text;
}

// The hand-written netlist, pins -> name: "NAME PIN...", "- PIN..." for a
// net without a name of its own (empty here), "open PIN..." for pins left
// unconnected, each then a net of its own.
std::map<std::string, std::string> HandNetlist(const fs::path& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> nets;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#') continue;
    std::set<std::string> pins;
    for (std::string pin; words >> pin;) {
      if (name == "open") {
        EXPECT_TRUE(nets.emplace(pin, "").second) << pin << " twice";
      } else {
        EXPECT_TRUE(pins.insert(pin).second) << pin << " twice in " << line;
      }
    }
    if (name != "open") {
      EXPECT_TRUE(nets.emplace(Pins(pins), name == "-" ? "" : name).second) << line;
    }
  }
  return nets;
}

TEST(SheetnetExample, FindsTheBoardsNetsAsItsDesignerWroteThem) {
  const std::map<std::string, std::string> expected = HandNetlist(fs::path(SHEETKIT_EXAMPLES_DIR) / "cpuboard-netlist.txt");
  ASSERT_FALSE(expected.empty());

  TempDir temp;
  const fs::path design = temp.Root() / "cpuboard";
  fs::copy(fs::path(SHEETKIT_EXAMPLES_DIR) / "cpuboard", design);
  const RunResult r = RunProgram("sheetnet", design, {"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);

  std::map<std::string, std::string> found;  // pins -> name
  for (const auto& net : doc.at("nets")) {
    std::set<std::string> pins;
    for (const auto& node : net.at("nodes")) {
      pins.insert(node.at("ref").get<std::string>() + "." + node.at("pin").get<std::string>());
    }
    EXPECT_TRUE(found.emplace(Pins(pins), net.at("name").get<std::string>()).second) << net;
  }
  // The same nets by their pins, and the name the list gives where it
  // gives one.
  std::vector<std::string> missing, extra, misnamed;
  for (const auto& [pins, name] : expected) {
    auto it = found.find(pins);
    if (it == found.end()) {
      missing.push_back((name.empty() ? "-" : name) + ": " + pins);
    } else if (!name.empty() && it->second != name) {
      misnamed.push_back(pins + " is " + it->second + ", not " + name);
    }
  }
  for (const auto& [pins, name] : found) {
    if (!expected.count(pins)) extra.push_back((name.empty() ? "-" : name) + ": " + pins);
  }
  EXPECT_EQ(missing, std::vector<std::string>{}) << "nets of the hand-written list sheetnet does not find";
  EXPECT_EQ(extra, std::vector<std::string>{}) << "nets sheetnet finds that the list does not hold";
  EXPECT_EQ(misnamed, std::vector<std::string>{}) << "nets sheetnet names otherwise than the list";

  // Drawn as a designer draws: every part's symbol found, no wire end left
  // open, every T with its dot, every open pin marked.
  for (const auto& part : doc.at("parts")) EXPECT_TRUE(part.at("has_symbol").get<bool>()) << part;
  EXPECT_EQ(doc.at("problems"), nlohmann::json::array());
}

}  // namespace
}  // namespace sheetkit::test
