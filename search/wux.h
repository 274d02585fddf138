// WUX, the reference and component search: prints a line with the page
// number and the names of every part (by either of its two names), module
// port and named object whose name matches the search word, on every sheet
// of the design in the current directory. It only reads: sheets are opened
// for reading only, so that a design on read-only media can be searched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "linkfile.h"
#include "pfile.h"
#include "schfile.h"

namespace sheetkit::wux {

constexpr std::string_view kBanner = "WUX refdes/component search\r\n";
// The copyright line, then an empty line.
constexpr std::string_view kCopyright = "Copyright (c) 2026 the sheetkit authors\r\n\n";
constexpr std::string_view kUsage = "Usage: WUX search_word\r\n";
// The name the program goes by in its answers and on standard error.
constexpr std::string_view kProgramName = "wux";
// The answer to --help, -h or /? (before the banner, and alone).
constexpr std::string_view kHelpText =
    "Usage: wux search_word\r\n"
    "Prints the page and the names of every part (by its reference designator\r\n"
    "or component name), module port and named object whose name is the search\r\n"
    "word, on every sheet of the design in the current directory; letter case\r\n"
    "does not count, and a final * makes the word a prefix (quote it). Changes\r\n"
    "no file. To look for a name such as -h, give it as -H.\r\n"
    "The root sheet is named after the directory (else 1.sch); the |LINK column\r\n"
    "on it names the other sheets. Manual: man wux\r\n";
// The link column holds an entry that names no sheet, where the walk
// stopped: after the lines found, this text, the root sheet's name and the
// entry's place, " (x,y)".
constexpr std::string_view kColumnEndsEarlyText = "\r\nLink column ends early at an empty entry: ";
constexpr std::string_view kPageText = "Page ";
constexpr std::string_view kLineEnd = "\r\n";
// The search word keeps at most this many characters of the argument.
constexpr std::size_t kSearchWordLimit = 79;
// A final one makes the word a prefix.
constexpr char kPrefixMark = '*';

struct SearchState {
  std::string SearchWord;   // upper case, without a final "*"
  bool ExactMatch = true;   // false: a name must only begin with SearchWord
  std::int32_t PageNumber = 1;
  bool ShowVisibly = false;  // names go to a terminal (see ConsoleShown)
};

// Sets SearchWord and ExactMatch from the command-line argument.
void PrepareSearchWord(SearchState& search, std::string_view argument);

// Appends the part's line to `lines` if either of its names matches.
void ReportPart(std::string& lines, const SearchState& search, const RecordView& record);

// Appends the record's line to `lines` if the name at `name_at` matches
// (module ports and named objects).
void ReportName(std::string& lines, const SearchState& search, const RecordView& record,
                std::size_t name_at);

// Searches the sheet named by links.SheetName as page search.PageNumber; on
// page 1 its link texts go to the link list. The sheet's lines go to the
// console in one write once it is searched.
void SearchSheet(IoState& io, LinkState& links, const SearchState& search, BufferedFile& sheet);

// The whole program; `args` are the command-line arguments after the
// program's name. Returns the exit code, or ends through the failure path.
int RunSearch(IoState& io, const std::vector<std::string>& args);

}  // namespace sheetkit::wux
