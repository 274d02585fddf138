// Kalvo, the page tie generator: gives every module port on every sheet of a
// design a page tie, a text beside the port listing the other pages on which
// its signal has module ports.
//
// Three passes run over all sheets. Scan reads every sheet in ascending page
// order, root first, and builds the port table; it also refuses, before any
// file is written, every design that could not be rewritten soundly. Update
// writes every sheet's new version to its ".tie" file, from the last page to
// the root (the order the port table's cursors need), and touches no sheet.
// Rename only then, root first, keeps each old sheet as ".bak" and puts its
// ".tie" file in its place. A failure before the Rename pass so leaves every
// sheet as it was. Every file the run writes, renames or removes lies inside
// the design directory by its real path: the Scan pass refuses any other. The Rename pass keeps a journal (journal.h), and a run
// that finds one only completes the renames it names.
//
// The whole run holds the system's lock on the design directory, so that no
// other Kalvo or TAMEK run changes the design meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "designcheck.h"
#include "journal.h"
#include "linkfile.h"
#include "modport.h"
#include "pfile.h"
#include "platform.h"
#include "wire.h"

namespace sheetkit::kalvo {

// The most sheets a design may have: page ties have room for three digits.
constexpr std::uint32_t kMaxSheets = 999;

// Everything Kalvo keeps for a run; its main owns one.
struct KalvoState {
  IoState Io;
  LinkState Links;
  PortState Ports;
  WireState Wires;
  BufferedFile Input;   // the sheet being read; closed between sheets
  BufferedFile Output;  // the ".tie" file being written
  DesignLock Lock;      // held from the start of the run to its end
  bool DeleteTiesOption = false;
  bool CollectLinks = false;
  // What the Scan pass has met so far, to refuse a sheet reached twice and
  // derived names that clash.
  std::set<std::pair<std::uint64_t, std::uint64_t>> SheetFiles;  // device, inode
  std::set<std::string> TakenNames;  // sheet, ".tie" and ".bak" names, folded
  std::set<std::string> SheetDirectories;  // where the sheets are, "." for here
  // What each sheet was as the Scan pass read it, for the journal.
  std::map<std::string, SheetIdentity> ReadSheets;
  DesignPlace Place;  // where the design really lies

  KalvoState() = default;
  KalvoState(const KalvoState&) = delete;
  KalvoState& operator=(const KalvoState&) = delete;
  ~KalvoState();
};

// True when the command line (the arguments after the program name) asks
// only to remove the ties: exactly one argument, "/D" in either case.
bool WantsDeleteTies(const std::vector<std::string>& args);

// Runs the three passes in the current directory and returns the exit code.
// --help, -h, /? and --version are answered without touching a file; a
// command line but none or "/D" is refused with the usage.
// Every failure ends the run through the library's failure path.
int RunKalvo(KalvoState& state, const std::vector<std::string>& args);

// One sheet of the Scan pass: Links.SheetName, page Ports.PageNumber.
void ScanSheet(KalvoState& state);

// The rename steps of one sheet, of the Rename pass and of a run that
// completes one alike, from the state the sheet is in: a sheet still in
// place is kept as ".bak" (an older ".bak" removed first; a failure to
// remove it is reported with its name), then the ".tie" file takes the
// sheet's name.
void RenameSheet(KalvoState& state, const std::string& sheet);

// Completes the renames of the journal in the current directory, from the
// state each sheet is in, and removes the journal. The journal and every
// sheet it names are checked first; a sheet changed since its ".tie" was
// made is refused with kStaleTieText, and nothing is changed.
void CompleteRenames(KalvoState& state);

}  // namespace sheetkit::kalvo
