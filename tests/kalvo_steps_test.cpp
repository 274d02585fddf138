// Kalvo's steps as the system sees them, traced by stepfault: the files that
// must reach stable storage get there in the order that lets an
// interrupted run be completed (each ".tie" before the journal, the journal
// before its name, its name before the first rename, the renames before the
// journal goes, and its removal after), and a step that fails is reported
// with the name of the file it failed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "faults/stepped.h"
#include "kalvo_design.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// Three sheets in two directories, each port on two pages.
Design TwoDirectories() {
  Sheet root;
  root.LinkColumn(6000, 10, {"P2.sch", "sub/P3.sch"});
  Design design;
  design["CPU.sch"] = root.Port(500, 50, 30, 0, "A").PageTie(100, 300, "9").End().Bytes();
  design["P2.sch"] = Sheet().Port(500, 50, 30, 0, "A").Port(500, 90, 30, 0, "B").End().Bytes();
  design["sub/P3.sch"] = Sheet().Port(500, 90, 30, 0, "B").End().Bytes();
  return design;
}

std::string DirectoryOf(const std::string& name) {
  std::string directory = fs::path(name).parent_path().generic_string();
  return directory.empty() ? "." : directory;
}

using Trace = std::vector<std::string>;

// The index of the first line equal to `line` at or after `from`; the size
// of the trace when there is none.
std::size_t Find(const Trace& trace, const std::string& line, std::size_t from = 0) {
  auto it = std::find(trace.begin() + static_cast<std::ptrdiff_t>(std::min(from, trace.size())), trace.end(), line);
  return static_cast<std::size_t>(it - trace.begin());
}

// The index of the last line that begins with `start` before `before`; none
// (the size of the trace) when there is none.
std::size_t FindLast(const Trace& trace, const std::string& start, std::size_t before) {
  for (std::size_t i = std::min(before, trace.size()); i-- > 0;) {
    if (trace[i].rfind(start, 0) == 0) return i;
  }
  return trace.size();
}

// True when some line of `wanted` stands after `after` and before `before`.
bool Between(const Trace& trace, const std::vector<std::string>& wanted, std::size_t after, std::size_t before) {
  if (after >= trace.size() || before > trace.size()) return false;
  for (std::size_t i = after + 1; i < before; ++i) {
    if (std::find(wanted.begin(), wanted.end(), trace[i]) != wanted.end()) return true;
  }
  return false;
}

// What is wrong with the order of the durability steps of a run whose
// Rename pass puts `sheets` in place (empty: nothing). `whole` for a run of
// all three passes; a completing run writes no ".tie" and no journal.
std::string MisorderOf(const Trace& trace, const std::vector<std::string>& sheets, bool whole) {
  const std::size_t draft = Find(trace, "open kalvo.journal.new");
  const std::size_t named = Find(trace, "rename kalvo.journal.new kalvo.journal");
  const std::size_t first_rename =
      sheets.empty() ? trace.size() : Find(trace, "rename " + sheets.front() + " " + BackupOf(sheets.front()));
  const std::size_t removed = Find(trace, "unlink kalvo.journal");
  if (removed == trace.size()) return "the journal is never removed";
  if (whole) {
    if (draft == trace.size() || named == trace.size()) return "no journal is written";
    for (const std::string& sheet : sheets) {
      const std::string tie = TieOf(sheet);
      std::size_t written = FindLast(trace, "close " + tie, draft);
      if (written == trace.size()) return tie + " is not written before the journal";
      if (!Between(trace, {"syncfs " + DirectoryOf(tie), "fsync " + tie}, written, draft)) {
        return tie + " is not on stable storage before the journal is begun";
      }
    }
    if (!Between(trace, {"fsync kalvo.journal.new"}, FindLast(trace, "write kalvo.journal.new", named), named)) {
      return "the journal is not on stable storage before it takes its name";
    }
    if (first_rename == trace.size() || first_rename < named) return "a sheet is renamed before the journal has its name";
    if (!Between(trace, {"fsync ."}, named, first_rename)) {
      return "the journal's name is not on stable storage before the first rename";
    }
  }
  for (const std::string& sheet : sheets) {
    std::size_t last = FindLast(trace, "rename " + TieOf(sheet) + " ", removed);
    if (last == trace.size()) return sheet + " is not put in place before the journal is removed";
    if (!Between(trace, {"fsync " + DirectoryOf(sheet)}, last, removed)) {
      return "the rename of " + sheet + " is not on stable storage before the journal is removed";
    }
  }
  if (!Between(trace, {"fsync ."}, removed, trace.size())) return "the journal's removal is not on stable storage";
  return "";
}

