// What Kalvo and TAMEK make sure of before they change a design: that no
// interrupted Kalvo run waits (or that it does, for Kalvo), and that every
// file they will write lies inside the design's directory.
//
// The journal of Kalvo's Rename pass (kJournalName) is always a regular file
// of Kalvo's own making. Any other entry of its name, a symbolic link
// (dangling or not), a directory, or a file that may not be read, is no
// journal either program can go by: both refuse with kJournalUnreadableText
// and the same way out.
//
// Containment is told by real paths: the design directory's real path is
// taken once, and the real path of every file to be written must lie below
// it. A name whose ".." components or linked directories lead out, or a
// sheet that is a symbolic link to a file elsewhere, is outside; a sheet
// linked to another file of the design is inside.
#pragma once

#include <string>
#include <string_view>

#include "linkfile.h"
#include "pfile.h"

namespace sheetkit {

// A journal entry that is not a readable regular file, followed by the
// journal's name. Kalvo and TAMEK say it alike.
constexpr std::string_view kJournalUnreadableText =
    "\r\nThe journal of an interrupted Kalvo run cannot be read (make it readable, or remove it to "
    "give up that run): ";

enum class JournalEntry {
  kNone,     // no entry of the journal's name
  kWaiting,  // a readable regular file: an interrupted run waits
};

// The one check of the journal's entry in the current directory. Anything
// but no entry or a readable regular file ends the run with
// kJournalUnreadableText; a failure to look is an I/O error report naming
// the journal.
JournalEntry CheckJournalEntry(IoState& io);

// The design directory's real path, taken once for the run.
struct DesignPlace {
  std::string RealRoot;
};

// Takes the real path of `directory` (the design); a failure is an I/O error
// report naming it.
void FindDesignPlace(IoState& io, DesignPlace& place, const std::string& directory = ".");

// How a name is written to.
enum class Reach {
  kThrough,  // read and written through the name: a symbolic link there is
             // followed, so the file it leads to must lie inside
  kEntry,    // only the entry is created, removed or renamed, never
             // followed: its directory must lie inside
};

// True when writing `name` (relative to the design directory, which is the
// current directory) as `reach` says stays inside the design. A name whose
// file or directory does not exist leads nowhere and counts as inside (its
// open fails on its own); so does one that cannot be resolved for another
// reason than a way out (the open that follows reports it).
bool LiesInDesign(const DesignPlace& place, const std::string& name, Reach reach);

// The first sheet of the design, the root or a name of its link column (as
// NextSheet yields it, another letter case found as OpenSheet finds it),
// whose real path lies outside the design; the empty string when there is
// none. The walk of the column begins again afterwards; SheetName is left
// as it was. Wants the root sheet read whole.
std::string FindSheetOutside(const DesignPlace& place, LinkState& links);

}  // namespace sheetkit
