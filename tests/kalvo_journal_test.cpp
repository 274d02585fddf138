// A run that finds the journal of an interrupted Rename pass: it completes
// the renames from the state each sheet was left in, and does nothing else;
// a journal it cannot trust, or an entry it could not take, is refused
// before anything changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kalvo_design.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kJournal = "kalvo.journal";
const std::vector<std::string> kSheets = {"CPU.sch", "P2.sch", "P3.sch", "P4.sch"};

// Four sheets, each port on two pages, an old tie everywhere.
Design FourSheets() {
  Design design;
  for (int page = 1; page <= 4; ++page) {
    Sheet sheet = page == 1 ? RootOf(4) : Sheet();
    sheet.Port(500, 50, 30, 0, page <= 2 ? "A" : "B").PageTie(100, 300, "9").Part("U" + std::to_string(page), "74HC00");
    design[PageFile(page)] = sheet.End().Bytes();
  }
  return design;
}

struct Interruption {
  Design before = FourSheets();
  Files clean;  // what one whole run leaves
  Interruption() {
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, before);
    EXPECT_EQ(RunProgram("kalvo", dir).exit_code, 0);
    clean = Snapshot(dir);
  }
  // The files of a Rename pass stopped with the root and P2 done, P3 between
  // its two renames, P4 not begun (an older ".bak" beside it).
  Files Interrupted() const {
    Files files;
    files["CPU.sch"] = clean.at("CPU.sch");
    files["CPU.bak"] = before.at("CPU.sch");
    files["P2.sch"] = clean.at("P2.sch");
    files["P2.bak"] = before.at("P2.sch");
    files["P3.bak"] = before.at("P3.sch");
    files["P3.tie"] = clean.at("P3.sch");
    files["P4.sch"] = before.at("P4.sch");
    files["P4.tie"] = clean.at("P4.sch");
    files["P4.bak"] = "an older backup";
    files[kJournal] = JournalOf(kSheets, before);
    return files;
  }
};

const Interruption& TheBoard() {
  static const Interruption board;
  return board;
}

void WriteFiles(const fs::path& dir, const Files& files) {
  for (const auto& [name, bytes] : files) WriteBytes(dir / name, bytes);
}

const std::string kCompleting = kKalvoBanner + "\r\nCompleting an interrupted run\r\nRename:";

TEST(KalvoJournal, AnInterruptedRunIsCompletedFromTheStateOfEachSheet) {
  const Interruption& board = TheBoard();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(Files&)> change;  // of the interrupted state
  };
  const Case kCases[] = {
      {"as stopped", {}, nullptr},
      {"with /D, which waits for a run of its own", {"/D"}, nullptr},
      {"stopped right after the journal was written",
       {},
       [&](Files& f) {
         for (const std::string& sheet : kSheets) {
           f[sheet] = board.before.at(sheet);
           f[TieOf(sheet)] = board.clean.at(sheet);
           f.erase(BackupOf(sheet));
         }
       }},
      {"stopped before the journal was removed",
       {},
       [&](Files& f) {
         f = board.clean;
         f[kJournal] = JournalOf(kSheets, board.before);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    Files state = board.Interrupted();
    if (c.change) c.change(state);
    WriteFiles(dir, state);
    RunResult r = RunProgram("kalvo", dir, c.args);
    EXPECT_EQ(r.out, kCompleting + "....");
    EXPECT_EQ(r.exit_code, 0);
    ExpectFiles(Snapshot(dir), board.clean);
  }
}

TEST(KalvoJournal, AJournalOrAnEntryThatCannotBeTrustedIsRefusedWithNothingChanged) {
  const Interruption& board = TheBoard();
  struct Case {
    const char* what;
    std::function<void(Files&, const fs::path& dir)> change;
    std::string out;  // after the Rename heading
  };
  const std::string whole = JournalOf(kSheets, board.before);
  const Case kCases[] = {
      {"a journal cut short", [&](Files& f, const fs::path&) { f[kJournal] = whole.substr(0, whole.size() - 3); },
       "\r\nDamaged journal (not whole): kalvo.journal"},
      {"a journal that is no journal", [](Files& f, const fs::path&) { f[kJournal] = "CPU.sch\nP2.sch\n"; },
       "\r\nDamaged journal (not whole): kalvo.journal"},
      {"a journal that names itself", [](Files& f, const fs::path&) { f[kJournal] = JournalOf({"CPU.sch", "kalvo.journal"}); },
       "\r\nDamaged journal (kalvo.journal taking the journal's name): kalvo.journal"},
      {"a journal that names a sheet outside",
       [](Files& f, const fs::path&) { f[kJournal] = JournalOf({"CPU.sch", "../OUT.SCH"}); },
       "\r\nSheet outside the design: ../OUT.SCH"},
      {"a waiting sheet's .tie a directory",
       [](Files& f, const fs::path& dir) {
         f.erase("P4.tie");
         fs::create_directory(dir / "P4.tie");
       },
       "\r\nNot a .tie file of Kalvo's: P4.tie"},
      {"a waiting sheet's .bak a directory",
       [](Files& f, const fs::path& dir) {
         f.erase("P4.bak");
         fs::create_directory(dir / "P4.bak");
       },
       "\r\nNot a file or a link: P4.bak"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    Files state = board.Interrupted();
    c.change(state, dir);
    WriteFiles(dir, state);
    RunResult r = RunProgram("kalvo", dir);
    EXPECT_EQ(r.out, kCompleting + c.out);
    EXPECT_EQ(r.exit_code, 1);
    ExpectFiles(Snapshot(dir), state);
  }
}

// A sheet named like the journal would be taken for one, or removed with it.
TEST(KalvoJournal, ASheetNamedLikeTheJournalIsRefused) {
  for (const std::string name : {"kalvo.journal.new", "KALVO.JOURNAL.NEW"}) {
    SCOPED_TRACE(name);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    Design design = {{"CPU.sch", Sheet().LinkColumn(6000, 10, {name}).End().Bytes()},
                     {name, Sheet().End().Bytes()}};
    WriteDesign(dir, design);
    RunResult r = RunProgram("kalvo", dir);
    EXPECT_EQ(r.out, kKalvoBanner + "\r\nScan  :.\r\nSheet names clash: " + name);
    EXPECT_EQ(r.exit_code, 1);
    ExpectFiles(Snapshot(dir), design);
  }
}

}  // namespace
}  // namespace sheetkit::test