TEST(KalvoDurability, WhatMustBeDurableIsDurableInItsOrder) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls that stepfault traces would be wine's own";
  const std::vector<std::string> all = {"CPU.sch", "P2.sch", "sub/P3.sch"};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string kill_first_at;  // a run stopped there goes first: the traced run completes it
    std::vector<std::string> sheets;  // that the traced run puts in place
  };
  const Case kCases[] = {
      {"a whole run", {}, "", all},
      {"a run that only removes the ties", {"/D"}, "", all},
      {"a run that completes one stopped before P2's first rename", {}, "rename P2.sch P2.bak",
       {"P2.sch", "sub/P3.sch"}},
      {"a run that completes one stopped before the journal's removal", {}, "unlink kalvo.journal", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, TwoDirectories());
    long steps = 0;
    RunOptions options;
    options.args = c.args;
    if (!c.kill_first_at.empty()) {
      RunResult killed = RunStepped("kalvo", dir, options, StepFault{}, &steps, c.kill_first_at);
      if (TracingRefused(killed)) GTEST_SKIP() << "this system lets no program trace another: " << killed.err;
      ASSERT_EQ(killed.exit_code, 137);
    }
    RunResult r;
    Trace trace = TraceSteps("kalvo", dir, options, StepFault{}, &r);
    if (TracingRefused(r)) GTEST_SKIP() << "this system lets no program trace another: " << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string shown;
    for (const std::string& line : trace) shown += line + "\n";
    EXPECT_EQ(MisorderOf(trace, c.sheets, c.kill_first_at.empty()), "") << shown;
  }
}

// The older ".bak" of a sheet cannot be removed (a file the system will not
// let go): the run stops there with the failure reported under the ".bak"'s
// own name, the journal left to complete the renames, and no sheet lost.
TEST(KalvoDurability, ABackupThatCannotBeRemovedIsReportedByItsName) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls that stepfault fails would be wine's own";
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  Design design = TwoDirectories();
  WriteDesign(dir, design);
  WriteBytes(dir / "P2.bak", "the user's older backup");
  long steps = 0;
  RunResult r = RunStepped("kalvo", dir, RunOptions{}, StepFault{0, "1", false}, &steps, "unlink P2.bak");
  if (TracingRefused(r)) GTEST_SKIP() << "this system lets no program trace another: " << r.err;
  EXPECT_EQ(r.out, kKalvoBanner + "\r\nScan  :...\r\nUpdate:...\r\nRename:.\r\nI/O error 01 P2.bak");
  EXPECT_EQ(r.exit_code, 1);
  Files files = Snapshot(dir);
  EXPECT_EQ(files.at("P2.sch"), design.at("P2.sch"));
  EXPECT_EQ(files.at("P2.bak"), "the user's older backup");
  EXPECT_EQ(files.at("CPU.bak"), design.at("CPU.sch"));
  EXPECT_EQ(ReadBytes(dir / "sub" / "P3.sch"), design.at("sub/P3.sch"));
  EXPECT_EQ(files.count("kalvo.journal"), 1u);
}

}  // namespace
}  // namespace sheetkit::test
