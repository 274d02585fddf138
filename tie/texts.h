// Every text Kalvo itself writes to the console. The library's own messages
// (the I/O error report, "Not a schematic file: ", "file error", the
// out-of-memory report) live with the library.
//
// The refusals end the run in the Scan pass, before any file is written; each
// stands on a line of its own and is followed by the sheet it names, with no
// line end, as every message that ends a run.
#pragma once

#include <string_view>

namespace sheetkit::kalvo {

constexpr std::string_view kBanner = "Kalvo V1.3 Page tie generator\r\n";
constexpr std::string_view kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n";
// The option that only removes the ties, compared with a to z folded.
constexpr std::string_view kDeleteTiesArgument = "/D";

// The name the program goes by in its answers and on standard error.
constexpr std::string_view kProgramName = "kalvo";
// The answer to --help, -h or /? (before the banner, and alone).
constexpr std::string_view kHelpText =
    "Usage: kalvo [/D]\r\n"
    "Gives every module port of the design in the current directory a page tie:\r\n"
    "a text beside the port that lists the other pages on which its signal has\r\n"
    "module ports. The ties of earlier runs are removed first, and the old\r\n"
    "sheets are kept as .bak files.\r\n"
    "  /D   only remove the page ties (/d too)\r\n"
    "The root sheet is named after the directory (else 1.sch); the |LINK column\r\n"
    "on it names the other sheets. Manual: man kalvo\r\n";
// Any command line but none or "/D": the first text after the banner, then
// the second, which ends the run before any file is looked at.
constexpr std::string_view kUsageText = "\r\nUsage: KALVO [/D]\r\n";
constexpr std::string_view kUsageOptionText = "/D: only remove the page ties.";

constexpr std::string_view kScanHeading = "\r\nScan  :";
constexpr std::string_view kUpdateHeading = "\r\nUpdate:";
constexpr std::string_view kRenameHeading = "\r\nRename:";
constexpr std::string_view kSheetDone = ".";

// A tie that would begin left of coordinate 0; the page, the port's base
// name and the tie text follow, separated by ":", then CR LF.
constexpr std::string_view kTooLongText = "\rToo long: ";
// A sheet whose new version would not fit the output buffer.
constexpr std::string_view kOverflowText = "Output buffer overflow !\r\n";

// Refusals, followed by the sheet's name; the root sheet's for the design
// as a whole (too many sheets, and the library's kEmptyLinkText).
constexpr std::string_view kTooLargeText = "\r\nSheet too large: ";
constexpr std::string_view kDamagedText = "\r\nDamaged sheet: ";
constexpr std::string_view kReachedTwiceText = "\r\nSheet reached twice: ";
constexpr std::string_view kNamesClashText = "\r\nSheet names clash: ";
constexpr std::string_view kTooManySheetsText = "\r\nToo many sheets: ";
// A ".tie" or ".bak" entry left in the way that the run could not remove (a
// directory, a pipe, a device), followed by its name.
constexpr std::string_view kNotAFileText = "\r\nNot a file or a link: ";

// A run that finds the journal of an interrupted Rename pass completes it and
// does nothing else: this line, then the Rename heading and its dots.
constexpr std::string_view kCompletingText = "\r\nCompleting an interrupted run";
// A journal that is not one of Kalvo's, or not one its sheets can be
// completed by: this text, the fault, kDamagedJournalEnd and the journal's
// name.
constexpr std::string_view kDamagedJournalText = "\r\nDamaged journal (";
constexpr std::string_view kDamagedJournalEnd = "): ";
// A sheet of the journal that was changed after its ".tie" was made,
// followed by the sheet's name: the ".tie" is stale and goes, the sheet
// stays as it is.
constexpr std::string_view kStaleTieText =
    "\r\nChanged after its .tie was made (remove its .tie and run kalvo again): ";
// A ".tie" of the journal's sheets that Kalvo did not make (a link, a
// directory, no sheet), followed by its name.
constexpr std::string_view kNotOwnTieText = "\r\nNot a .tie file of Kalvo's: ";

}  // namespace sheetkit::kalvo
