#include "kalvo.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>

#include "journal.h"
#include "rewrite.h"
#include "schfile.h"
#include "texts.h"

namespace sheetkit::kalvo {

namespace {

[[noreturn]] void Refuse(KalvoState& state, std::string_view text, const std::string& name) {
  FailNaming(state.Io, text, name);
}

// A file name as two names of one file would likely agree on it: the path
// made plain ("./a/../P.tie" is "P.tie") and a to z folded, since a design
// may lie on a file system that folds letter case.
std::string ComparableName(const std::string& name) {
  std::string plain = std::filesystem::path(name).lexically_normal().string();
  UpcaseText(plain);
  return plain;
}

// Refuses a sheet file met before (under any name), and a sheet whose
// ".tie" or ".bak" name is its own name or one that another sheet uses:
// its Update or Rename step would then overwrite or erase another file of
// the design.
void CheckSheetIsNew(KalvoState& state) {
  LinkState& links = state.Links;
  const std::string& sheet = links.SheetName;
  const platform::FileIdentity& identity = state.Input.Identity;
  if (!state.SheetFiles.insert({identity.device, identity.inode}).second) {
    Refuse(state, kReachedTwiceText, sheet);
  }
  std::string own = ComparableName(sheet);
  std::string tie = ComparableName(DerivedName(links.SheetName, kTieExtension));
  std::string backup = ComparableName(DerivedName(links.SheetName, kBackupExtension));
  if (tie == own || backup == own) Refuse(state, kNamesClashText, sheet);
  for (const std::string* name : {&own, &tie, &backup}) {
    if (state.TakenNames.count(*name) != 0) Refuse(state, kNamesClashText, sheet);
  }
  state.TakenNames.insert({own, tie, backup});
}

std::string DirectoryOf(const std::string& name) {
  std::string directory = std::filesystem::path(name).parent_path().string();
  return directory.empty() ? "." : directory;
}

// What stands under `name`, the entry itself; a failure to look is an I/O
// error of that name.
platform::EntryType TypeOfEntry(KalvoState& state, const std::string& name) {
  platform::EntryType type = platform::EntryType::kMissing;
  if (int error = platform::EntryTypeOf(name, &type); error != 0) {
    Fail(state.Io, error, name);
  }
  return type;
}

// Refuses an entry under `name` that the run could not remove to put its
// own file there: anything but a file or a link.
void CheckReplaceable(KalvoState& state, const std::string& name) {
  if (TypeOfEntry(state, name) == platform::EntryType::kOther) Refuse(state, kNotAFileText, name);
}

// The sheet's ".tie" entry is replaced in the Update pass, its ".bak" entry
// in the Rename pass; either must be one that can go.
void CheckLeftOvers(KalvoState& state) {
  LinkState& links = state.Links;
  CheckReplaceable(state, DerivedName(links.SheetName, kTieExtension));
  CheckReplaceable(state, DerivedName(links.SheetName, kBackupExtension));
}

// Reads the fields of a wire or module port record into the tables; a
// record too short for its fields marks a damaged sheet.
void EnterRecord(KalvoState& state, const RecordView& record) {
  switch (record.Type()) {
    case kWireRecord:
    case kBusRecord: {
      // Most records of a sheet are wires: their four fields are checked
      // with one test.
      if (!record.Has(0, kWireFieldsSize)) Refuse(state, kDamagedText, state.Links.SheetName);
      const std::uint8_t* wire = record.Start();
      AddWire(state.Wires, Get16(wire + kWireX1At), Get16(wire + kWireY1At), Get16(wire + kWireX2At),
              Get16(wire + kWireY2At));
      break;
    }
    case kModulePortRecord: {
      auto x = record.Word(kPortXAt), y = record.Word(kPortYAt);
      auto length = record.Byte(kPortLengthAt), style = record.Byte(kPortStyleAt);
      auto name = record.String(kPortNameAt);
      if (!x || !y || !length || !style || !name) Refuse(state, kDamagedText, state.Links.SheetName);
      AddPort(state.Ports, {*x, *y, *length, *style, *name});
      break;
    }
    case kTextRecord:
      if (state.CollectLinks) AddLinkText(state.Links, record);
      break;
    default:
      break;
  }
}

// Steps to the next sheet of the Scan pass. An entry of the link column that
// gives no name would end the walk there: the sheets behind it would get no
// ties and the Update pass would meet the empty name, so it is refused.
void NextSheetToScan(KalvoState& state) {
  LinkState& links = state.Links;
  const SheetLink* before = links.LinkCursor;
  NextSheet(links);
  bool moved_onto_entry = links.LinkCursor != before && links.LinkCursor != nullptr &&
                          links.LinkCursor->prev != nullptr;
  if (links.SheetName.empty() && moved_onto_entry) Refuse(state, kEmptyLinkText, links.RootName);
}

void ScanPass(KalvoState& state) {
  LinkState& links = state.Links;
  PortState& ports = state.Ports;
  ConsoleWrite(state.Io, kScanHeading);
  ResetPorts(ports);
  state.CollectLinks = true;
  links.SheetName = links.RootName;
  do {
    ScanSheet(state);
    if (state.CollectLinks) {
      CountSheets(links);
      if (links.SheetTotal > static_cast<std::int32_t>(kMaxSheets)) {
        Refuse(state, kTooManySheetsText, links.RootName);
      }
      std::string outside = FindOutsideLink(links);
      if (!outside.empty()) Refuse(state, kOutsideDesignText, outside);
    }
    ++ports.PageNumber;
    state.CollectLinks = false;
    NextSheetToScan(state);
  } while (!links.SheetName.empty());
}

// From the last page down to the root, whose name the link walk never
// yields. Every ".tie" file is on stable storage when the pass ends, before
// the first sheet is replaced; they get there together, in one wait per
// file system of the design's directories, not one wait per sheet.
void UpdatePass(KalvoState& state) {
  LinkState& links = state.Links;
  PortState& ports = state.Ports;
  BeginTies(ports);
  ConsoleWrite(state.Io, kUpdateHeading);
  std::map<std::string, DiskWatch> watches;
  for (const std::string& directory : state.SheetDirectories) {
    WatchDisk(state.Io, state.Output, watches[directory], directory);
  }
  BeginFileWork(state.Io);
  Rewrite job{state.Io, links, ports, state.Input, state.Output, state.DeleteTiesOption};
  while (ports.PageNumber > 2) {
    PrevSheet(links);
    --ports.PageNumber;
    UpdateSheet(job);
  }
  --ports.PageNumber;
  links.SheetName = links.RootName;
  UpdateSheet(job);
  for (auto& [directory, watch] : watches) SyncWatchedDisk(state.Io, state.Output, watch);
}

// The sheets in rename order: the root first, then the link column.
std::vector<std::string> SheetsToRename(LinkState& links) {
  std::vector<std::string> sheets;
  RestartSheets(links);
  links.SheetName = links.RootName;
  do {
    sheets.push_back(links.SheetName);
    NextSheet(links);
  } while (!links.SheetName.empty());
  return sheets;
}

const std::string& JournalName() {
  static const std::string name(kJournalName);
  return name;
}

// The journal goes to stable storage whole under its draft name, and only
// then takes its own name: a journal of that name is always whole.
void WriteJournal(KalvoState& state, const std::vector<std::string>& sheets) {
  std::string bytes = JournalBytes(sheets);
  BufferedFile& out = state.Output;
  OpenFile(state.Io, out, bytes.size(), OpenMode::kWriteNew, std::string(kJournalDraftName));
  std::copy(bytes.begin(), bytes.end(), out.Pos);
  out.Pos += bytes.size();
  FlushFile(state.Io, out);
  FlushToDisk(state.Io, out);
  CloseFile(state.Io, out);
  RenameFile(state.Io, state.Input, std::string(kJournalDraftName), JournalName());
  FlushDirectoryToDisk(state.Io, state.Input, ".");
}

// The renamed sheets' directories go to stable storage before the journal
// is removed, and its removal after it.
void FinishJournal(KalvoState& state, const std::vector<std::string>& sheets) {
  std::set<std::string> directories;
  for (const std::string& sheet : sheets) directories.insert(DirectoryOf(sheet));
  for (const std::string& directory : directories) {
    FlushDirectoryToDisk(state.Io, state.Input, directory);
  }
  RemoveFileEntry(state.Io, state.Input, JournalName());
  FlushDirectoryToDisk(state.Io, state.Input, ".");
}

void RenamePass(KalvoState& state) {
  LinkState& links = state.Links;
  ConsoleWrite(state.Io, kRenameHeading);
  std::vector<std::string> sheets = SheetsToRename(links);
  WriteJournal(state, sheets);
  for (const std::string& sheet : sheets) {
    links.SheetName = sheet;
    RenameSheet(state);
  }
  FinishJournal(state, sheets);
}

// The journal's sheets, read whole and checked: every name one that a
// journal of Kalvo's holds, inside the design and clear of the journal's own
// names.
std::vector<std::string> ReadJournal(KalvoState& state) {
  BufferedFile& in = state.Input;
  OpenFile(state.Io, in, kSheetBufferSize, OpenMode::kReadOnly, JournalName());
  std::string bytes(reinterpret_cast<const char*>(in.Buffer), in.DataSize());
  CloseFile(state.Io, in);
  std::optional<std::vector<std::string>> sheets = ParseJournal(bytes);
  if (!sheets) Refuse(state, kDamagedJournalText, JournalName());
  const std::string journal = ComparableName(JournalName());
  const std::string draft = ComparableName(std::string(kJournalDraftName));
  for (const std::string& sheet : *sheets) {
    if (NamesOutsideDesign(sheet)) Refuse(state, kOutsideDesignText, sheet);
    state.Links.SheetName = sheet;
    for (std::string_view extension : {std::string_view(), kTieExtension, kBackupExtension}) {
      std::string name = sheet;
      if (!extension.empty()) {
        name = DerivedName(state.Links.SheetName, extension);
      }
      std::string comparable = ComparableName(name);
      if (comparable == journal || comparable == draft) Refuse(state, kDamagedJournalText, JournalName());
    }
  }
  return *sheets;
}

// A sheet of the journal still to be put in place: its ".tie" file is there.
// Refuses, before anything is changed, an entry that the renames could not
// take: a ".tie" that is no file of Kalvo's own making, a sheet or a ".bak"
// that is neither a file nor a link.
bool CheckRenameState(KalvoState& state, const std::string& sheet) {
  LinkState& links = state.Links;
  links.SheetName = sheet;
  std::string tie = DerivedName(links.SheetName, kTieExtension);
  platform::EntryType tie_type = TypeOfEntry(state, tie);
  if (tie_type == platform::EntryType::kMissing) return false;
  if (tie_type != platform::EntryType::kFile) Refuse(state, kNotAFileText, tie);
  CheckReplaceable(state, sheet);
  CheckReplaceable(state, DerivedName(links.SheetName, kBackupExtension));
  return true;
}

// One sheet's remaining steps: a sheet still in place is kept as ".bak"
// (the older ".bak" goes), then the ".tie" file takes the sheet's name.
void CompleteRename(KalvoState& state, const std::string& sheet) {
  LinkState& links = state.Links;
  links.SheetName = sheet;
  if (TypeOfEntry(state, sheet) != platform::EntryType::kMissing) {
    std::string backup = DerivedName(links.SheetName, kBackupExtension);
    EraseFile(state.Io, backup);
    RenameFile(state.Io, state.Input, sheet, backup);
  }
  RenameFile(state.Io, state.Input, DerivedName(links.SheetName, kTieExtension), sheet);
}

}  // namespace

KalvoState::~KalvoState() {
  FreeWires(Wires);
  FreePorts(Ports);
}

bool WantsDeleteTies(const std::vector<std::string>& args) {
  return args.size() == 1 && MatchText(args[0], kDeleteTiesArgument, true);
}

void ScanSheet(KalvoState& state) {
  const std::string& sheet = state.Links.SheetName;
  BufferedFile& input = state.Input;
  if (state.CollectLinks) {
    OpenRootSheet(state.Io, state.Links, input, OpenMode::kRead, Oversize::kRefuse, kProgramName);
  } else {
    OpenSheet(state.Links, state.Io, input, kSheetBufferSize, OpenMode::kRead, Oversize::kRefuse);
  }
  if (input.Oversized) Refuse(state, kTooLargeText, sheet);
  CheckSignature(state.Io, input, sheet);
  // A signature with no whole header behind it leaves no room for the
  // record area size a rewrite must set.
  if (input.DataSize() < kHeaderSize) Refuse(state, kDamagedText, sheet);
  CheckSheetIsNew(state);
  state.SheetDirectories.insert(DirectoryOf(sheet));
  CheckLeftOvers(state);
  ClearWires(state.Wires);
  WalkEnd end = WalkRecords(input, [&](const RecordView& record) { EnterRecord(state, record); });
  if (end == WalkEnd::kCutOff) Refuse(state, kDamagedText, sheet);
  CloseFile(state.Io, input);
  MarkConnectedPorts(state.Ports, state.Wires);
  FreeWires(state.Wires);
  ConsoleWrite(state.Io, kSheetDone);
}

void RenameSheet(KalvoState& state) {
  LinkState& links = state.Links;
  std::string backup = DerivedName(links.SheetName, kBackupExtension);
  EraseFile(state.Io, backup);
  RenameFile(state.Io, state.Input, links.SheetName, backup);
  RenameFile(state.Io, state.Input, DerivedName(links.SheetName, kTieExtension), links.SheetName);
  ConsoleWrite(state.Io, kSheetDone);
}

void CompleteRenames(KalvoState& state) {
  ConsoleWrite(state.Io, kCompletingText);
  ConsoleWrite(state.Io, kRenameHeading);
  std::vector<std::string> sheets = ReadJournal(state);
  std::vector<bool> to_do;
  for (const std::string& sheet : sheets) to_do.push_back(CheckRenameState(state, sheet));
  BeginFileWork(state.Io);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (to_do[i]) CompleteRename(state, sheets[i]);
    ConsoleWrite(state.Io, kSheetDone);
  }
  FinishJournal(state, sheets);
}

