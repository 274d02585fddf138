// The programs against the states a design directory really gets into: the
// left-overs of an interrupted run, links, entries of the wrong kind, link
// names that reach outside the design or run long; and, for DRUV, an output
// name that leads back to the description, a description that is no regular
// file, and NUL bytes in a description. Each row runs a real
// program in a design directory CPU beside a victim directory, and compares
// its console, its exit code and every entry of both directories (files by
// their bytes, links by their targets, directories, pipes) with what must
// be: a program either refuses with a line and changes nothing, or does its
// work on the design's own files alone. The victim directory never changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kalvo_design.h"
#include "run_program.h"
#include "support/sheet_builder.h"

namespace sheetkit::test {
namespace {

namespace fs = std::filesystem;

// Every entry under a directory, by its path relative to it: a file's
// bytes, a link's target, or the kind of anything else. Links are not
// followed.
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const fs::path& dir) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().lexically_relative(dir).generic_string();
    fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[name] = "link to " + fs::read_symlink(it->path()).generic_string();
    } else if (fs::is_regular_file(status)) {
      tree[name] = "file " + ReadBytes(it->path());
    } else if (fs::is_directory(status)) {
      tree[name] = "directory";
    } else if (fs::is_fifo(status)) {
      tree[name] = "pipe";
    } else {
      tree[name] = "other";
    }
  }
  return tree;
}

void ExpectTree(const Tree& got, const Tree& want, const std::string& where) {
  for (const auto& [name, what] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << where << ": " << name << " is missing";
    } else if (it->second != what) {
      ADD_FAILURE() << where << ": " << name << " is " << it->second.substr(0, 40) << "..., should be "
                    << what.substr(0, 40) << "...";
    }
  }
  for (const auto& [name, what] : got) {
    if (want.count(name) == 0) ADD_FAILURE() << where << ": " << name << " should not be there";
  }
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  WriteBytes(path, bytes);
}

const std::string kKalvoStart = "Kalvo V1.3 Page tie generator\r\nCopyright (c) 2026 the sheetkit authors\r\n";
const std::string kTamekStart = "Schematic title block update v2.0\r\nCopyright (c) 2026 the sheetkit authors\r\n";
const std::string kDruvStart = "DRUV symbol generator\r\nCopyright (c) 2026 the sheetkit authors\r\n\n";

// The two directories of a row, side by side in one temporary directory.
struct Place {
  fs::path design;  // .../CPU, where the program runs
  fs::path victim;  // .../victim, which no program may change
};

// A sheet of the design: a part, a title block of revision `revision`, and,
// when `old_tie` is set, a page tie left by an earlier run. With no module
// ports, Kalvo's new version of it is the sheet without the old tie.
std::string PageBytes(const std::string& part, const std::vector<std::string>& links, bool old_tie,
                      const std::string& revision) {
  TitleBlockFields title;
  title.revision = revision;
  Sheet sheet;
  sheet.TitleBlock(title);
  if (!links.empty()) sheet.LinkColumn(6000, 10, links);
  sheet.Part(part, "74HC00");
  if (old_tie) sheet.PageTie(100, 300, "9");
  return sheet.End().Bytes();
}

// "@" in a row's texts stands for the victim directory's whole path.
std::string WithVictim(std::string text, const Place& place) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    std::string path = place.victim.generic_string();
    text.replace(at, 1, path);
    at += path.size();
  }
  return text;
}

std::string StemOf(const std::string& sheet) { return sheet.substr(0, sheet.rfind('.')); }

// A name of 200 characters, and the file of its first 78, which a cut name
// would have used.
const std::string kLongName = std::string(196, 'L') + ".sch";
const std::string kCutName = kLongName.substr(0, 78);

enum class After {
  kUnchanged,  // the design as it was
  kRewritten,  // every sheet of the design rewritten by the program
  kAdded,      // the design as it was, with the row's `added` entries
};

struct Row {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> links;               // the root's link column ("@": the victim)
  std::function<void(const Place&)> hostile;     // makes the hostile entries
  std::string out;                              // the console after the banner ("@": the victim)
  int exit_code;
  After after;
  // A state the Windows build cannot meet under wine: a pipe, or a POSIX
  // symbolic link, which wine shows to a Windows program as the file it
  // leads to (Windows' own links are reparse points).
  bool posix_only = false;
  Tree added = {};  // for After::kAdded
};

