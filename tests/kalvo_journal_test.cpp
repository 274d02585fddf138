// A run that finds the journal of an interrupted Rename pass: it completes
// the renames from the state each sheet was left in, and does nothing else;
// a journal it cannot trust, an entry it could not take, or a sheet changed
// since its .tie was made, is refused before anything changes. Whatever the
// kills, edits, reruns and undoing by hand, no version of a sheet that its
// user made is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "faults/stepped.h"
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

// One thing done to the design of a sequence.
struct Act {
  enum Kind {
    kKill,    // a Kalvo run killed at the step `what` (as stepfault traces it)
    kRun,     // a Kalvo run, ending with `exit_code` and console `out`
    kEdit,    // the user saves a new version of the sheet `what`
    kUndo,    // the README's undo: every .bak renamed back to its sheet
    kRemove,  // the user removes the file `what`
  } kind;
  std::string what;
  int exit_code = 0;
  std::string out;
};

Act Kill(const std::string& step) { return {Act::kKill, step, 0, ""}; }
Act Rerun(int exit_code, const std::string& out) { return {Act::kRun, "", exit_code, out}; }
Act Edit(const std::string& sheet) { return {Act::kEdit, sheet, 0, ""}; }
Act Undo() { return {Act::kUndo, "", 0, ""}; }
Act Remove(const std::string& name) { return {Act::kRemove, name, 0, ""}; }

const std::string kStale = "\r\nChanged after its .tie was made (remove its .tie and run kalvo again): ";

// The sheet the user saves as edit `n` of `sheet`.
std::string EditOf(const std::string& sheet, int n) {
  return Sheet().Port(500, 50, 30, 0, "A").Part("EDIT" + std::to_string(n) + " " + sheet, "74HC00").End().Bytes();
}

