#include "kalvo.h"

#include <filesystem>
#include <new>

#include "rewrite.h"
#include "schfile.h"
#include "texts.h"

namespace sheetkit::kalvo {

namespace {

[[noreturn]] void Refuse(KalvoState& state, std::string_view text, const std::string& name) {
  Fail(state.io, std::string(text) + name);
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
  LinkState& links = state.links;
  const std::string& sheet = links.SheetName;
  platform::FileIdentity identity;
  if (platform::IdentityOf(sheet, &identity) == 0 &&
      !state.sheet_files.insert({identity.device, identity.inode}).second) {
    Refuse(state, kReachedTwiceText, sheet);
  }
  std::string own = ComparableName(sheet);
  MakeFileName(links, kTieExtension);
  std::string tie = ComparableName(links.DerivedName);
  MakeFileName(links, kBackupExtension);
  std::string backup = ComparableName(links.DerivedName);
  if (tie == own || backup == own) Refuse(state, kNamesClashText, sheet);
  for (const std::string* name : {&own, &tie, &backup}) {
    if (state.taken_names.count(*name) != 0) Refuse(state, kNamesClashText, sheet);
  }
  state.taken_names.insert({own, tie, backup});
}

// Reads the fields of a wire or module port record into the tables; a
// record too short for its fields marks a damaged sheet.
void EnterRecord(KalvoState& state, const RecordView& record) {
  switch (record.Type()) {
    case kWireRecord:
    case kWireRecordToo: {
      auto x1 = record.Word(kWireX1At), y1 = record.Word(kWireY1At);
      auto x2 = record.Word(kWireX2At), y2 = record.Word(kWireY2At);
      if (!x1 || !y1 || !x2 || !y2) Refuse(state, kDamagedText, state.links.SheetName);
      AddWire(state.wires, *x1, *y1, *x2, *y2);
      break;
    }
    case kModulePortRecord: {
      auto x = record.Word(kPortXAt), y = record.Word(kPortYAt);
      auto length = record.Byte(kPortLengthAt), style = record.Byte(kPortStyleAt);
      auto name = record.String(kPortNameAt);
      if (!x || !y || !length || !style || !name) Refuse(state, kDamagedText, state.links.SheetName);
      AddPort(state.ports, {*x, *y, *length, *style, *name});
      break;
    }
    case kTextRecord:
      if (state.CollectLinks) AddLinkText(state.links, record);
      break;
    default:
      break;
  }
}

// Steps to the next sheet of the Scan pass. An entry of the link column that
// gives no name would end the walk there: the sheets behind it would get no
// ties and the Update pass would meet the empty name, so it is refused.
void NextSheetToScan(KalvoState& state) {
  LinkState& links = state.links;
  const SheetLink* before = links.LinkCursor;
  NextSheet(links);
  bool moved_onto_entry = links.LinkCursor != before && links.LinkCursor != nullptr &&
                          links.LinkCursor->prev != nullptr;
  if (links.SheetName.empty() && moved_onto_entry) Refuse(state, kEmptyLinkText, links.RootName);
}

void ScanPass(KalvoState& state) {
  LinkState& links = state.links;
  PortState& ports = state.ports;
  ConsoleWrite(state.io, kScanHeading);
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
  LinkState& links = state.links;
  PortState& ports = state.ports;
  BeginTies(ports);
  ConsoleWrite(state.io, kUpdateHeading);
  Rewrite job{state.io, links, ports, state.input, state.output, state.DeleteTiesOption};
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
  LinkState& links = state.links;
  ConsoleWrite(state.io, kRenameHeading);
  RestartSheets(links);
  links.SheetName = links.RootName;
  std::set<std::string> directories;
  do {
    RenameSheet(state);
    directories.insert(DirectoryOf(links.SheetName));
    NextSheet(links);
  } while (!links.SheetName.empty());
  for (const std::string& directory : directories) {
    FlushDirectoryToDisk(state.io, state.input, directory);
  }
}

}  // namespace

KalvoState::~KalvoState() {
  FreeWires(wires);
  FreePorts(ports);
}

bool WantsDeleteTies(const std::vector<std::string>& args) {
  return args.size() == 1 && MatchText(args[0], kDeleteTiesArgument, true);
}

void ScanSheet(KalvoState& state) {
  const std::string& sheet = state.links.SheetName;
  BufferedFile& input = state.input;
  if (state.CollectLinks) {
    OpenRootSheet(state.io, state.links, input, OpenMode::kRead, kProgramName);
  } else {
    OpenFile(state.io, input, kSheetBufferSize, OpenMode::kRead, sheet);
  }
  if (input.Oversized) Refuse(state, kTooLargeText, sheet);
  CheckSignature(state.io, input, sheet);
  // A signature with no whole header behind it leaves no room for the
  // record area size a rewrite must set.
  if (input.DataSize() < kHeaderSize) Refuse(state, kDamagedText, sheet);
  CheckSheetIsNew(state);
  ClearWires(state.wires);
  WalkEnd end = WalkRecords(input, [&](const RecordView& record) { EnterRecord(state, record); });
  if (end == WalkEnd::kCutOff) Refuse(state, kDamagedText, sheet);
  CloseFile(state.io, input);
  MarkConnectedPorts(state.ports, state.wires);
  FreeWires(state.wires);
  ConsoleWrite(state.io, kSheetDone);
}

void RenameSheet(KalvoState& state) {
  LinkState& links = state.links;
  MakeFileName(links, kBackupExtension);
  std::string backup = links.DerivedName;
  EraseFile(state.io, state.input, backup);
  RenameFile(state.io, state.input, links.SheetName, backup);
  MakeFileName(links, kTieExtension);
  RenameFile(state.io, state.input, links.DerivedName, links.SheetName);
  ConsoleWrite(state.io, kSheetDone);
}

int RunKalvo(KalvoState& state, const std::vector<std::string>& args) {
  if (std::optional<int> answered = AnswerQuestion(state.io, args, kProgramName, kHelpText)) {
    return *answered;
  }
  try {
    ConsoleWrite(state.io, kBanner);
    ConsoleWrite(state.io, kCopyright);
    state.DeleteTiesOption = WantsDeleteTies(args);
    if (!args.empty() && !state.DeleteTiesOption) {
      ConsoleWrite(state.io, kUsageText);
      Fail(state.io, kUsageOptionText);
    }
    FindRootSheet(state.links, state.io, RootProbe::kReadWrite, kFileErrorText);
    ScanPass(state);
    UpdatePass(state);
    RenamePass(state);
  } catch (const std::bad_alloc&) {
    Fail(state.io, std::string(kOutOfMemoryText) + state.links.SheetName);
  }
  return 0;
}

}  // namespace sheetkit::kalvo