const std::vector<std::string> kTwoSheets = {"P2.sch", "P3.sch"};

// A DRUV description in the design, and the library source of its symbol's
// first lines.
const std::string kDescription = "DEVICE N 2 8\nI A 1\nI B 2\n";
const std::string kNul(1, '\0');
const std::string kSymbolStart = "PREFIX\r\nEND\r\n\r\n'N'\r\nREFERENCE 'U'\r\n2 8 1\r\n";

void PutDescription(const Place& p, const std::string& bytes) { Put(p.design / "parts", bytes); }

std::string KalvoDots(int sheets) {
  std::string dots(static_cast<std::size_t>(sheets), '.');
  return "\r\nScan  :" + dots + "\r\nUpdate:" + dots + "\r\nRename:" + dots;
}

const std::string kJournalWaits = "\r\nAn interrupted Kalvo run waits, run kalvo to complete it: kalvo.journal";

// What a Rename pass of Kalvo's over CPU.sch, P2.sch and P3.sch leaves when
// it stops with the root and P2 renamed and P3 not begun: the new versions
// of the root and P2 in place (no old tie), their old ones as ".bak", P3 as
// it was, its new version waiting as P3.tie, and the journal.
void StopRenameBeforeP3(const Place& p) {
  Files read;
  for (const std::string sheet : {"CPU.sch", "P2.sch", "P3.sch"}) read[sheet] = ReadBytes(p.design / sheet);
  for (const std::string sheet : {"CPU.sch", "P2.sch"}) {
    fs::rename(p.design / sheet, p.design / (StemOf(sheet) + ".bak"));
  }
  Put(p.design / "CPU.sch", PageBytes("U1", kTwoSheets, false, "A"));
  Put(p.design / "P2.sch", PageBytes("P2", {}, false, "A"));
  Put(p.design / "P3.tie", PageBytes("P3", {}, false, "A"));
  Put(p.design / "kalvo.journal", JournalOf({"CPU.sch", "P2.sch", "P3.sch"}, read));
}

// The sheets of StopRenameBeforeP3 as the stopped run read them.
Files ReadByTheStoppedRun(const Place& p) {
  return {{"CPU.sch", ReadBytes(p.design / "CPU.bak")},
          {"P2.sch", ReadBytes(p.design / "P2.bak")},
          {"P3.sch", ReadBytes(p.design / "P3.sch")}};
}

// StopRenameBeforeP3 with a journal of these names in its place.
std::function<void(const Place&)> StopWithJournal(std::vector<std::string> names) {
  return [names](const Place& p) {
    StopRenameBeforeP3(p);
    Put(p.design / "kalvo.journal", JournalOf(names, ReadByTheStoppedRun(p)));
  };
}

const std::string kCompleting = "\r\nCompleting an interrupted run\r\nRename:";
const std::string kUnreadableJournal =
    "\r\nThe journal of an interrupted Kalvo run cannot be read (make it readable, or remove it to give up that "
    "run): kalvo.journal";

// A directory of the victim's, and a link to it in the design.
void LinkToVictim(const Place& p, const std::string& target) {
  fs::create_directories(p.victim / target);
  fs::create_directory_symlink(fs::path("..") / "victim" / target, p.design / "victimlink");
}

