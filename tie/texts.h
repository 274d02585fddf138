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

constexpr std::string_view kScanHeading = "\r\nScan  :";
constexpr std::string_view kUpdateHeading = "\r\nUpdate:";
constexpr std::string_view kRenameHeading = "\r\nRename:";
constexpr std::string_view kSheetDone = ".";

// A tie that would begin left of coordinate 0; the page, the port's base
// name and the tie text follow, separated by ":", then CR LF.
constexpr std::string_view kTooLongText = "\rToo long: ";
// A sheet whose new version would not fit the output buffer.
constexpr std::string_view kOverflowText = "Output buffer overflow !\r\n";

// Refusals, followed by the sheet's name (the root sheet's for the last
// three, which concern the design as a whole).
constexpr std::string_view kTooLargeText = "\r\nSheet too large: ";
constexpr std::string_view kDamagedText = "\r\nDamaged sheet: ";
constexpr std::string_view kReachedTwiceText = "\r\nSheet reached twice: ";
constexpr std::string_view kNamesClashText = "\r\nSheet names clash: ";
constexpr std::string_view kEmptyLinkText = "\r\nEmpty sheet name in link column: ";
constexpr std::string_view kTooManySheetsText = "\r\nToo many sheets: ";
// A ".tie" or ".bak" entry left in the way that the run could not remove (a
// directory, a pipe, a device), followed by its name.
constexpr std::string_view kNotAFileText = "\r\nNot a file or a link: ";

// A run that finds the journal of an interrupted Rename pass completes it and
// does nothing else: this line, then the Rename heading and its dots.
constexpr std::string_view kCompletingText = "\r\nCompleting an interrupted run";
// A journal that is not whole or names what no journal of Kalvo's names,
// followed by the journal's name.
constexpr std::string_view kDamagedJournalText = "\r\nDamaged journal: ";

}  // namespace sheetkit::kalvo
