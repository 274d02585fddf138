// Kalvo under faults from outside: a full disk, files and directories it may
// not write, and runs killed, or with one system call failing, at every step.
// A design's owner must find every sheet whole afterwards; a run that failed
// or was killed before the Rename pass must have changed no sheet, and
// running Kalvo again must then give what one clean run gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "faults/rights.h"
#include "faults/stepped.h"
#include "kalvo_design.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// Page p of a design of `pages` sheets: a CLK port on every page, a bus on
// every other, a RESET on every third (wired, so its tie goes right of it),
// a tie left by an earlier run, and a part that tells the pages apart.
Design BoardOf(int pages) {
  Design design;
  for (int page = 1; page <= pages; ++page) {
    Sheet sheet = page == 1 ? RootOf(pages) : Sheet();
    TitleBlockFields title;
    title.sheet_number = static_cast<std::uint16_t>(page);
    title.title = "BOARD";
    sheet.TitleBlock(title).Port(1000, 50, 30, 0, "CLK").PageTie(100, 300, "77");
    if (page % 2 == 0) sheet.Port(300, 90, 30, 0, "D[0..7]");
    if (page % 3 == 0) sheet.Wire(330, 130, 400, 130).Port(300, 130, 30, 0x10, "RESET");
    sheet.Part("U" + std::to_string(page), "74HC574");
    design[PageFile(page)] = sheet.End().Bytes();
  }
  return design;
}

struct CleanRun {
  RunResult result;
  Files files;
};

// What one uninterrupted run makes of `design`.
CleanRun RunClean(const Design& design) {
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  WriteDesign(dir, design);
  CleanRun clean;
  clean.result = RunProgram("kalvo", dir);
  clean.files = Snapshot(dir);
  EXPECT_EQ(clean.result.exit_code, 0);
  return clean;
}

const std::string kFullDiskReport = "\r\nI/O error 65 ";
const std::string kNoRightsReport = "\r\nI/O error 0D ";
const std::string kMissingReport = "\r\nI/O error 02 ";

// An output that nobody reads (`kalvo | true`): the banner cannot be
// written, so the run ends there, before any file is, with exit code 1 and
// no I/O error charged to a sheet.
TEST(KalvoFaults, AnOutputNobodyReadsEndsTheRunBeforeAnyFileIsWritten) {
  const Design design = BoardOf(3);
  TempDir temp;
  fs::path dir = temp.Subdir("CPU");
  WriteDesign(dir, design);
  RunOptions options;
  options.output_unread = true;
  RunResult r = RunProgram("kalvo", dir, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  ExpectFiles(Snapshot(dir), design);
}

// Files and directories the user may not write, as a user other than root:
// the sheet cannot be opened for reading and writing, the ".tie" file cannot
// be created. A root sheet that cannot be opened so is no root candidate,
// and the sheet "1.sch" that takes its place does not exist.
TEST(KalvoFaults, WhatTheUserMayNotWriteStopsTheRunWithNoFileChanged) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "wine runs only as the owner of its prefix, and gives root every right";
  std::optional<std::pair<uid_t, gid_t>> user = UnprivilegedUser();
  if (!user && geteuid() == 0) GTEST_SKIP() << "no user without the right to write every file";
  struct Case {
    const char* what;
    const char* read_only;  // a sheet, or "." for the design directory
    std::string out;
  };
  const Case kCases[] = {
      {"a linked sheet", "P2.sch", "\r\nScan  :." + kNoRightsReport + "P2.sch"},
      {"the root sheet", "CPU.sch", "\r\nScan  :" + kMissingReport + "1.sch"},
      {"the design directory", ".", "\r\nScan  :...\r\nUpdate:" + kNoRightsReport + "P3.tie"},
  };
  const Design design = BoardOf(3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design);
    TakeWriteRight(dir, design, c.read_only);

    RunResult r = RunProgram("kalvo", dir, AsUser(user));

    EXPECT_EQ(r.out, kKalvoBanner + c.out);
    EXPECT_EQ(r.exit_code, 1);
    ExpectFiles(Snapshot(dir), design);
  }
}

// Runs Kalvo under stepfault: killed at step `step`, or with that step
// failing with error number `fault` ("kill" or a number; step 0: neither).
// `steps` receives the number of steps it began.
RunResult RunStepped(const fs::path& dir, long step, const std::string& fault, long* steps) {
  return RunStepped("kalvo", dir, RunOptions{}, StepFault{step, fault, false}, steps);
}

