/*
 * Searches the sheets of a design for one word and writes a line with the page number for each
 * matching part, module port or label. RunSearch prepares the word, finds the root sheet and calls
 * SearchSheet until NextSheet leaves links.SheetName empty. LinkState carries the link texts
 * gathered on page 1 to NextSheet, so that page has to be searched first.
 */
#include "wux.h"


namespace sheetkit::wux {

namespace {

bool Matches(const SearchState& search, std::string_view name) {
  return MatchText(name, search.SearchWord, search.ExactMatch);
}

void AppendPageLine(std::string& lines, const SearchState& search) {
  lines += kPageText;
  lines += std::to_string(search.PageNumber);
}

}  // namespace

// The cut to kSearchWordLimit comes before the test for kPrefixMark, so a mark beyond the limit is
// lost and the search stays exact. Only a mark at the very end counts, and just one is removed.
void PrepareSearchWord(SearchState& search, std::string_view argument) {
  search.SearchWord = std::string(argument.substr(0, kSearchWordLimit));
  UpcaseText(search.SearchWord);
  search.ExactMatch = true;
  if (!search.SearchWord.empty() && search.SearchWord.back() == kPrefixMark) {
    search.ExactMatch = false;
    search.SearchWord.pop_back();
  }
}

void ReportPart(std::string& lines, const SearchState& search, const RecordView& record) {
  std::optional<PartNames> names = ReadPartNames(record);
  if (!names) return;
  bool reference = Matches(search, names->reference);
  bool component = Matches(search, names->component);
  // A part gets one line showing both names, even when both match.
  if (!reference && !component) return;
  AppendPageLine(lines, search);
  lines += ' ';
  lines += ConsoleShown(names->reference, search.ShowVisibly);
  lines += ' ';
  lines += ConsoleShown(names->component, search.ShowVisibly);
  lines += kLineEnd;
}

// `name_at` is where the name starts in the record, which differs between ports and labels. A
// record that yields no string there is passed over.
void ReportName(std::string& lines, const SearchState& search, const RecordView& record,
                std::size_t name_at) {
  std::optional<std::string_view> name = record.String(name_at);
  if (!name || !Matches(search, *name)) return;
  AppendPageLine(lines, search);
  lines += ' ';
  lines += ConsoleShown(*name, search.ShowVisibly);
  lines += kLineEnd;
}

void SearchSheet(IoState& io, LinkState& links, const SearchState& search, BufferedFile& sheet) {
  // A sheet larger than the usual buffer is read whole all the same.
  if (search.PageNumber == 1) {
    OpenRootSheet(io, links, sheet, OpenMode::kReadOnly, Oversize::kReadWhole, kProgramName);
  } else {
    OpenSheet(links, io, sheet, kSheetBufferSize, OpenMode::kReadOnly);
  }
  CheckSignature(io, sheet, links.SheetName);
  // The walk ends at an end record, at the end of the data, or at a record
  // that runs past the data; such a record is not searched.
  std::string lines;
  WalkRecords(sheet, [&](const RecordView& record) {
    switch (record.Type()) {
      case kPartRecord:
        ReportPart(lines, search, record);
        break;
      case kModulePortRecord:
        ReportName(lines, search, record, kPortNameAt);
        break;
      case kLabelRecord:
        ReportName(lines, search, record, kLabelNameAt);
        break;
      case kTextRecord:
        // Links are taken from page 1 alone; text records on later sheets add no pages.
        if (search.PageNumber == 1) AddLinkText(links, record);
        break;
      default:
        break;
    }
  });
  // Matches are gathered during the walk and written in one go; a sheet without any writes
  // nothing.
  if (!lines.empty()) ConsoleWrite(io, lines);
  CloseFile(io, sheet);
}

int RunSearch(IoState& io, const std::vector<std::string>& args) {
  // An answered question returns before the banner is written.
  if (std::optional<int> answered = AnswerQuestion(io, args, kProgramName, kHelpText)) return *answered;
  ConsoleWrite(io, kBanner);
  ConsoleWrite(io, kCopyright);
  // Exactly one argument is required, because args[0] is read below.
  if (args.size() != 1) Fail(io, kUsage);
  LinkState links;
  FindRootSheet(links, io, RootProbe::kReadOnly, kSearchFileErrorText);
  SearchState search;
  PrepareSearchWord(search, args[0]);
  search.ShowVisibly = ConsoleIsTerminal(io);
  links.SheetName = links.RootName;
  BufferedFile sheet;
  do {
    SearchSheet(io, links, search, sheet);
    // The number rises with each sheet searched, whether or not it had matches, so it gives the
    // sheet's place in the link order.
    ++search.PageNumber;
    NextSheet(links);
  } while (!links.SheetName.empty());
  // Checked after the loop, so the matches from the sheets already searched are written before the
  // failure. An entry at x 120, y 40 ends the message with " (120,40)".
  if (const SheetLink* empty = FindEmptyLinkEntry(links); empty != nullptr) {
    std::string message(kColumnEndsEarlyText);
    message += ConsoleName(io, links.RootName);
    message += " (" + std::to_string(empty->x) + "," + std::to_string(empty->y) + ")";
    Fail(io, message);
  }
  return 0;
}

}  // namespace sheetkit::wux
