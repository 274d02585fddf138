// Two runs in one design at the same time. Kalvo and TAMEK each hold the
// system's lock on the design for their whole run: of two runs started
// together, one refuses at once and the other completes, or, when the first
// is done before the second starts, both complete one after the other. Never
// do two runs change the design at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "kalvo_design.h"
#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTrials = 8;
constexpr int kPages = 200;
const std::string kBusy = "\r\nThe design is being changed by another run: CPU.sch";
const std::string kTamekStart = "Schematic title block update v2.0\r\nCopyright (c) 2026 the sheetkit authors\r\n";

struct Pair {
  RunResult first;
  RunResult second;
};

// Starts `program` twice in `dir` as close together as two threads can.
Pair RunTogether(const std::string& program, const fs::path& dir, const RunOptions& first,
                 const RunOptions& second) {
  Pair pair;
  std::latch start(2);
  auto run = [&](RunResult& result, const RunOptions& options) {
    start.arrive_and_wait();
    result = RunProgram(program, dir, options);
  };
  std::thread a(run, std::ref(pair.first), std::cref(first));
  std::thread b(run, std::ref(pair.second), std::cref(second));
  a.join();
  b.join();
  return pair;
}

Design KalvoBoard() {
  Design design;
  for (int page = 1; page <= kPages; ++page) {
    Sheet sheet = page == 1 ? RootOf(kPages) : Sheet();
    // Each signal on two pages: every port gets a short tie.
    sheet.Port(1000, 50, 30, 0, "N" + std::to_string((page + 1) / 2)).PageTie(100, 300, "77");
    sheet.Part("U" + std::to_string(page), "74HC574");
    design[PageFile(page)] = sheet.End().Bytes();
  }
  return design;
}

TEST(TwoRunsAtOnce, OneKalvoRunRefusesOrBothCompleteOneAfterTheOther) {
  const Design design = KalvoBoard();
  Files clean;
  {
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design);
    RunResult r = RunProgram("kalvo", dir);
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.out, KalvoConsole(kPages));
    clean = Snapshot(dir);
  }
  // Run twice, each ".bak" holds the first run's sheet, which the second
  // run's equals.
  Files twice = clean;
  for (const auto& [name, bytes] : design) twice[BackupOf(name)] = clean.at(name);
  int refusals = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, design);
    Pair pair = RunTogether("kalvo", dir, {}, {});
    int completed = 0;
    for (const RunResult* r : {&pair.first, &pair.second}) {
      if (r->exit_code == 0) {
        EXPECT_EQ(r->out, KalvoConsole(kPages));
        ++completed;
      } else {
        EXPECT_EQ(r->out, kKalvoBanner + kBusy);
        EXPECT_EQ(r->exit_code, 1);
        ++refusals;
      }
    }
    ASSERT_GE(completed, 1);
    ExpectFiles(Snapshot(dir), completed == 1 ? clean : twice);
  }
  EXPECT_GT(refusals, 0) << "the runs never met";
  RecordProperty("refusals", refusals);
}

std::string TamekSheet(int page, const std::string& revision) {
  TitleBlockFields title;
  title.sheet_number = static_cast<std::uint16_t>(page);
  title.revision = revision;
  Sheet sheet = page == 1 ? RootOf(kPages) : Sheet();
  return sheet.TitleBlock(title).Part("U" + std::to_string(page), "74HC00").End().Bytes();
}

Design TamekBoard(const std::string& revision) {
  Design design;
  for (int page = 1; page <= kPages; ++page) design[PageFile(page)] = TamekSheet(page, revision);
  return design;
}

// Revision "X" by one run, "Y" by the other: every sheet ends with the
// revision of the run that completed last, none with the other's.
TEST(TwoRunsAtOnce, OneTamekRunRefusesOrBothCompleteOneAfterTheOther) {
  const std::string done = kTamekStart + "Update:" + std::string(kPages, '.') + "\r\n";
  int refusals = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, TamekBoard("A"));
    RunOptions x, y;
    x.args = {"X"};
    y.args = {"Y"};
    Pair pair = RunTogether("tamek", dir, x, y);
    for (const RunResult* r : {&pair.first, &pair.second}) {
      if (r->exit_code == 0) {
        EXPECT_EQ(r->out, done);
      } else {
        EXPECT_EQ(r->out, kTamekStart + kBusy);
        EXPECT_EQ(r->exit_code, 1);
        ++refusals;
      }
    }
    ASSERT_TRUE(pair.first.exit_code == 0 || pair.second.exit_code == 0);
    Files now = Snapshot(dir);
    const bool x_last = now == TamekBoard("X");
    EXPECT_TRUE(x_last || now == TamekBoard("Y")) << "the sheets carry the revisions of both runs";
    EXPECT_EQ(x_last ? pair.first.exit_code : pair.second.exit_code, 0);
  }
  EXPECT_GT(refusals, 0) << "the runs never met";
  RecordProperty("refusals", refusals);
}

}  // namespace
}  // namespace sheetkit::test