// What a run that completes an interrupted one prints.
std::string CompletingConsole(int sheets) {
  return kKalvoBanner + "\r\nCompleting an interrupted run\r\nRename:" + std::string(static_cast<std::size_t>(sheets), '.');
}

const std::string kJournal = "kalvo.journal";

// A full device met at a sheet's ".tie" file (its creation, its write, its
// flush to disk or its close) stops the run there, with no sheet changed;
// the ".tie" files of the pages written before it (the Update pass goes from
// the last page to the root) stay, and the failing one is absent, empty, or
// whole when only its flush or close failed.
TEST(KalvoFaults, TieFileOnAFullDeviceStopsTheRunWithNoSheetChanged) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls that stepfault fails would be wine's own";
  const Design design = BoardOf(3);
  const CleanRun clean = RunClean(design);
  struct Case {
    int full_page;  // the page whose ".tie" file lies on the full device
    int written;    // the pages whose ".tie" files were written before it
  };
  const Case kCases[] = {{3, 0}, {2, 1}, {1, 2}};
  long steps = 0;
  {
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design);
    RunResult counted = RunStepped(dir, 0, "kill", &steps);
    if (TracingRefused(counted)) GTEST_SKIP() << "this system lets no program trace another: " << counted.err;
    ASSERT_EQ(counted.exit_code, 0);
  }
  for (const Case& c : kCases) {
    const std::string full_tie = TieOf(PageFile(c.full_page));
    SCOPED_TRACE("full device at " + full_tie);
    const std::string out = kKalvoBanner + "\r\nScan  :...\r\nUpdate:" + std::string(c.written, '.') + kFullDiskReport + full_tie;
    int met = 0;
    for (long n = 1; n <= steps; ++n) {
      TempDir temp;
      fs::path dir = temp.Subdir("CPU");
      WriteDesign(dir, design);
      long began = 0;
      RunResult r = RunStepped(dir, n, std::to_string(ENOSPC), &began);
      if (r.out != out) continue;
      ++met;
      EXPECT_EQ(r.exit_code, 1);
      Files left = design;
      for (int page = 3; page > 3 - c.written; --page) left[TieOf(PageFile(page))] = clean.files.at(PageFile(page));
      Files now = Snapshot(dir);
      if (now.count(full_tie) != 0 && now.at(full_tie).empty()) left[full_tie] = "";
      if (now.count(full_tie) != 0 && !now.at(full_tie).empty()) left[full_tie] = clean.files.at(PageFile(c.full_page));
      ExpectFiles(now, left, "step " + std::to_string(n));
    }
    EXPECT_GT(met, 0) << "no step wrote " << full_tie;
  }
}

// For every sheet: the sheet file holds its old or its new bytes, or the
// old are in its ".bak" and the new in its ".tie".
void ExpectNoSheetLost(const Files& left, const Design& before, const Files& after, const std::string& when) {
  for (const auto& [name, old_bytes] : before) {
    const std::string& new_bytes = after.at(name);
    auto sheet = left.find(name);
    if (sheet != left.end()) {
      EXPECT_TRUE(sheet->second == old_bytes || sheet->second == new_bytes)
          << when << ": " << name << " holds neither its old nor its new bytes";
      continue;
    }
    auto backup = left.find(BackupOf(name));
    auto tie = left.find(TieOf(name));
    EXPECT_TRUE(backup != left.end() && backup->second == old_bytes && tie != left.end() &&
                tie->second == new_bytes)
        << when << ": " << name << " is gone, and its .bak and .tie do not hold it";
  }
}

// Kalvo stopped at each of its steps in turn: every open, write, close,
// rename, delete and flush to disk, its console output included. The steps
// are dealt out to kShards tests, which the test runner can run side by side.
constexpr int kShards = 4;
constexpr int kPages = 24;

