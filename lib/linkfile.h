// The sheets of a design: the root sheet, the list of its link texts and the
// walk along the link column; derived file names; the comparison of texts
// with a to z folded.
//
// A design is a set of sheet files in one directory. The root sheet is named
// after the directory; on it, a text "|LINK" heads a column, and the further
// texts of that column (the same x, larger y) name the other sheets after a
// "|". The root sheet is page 1, the sheets of the column pages 2, 3, ... in
// the order of y.
//
// While a tool reads the root sheet it hands every text record to
// AddLinkText, which keeps those that begin with "|" in LinkList, ordered by
// x, then y (unsigned), the one added last first among equals. NextSheet
// then walks the column: the first call finds the first "|LINK" entry from
// the head, and each call steps to the next entry if it has the column's x.
// PrevSheet walks back the way NextSheet came, never onto the "|LINK" entry.
//
// Letter case. Designs made on DOS name their sheets in any case ("|CPU.SCH"
// beside a file "cpu.sch"). When a sheet name that is to be opened (the root
// candidate, the "1.sch" fallback, a name from the column) names no existing
// entry, and exactly one file of its directory has that name with a to z
// folded, the sheet goes by that file's real name from then on, and the
// names derived from it follow it. Only the last component is looked up;
// directories are never candidates. Names that are created, erased or
// renamed to are used exactly as derived. The directory is searched only when
// a name fails to open as written (OpenSheet), and what it gave is kept for
// the later walks of the column, so a design whose names are written as its
// files are called costs no call beyond the opens.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pfile.h"
#include "schfile.h"

namespace sheetkit {

constexpr std::string_view kSheetExtension = ".sch";
constexpr std::string_view kBackupExtension = ".bak";
constexpr std::string_view kTieExtension = ".tie";
constexpr std::string_view kLinkHeading = "|LINK";
// The root sheet of a directory that has no sheet named after it.
constexpr std::string_view kFallbackRootName = "1.sch";
// FindRootSheet's message for an I/O failure pending at start-up: the form
// of Kalvo and TAMEK, and the form of WUX. A line end follows either.
constexpr std::string_view kFileErrorText = "file error";
constexpr std::string_view kSearchFileErrorText = "&&& file error";
// The refusal of a design whose link column holds an entry that names no
// sheet; the root sheet's name follows.
constexpr std::string_view kEmptyLinkText = "\r\nEmpty sheet name in link column: ";
// The line on standard error that tells why the root sheet could not be
// opened: the program's name, kNoRootText, then each name tried and why it
// failed, the first marked as named after the directory, separated by
// kNextNameText.
constexpr std::string_view kNoRootText = ": no root sheet: ";
constexpr std::string_view kNamedAfterDirectoryText = " (named after the directory)";
constexpr std::string_view kNextNameText = "; ";
constexpr std::string_view kMissingText = " does not exist";
constexpr std::string_view kNotWritableText = " exists but may not be written";
constexpr std::string_view kNotReadableText = " exists but may not be read";
constexpr std::string_view kDirectoryText = " is a directory";
// Followed by the error code in two hexadecimal digits.
constexpr std::string_view kOpenFailedText = " cannot be opened, error ";
// LinkColumn while no walk is under way (InColumn tells it from a column
// that stands at this x).
constexpr std::uint16_t kNoLinkColumn = 0xFFFF;
// The refusal of a design whose link column names a file outside the
// design's directory, followed by that name.
constexpr std::string_view kOutsideDesignText = "\r\nSheet outside the design: ";
// The journal that Kalvo's Rename pass keeps in the design directory while it
// puts the new sheets in place. While it is there the design is half renamed:
// the next Kalvo run completes the renames, and no other program may change
// a sheet meanwhile.
constexpr std::string_view kJournalName = "kalvo.journal";

// One link text of the root sheet. Entries live as long as the LinkState.
struct SheetLink {
  SheetLink* next = nullptr;  // the following entry in list order
  SheetLink* prev = nullptr;  // where the forward walk came from; none for "|LINK"
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::string text;  // the record's text, whole
};

// The unit's program-wide state; the program's main owns one.
// The entries of directories as the letter-case lookup listed them. Key: the
// directory part of a name as written ("" for the current directory); for
// each, its entries by their names with a to z folded.
using DirectoryListings =
    std::map<std::string, std::multimap<std::string, std::string, std::less<>>, std::less<>>;

struct LinkState {
  std::string RootName;     // the root sheet's file name, set by FindRootSheet
  std::string SheetName;    // the current sheet; empty: no further sheet
  std::int32_t SheetTotal = 0;  // the result of CountSheets
  SheetLink* LinkList = nullptr;    // head of the sorted list
  SheetLink* LinkCursor = nullptr;  // where the walk stands
  std::uint16_t LinkColumn = kNoLinkColumn;  // x of the "|LINK" entry while a walk is under way
  bool InColumn = false;              // a walk is under way (LinkColumn holds its x)
  // What FindRootSheet found of the name derived from the directory, for the
  // line that explains a root sheet that cannot be opened: the name, the
  // system's error number of its probe (0: it is RootName), and whether the
  // probe asked for write access.
  std::string RootCandidate;
  int RootCandidateError = 0;
  bool RootProbeWrites = true;
  // Every entry of LinkList, by its place (x in the high 16 bits, y in the
  // low), in list order: the tree finds where a new entry goes in log n
  // steps, and LinkList threads the same entries in the same order.
  std::multimap<std::uint32_t, SheetLink> Entries;
  // Names of the column as written that name no file, and the name of the
  // file of another letter case that OpenSheet found for each.
  std::map<std::string, std::string, std::less<>> FoundNames;
  // What the letter-case lookup listed of each directory it searched, so a
  // run lists a directory once however many of its sheets it looks up.
  DirectoryListings Listings;

