#include "kalvo.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>

#include "designcheck.h"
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

// Refuses a name whose file would lie outside the design, written as
// `reach` says.
void CheckInside(KalvoState& state, const std::string& name, Reach reach) {
  if (!LiesInDesign(state.Place, name, reach)) Refuse(state, kOutsideDesignText, name);
}

// The sheet is read through its name and its entry renamed; its ".tie"
// entry is replaced in the Update pass, its ".bak" entry in the Rename
// pass. Each must lie inside the design, and the ".tie" and ".bak" entries
// must be ones that can go.
void CheckLeftOvers(KalvoState& state) {
  LinkState& links = state.Links;
  CheckInside(state, links.SheetName, Reach::kThrough);
  for (std::string_view extension : {kTieExtension, kBackupExtension}) {
    const std::string name = DerivedName(links.SheetName, extension);
    CheckInside(state, name, Reach::kEntry);
    CheckReplaceable(state, name);
  }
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

// The sheets in rename order, the root first, then the link column, each
// with what the Scan pass read of it.
std::vector<JournalSheet> SheetsToRename(KalvoState& state) {
  LinkState& links = state.Links;
  std::vector<JournalSheet> sheets;
  RestartSheets(links);
  links.SheetName = links.RootName;
  do {
    sheets.push_back({links.SheetName, state.ReadSheets.at(links.SheetName)});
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
void WriteJournal(KalvoState& state, const std::vector<JournalSheet>& sheets) {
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
void FinishJournal(KalvoState& state, const std::vector<JournalSheet>& sheets) {
  std::set<std::string> directories;
  for (const JournalSheet& sheet : sheets) directories.insert(DirectoryOf(sheet.name));
  for (const std::string& directory : directories) {
    FlushDirectoryToDisk(state.Io, state.Input, directory);
  }
  RemoveFileEntry(state.Io, state.Input, JournalName());
  FlushDirectoryToDisk(state.Io, state.Input, ".");
}

void RenamePass(KalvoState& state) {
  ConsoleWrite(state.Io, kRenameHeading);
  std::vector<JournalSheet> sheets = SheetsToRename(state);
  WriteJournal(state, sheets);
  for (const JournalSheet& sheet : sheets) {
    RenameSheet(state, sheet.name);
    ConsoleWrite(state.Io, kSheetDone);
  }
  FinishJournal(state, sheets);
}

// Refuses the journal with `fault` named.
[[noreturn]] void RefuseJournal(KalvoState& state, const std::string& fault) {
  // The fault holds sheet names and the program's own words alone.
  Fail(state.Io, std::string(kDamagedJournalText) + ConsoleName(state.Io, fault) + std::string(kDamagedJournalEnd) +
                     JournalName());
}

// The journal's sheets, checked as the Scan pass checks a design's before
// anything is changed: read only when it is no larger than a journal can
// be, whole, at most kMaxSheets names, none naming the journal, none named
// twice, no two sharing a ".tie" or ".bak" name, each inside the design.
std::vector<JournalSheet> ReadJournal(KalvoState& state) {
  BufferedFile& in = state.Input;
  OpenFile(state.Io, in, kMaxJournalBytes, OpenMode::kReadOnly, JournalName(), Oversize::kRefuse);
  if (in.Oversized) RefuseJournal(state, "larger than " + std::to_string(kMaxJournalBytes) + " bytes");
  std::string bytes(reinterpret_cast<const char*>(in.Buffer), in.DataSize());
  CloseFile(state.Io, in);
  std::optional<std::vector<JournalSheet>> sheets = ParseJournal(bytes);
  if (!sheets) RefuseJournal(state, "not whole");
  if (sheets->size() > kMaxSheets) RefuseJournal(state, "more than " + std::to_string(kMaxSheets) + " sheets");
  std::set<std::string> taken = {ComparableName(JournalName()), ComparableName(std::string(kJournalDraftName))};
  std::set<std::string> own_names;
  for (const JournalSheet& sheet : *sheets) {
    if (NamesOutsideDesign(sheet.name)) Refuse(state, kOutsideDesignText, sheet.name);
    std::string own = ComparableName(sheet.name);
    std::string tie = ComparableName(DerivedName(sheet.name, kTieExtension));
    std::string backup = ComparableName(DerivedName(sheet.name, kBackupExtension));
    for (const std::string* name : {&own, &tie, &backup}) {
      if (*name == ComparableName(JournalName()) || *name == ComparableName(std::string(kJournalDraftName))) {
        RefuseJournal(state, sheet.name + " taking the journal's name");
      }
    }
    if (!own_names.insert(own).second) RefuseJournal(state, sheet.name + " named twice");
    for (const std::string* name : {&own, &tie, &backup}) {
      if (!taken.insert(*name).second || tie == own || backup == own) {
        RefuseJournal(state, sheet.name + " sharing a name with another sheet");
      }
    }
  }
  return *sheets;
}

// True when the file just read into `in` begins as a sheet does.
bool ReadAsSheet(const BufferedFile& in) {
  return !in.Oversized && in.DataSize() >= kHeaderSize && std::equal(kSignature.begin(), kSignature.end(), in.Buffer);
}

// The identity of the sheet `name` as it is now; a file larger than any
// sheet Kalvo takes has none that a journal records. A file that is no
// sheet is refused: no journal of Kalvo's names one.
std::optional<SheetIdentity> IdentityOfSheet(KalvoState& state, const std::string& name) {
  BufferedFile& in = state.Input;
  OpenFile(state.Io, in, kSheetBufferSize, OpenMode::kReadOnly, name, Oversize::kRefuse);
  std::optional<SheetIdentity> identity;
  if (!in.Oversized) {
    if (!ReadAsSheet(in)) RefuseJournal(state, name + " being no sheet");
    identity = IdentityOfBytes({in.Buffer, in.DataSize()});
  }
  CloseFile(state.Io, in);
  return identity;
}

// A sheet of the journal still to be put in place: its ".tie" file is there.
// Refuses, before anything is changed, a sheet the renames could not take
// soundly: a name that leads out of the design; a sheet whose entry and
// ".tie" are both gone; a ".tie" that is no sheet file of Kalvo's; a sheet
// or ".bak" that is neither a file nor a link; a sheet that is no sheet
// file; and a sheet still in place that is no longer the one its ".tie" was
// made from (an edit made after the interruption, or a ".bak" renamed
// back), which the rename would put aside for a stale version.
bool CheckRenameState(KalvoState& state, const JournalSheet& entry) {
  const std::string& sheet = entry.name;
  state.Links.SheetName = sheet;  // the sheet that memory running out names
  CheckInside(state, sheet, Reach::kThrough);
  const std::string tie = DerivedName(sheet, kTieExtension);
  CheckInside(state, tie, Reach::kEntry);
  const std::string backup = DerivedName(sheet, kBackupExtension);
  CheckInside(state, backup, Reach::kEntry);
  platform::EntryType sheet_type = TypeOfEntry(state, sheet);
  platform::EntryType tie_type = TypeOfEntry(state, tie);
  if (tie_type == platform::EntryType::kMissing) {
    if (sheet_type == platform::EntryType::kMissing) RefuseJournal(state, "neither " + sheet + " nor its .tie is there");
    return false;
  }
  if (tie_type != platform::EntryType::kFile) Refuse(state, kNotOwnTieText, tie);
  if (sheet_type == platform::EntryType::kOther) Refuse(state, kNotAFileText, sheet);
  CheckReplaceable(state, backup);
  OpenFile(state.Io, state.Input, kSheetBufferSize, OpenMode::kReadOnly, tie, Oversize::kRefuse);
  if (!ReadAsSheet(state.Input)) Refuse(state, kNotOwnTieText, tie);
  CloseFile(state.Io, state.Input);
  if (sheet_type != platform::EntryType::kMissing && IdentityOfSheet(state, sheet) != entry.identity) {
    Refuse(state, kStaleTieText, sheet);
  }
  return true;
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
  state.ReadSheets.insert_or_assign(sheet, IdentityOfBytes({input.Buffer, input.DataSize()}));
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

void RenameSheet(KalvoState& state, const std::string& sheet) {
  state.Links.SheetName = sheet;  // the sheet that memory running out names
  if (TypeOfEntry(state, sheet) != platform::EntryType::kMissing) {
    const std::string backup = DerivedName(sheet, kBackupExtension);
    if (int error = platform::RemoveFile(backup); error != 0 && !platform::IsMissingError(error)) {
      Fail(state.Io, error, backup);
    }
    RenameFile(state.Io, state.Input, sheet, backup);
  }
  RenameFile(state.Io, state.Input, DerivedName(sheet, kTieExtension), sheet);
}

void CompleteRenames(KalvoState& state) {
  ConsoleWrite(state.Io, kCompletingText);
  ConsoleWrite(state.Io, kRenameHeading);
  std::vector<JournalSheet> sheets = ReadJournal(state);
  std::vector<bool> to_do;
  for (const JournalSheet& sheet : sheets) to_do.push_back(CheckRenameState(state, sheet));
  BeginFileWork(state.Io);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (to_do[i]) RenameSheet(state, sheets[i].name);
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
    FindDesignPlace(state.Io, state.Place);
    if (CheckJournalEntry(state.Io) == JournalEntry::kWaiting) {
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