const Row kRows[] = {
    {".tie a symbolic link to a file outside", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_symlink("../victim/victim.txt", p.design / "P2.tie"); },
     KalvoDots(3), 0, After::kRewritten, true},
    {".tie a symbolic link to its own sheet", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_symlink("P2.sch", p.design / "P2.tie"); },
     KalvoDots(3), 0, After::kRewritten, true},
    {".tie a symbolic link to another sheet", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_symlink("P2.sch", p.design / "P3.tie"); },
     KalvoDots(3), 0, After::kRewritten, true},
    {".tie a hard link to a file outside", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_hard_link(p.victim / "victim.txt", p.design / "P2.tie"); },
     KalvoDots(3), 0, After::kRewritten},
    {".tie a hard link to another sheet", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_hard_link(p.design / "P2.sch", p.design / "P3.tie"); },
     KalvoDots(3), 0, After::kRewritten},
    {".tie a pipe", "kalvo", {}, kTwoSheets,
     [](const Place& p) { ASSERT_EQ(mkfifo((p.design / "P2.tie").c_str(), 0666), 0); },
     "\r\nScan  :.\r\nNot a file or a link: P2.tie", 1, After::kUnchanged, true},
    {".tie a directory", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_directory(p.design / "P3.tie"); },
     "\r\nScan  :..\r\nNot a file or a link: P3.tie", 1, After::kUnchanged},
    {".bak a directory", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_directory(p.design / "P3.bak"); },
     "\r\nScan  :..\r\nNot a file or a link: P3.bak", 1, After::kUnchanged},
    {"a link name that climbs out", "kalvo", {}, {"P2.sch", "../victim/OUT.SCH"}, nullptr,
     "\r\nScan  :.\r\nSheet outside the design: ../victim/OUT.SCH", 1, After::kUnchanged},
    {"a link name that climbs out", "tamek", {"B"}, {"P2.sch", "../victim/OUT.SCH"}, nullptr,
     "Update:\r\nSheet outside the design: ../victim/OUT.SCH", 1, After::kUnchanged},
    {"a link name that climbs out through a subdirectory", "kalvo", {}, {"sub/../../victim/OUT.SCH"},
     nullptr, "\r\nScan  :.\r\nSheet outside the design: sub/../../victim/OUT.SCH", 1, After::kUnchanged},
    {"an absolute link name", "kalvo", {}, {"P2.sch", "@/OUT.SCH"}, nullptr,
     "\r\nScan  :.\r\nSheet outside the design: @/OUT.SCH", 1, After::kUnchanged},
    {"an absolute link name", "tamek", {"B"}, {"P2.sch", "@/OUT.SCH"}, nullptr,
     "Update:\r\nSheet outside the design: @/OUT.SCH", 1, After::kUnchanged},
    {"a link name in a subdirectory", "kalvo", {}, {"P2.sch", "sub/P3.sch"}, nullptr, KalvoDots(3), 0,
     After::kRewritten},
    {"a link name in a subdirectory", "tamek", {"B"}, {"P2.sch", "sub/P3.sch"}, nullptr,
     "Update:...\r\n", 0, After::kRewritten},
    {"a link name of 200 characters", "kalvo", {}, {"P2.sch", kLongName}, nullptr, KalvoDots(3), 0,
     After::kRewritten},
    {"a link name of 200 characters", "tamek", {"B"}, {"P2.sch", kLongName}, nullptr, "Update:...\r\n", 0,
     After::kRewritten},
    {"a rename journal waiting, P3 still to rename", "tamek", {"B"}, kTwoSheets, StopRenameBeforeP3,
     kJournalWaits, 1, After::kUnchanged},
    {"a rename journal waiting, asked before any question", "tamek", {}, kTwoSheets, StopRenameBeforeP3,
     kJournalWaits, 1, After::kUnchanged},
    {"a rename journal left with every rename done", "tamek", {"B"}, kTwoSheets,
     [](const Place& p) { Put(p.design / "kalvo.journal", JournalOf({"CPU.sch", "P2.sch", "P3.sch"})); },
     kJournalWaits, 1, After::kUnchanged},
    {"a rename journal's draft, the renames not begun", "tamek", {"B"}, kTwoSheets,
     [](const Place& p) {
       Put(p.design / "kalvo.journal.new", JournalOf({"CPU.sch", "P2.sch"}));
       Put(p.design / "CPU.tie", PageBytes("U1", kTwoSheets, false, "A"));
       Put(p.design / "P2.tie", PageBytes("P2", {}, false, "A"));
     },
     "Update:...\r\n", 0, After::kRewritten},
    {"an edit made after an interruption, before the sheet's turn", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       StopRenameBeforeP3(p);
       Put(p.design / "P3.sch", PageBytes("P3 EDITED", {}, true, "A"));
     },
     kCompleting + "\r\nChanged after its .tie was made (remove its .tie and run kalvo again): P3.sch", 1,
     After::kUnchanged},
    {"a sheet in a linked directory that leads out", "kalvo", {}, {"P2.sch", "victimlink/OUT.SCH"},
     [](const Place& p) { LinkToVictim(p, "."); },
     "\r\nScan  :..\r\nSheet outside the design: victimlink/OUT.SCH", 1, After::kUnchanged, true},
    {"a sheet in a linked directory that leads out", "tamek", {"B"}, {"P2.sch", "victimlink/OUT.SCH"},
     [](const Place& p) { LinkToVictim(p, "."); },
     "Update:\r\nSheet outside the design: victimlink/OUT.SCH", 1, After::kUnchanged, true},
    {"\"..\" after a linked directory", "kalvo", {}, {"victimlink/../OUT.SCH"},
     [](const Place& p) { LinkToVictim(p, "inner"); },
     "\r\nScan  :.\r\nSheet outside the design: victimlink/../OUT.SCH", 1, After::kUnchanged, true},
    {"\"..\" after a linked directory", "tamek", {"B"}, {"victimlink/../OUT.SCH"},
     [](const Place& p) { LinkToVictim(p, "inner"); },
     "Update:\r\nSheet outside the design: victimlink/../OUT.SCH", 1, After::kUnchanged, true},
    {"a sheet that is a link to a sheet outside", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       fs::remove(p.design / "P3.sch");
       fs::create_symlink("../victim/OUT.SCH", p.design / "P3.sch");
     },
     "\r\nScan  :..\r\nSheet outside the design: P3.sch", 1, After::kUnchanged, true},
    {"a sheet that is a link to a sheet outside", "tamek", {"B"}, kTwoSheets,
     [](const Place& p) {
       fs::remove(p.design / "P3.sch");
       fs::create_symlink("../victim/OUT.SCH", p.design / "P3.sch");
     },
     "Update:\r\nSheet outside the design: P3.sch", 1, After::kUnchanged, true},
    {"a sheet that is a link to a sheet outside, asked before any question", "tamek", {}, kTwoSheets,
     [](const Place& p) {
       fs::remove(p.design / "P3.sch");
       fs::create_symlink("../victim/OUT.SCH", p.design / "P3.sch");
     },
     "\r\nSheet outside the design: P3.sch", 1, After::kUnchanged, true},
    {"the root sheet a link to a sheet outside", "kalvo", {}, {},
     [](const Place& p) {
       fs::remove(p.design / "CPU.sch");
       fs::create_symlink("../victim/OUT.SCH", p.design / "CPU.sch");
     },
     "\r\nScan  :\r\nSheet outside the design: CPU.sch", 1, After::kUnchanged, true},
    {"the root sheet a link to a sheet outside", "tamek", {"B"}, {},
     [](const Place& p) {
       fs::remove(p.design / "CPU.sch");
       fs::create_symlink("../victim/OUT.SCH", p.design / "CPU.sch");
     },
     "Update:\r\nSheet outside the design: CPU.sch", 1, After::kUnchanged, true},
    {"a waiting journal's sheet in a linked directory that leads out", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       StopWithJournal({"CPU.sch", "P2.sch", "P3.sch", "victimlink/OUT.SCH"})(p);
       LinkToVictim(p, ".");
     },
     kCompleting + "\r\nSheet outside the design: victimlink/OUT.SCH", 1, After::kUnchanged, true},
    {"a dangling journal link", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_symlink("kalvo.gone", p.design / "kalvo.journal"); }, kUnreadableJournal, 1,
     After::kUnchanged, true},
    {"a dangling journal link", "tamek", {"B"}, kTwoSheets,
     [](const Place& p) { fs::create_symlink("kalvo.gone", p.design / "kalvo.journal"); }, kUnreadableJournal, 1,
     After::kUnchanged, true},
    {"a journal that is a directory", "kalvo", {}, kTwoSheets,
     [](const Place& p) { fs::create_directory(p.design / "kalvo.journal"); }, kUnreadableJournal, 1,
     After::kUnchanged},
    {"a journal that is a directory", "tamek", {"B"}, kTwoSheets,
     [](const Place& p) { fs::create_directory(p.design / "kalvo.journal"); }, kUnreadableJournal, 1,
     After::kUnchanged},
    {"a journal naming a sheet in a missing subdirectory", "kalvo", {}, kTwoSheets,
     StopWithJournal({"CPU.sch", "P2.sch", "P3.sch", "gone/P9.sch"}),
     kCompleting + "\r\nDamaged journal (neither gone/P9.sch nor its .tie is there): kalvo.journal", 1,
     After::kUnchanged},
    {"a waiting sheet's .tie a symbolic link", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       StopRenameBeforeP3(p);
       fs::remove(p.design / "P3.tie");
       fs::create_symlink("../victim/OUT.SCH", p.design / "P3.tie");
     },
     kCompleting + "\r\nNot a .tie file of Kalvo's: P3.tie", 1, After::kUnchanged, true},
    {"a journal naming a sheet twice", "kalvo", {}, kTwoSheets, StopWithJournal({"CPU.sch", "P2.sch", "P2.sch", "P3.sch"}),
     kCompleting + "\r\nDamaged journal (P2.sch named twice): kalvo.journal", 1, After::kUnchanged},
    {"a journal naming a sheet twice in two letter cases", "kalvo", {}, kTwoSheets,
     StopWithJournal({"CPU.sch", "P2.sch", "P3.sch", "p3.sch"}),
     kCompleting + "\r\nDamaged journal (p3.sch named twice): kalvo.journal", 1, After::kUnchanged},
    {"a journal naming two sheets of one .tie", "kalvo", {}, kTwoSheets,
     StopWithJournal({"CPU.sch", "P2.sch", "P3.sch", "P3.txt"}),
     kCompleting + "\r\nDamaged journal (P3.txt sharing a name with another sheet): kalvo.journal", 1,
     After::kUnchanged},
    {"a journal naming a file that is no sheet", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       StopRenameBeforeP3(p);
       Put(p.design / "notes.txt", "the user's notes\n");
       Put(p.design / "notes.tie", "the user's notes on ties\n");
       Files read = ReadByTheStoppedRun(p);
       read["notes.txt"] = "the user's notes\n";
       Put(p.design / "kalvo.journal", JournalOf({"CPU.sch", "P2.sch", "P3.sch", "notes.txt"}, read));
     },
     kCompleting + "\r\nNot a .tie file of Kalvo's: notes.tie", 1, After::kUnchanged},
    {"a journal naming a file that is no sheet, beside a sheet as its .tie", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       StopRenameBeforeP3(p);
       Put(p.design / "notes.txt", "the user's notes\n");
       Put(p.design / "notes.tie", PageBytes("NOTES", {}, false, "A"));
       Files read = ReadByTheStoppedRun(p);
       read["notes.txt"] = "the user's notes\n";
       Put(p.design / "kalvo.journal", JournalOf({"CPU.sch", "P2.sch", "P3.sch", "notes.txt"}, read));
     },
     kCompleting + "\r\nDamaged journal (notes.txt being no sheet): kalvo.journal", 1, After::kUnchanged},
    {"a journal whose sheet has only its .bak left", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       StopRenameBeforeP3(p);
       fs::remove(p.design / "P3.tie");
       fs::rename(p.design / "P3.sch", p.design / "P3.bak");
     },
     kCompleting + "\r\nDamaged journal (neither P3.sch nor its .tie is there): kalvo.journal", 1,
     After::kUnchanged},
    {"a journal of 1,000 sheets", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       std::vector<std::string> names;
       for (int i = 1; i <= 1000; ++i) names.push_back("S" + std::to_string(i) + ".sch");
       Put(p.design / "kalvo.journal", JournalOf(names));
     },
     kCompleting + "\r\nDamaged journal (more than 999 sheets): kalvo.journal", 1, After::kUnchanged},
    {"a journal larger than any journal", "kalvo", {}, kTwoSheets,
     [](const Place& p) {
       std::string names(4 * 1024 * 1024, 'N');
       Put(p.design / "kalvo.journal", JournalOf({names}));
     },
     kCompleting + "\r\nDamaged journal (larger than 4194304 bytes): kalvo.journal", 1, After::kUnchanged},
    {"the output a symbolic link to the description", "druv", {"parts"}, {},
     [](const Place& p) {
       PutDescription(p, kDescription);
       fs::create_symlink("parts", p.design / "parts.L");
     },
     "Couldn't create parts.L: the same file as parts", 1, After::kUnchanged, true},
    {"the output a hard link to the description", "druv", {"parts"}, {},
     [](const Place& p) {
       PutDescription(p, kDescription);
       fs::create_hard_link(p.design / "parts", p.design / "parts.L");
     },
     "Couldn't create parts.L: the same file as parts", 1, After::kUnchanged, true},
    {"the output a left-over pipe", "druv", {"parts"}, {},
     [](const Place& p) {
       PutDescription(p, kDescription);
       ASSERT_EQ(mkfifo((p.design / "parts.L").c_str(), 0666), 0);
     },
     "Couldn't create parts.L", 1, After::kUnchanged, true},
    {"the description a pipe", "druv", {"parts"}, {},
     [](const Place& p) { ASSERT_EQ(mkfifo((p.design / "parts").c_str(), 0666), 0); }, "Couldn't open parts", 1,
     After::kUnchanged, true},
    {"the description a device", "druv", {"/dev/zero"}, {}, nullptr, "Couldn't open /dev/zero", 1,
     After::kUnchanged, true},
    {"the description a directory", "druv", {"parts"}, {},
     [](const Place& p) { fs::create_directory(p.design / "parts"); }, "Couldn't open parts", 1,
     After::kUnchanged},
    {"a line led by a NUL byte", "druv", {"parts"}, {},
     [](const Place& p) { PutDescription(p, "DEVICE N 2 8\nLEFT\n" + kNul + "I A 1\nI B 2\n"); },
     "DEVICE N 2 8\r\nUnexpected NUL character\r\n\r\n^", 1, After::kAdded, false,
     {{"parts.L", "file " + kSymbolStart}}},
    {"a NUL byte within a line", "druv", {"parts"}, {},
     [](const Place& p) { PutDescription(p, "DEVICE N 2 8\nI A 1\nI B 2 3" + kNul + " 4\n"); },
     "DEVICE N 2 8\r\nUnexpected NUL character\r\nI B 2 3\r\n       ^", 1, After::kAdded, false,
     {{"parts.L", "file " + kSymbolStart}}},
    {"a NUL byte after the end of the input", "druv", {"parts"}, {},
     [](const Place& p) { PutDescription(p, kDescription + "\x1A" + kNul); }, "DEVICE N 2 8\r\n", 0,
     After::kAdded, false, {{"parts.L", "file " + kSymbolStart + "L1\t1\tIN\t'A'\r\nL2\t2\tIN\t'B'\r\n\r\n"}}},
};