class KalvoSteps : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (ProgramsAreWindows()) {
      GTEST_SKIP() << "under wine the system calls that stepfault counts and stops would be wine's own";
    }
    design_ = BoardOf(kPages);
    clean_ = RunClean(design_);
    ASSERT_EQ(clean_.result.out, KalvoConsole(kPages));
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design_);
    RunResult traced = RunStepped(dir, 0, "kill", &steps_);
    if (traced.exit_code == 126 && traced.err.find("stepfault: ptrace") != std::string::npos) {
      GTEST_SKIP() << "this system lets no program trace another: " << traced.err;
    }
    ASSERT_EQ(traced.exit_code, 0) << "a traced run that is not stopped goes through";
    ASSERT_EQ(traced.out, clean_.result.out);
    ExpectFiles(Snapshot(dir), clean_.files, "traced run");
    // Scan and Update alone open, read or write, and close each sheet's
    // files, and every dot is a step of its own.
    ASSERT_GT(steps_, 5 * kPages);
    RecordProperty("steps", static_cast<int>(steps_));
  }

  // The steps of this shard.
  std::vector<long> MySteps() const {
    std::vector<long> mine;
    for (long n = 1 + GetParam(); n <= steps_; n += kShards) mine.push_back(n);
    return mine;
  }

  // What a run stopped `when` left in `dir`, when no sheet had yet been put
  // in place: every sheet as it was, and a second run gives what one clean
  // run gives (the same console, the same sheets and ".bak" files, no ".tie"
  // file left).
  void ExpectUnchangedAndRerun(const fs::path& dir, const Files& left, const std::string& when) {
    for (const auto& [name, bytes] : design_) EXPECT_EQ(left.at(name), bytes) << when << ": " << name;
    RunResult again = RunProgram("kalvo", dir);
    EXPECT_EQ(again.exit_code, 0) << when;
    EXPECT_EQ(again.out, clean_.result.out) << when;
    ExpectFiles(Snapshot(dir), clean_.files, when + ", then run again");
  }

  // What a run stopped `when` in its Rename pass left in `dir` is completed
  // by one more run: every sheet its new version, every ".bak" its
  // original, no ".tie" file and no journal left. With the journal in place
  // the run completes the renames it names and says so; without it (the
  // run stopped while it wrote the journal) it is a whole run. A run
  // stopped after it removed the journal had done its work: one more run
  // would be a new run, whose ".bak" files are this one's sheets.
  void ExpectCompletedByRerun(const fs::path& dir, const Files& left, const std::string& when) {
    bool ties_left = false;
    for (const auto& [name, bytes] : design_) ties_left = ties_left || left.count(TieOf(name)) != 0;
    if (left.count(kJournal) == 0 && !ties_left) {
      ExpectFiles(left, clean_.files, when + ", after the journal was removed");
      return;
    }
    RunResult again = RunProgram("kalvo", dir);
    EXPECT_EQ(again.exit_code, 0) << when;
    EXPECT_EQ(again.out, left.count(kJournal) != 0 ? CompletingConsole(kPages) : clean_.result.out) << when;
    ExpectFiles(Snapshot(dir), clean_.files, when + ", then run again");
  }

  Design design_;
  CleanRun clean_;
  long steps_ = 0;
};

// Killed: the sheets stay whole at every point, and one more run recovers:
// after a kill in the Scan or Update pass it is a whole run, after a kill in
// the Rename pass it completes the renames.
TEST_P(KalvoSteps, KilledNoSheetIsLostAndARerunRecovers) {
  int reruns = 0;
  int completed = 0;
  for (long n : MySteps()) {
    const std::string when = "killed at step " + std::to_string(n);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design_);
    long began = 0;
    RunResult killed = RunStepped(dir, n, "kill", &began);
    ASSERT_EQ(killed.exit_code, 128 + 9) << when;
    ASSERT_EQ(began, n) << when;
    ASSERT_EQ(killed.out, clean_.result.out.substr(0, killed.out.size())) << when;
    Files left = Snapshot(dir);
    ExpectNoSheetLost(left, design_, clean_.files, when);
    if (HasFailure()) break;
    if (killed.out.find("\r\nRename:") != std::string::npos) {
      ExpectCompletedByRerun(dir, left, when);
      if (HasFailure()) break;
      ++completed;
      continue;
    }
    ExpectUnchangedAndRerun(dir, left, when);
    if (HasFailure()) break;
    ++reruns;
  }
  EXPECT_GT(reruns, 2 * kPages / kShards) << "most steps fall in the Scan and Update passes";
  EXPECT_GT(completed, kPages / kShards) << "every sheet's renames are steps of the Rename pass";
}