TEST(KalvoJournal, NoSequenceOfKillsEditsRerunsAndUndoingLosesAVersionOfTheUsers) {
  if (ProgramsAreWindows()) GTEST_SKIP() << "under wine the system calls that stepfault stops would be wine's own";
  const Interruption& board = TheBoard();
  // What the design holds at the end: for each file, "before", "clean" or
  // "edit" (the user's last edit) of the sheet it belongs to.
  using Want = std::map<std::string, std::string>;
  const Want kClean = {{"CPU.sch", "clean"}, {"CPU.bak", "before"}, {"P2.sch", "clean"}, {"P2.bak", "before"},
                       {"P3.sch", "clean"},  {"P3.bak", "before"},  {"P4.sch", "clean"}, {"P4.bak", "before"}};
  auto with = [](Want want, const Want& changes) {
    for (const auto& [name, what] : changes) {
      if (what.empty()) {
        want.erase(name);
      } else {
        want[name] = what;
      }
    }
    return want;
  };
  struct Case {
    const char* what;
    std::vector<Act> acts;
    Want want;
  };
  const std::string done = kCompleting + "....";
  const Case kCases[] = {
      {"an edit before the sheet's turn; the advice followed",
       {Kill("rename P3.sch P3.bak"), Edit("P3.sch"), Rerun(1, kCompleting + kStale + "P3.sch"), Remove("P3.tie"),
        Rerun(0, done)},
       with(kClean, {{"P3.sch", "edit"}, {"P3.bak", ""}})},
      {"an edit between the sheet's two renames; the advice followed",
       {Kill("rename P3.tie P3.sch"), Edit("P3.sch"), Rerun(1, kCompleting + kStale + "P3.sch"), Remove("P3.tie"),
        Rerun(0, done)},
       with(kClean, {{"P3.sch", "edit"}})},
      {"an edit of the root right after the journal took its name",
       {Kill("unlink CPU.bak"), Edit("CPU.sch"), Rerun(1, kCompleting + kStale + "CPU.sch"), Remove("CPU.tie"),
        Rerun(0, done)},
       with(kClean, {{"CPU.sch", "edit"}, {"CPU.bak", ""}})},
      {"two sheets edited; each refused in turn",
       {Kill("rename CPU.sch CPU.bak"), Edit("P2.sch"), Edit("P4.sch"), Rerun(1, kCompleting + kStale + "P2.sch"),
        Remove("P2.tie"), Rerun(1, kCompleting + kStale + "P4.sch"), Remove("P4.tie"), Rerun(0, done)},
       with(kClean, {{"P2.sch", "edit"}, {"P2.bak", ""}, {"P4.sch", "edit"}, {"P4.bak", ""}})},
      {"a sheet already in place edited, then the rest completed",
       {Kill("rename P4.sch P4.bak"), Edit("CPU.sch"), Rerun(0, done)}, with(kClean, {{"CPU.sch", "edit"}})},
      {"a sheet edited twice, the second time after a refusal",
       {Kill("rename P2.sch P2.bak"), Edit("P3.sch"), Rerun(1, kCompleting + kStale + "P3.sch"), Edit("P3.sch"),
        Rerun(1, kCompleting + kStale + "P3.sch"), Remove("P3.tie"), Rerun(0, done)},
       with(kClean, {{"P3.sch", "edit"}, {"P3.bak", ""}})},
      {"the undo recipe while the journal waits", {Kill("rename P3.tie P3.sch"), Undo(), Rerun(0, done)},
       with(kClean, {{"CPU.sch", "before"}, {"CPU.bak", ""}, {"P2.sch", "before"}, {"P2.bak", ""}})},
      {"the journal completed first, then the undo recipe", {Kill("rename P3.tie P3.sch"), Rerun(0, done), Undo()},
       {{"CPU.sch", "before"}, {"P2.sch", "before"}, {"P3.sch", "before"}, {"P4.sch", "before"}}},
      {"killed again while completing, then completed",
       {Kill("rename P2.sch P2.bak"), Kill("rename P3.tie P3.sch"), Kill("unlink kalvo.journal"), Rerun(0, done)},
       kClean},
      {"every .tie removed while the journal waits; undone and run anew",
       {Kill("rename P3.tie P3.sch"), Remove("P3.tie"), Remove("P4.tie"),
        Rerun(1, kCompleting + "\r\nDamaged journal (neither P3.sch nor its .tie is there): kalvo.journal"), Undo(),
        Remove(kJournal), Rerun(0, KalvoConsole(4))},
       kClean},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    fs::path dir = temp.Subdir("CPU");
    WriteDesign(dir, board.before);
    std::map<std::string, std::string> latest(board.before.begin(), board.before.end());
    int edits = 0;
    for (const Act& act : c.acts) {
      SCOPED_TRACE(act.kind == Act::kRun ? "run" : act.what);
      long steps = 0;
      Files was = Snapshot(dir);
      switch (act.kind) {
        case Act::kKill: {
          RunResult r = RunStepped("kalvo", dir, RunOptions{}, StepFault{}, &steps, act.what);
          if (TracingRefused(r)) GTEST_SKIP() << "this system lets no program trace another: " << r.err;
          EXPECT_EQ(r.exit_code, 137) << r.out;
          break;
        }
        case Act::kRun: {
          RunResult r = RunProgram("kalvo", dir);
          EXPECT_EQ(r.out, act.out);
          EXPECT_EQ(r.exit_code, act.exit_code);
          if (act.exit_code != 0) ExpectFiles(Snapshot(dir), was, "a refused run");
          break;
        }
        case Act::kEdit:
          latest[act.what] = EditOf(act.what, ++edits);
          WriteBytes(dir / act.what, latest[act.what]);
          break;
        case Act::kUndo:
          for (const auto& [name, bytes] : was) {
            if (name.ends_with(".bak")) fs::rename(dir / name, dir / (name.substr(0, name.size() - 4) + ".sch"));
          }
          break;
        case Act::kRemove:
          EXPECT_TRUE(fs::remove(dir / act.what));
          break;
      }
    }
    Files after = Snapshot(dir);
    // The user's last version of every sheet is there, as the sheet or as
    // its .bak.
    for (const auto& [sheet, bytes] : latest) {
      bool kept = (after.count(sheet) != 0 && after.at(sheet) == bytes) ||
                  (after.count(BackupOf(sheet)) != 0 && after.at(BackupOf(sheet)) == bytes);
      EXPECT_TRUE(kept) << "the user's last version of " << sheet << " is lost";
    }
    Files want;
    for (const auto& [name, what] : c.want) {
      std::string sheet = name.substr(0, name.size() - 4) + ".sch";
      want[name] = what == "before" ? board.before.at(sheet) : what == "clean" ? board.clean.at(sheet) : latest.at(sheet);
    }
    ExpectFiles(after, want);
  }
}

}  // namespace
}  // namespace sheetkit::test