// The design of a row: the root CPU.sch, a sheet for each link inside the
// design, and a decoy under the cut long name; each sheet with an old page
// tie and revision "A".
void MakeDesign(const Place& place, const std::vector<std::string>& links) {
  Put(place.design / "CPU.sch", PageBytes("U1", links, true, "A"));
  for (const std::string& link : links) {
    if (link.find("victim") == std::string::npos) Put(place.design / link, PageBytes(StemOf(link), {}, true, "A"));
  }
  Put(place.design / kCutName, PageBytes("DECOY", {}, true, "A"));
}

// The victim directory: a user's own file, and a sheet OUT.SCH with a
// ".tie" and a ".bak" of the user's beside it.
void MakeVictim(const Place& place) {
  Put(place.victim / "victim.txt", "a file of the user's own\n");
  Put(place.victim / "OUT.SCH", PageBytes("OUT", {}, true, "A"));
  Put(place.victim / "OUT.tie", "the user's OUT.tie\n");
  Put(place.victim / "OUT.bak", "the user's OUT.bak\n");
}

// The design after a program rewrote every sheet: Kalvo's new sheets
// without the old ties, each old sheet as its ".bak", no ".tie" left;
// TAMEK's sheets at revision "B" in place.
Tree Rewritten(const Tree& before, const Row& row, const Place& place) {
  Tree after = before;
  std::vector<std::string> sheets = {"CPU.sch"};
  for (const std::string& link : row.links) sheets.push_back(WithVictim(link, place));
  for (const std::string& sheet : sheets) {
    const std::vector<std::string> links = sheet == "CPU.sch" ? row.links : std::vector<std::string>{};
    const std::string part = sheet == "CPU.sch" ? "U1" : StemOf(sheet);
    if (std::string(row.program) == "kalvo") {
      after[sheet] = "file " + PageBytes(part, links, false, "A");
      after[StemOf(sheet) + ".bak"] = before.at(sheet);
      after.erase(StemOf(sheet) + ".tie");
    } else {
      after[sheet] = "file " + PageBytes(part, links, true, "B");
    }
  }
  return after;
}

