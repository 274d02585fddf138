#include "titleupdate.h"


namespace sheetkit::tamek {

namespace {

// The longest command-line argument taken; the revision keeps far less.
constexpr std::size_t kArgumentLimit = 255;

}  // namespace

namespace {

// Ends the run when the input has nothing left for the next answer.
void ExpectAnswer(IoState& io, std::istream& in) {
  if (in.peek() == std::istream::traits_type::eof()) Fail(io, kInputEndedText);
}

// The root sheet's link column as the update takes it: an empty entry, which
// would end the column early, or a sheet outside the design (by its name or
// by its real path) ends the run.
void CheckLinkColumn(IoState& io, LinkState& links, const DesignPlace& place) {
  if (FindEmptyLinkEntry(links) != nullptr) FailNaming(io, kEmptyLinkText, links.RootName);
  CountSheets(links);
  std::string outside = FindOutsideLink(links);
  if (outside.empty()) outside = FindSheetOutside(place, links);
  if (!outside.empty()) FailNaming(io, kOutsideDesignText, outside);
}

void OpenSheetOfPage(IoState& io, LinkState& links, BufferedFile& file, bool root) {
  if (root) {
    OpenRootSheet(io, links, file, OpenMode::kRead, Oversize::kReadWhole, kProgramName);
  } else {
    OpenSheet(links, io, file, kSheetBufferSize, OpenMode::kRead);
  }
  CheckSignature(io, file, links.SheetName);
}

}  // namespace

void AskField(IoState& io, TamekState& state, std::size_t index, std::istream& in) {
  TitleField& field = state.Fields[index];
  std::string prompt(field.prompt);
  prompt += kPromptEnd;
  ConsoleWrite(io, prompt);
  ExpectAnswer(io, in);
  TakeAnswer(field, ReadAnswer(in));
}

void AskQuestions(IoState& io, TamekState& state, std::istream& in) {
  ConsoleWrite(io, kQuestionsHeader);
  for (std::size_t i = 0; i < kFieldCount; ++i) AskField(io, state, i, in);
  ConsoleWrite(io, kRenumberPrompt);
  ExpectAnswer(io, in);
  state.RenumberOption = ReadRenumberAnswer(in);
}

bool LooksLikeASheet(std::string_view argument) {
  std::string tail(argument.substr(argument.size() - std::min(argument.size(), kSheetExtension.size())));
  UpcaseText(tail);
  std::string extension(kSheetExtension);
  UpcaseText(extension);
  if (tail == extension) return true;
  return platform::KindOf(std::string(argument)) == platform::EntryKind::kFile;
}

void CheckDesign(IoState& io, const LinkState& found, TamekState& state) {
  LinkState links;
  links.RootName = found.RootName;
  links.RootCandidate = found.RootCandidate;
  links.RootCandidateError = found.RootCandidateError;
  links.RootProbeWrites = found.RootProbeWrites;
  links.SheetName = links.RootName;
  BufferedFile& file = state.SheetFile;
  bool root = true;
  do {
    OpenSheetOfPage(io, links, file, root);
    if (root) {
      FindTitleBlock(file, links, true);
      CheckLinkColumn(io, links, state.Place);
    }
    CloseFile(io, file);
    root = false;
    NextSheet(links);
  } while (!links.SheetName.empty());
}

void SetRevisionArgument(TamekState& state, std::string_view argument) {
  TitleField& field = state.Fields[kRevisionField];
  SetFieldValue(field, argument.substr(0, kArgumentLimit));
  field.changed = true;
  FitField(field);
}

std::optional<RecordView> FindTitleBlock(BufferedFile& file, LinkState& links, bool root) {
  std::optional<RecordView> found;
  WalkEnd end = WalkRecords(file, [&](const RecordView& record) {
    if (record.Type() == kTitleBlockRecord) {
      found = record;
      return root;
    }
    if (root && record.Type() == kTextRecord) AddLinkText(links, record);
    return true;
  });
  // The walk ends at a record cut off by the end of the data without
  // showing it; a title block there is the one that counts all the same,
  // the last one of a root sheet, the first one of any other.
  if (end == WalkEnd::kCutOff) {
    RecordView cut = RecordAt(file);
    if (cut.Type() == kTitleBlockRecord) found = cut;
  }
  return found;
}

bool TitleBlockFits(const RecordView& record) {
  return record.Complete() && record.Size() >= kTitleBlockSize;
}

void WriteTitleBlock(IoState& io, const LinkState& links, TamekState& state,
                     const RecordView& record) {
  std::uint8_t* start = record.Start();
  if (state.RenumberOption) {
    Put16(start + kSheetNumberAt, static_cast<std::uint16_t>(state.PageNumber));
    Put16(start + kSheetCountAt, static_cast<std::uint16_t>(links.SheetTotal));
  }
  ApplyTitleFields(state.Fields, std::span<std::uint8_t, kTitleBlockSize>(start, kTitleBlockSize));
  state.SheetFile.Pos = start;
  BeginFileWork(io);
  WriteInPlace(io, state.SheetFile, kTitleBlockSize);
}

void UpdateSheetTitle(IoState& io, LinkState& links, TamekState& state) {
  BufferedFile& file = state.SheetFile;
  bool root = state.PageNumber == 1;
  OpenSheetOfPage(io, links, file, root);
  std::optional<RecordView> record = FindTitleBlock(file, links, root);
  // The root sheet has been walked whole: its link list is complete, and the
  // total counts for every sheet, whether or not the root has a title block.
  // A column that an empty entry would end early is refused before the
  // first title block is written: the sheets behind it would be left out.
  if (root) CheckLinkColumn(io, links, state.Place);
  if (record && TitleBlockFits(*record)) {
    WriteTitleBlock(io, links, state, *record);
  } else if (record) {
    std::string line(kLineEnd);
    line += kTitleBlockKeptText;
    line += ConsoleName(io, links.SheetName);
    line += kLineEnd;
    ConsoleHold(io, line);
    state.TitleBlockKept = true;
  }
  CloseFile(io, file);
  ConsoleWrite(io, kSheetDone);
  ++state.PageNumber;
}

bool RefusedCommandLine(std::span<const std::string> args) {
  return args.size() > 1 || (args.size() == 1 && args[0].starts_with(kOptionMark));
}

void CheckNoJournal(IoState& io) {
  if (CheckJournalEntry(io) == JournalEntry::kWaiting) FailNaming(io, kJournalWaitsText, kJournalName);
}

int RunTamek(IoState& io, LinkState& links, TamekState& state,
             std::span<const std::string> args, std::istream& in) {
  if (std::optional<int> answered = AnswerQuestion(io, args, kProgramName, kHelpText)) return *answered;
  ConsoleWrite(io, kBanner);
  ConsoleWrite(io, kCopyright);
  if (RefusedCommandLine(args)) {
    ConsoleWrite(io, kUsageText);
    Fail(io, kUsageModeText);
  }
  if (args.size() == 1 && LooksLikeASheet(args[0])) FailNaming(io, kRevisionNotASheetText, args[0]);
  FindRootSheet(links, io, RootProbe::kReadWrite, kFileErrorText);
  LockDesign(io, state.Lock, ".", links.RootName);
  FindDesignPlace(io, state.Place);
  CheckNoJournal(io);
  if (args.empty()) {
    CheckDesign(io, links, state);
    AskQuestions(io, state, in);
  } else {
    SetRevisionArgument(state, args[0]);
  }
  links.SheetName = links.RootName;
  ConsoleWrite(io, kUpdateText);
  do {
    UpdateSheetTitle(io, links, state);
    NextSheet(links);
  } while (!links.SheetName.empty());
  ConsoleWrite(io, kLineEnd);
  return state.TitleBlockKept ? 1 : 0;
}

}  // namespace sheetkit::tamek