int RunKalvo(KalvoState& state, const std::vector<std::string>& args) {
  if (std::optional<int> answered = AnswerQuestion(state.Io, args, kProgramName, kHelpText)) {
    return *answered;
  }
  try {
    ConsoleWrite(state.Io, kBanner);
    ConsoleWrite(state.Io, kCopyright);
    state.DeleteTiesOption = WantsDeleteTies(args);
    if (!args.empty() && !state.DeleteTiesOption) {
      ConsoleWrite(state.Io, kUsageText);
      Fail(state.Io, kUsageOptionText);
    }
    FindRootSheet(state.Links, state.Io, RootProbe::kReadWrite, kFileErrorText);
    LockDesign(state.Io, state.Lock, ".", state.Links.RootName);
    if (TypeOfEntry(state, JournalName()) != platform::EntryType::kMissing) {
      CompleteRenames(state);
      return 0;
    }
    // A sheet must not take the journal's names.
    state.TakenNames.insert({ComparableName(JournalName()), ComparableName(std::string(kJournalDraftName))});
    ScanPass(state);
    UpdatePass(state);
    RenamePass(state);
  } catch (const std::bad_alloc&) {
    FailNaming(state.Io, kOutOfMemoryText, state.Links.SheetName);
  }
  return 0;
}

}  // namespace sheetkit::kalvo