TEST(HostileStates, NothingIsLostOverwrittenOrWrittenOutsideTheDesign) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.program) + ": " + row.what);
    if (row.posix_only && ProgramsAreWindows()) continue;
    if (!row.args.empty() && row.args[0].rfind("/dev/", 0) == 0 && !fs::exists(row.args[0])) continue;
    TempDir temp;
    Place place{temp.Subdir("CPU"), temp.Subdir("victim")};
    std::vector<std::string> links;
    for (const std::string& link : row.links) links.push_back(WithVictim(link, place));
    MakeDesign(place, links);
    MakeVictim(place);
    if (row.hostile) row.hostile(place);
    const Tree design_before = TreeOf(place.design);
    const Tree victim_before = TreeOf(place.victim);

    RunOptions options;
    options.args = row.args;
    options.timeout_seconds = 20;
    RunResult r = RunProgram(row.program, place.design, options);

    const std::string program = row.program;
    const std::string& start = program == "kalvo" ? kKalvoStart : program == "tamek" ? kTamekStart : kDruvStart;
    EXPECT_EQ(r.out, start + WithVictim(row.out, place));
    EXPECT_EQ(r.exit_code, row.exit_code);
    Row resolved = row;
    resolved.links = links;
    Tree design_after = design_before;
    if (row.after == After::kRewritten) design_after = Rewritten(design_before, resolved, place);
    for (const auto& [name, entry] : row.added) design_after[name] = entry;
    ExpectTree(TreeOf(place.design), design_after, "design");
    ExpectTree(TreeOf(place.victim), victim_before, "victim");
  }
}