bool EndsInIoErrorReport(const std::string& out) {
  std::size_t at = out.rfind("\r\nI/O error ");
  if (at == std::string::npos) return false;
  std::string rest = out.substr(at + 12);
  return rest.size() > 3 && std::isxdigit(static_cast<unsigned char>(rest[0])) &&
         std::isxdigit(static_cast<unsigned char>(rest[1])) && rest[2] == ' ' &&
         rest.find_first_of("\r\n") == std::string::npos;
}

// One step failing with an I/O error (EIO, 5), as from a failing disk: the
// run either goes through as a clean one does (the step was one whose
// failure does not matter, like the delete of a ".bak" that is not there,
// or a console write once the files are being changed), or ends with exit
// code 1: with the I/O error report, or, for a console write before any
// file was written, at once. No sheet is lost; before the journal of the
// Rename pass is in place every sheet is as it was and a second run
// recovers, and with the journal in place a second run completes the
// renames.
TEST_P(KalvoSteps, FailedNoSheetIsLostAndTheFailureIsReported) {
  int failures = 0;
  for (long n : MySteps()) {
    const std::string when = "step " + std::to_string(n) + " failing";
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design_);
    long began = 0;
    RunResult failed = RunStepped(dir, n, "5", &began);
    Files left = Snapshot(dir);
    if (failed.exit_code == 0) {
      ExpectFiles(left, clean_.files, when + ", gone through");
      if (HasFailure()) break;
      continue;
    }
    ASSERT_EQ(failed.exit_code, 1) << when << ": " << failed.out;
    if (!EndsInIoErrorReport(failed.out)) {
      EXPECT_EQ(failed.out, clean_.result.out.substr(0, failed.out.size())) << when;
      EXPECT_EQ(failed.out.find("\r\nUpdate:"), std::string::npos) << when << ": the console failed once files changed";
      ExpectUnchangedAndRerun(dir, left, when);
      if (HasFailure()) break;
      continue;
    }
    ExpectNoSheetLost(left, design_, clean_.files, when);
    bool renamed_any = false;
    for (const auto& [name, bytes] : design_) renamed_any = renamed_any || left.count(BackupOf(name)) != 0;
    if (left.count(kJournal) != 0) {
      ExpectCompletedByRerun(dir, left, when);
    } else if (!renamed_any) {
      ExpectUnchangedAndRerun(dir, left, when);
    } else {
      ExpectFiles(left, clean_.files, when + ": every sheet renamed, the journal gone");
    }
    if (HasFailure()) break;
    ++failures;
  }
  EXPECT_GT(failures, 2 * kPages / kShards) << "most failing steps end the run";
}

INSTANTIATE_TEST_SUITE_P(Steps, KalvoSteps, ::testing::Range(0, kShards));

// Standard output closed at each console write in turn (every write from
// that one on fails, as into a pipe whose reader has gone). Before the
// first ".tie" file is written, that ends the run with exit code 1 and no
// file written; from then on the run goes to its end, exit code 0, and the
// design is what a clean run makes of it. No console failure is reported as
// the failure of a sheet.
TEST(KalvoFaults, AConsoleThatFailsStopsTheRunOnlyBeforeAnyFileIsWritten) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls that stepfault fails would be wine's own";
  const Design design = BoardOf(kPages);
  const CleanRun clean = RunClean(design);
  long writes = 0;
  {
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design);
    RunResult counted = RunStepped("kalvo", dir, RunOptions{}, StepFault{0, "kill", true}, &writes);
    if (TracingRefused(counted)) GTEST_SKIP() << "this system lets no program trace another: " << counted.err;
    ASSERT_EQ(counted.out, clean.result.out);
  }
  // Banner, copyright, the Scan heading, a dot per sheet, the Update
  // heading: the writes before the first file is.
  const long before_files = 3 + kPages + 1;
  ASSERT_EQ(writes, before_files + kPages + 1 + kPages);
  for (long n = 1; n <= writes; ++n) {
    const std::string when = "console closed at write " + std::to_string(n);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design);
    long began = 0;
    RunResult r = RunStepped("kalvo", dir, RunOptions{}, StepFault{n, std::to_string(EPIPE), true}, &began);
    EXPECT_EQ(r.out, clean.result.out.substr(0, r.out.size())) << when;
    EXPECT_EQ(r.exit_code, n <= before_files ? 1 : 0) << when;
    ExpectFiles(Snapshot(dir), n <= before_files ? Files(design) : clean.files, when);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace sheetkit::test
