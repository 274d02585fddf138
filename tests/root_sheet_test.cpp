// A root sheet that cannot be opened, end to end through Kalvo, TAMEK and
// WUX: standard output holds the I/O error report as always, and standard
// error one line that tells which names were tried and why each failed.
// Nothing in the design changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults/rights.h"
#include "run_program.h"
#include "support/scoped_env.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n";

struct Program {
  const char* name;
  std::vector<std::string> args;
  std::string before_report;  // what the program prints before it opens the root
};
const Program kKalvo = {"kalvo", {}, "Kalvo V1.3 Page tie generator\r\n" + kCopyright + "\r\nScan  :"};
const Program kTamek = {"tamek", {"B"}, "Schematic title block update v2.0\r\n" + kCopyright + "Update:"};
const Program kWux = {"wux", {"u1"}, "WUX refdes/component search\r\n" + kCopyright + "\n"};

std::string Root() { return Sheet().TitleBlock({}).Part("U1", "Z80").End().Bytes(); }

struct Case {
  const char* what;
  const char* directory;            // the design directory's name
  Design files;                     // its files
  const char* taken;                // a file whose rights are taken away, or ""
  fs::perms left;                   // the rights it keeps
  std::vector<const Program*> programs;
  std::string report;               // after before_report
  std::string why;                  // standard error, after the program's name
};

void RunCase(const Case& c, const std::optional<std::pair<uid_t, gid_t>>& user) {
  for (const Program* program : c.programs) {
    SCOPED_TRACE(std::string(c.what) + ", " + program->name);
    TempDir temp;
    fs::path dir = temp.Subdir(c.directory);
    WriteDesign(dir, c.files);
    if (*c.taken != '\0') fs::permissions(dir / c.taken, c.left);
    auto before = Snapshot(dir);
    RunResult r = RunProgram(program->name, dir, AsUser(user, program->args));
    EXPECT_EQ(r.out, program->before_report + c.report);
    EXPECT_EQ(r.err, program->name + c.why);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Snapshot(dir), before);
  }
}

const std::string kNoOneSch = "; 1.sch does not exist\n";

TEST(RootSheet, WhyNoNameCouldBeOpened) {
  const Case kCases[] = {
      {"a copy of the design under another name", "copy", {{"CPU.sch", Root()}}, "", {},
       {&kKalvo, &kTamek, &kWux}, "\r\nI/O error 02 1.sch",
       ": no root sheet: copy.sch (named after the directory) does not exist" + kNoOneSch},
      {"a directory of the root's name", "CPU", {{"CPU.sch/x", Root()}}, "", {},
       {&kKalvo, &kTamek, &kWux}, "\r\nI/O error 02 1.sch",
       ": no root sheet: CPU.sch (named after the directory) is a directory" + kNoOneSch},
  };
  for (const Case& c : kCases) RunCase(c, std::nullopt);
}

TEST(RootSheet, WhyNoNameCouldBeOpenedWithRightsTakenAway) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine runs only as the owner of its prefix, and gives root every right";
  std::optional<std::pair<uid_t, gid_t>> user = UnprivilegedUser();
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without the right to write every file";
  const Case kCases[] = {
      {"a root sheet that may not be written", "CPU", {{"CPU.sch", Root()}}, "CPU.sch", kAllReadOnly,
       {&kKalvo, &kTamek}, "\r\nI/O error 02 1.sch",
       ": no root sheet: CPU.sch (named after the directory) exists but may not be written" + kNoOneSch},
      {"a root sheet that may not be read", "CPU", {{"CPU.sch", Root()}}, "CPU.sch", fs::perms::none,
       {&kKalvo, &kTamek, &kWux}, "\r\nI/O error 02 1.sch",
       ": no root sheet: CPU.sch (named after the directory) exists but may not be read" + kNoOneSch},
      {"no sheet of the directory's name, and 1.sch may not be written", "CPU", {{"1.sch", Root()}}, "1.sch",
       kAllReadOnly, {&kKalvo, &kTamek}, "\r\nI/O error 0D 1.sch",
       ": no root sheet: CPU.sch (named after the directory) does not exist; 1.sch exists but may not be "
       "written\n"},
  };
  for (const Case& c : kCases) RunCase(c, user);
}

// A design directory reached through a symbolic link (cpuboard, a link to
// store/x1234) is named by the link: $PWD, when it names the current
// directory, gives the root sheet's name. A $PWD that names another
// directory, or none, leaves the directory's own name.
TEST(RootSheet, NamedAfterTheLinkTheDirectoryWasReachedBy) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "a Windows program names the directory as the system gives it";
  const std::string cpuboard = Sheet().TitleBlock({}).Part("U1", "Z80").End().Bytes();
  const std::string x1234 = Sheet().TitleBlock({}).Part("U9", "Z80").End().Bytes();
  struct Case {
    const char* what;
    std::string pwd;  // relative to the temporary root; "-" for the link's own path
    std::string found;  // what wux finds
  };
  const Case kCases[] = {
      {"$PWD the link", "-", "Page 1 U1 Z80\r\n"},
      {"$PWD the link with a slash after it", "-/", "Page 1 U1 Z80\r\n"},
      {"$PWD another directory", "elsewhere", "Page 1 U9 Z80\r\n"},
      {"$PWD the link through ..", "store/../cpuboard", "Page 1 U9 Z80\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path design = temp.Subdir("store/x1234");
    temp.Subdir("elsewhere");
    WriteDesign(design, {{"cpuboard.sch", cpuboard}, {"x1234.sch", x1234}});
    fs::path link = temp.Root() / "cpuboard";
    fs::create_directory_symlink("store/x1234", link);
    std::string pwd = c.pwd == "-" ? link.string() : c.pwd == "-/" ? link.string() + "/" : (temp.Root() / c.pwd).string();
    ScopedEnv env("PWD", pwd);
    RunResult r = RunProgram("wux", link, {"U*"});
    EXPECT_EQ(r.out, kWux.before_report + c.found);
    EXPECT_EQ(r.exit_code, 0);
  }
}

}  // namespace
}  // namespace sheetkit::test