  LinkState() = default;
  // The entries point at each other: the state moves, it is never copied.
  LinkState(const LinkState&) = delete;
  LinkState& operator=(const LinkState&) = delete;
  LinkState(LinkState&&) = default;
  LinkState& operator=(LinkState&&) = default;
};

// True when `text` equals `pattern` (exact) or begins with it, the text's
// letters a to z taken as capitals. The pattern is not folded.
bool MatchText(std::string_view text, std::string_view pattern, bool exact);


// Keeps a text record whose text begins with "|" in LinkList (a copy: the
// record's buffer may go). A record whose x, y or text does not lie wholly
// in it is no link text.
void AddLinkText(LinkState& links, const RecordView& record);

// Steps the walk forward and sets SheetName to the next sheet's name, or to
// the empty string at the end of the column.
void NextSheet(LinkState& links);

// Sets SheetName to the name of the entry at which the walk stands and steps
// back, or to the empty string when the walk cannot go back.
void PrevSheet(LinkState& links);

// Lets the next NextSheet start again at the "|LINK" entry.
void RestartSheets(LinkState& links);

// The name of the sheet `sheet` with `extension` (its dot included) in place
// of everything from the last dot of the name's last component on, or added
// when that component has no dot.
std::string DerivedName(std::string_view sheet, std::string_view extension);

// How FindRootSheet tests its candidate.
enum class RootProbe {
  kReadWrite,  // open for reading and writing, as Kalvo and TAMEK open sheets
  kReadOnly,   // open for reading only (WUX, which never writes)
};

// Sets RootName to the sheet named after the current directory (the last
// component of the name it was reached by, platform::CurrentDirectoryName,
// with ".sch" in place of any extension) when that file can be
// opened as `probe` says, else to "1.sch". Leaves the directory's name in
// SheetName. An I/O failure pending on entry is taken and reported with
// `file_error_text` and CR LF, and the run goes on.
void FindRootSheet(LinkState& links, IoState& io, RootProbe probe,
                   std::string_view file_error_text);

// Why the root sheet could not be opened, `error` being the system's number
// for the failed open of RootName: the names FindRootSheet tried and why
// each failed (see kNoRootText), without the program's name and line end.
std::string ExplainRootSheet(const IoState& io, const LinkState& links, int error);

// Opens the root sheet, SheetName (which the tools set to RootName), as
// OpenFile does. When it cannot be opened, a line on standard error names
// `program` and explains why (ExplainRootSheet) before the I/O error report
// ends the program; not when SheetName is not the RootName FindRootSheet
// found.
void OpenRootSheet(IoState& io, const LinkState& links, BufferedFile& file, OpenMode mode,
                   Oversize oversize, std::string_view program);

// The first entry of the link column that gives an empty name, where the
// walk of the column stops; none when every entry names a sheet.
const SheetLink* FindEmptyLinkEntry(const LinkState& links);

// Sets SheetTotal to 1 plus the entries of the link column up to the first
// one that gives an empty name: the sheets NextSheet will visit.
void CountSheets(LinkState& links);

// Opens the sheet links.SheetName as OpenFile does. When no file has that
// name, the file of another letter case (FindSheetFile) is opened instead,
// and SheetName, and every later walk of the column onto that entry, give
// its real name. A sheet that is missing in every case fails as OpenFile
// fails.
void OpenSheet(LinkState& links, IoState& io, BufferedFile& file, std::size_t capacity,
               OpenMode mode, Oversize oversize = Oversize::kReadWhole);

// OpenSheet for a sheet whose failure must not end the program: returns 0,
// or the system's error number with nothing reported and the object closed
// (TryReadFile).
int TryOpenSheet(LinkState& links, IoState& io, BufferedFile& file, std::size_t capacity,
                 OpenMode mode, Oversize oversize = Oversize::kReadWhole);

// TryOpenSheet of links.SheetName read-only with the tools' buffer, for the
// programs that read a whole design and go on past a sheet that cannot be
// read: nothing, or the message that sheet gets.
std::optional<std::string> ReadLinkedSheet(IoState& io, LinkState& links, BufferedFile& file);

// Hands the text records of the root sheet read into `file` to the link
// list (AddLinkText), as every tool does while it reads the root sheet; a
// file without the signature hands none. Leaves file.Pos where it ends.
void TakeLinks(LinkState& links, BufferedFile& file);

// The sheets of a design as the programs that read it whole find them,
// read-only: the root sheet (FindRootSheet), then each sheet the link
// column names, in its order. `visit` gets the name each was found under and
// either the sheet read into `file` (failure empty) or the message it got.
// The root's link texts are taken after its visit; each file is closed after
// its visit.
using PageVisit =
    std::function<void(const std::string& name, BufferedFile& file, const std::optional<std::string>& failure)>;
void ForEachPage(IoState& io, LinkState& links, const PageVisit& visit);

// True when `name`, a sheet name as the link column gives it, names a file
// outside the design's directory: an absolute name, one that begins with a
// drive ("C:"), or one whose ".." components climb above the directory. A
// component of dots and blanks alone, with two dots or more, counts as ".."
// (Windows reads "..." and ".. " so). A name in a subdirectory of the
// design ("sub/P2.sch", "sub/../P2.sch") is inside.
bool NamesOutsideDesign(std::string_view name);

// The first name of the link column (the names NextSheet will yield) that
// names a file outside the design, or the empty string. Wants the root
// sheet read whole.
std::string FindOutsideLink(const LinkState& links);

// The letter-case lookup: `name` when an entry of that name exists, or when
// no single file of its directory matches it with a to z folded; otherwise
// that file's name (with `name`'s directory part as written). With
// `listings`, a directory is listed the first time it is searched and its
// entries are kept there for later lookups; whether a kept entry is a file
// is asked again at each lookup.
std::string FindSheetFile(const std::string& name, DirectoryListings* listings = nullptr);

}  // namespace sheetkit
