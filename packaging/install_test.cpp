// Installs this build with `cmake --install` into a scratch prefix, as a user
// would, and runs every installed program once from there: each must print
// its banner and do its work, and every manual page must be in place, with
// the README, copyright and changelog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n";

// The programs this build makes, from the build system: "druv,kalvo,...".
std::set<std::string> BuiltPrograms() {
  std::set<std::string> programs;
  std::stringstream list(SHEETKIT_BUILT_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) {
    if (!name.empty()) programs.insert(name);
  }
  return programs;
}

// Installs the build into `prefix`; returns cmake's exit status and output.
std::pair<int, std::string> Install(const fs::path& prefix, const fs::path& log) {
  std::string command = std::string("\"") + SHEETKIT_CMAKE + "\" --install \"" +
                        SHEETKIT_BUILD_DIR + "\" --prefix \"" + prefix.string() + "\" >\"" +
                        log.string() + "\" 2>&1";
  int status = std::system(command.c_str());
  return {status, ReadBytes(log)};
}

struct ProgramCase {
  std::string program;
  std::vector<std::string> args;
  std::string out;
  int exit_code;
};

// One test, so that one installation serves all its checks (cmake --install
// also writes its manifest into the build directory).
TEST(Install, InstalledProgramsAndPagesWork) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "installs this system's own build, which is no Windows program";
  TempDir scratch;
  const fs::path prefix = scratch.Subdir("prefix");
  auto [status, log] = Install(prefix, scratch.Root() / "install.log");
  ASSERT_EQ(status, 0) << log;

  for (const std::string& program : BuiltPrograms()) {
    fs::path bin = prefix / "bin" / program;
    EXPECT_TRUE(fs::is_regular_file(bin)) << bin;
    EXPECT_NE(fs::status(bin).permissions() & fs::perms::owner_exec, fs::perms::none) << bin;
  }
  // The pages are installed compressed; each must unpack to its source.
  for (const std::string page : {"kalvo.1", "druv.1", "tamek.1", "wux.1", "sheetdump.1", "sheetview.1", "sheetnet.1", "sheet2kicad.1"}) {
    fs::path installed_page = prefix / "share" / "man" / "man1" / (page + ".gz");
    fs::path unpacked = scratch.Root() / page;
    std::string gunzip = "gzip -dc \"" + installed_page.string() + "\" >\"" + unpacked.string() + "\"";
    ASSERT_EQ(std::system(gunzip.c_str()), 0) << gunzip;
    EXPECT_EQ(ReadBytes(unpacked), ReadBytes(fs::path(SHEETKIT_SOURCE_DIR) / "man" / page))
        << installed_page;
  }
  const fs::path docs = prefix / "share" / "doc" / "sheetkit";
  EXPECT_EQ(ReadBytes(docs / "README"), ReadBytes(fs::path(SHEETKIT_SOURCE_DIR) / "packaging" / "README"));
  for (const char* doc : {"copyright", "changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(docs / doc)) << docs / doc;
  }

  // Every program finds the installed ones, not those of the build.
  setenv("SHEETKIT_BIN_DIR", (prefix / "bin").c_str(), 1);

  // A design of one sheet, "B.sch" in a directory "B", with a part and a
  // title block; and a description of one symbol.
  TempDir work;
  fs::path design = work.Subdir("B");
  Sheet sheet;
  sheet.TitleBlock({}).Part("U1", "74HC00").End();
  WriteDesign(design, {{"B.sch", sheet.Bytes()}, {"gate", "DEVICE GATE 1 2\nI A 1\n"}});

  const std::vector<ProgramCase> cases = {
      {"druv", {"gate"}, "DRUV symbol generator\r\n" + kCopyright + "\nDEVICE GATE 1 2\r\n", 0},
      {"wux", {"u1"}, "WUX refdes/component search\r\n" + kCopyright + "\nPage 1 U1 74HC00\r\n", 0},
      {"sheetdump", {"B.sch"}, "", 0},  // output checked below
      {"sheetview", {"-o", "view"}, "view/index.html\n", 0},
      {"sheetnet", {"--bom"}, "value,symbol,footprint,quantity,references\r\n74HC00,74HC00,,1,U1\r\n", 0},
      {"sheet2kicad", {"-o", "kicad"},
       "kicad/B.kicad_pro\nkicad/B.kicad_sch\nkicad/B.kicad_sym\nkicad/sym-lib-table\n"
       "problem: B.sch: part U1: symbol 74HC00 is in no library; it becomes a box without pins\n",
       0},
      {"tamek", {"B"}, "Schematic title block update v2.0\r\n" + kCopyright + "Update:.\r\n", 0},
      {"kalvo", {}, "Kalvo V1.3 Page tie generator\r\n" + kCopyright + "\r\nScan  :.\r\nUpdate:.\r\nRename:.", 0},
  };
  const std::set<std::string> built = BuiltPrograms();
  for (const ProgramCase& c : cases) {
    if (built.count(c.program) == 0) continue;
    RunResult r = RunProgram(c.program, design, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.program << "\n" << r.out;
    if (c.program == "sheetdump") {
      EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "B.sch: " + std::to_string(sheet.Bytes().size()) + " bytes\n");
    } else {
      EXPECT_EQ(r.out, c.out) << c.program;
    }
  }
  if (built.count("druv") != 0) {
    EXPECT_EQ(ReadBytes(design / "gate.L"),
              "PREFIX\r\nEND\r\n\r\n'GATE'\r\nREFERENCE 'U'\r\n1 2 1\r\nL1\t1\tIN\t'A'\r\n\r\n");
  }
  if (built.count("kalvo")) {
    EXPECT_TRUE(fs::exists(design / "B.bak"));
  }
  unsetenv("SHEETKIT_BIN_DIR");
}

}  // namespace
}  // namespace sheetkit::test
