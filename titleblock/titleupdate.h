// TAMEK's run: the questions, and the title block of every sheet of the
// design set from the answers and written back in place.
//
// Each sheet is read whole; its title block record (type 0) is changed in the
// buffer and its first kTitleBlockSize bytes are written back over the bytes
// they were read from, so the file keeps its size and every other byte. The
// root sheet is walked to its end, for its link texts, and its last title
// block record counts; any other sheet stops at its first one. A title block
// record that does not hold kTitleBlockSize bytes of its own (too short, or
// cut off by the end of the file) is never written: its sheet stays as it
// is, a line says so, and the run ends with exit code 1 once every sheet has
// had its turn.
//
// The run holds the system's lock on the design directory from its start,
// so that no other TAMEK or Kalvo run changes the design meanwhile. A design
// in which an interrupted Kalvo run left its rename journal is refused as
// soon as the lock is held, before any question: the completing Kalvo run
// would put its own versions of the sheets not yet renamed over the title
// blocks written now. A design whose root or link column names a file
// outside its directory (by its name, or by its real path: a linked
// directory, a sheet that is a link to a file elsewhere) is refused before
// the root's title block is written.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "designcheck.h"
#include "linkfile.h"
#include "pfile.h"
#include "schfile.h"
#include "titlefield.h"

namespace sheetkit::tamek {

constexpr std::string_view kBanner = "Schematic title block update v2.0\r\n";
constexpr std::string_view kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n";
constexpr std::string_view kQuestionsHeader = "\n* -> clear field; empty -> no change.\r\n\n";
constexpr std::string_view kPromptEnd = ":";
constexpr std::string_view kRenumberPrompt = "Renumber sheets y/n:";
constexpr std::string_view kUpdateText = "Update:";
constexpr std::string_view kSheetDone = ".";
constexpr std::string_view kLineEnd = "\r\n";
// The name the program goes by in its answers and on standard error.
constexpr std::string_view kProgramName = "tamek";
// The answer to --help, -h or /? (before the banner, and alone).
constexpr std::string_view kHelpText =
    "Usage: tamek [new_revision_number]\r\n"
    "Sets the title block texts of every sheet of the design in the current\r\n"
    "directory, in place; no backup is made. With no argument it asks for the\r\n"
    "organization name, four address lines, title, revision number and document\r\n"
    "number (an empty answer changes nothing, * clears the field) and whether to\r\n"
    "renumber the sheets. With one argument it sets the revision number alone;\r\n"
    "an argument that begins with - is refused.\r\n"
    "The root sheet is named after the directory (else 1.sch); the |LINK column\r\n"
    "on it names the other sheets. Manual: man tamek\r\n";
// A revision number never begins with it: such an argument is a mistyped
// option, refused with the usage.
constexpr char kOptionMark = '-';
// Two or more arguments, or an option: the first text, then the second,
// which ends the program before any file is looked at.
constexpr std::string_view kUsageText = "\nUsage: TAMEK [new_revision_number]\r\n";
constexpr std::string_view kUsageModeText = "Interactive mode if no parameters given.";
// A sheet whose title block record is too short to write: a line of its own,
// this text and the sheet's name.
constexpr std::string_view kTitleBlockKeptText = "Title block left unchanged (record too short): ";

// The refusal of a design in which Kalvo's rename journal waits, followed by
// the journal's name: the Kalvo run that completes the renames puts its own
// versions over the sheets not yet renamed, and a title block written now
// would be lost.
constexpr std::string_view kJournalWaitsText = "\r\nAn interrupted Kalvo run waits, run kalvo to complete it: ";

// The refusal of an argument that names a file or ends in ".sch" (a sheet
// given where the revision number goes), followed by the argument.
constexpr std::string_view kRevisionNotASheetText =
    "\r\nThe argument is the new revision number, not a sheet: ";
// The end of the input before the last question has its answer: the run
// ends there, before any sheet is opened for writing.
constexpr std::string_view kInputEndedText =
    "\r\nThe input ended before every question was answered; no sheet changed.";

// The program's state for the whole run; main owns it.
struct TamekState {
  TitleFieldTable Fields = MakeTitleFieldTable();
  bool RenumberOption = false;  // sheets get new numbers and a new total
  std::int32_t PageNumber = 1;  // 1 on the root sheet, then one more per sheet
  BufferedFile SheetFile;       // reused for every sheet
  bool TitleBlockKept = false;  // some sheet's title block could not be written
  DesignLock Lock;              // held for the whole run, against other runs
  DesignPlace Place;            // where the design really lies
};

// Prompts for field `index` (0 to kFieldCount - 1) and records the answer
// read from `in`. An input that ends before the answer's line begins ends
// the run with kInputEndedText.
void AskField(IoState& io, TamekState& state, std::size_t index, std::istream& in);

// The interactive questions: the eight fields, then renumbering; an input
// that ends before the last answer begins ends the run with
// kInputEndedText, nothing changed.
void AskQuestions(IoState& io, TamekState& state, std::istream& in);

// The one-argument mode: the argument (its first 255 characters, of which
// the field keeps 44 before fitting) becomes the revision number on every
// sheet, also when it is empty; "*" is taken as it stands.
void SetRevisionArgument(TamekState& state, std::string_view argument);

// Walks the sheet's records from file.Pos on and returns the title block
// record to change: on the root sheet (`root`) the last one, its text records
// handed to AddLinkText on the way; on any other sheet the first one. A
// title block record that the walk meets cut off by the end of the data is
// returned too (it is not Complete()). None when the sheet has none.
std::optional<RecordView> FindTitleBlock(BufferedFile& file, LinkState& links, bool root);

// True when `record` can take the kTitleBlockSize bytes written back.
bool TitleBlockFits(const RecordView& record);

// Applies renumbering and the changed fields to the record in the buffer
// and writes its kTitleBlockSize bytes back in place. The record must fit.
void WriteTitleBlock(IoState& io, const LinkState& links, TamekState& state,
                     const RecordView& record);

// Works on the sheet named links.SheetName as page state.PageNumber: reads
// it, changes and writes back its title block, prints the dot.
void UpdateSheetTitle(IoState& io, LinkState& links, TamekState& state);

// True for an argument taken for a sheet: one that ends in ".sch" in any
// letter case, or names an existing file.
bool LooksLikeASheet(std::string_view argument);

// Before the first question: opens the root sheet and every linked sheet as
// the update will (with write access) and checks each for the signature,
// and the root's link column as the update checks it; writes nothing. A
// design the update would stop in ends the run here, with the same message.
// `found` is the state FindRootSheet left.
void CheckDesign(IoState& io, const LinkState& found, TamekState& state);

// True for a command line refused with the usage: two or more arguments,
// or one that begins with kOptionMark (but for the questions --help, -h,
// /? and --version, answered before).
bool RefusedCommandLine(std::span<const std::string> args);

// Ends the run with kJournalWaitsText when a journal waits in the current
// directory, as the one journal check of Kalvo and TAMEK tells
// (CheckJournalEntry, which refuses an entry that is no readable journal).
void CheckNoJournal(IoState& io);

// The whole program: `args` are the command-line arguments after the
// program's name, `in` the answers. `state` is as made: no field changed,
// no renumbering, page 1.
// Returns the exit code: 0, or 1 when a title block was left unchanged;
// the failures that end the run go through Fail.
int RunTamek(IoState& io, LinkState& links, TamekState& state,
             std::span<const std::string> args, std::istream& in);

}  // namespace sheetkit::tamek
