// TAMEK with rights taken away, as a user other than root. It writes every
// title block back in place through the sheet it opened, and creates no
// file: a design directory it may not write is no obstacle, while a root
// sheet it may not write is no root candidate at all (and "1.sch", which
// takes its place, does not exist), so nothing is changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "faults/rights.h"
#include "faults/stepped.h"
#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kStart = "Schematic title block update v2.0\r\nCopyright (c) 2026 the sheetkit authors\r\n";

std::string PageOf(int page, const std::string& revision) {
  TitleBlockFields title;
  title.sheet_number = static_cast<std::uint16_t>(page);
  title.sheet_count = 3;
  title.title = "BOARD";
  title.revision = revision;
  Sheet sheet;
  if (page == 1) sheet.LinkColumn(400, 10, {"P2.SCH", "P3.SCH"});
  return sheet.TitleBlock(title).Part("U" + std::to_string(page), "74HC00").End().Bytes();
}

Design BoardAt(const std::string& revision) {
  return {{"CPU.SCH", PageOf(1, revision)}, {"P2.SCH", PageOf(2, revision)}, {"P3.SCH", PageOf(3, revision)}};
}

TEST(TamekFaults, RightsTakenAway) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine runs only as the owner of its prefix, and gives root every right";
  std::optional<std::pair<uid_t, gid_t>> user = UnprivilegedUser();
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without the right to write every file";
  struct Case {
    const char* what;
    const char* read_only;  // a sheet, or "." for the design directory
    std::string out;
    int exit_code;
    Design after;
  };
  const Case kCases[] = {
      {"the design directory", ".", kStart + "Update:...\r\n", 0, BoardAt("C")},
      {"the root sheet", "CPU.SCH", kStart + "Update:\r\nI/O error 02 1.sch", 1, BoardAt("A")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    const Design before = BoardAt("A");
    WriteDesign(dir, before);
    TakeWriteRight(dir, before, c.read_only);

    RunResult r = RunProgram("tamek", dir, AsUser(user, {"C"}));

    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(Snapshot(dir), c.after);
  }
}

// An output that nobody reads (`tamek Z | true`): the run ends at the
// banner, with exit code 1 and every sheet as it was.
TEST(TamekFaults, AnOutputNobodyReadsEndsTheRunBeforeAnySheetIsWritten) {
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  const Design before = BoardAt("A");
  WriteDesign(dir, before);
  RunOptions options;
  options.args = {"Z"};
  options.output_unread = true;
  RunResult r = RunProgram("tamek", dir, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Snapshot(dir), before);
}

// Standard output closed at each console write in turn, every later write
// failing too (`tamek Z | head -1`). Until the first title block is written
// that ends the run with exit code 1 and every sheet as it was; from then on
// every sheet gets its new title block and the exit code is 0.
TEST(TamekFaults, AConsoleThatFailsStopsTheRunOnlyBeforeAnySheetIsWritten) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls that stepfault fails would be wine's own";
  const Design before = BoardAt("A");
  const std::string clean_out = kStart + "Update:...\r\n";
  long writes = 0;
  {
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, before);
    RunOptions options;
    options.args = {"Z"};
    RunResult counted = RunStepped("tamek", dir, options, StepFault{0, "kill", true}, &writes);
    if (TracingRefused(counted)) GTEST_SKIP() << "this system lets no program trace another: " << counted.err;
    ASSERT_EQ(counted.out, clean_out);
    ASSERT_EQ(Snapshot(dir), BoardAt("Z"));
  }
  // Banner, copyright, "Update:": the writes before the root's title block.
  const long before_files = 3;
  ASSERT_EQ(writes, before_files + 3 + 1);
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("console closed at write " + std::to_string(n));
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, before);
    RunOptions options;
    options.args = {"Z"};
    long began = 0;
    RunResult r = RunStepped("tamek", dir, options, StepFault{n, std::to_string(EPIPE), true}, &began);
    EXPECT_EQ(r.out, clean_out.substr(0, r.out.size()));
    EXPECT_EQ(r.exit_code, n <= before_files ? 1 : 0);
    EXPECT_EQ(Snapshot(dir), n <= before_files ? before : BoardAt("Z"));
  }
}

}  // namespace
}  // namespace sheetkit::test
