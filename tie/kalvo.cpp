#include "kalvo.h"

#include <filesystem>
#include <new>

#include "rewrite.h"
#include "schfile.h"
#include "texts.h"

namespace sheetkit::kalvo {

namespace {

[[noreturn]] void Refuse(KalvoState& state, std::string_view text, const std::string& name) {
  Fail(state.Io, std::string(text) + name);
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
  platform::FileIdentity identity;
  if (platform::IdentityOf(sheet, &identity) == 0 &&
      !state.SheetFiles.insert({identity.device, identity.inode}).second) {
    Refuse(state, kReachedTwiceText, sheet);
  }
  std::string own = ComparableName(sheet);
  MakeFileName(links, kTieExtension);
  std::string tie = ComparableName(links.DerivedName);
  MakeFileName(links, kBackupExtension);
  std::string backup = ComparableName(links.DerivedName);
  if (tie == own || backup == own) Refuse(state, kNamesClashText, sheet);
  for (const std::string* name : {&own, &tie, &backup}) {
    if (state.TakenNames.count(*name) != 0) Refuse(state, kNamesClashText, sheet);
  }
  state.TakenNames.insert({own, tie, backup});
}

// Reads the fields of a wire or module port record into the tables; a
// record too short for its fields marks a damaged sheet.
void EnterRecord(KalvoState& state, const RecordView& record) {
  switch (record.Type()) {
    case kWireRecord:
    case kWireRecordToo: {
      auto x1 = record.Word(kWireX1At), y1 = record.Word(kWireY1At);
      auto x2 = record.Word(kWireX2At), y2 = record.Word(kWireY2At);
      if (!x1 || !y1 || !x2 || !y2) Refuse(state, kDamagedText, state.Links.SheetName);
      AddWire(state.Wires, *x1, *y1, *x2, *y2);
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
    }
    ++ports.PageNumber;
    state.CollectLinks = false;
    NextSheetToScan(state);
  } while (!links.SheetName.empty());
}

// From the last page down to the root, whose name the link walk never
// yields.
void UpdatePass(KalvoState& state) {
  LinkState& links = state.Links;
  PortState& ports = state.Ports;
  BeginTies(ports);
  ConsoleWrite(state.Io, kUpdateHeading);
  Rewrite job{state.Io, links, ports, state.Input, state.Output, state.DeleteTiesOption};
  while (ports.PageNumber > 2) {
    PrevSheet(links);
    --ports.PageNumber;
    UpdateSheet(job);
  }
  --ports.PageNumber;
  links.SheetName = links.RootName;
  UpdateSheet(job);
}

std::string DirectoryOf(const std::string& name) {
  std::string directory = std::filesystem::path(name).parent_path().string();
  return directory.empty() ? "." : directory;
}

// Root first; then the directories of the renamed sheets go to stable
// storage, so that no sheet is lost with a power failure.
void RenamePass(KalvoState& state) {
  LinkState& links = state.Links;
  ConsoleWrite(state.Io, kRenameHeading);
  RestartSheets(links);
  links.SheetName = links.RootName;
  std::set<std::string> directories;
  do {
    RenameSheet(state);
    directories.insert(DirectoryOf(links.SheetName));
    NextSheet(links);
  } while (!links.SheetName.empty());
  for (const std::string& directory : directories) {
    FlushDirectoryToDisk(state.Io, state.Input, directory);
  }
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
    OpenFile(state.Io, input, kSheetBufferSize, OpenMode::kRead, sheet, Oversize::kRefuse);
  }
  if (input.Oversized) Refuse(state, kTooLargeText, sheet);
  CheckSignature(state.Io, input, sheet);
  // A signature with no whole header behind it leaves no room for the
  // record area size a rewrite must set.
  if (input.DataSize() < kHeaderSize) Refuse(state, kDamagedText, sheet);
  CheckSheetIsNew(state);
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
  MakeFileName(links, kBackupExtension);
  std::string backup = links.DerivedName;
  EraseFile(state.Io, backup);
  RenameFile(state.Io, state.Input, links.SheetName, backup);
  MakeFileName(links, kTieExtension);
  RenameFile(state.Io, state.Input, links.DerivedName, links.SheetName);
  ConsoleWrite(state.Io, kSheetDone);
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
    ScanPass(state);
    UpdatePass(state);
    RenamePass(state);
  } catch (const std::bad_alloc&) {
    Fail(state.Io, std::string(kOutOfMemoryText) + state.Links.SheetName);
  }
  return 0;
}

}  // namespace sheetkit::kalvo