// TAMEK in a design that an interrupted Kalvo run left half renamed refuses
// and changes nothing: the completing run would put P3.tie over a title
// block written into P3.sch now. Kalvo then completes the renames, and TAMEK
// sets the title blocks of the completed design.
TEST(HostileStates, TamekWaitsForKalvoToCompleteAnInterruptedRun) {
  TempDir temp;
  Place place{temp.Subdir("CPU"), temp.Subdir("victim")};
  MakeDesign(place, kTwoSheets);
  StopRenameBeforeP3(place);
  const Tree interrupted = TreeOf(place.design);
  RunOptions tamek;
  tamek.args = {"Z"};

  RunResult refused = RunProgram("tamek", place.design, tamek);
  EXPECT_EQ(refused.out, kTamekStart + kJournalWaits);
  EXPECT_EQ(refused.exit_code, 1);
  ExpectTree(TreeOf(place.design), interrupted, "after the refusal");

  RunResult completed = RunProgram("kalvo", place.design);
  EXPECT_EQ(completed.out, kKalvoStart + "\r\nCompleting an interrupted run\r\nRename:...");
  EXPECT_EQ(completed.exit_code, 0);
  Tree renamed = interrupted;
  renamed["P3.sch"] = interrupted.at("P3.tie");
  renamed["P3.bak"] = interrupted.at("P3.sch");
  renamed.erase("P3.tie");
  renamed.erase("kalvo.journal");
  ExpectTree(TreeOf(place.design), renamed, "after Kalvo");

  RunResult updated = RunProgram("tamek", place.design, tamek);
  EXPECT_EQ(updated.out, kTamekStart + "Update:...\r\n");
  EXPECT_EQ(updated.exit_code, 0);
  Tree titled = renamed;
  titled["CPU.sch"] = "file " + PageBytes("U1", kTwoSheets, false, "Z");
  titled["P2.sch"] = "file " + PageBytes("P2", {}, false, "Z");
  titled["P3.sch"] = "file " + PageBytes("P3", {}, false, "Z");
  ExpectTree(TreeOf(place.design), titled, "after TAMEK");
}

}  // namespace
}  // namespace sheetkit::test
