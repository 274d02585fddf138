// The command line, the reading of sheets that may be missing or damaged,
// and the walk over the design.
//
// The design is walked twice: first to learn its pages and the signals of
// all their module ports (a port links to pages after its own), then to draw
// each page. Files are read through the library; a sheet that cannot be
// read must not end the run, so each is read with the library's reads that
// return the failure, and its page shows the library's message.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "linkfile.h"
#include "records.h"
#include "markup.h"
#include "platform.h"
#include "schfile.h"
#include "sheetview.h"

namespace sheetkit::view {

namespace {

// Reads the file `name` whole into `file`, or gives the library's message.
std::optional<std::string> ReadSheetFile(IoState& io, const std::string& name, BufferedFile& file) {
  int error = TryReadFile(io, file, kSheetBufferSize, OpenMode::kReadOnly, name);
  if (error == 0) return std::nullopt;
  return IoErrorReport(IoErrorCode(error), name);
}

// Reads the sheet links.SheetName as the tools open sheets, under another
// letter case when no file has the name as written (links.SheetName then
// gives the file's real name), or gives the library's message.
std::optional<std::string> ReadLinkedSheet(IoState& io, LinkState& links, BufferedFile& file) {
  int error = TryOpenSheet(links, io, file, kSheetBufferSize, OpenMode::kReadOnly);
  if (error == 0) return std::nullopt;
  return IoErrorReport(IoErrorCode(error), links.SheetName);
}

// Hands the text records of the root sheet to the link list, as every tool
// does while it reads the root sheet.
void TakeLinks(LinkState& links, BufferedFile& file) {
  if (file.DataSize() < kSignature.size() ||
      std::memcmp(file.Buffer, kSignature.data(), kSignature.size()) != 0) {
    return;
  }
  file.Pos = file.Buffer + std::min(file.DataSize(), kHeaderSize);
  WalkRecords(file, [&](const RecordView& record) {
    if (record.Type() == kTextRecord) AddLinkText(links, record);
  });
}

std::string PageFileName(unsigned page) { return "page" + std::to_string(page) + ".svg"; }
std::string PageScriptName(unsigned page) { return "page" + std::to_string(page) + ".js"; }

void WriteWholeFile(IoState& io, const std::string& name, const std::string& bytes) {
  BufferedFile file;
  OpenFile(io, file, bytes.size() + 1, OpenMode::kWriteNew, name);
  std::memcpy(file.Pos, bytes.data(), bytes.size());
  file.Pos += bytes.size();
  FlushFile(io, file);
  CloseFile(io, file);
}

// A file written piece by piece through a buffer of its own, for the index,
// which holds every page.
constexpr std::size_t kIndexBufferSize = 1 << 20;
class PieceWriter {
 public:
  PieceWriter(IoState& io, const std::string& name) : io_(io) {
    OpenFile(io_, file_, kIndexBufferSize, OpenMode::kWriteNew, name);
  }
  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t room = static_cast<std::size_t>(file_.Limit - file_.Pos);
      if (room == 0) {
        FlushFile(io_, file_);
        file_.Pos = file_.Buffer;
        continue;
      }
      std::size_t n = std::min(room, bytes.size());
      std::memcpy(file_.Pos, bytes.data(), n);
      file_.Pos += n;
      bytes.remove_prefix(n);
    }
  }
  void Close() {
    FlushFile(io_, file_);
    CloseFile(io_, file_);
  }

 private:
  IoState& io_;
  BufferedFile file_;
};

struct Options {
  std::vector<std::string> libraries;
  std::optional<std::string> output_dir;
  std::optional<std::string> sheet;
};

Options ParseArguments(IoState& io, const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--library" || arg == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty()) Fail(io, kUsage);
      const std::string& value = args[++i];
      if (arg == "--library") {
        options.libraries.push_back(value);
      } else if (options.output_dir) {
        Fail(io, kUsage);
      } else {
        options.output_dir = value;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      Fail(io, kUsage);
    } else if (options.sheet) {
      Fail(io, kUsage);
    } else {
      options.sheet = arg;
    }
  }
  if (options.sheet.has_value() == options.output_dir.has_value()) Fail(io, kUsage);
  return options;
}

SymbolLibrary ReadLibraries(IoState& io, const std::vector<std::string>& names) {
  SymbolLibrary library;
  for (const std::string& name : names) {
    BufferedFile file;
    OpenFile(io, file, kSheetBufferSize, OpenMode::kReadOnly, name);
    ReadSymbols(std::string_view(reinterpret_cast<const char*>(file.Buffer), file.DataSize()), library);
    CloseFile(io, file);
  }
  return library;
}

int ViewOneSheet(IoState& io, const std::string& name, const SymbolLibrary& library) {
  BufferedFile file;
  DrawnSheet drawn;
  if (std::optional<std::string> failure = ReadSheetFile(io, name, file)) {
    drawn = UnreadableSheet(name, *failure);
  } else {
    SheetContext context;
    context.library = &library;
    drawn = DrawSheet(file.Buffer, file.DataSize(), name, context);
    CloseFile(io, file);
  }
  ConsoleWrite(io, SheetSvg(drawn, name));
  // Standard output that takes no SVG is a failed run too.
  if (TakeStatus(io) != 0) return 1;
  return drawn.state == SheetState::kGood ? 0 : 1;
}

// The pages of the design in page order, with their titles and what is
// wrong with them, and the signals of all their ports.
std::vector<IndexPage> FindPages(IoState& io, SignalIndex& signals) {
  LinkState links;
  FindRootSheet(links, io, RootProbe::kReadOnly, kFileErrorText);
  links.SheetName = links.RootName;
  std::vector<IndexPage> pages;
  BufferedFile file;
  do {
    IndexPage& page = pages.emplace_back();
    page.number = static_cast<unsigned>(pages.size());
    std::optional<std::string> failure = ReadLinkedSheet(io, links, file);
    page.file = links.SheetName;
    if (failure) {
      page.state = SheetState::kUnreadable;
    } else {
      records::Sheet sheet = records::DecodeSheet(file.Buffer, file.DataSize());
      SheetFacts facts = ExamineSheet(sheet, links.SheetName);
      page.state = facts.state;
      page.title = std::move(facts.title);
      AddSignals(signals, page.number, sheet);
      if (page.number == 1) TakeLinks(links, file);
      CloseFile(io, file);
    }
    NextSheet(links);
  } while (!links.SheetName.empty());
  return pages;
}

void MakeOutputDirectory(IoState& io, const std::string& dir) {
  platform::EntryKind kind = platform::KindOf(dir);
  if (kind == platform::EntryKind::kDirectory) return;
  if (kind == platform::EntryKind::kFile) FailNaming(io, kNotADirectoryText, dir);
  if (int error = platform::MakeDirectory(dir); error != 0) Fail(io, error, dir);
}

// The name of the design: its directory's last component.
std::string DesignName() {
  std::string path;
  if (platform::CurrentDirectory(&path) != 0) return "design";
  std::size_t start = path.size();
  while (start > 0 && !platform::IsPathSeparator(path[start - 1])) --start;
  std::string name = path.substr(start);
  return name.empty() ? "design" : name;
}

int ViewDesign(IoState& io, const std::string& dir, const SymbolLibrary& library) {
  SignalIndex signals;
  std::vector<IndexPage> pages = FindPages(io, signals);
  MakeOutputDirectory(io, dir);
  const unsigned count = static_cast<unsigned>(pages.size());
  SheetContext context;
  context.library = &library;
  context.signals = &signals;
  context.href = [count](unsigned page) {
    return page >= 1 && page <= count ? PageFileName(page) : std::string();
  };
  // File names compared with a to z folded, as the letter-case lookup finds
  // sheets.
  auto folded = [](std::string_view name) {
    std::string text(name);
    UpcaseText(text);
    return text;
  };
  std::map<std::string, unsigned> page_of_file;
  for (const IndexPage& page : pages) page_of_file.emplace(folded(page.file), page.number);
  context.page_of_file = [&page_of_file, &folded](std::string_view file) {
    auto it = page_of_file.find(folded(file));
    return it == page_of_file.end() ? 0u : it->second;
  };
  const std::string index_name = dir + "/" + std::string(kIndexName);
  int exit_code = 0;
  BufferedFile file;
  for (IndexPage& page : pages) {
    context.page = page.number;
    DrawnSheet drawn;
    if (std::optional<std::string> failure = ReadSheetFile(io, page.file, file)) {
      drawn = UnreadableSheet(page.file, *failure);
    } else {
      drawn = DrawSheet(file.Buffer, file.DataSize(), page.file, context);
      CloseFile(io, file);
    }
    // What the first look saw stands in the list; the drawing says the same
    // unless the file changed in between.
    if (drawn.state != SheetState::kGood || page.state != SheetState::kGood) exit_code = 1;
    // Each page is written as its drawing and as what the viewer needs of
    // it; the search keeps only its names.
    WriteWholeFile(io, dir + "/" + PageFileName(page.number), SheetSvg(drawn, page.file));
    WriteWholeFile(io, dir + "/" + PageScriptName(page.number), PageScript(page.number, drawn));
    page.names = SearchNames(drawn.findable);
  }
  PieceWriter search(io, dir + "/" + std::string(kSearchName));
  WriteSearchScript(pages, [&](std::string_view piece) { search.Write(piece); });
  search.Close();
  WriteWholeFile(io, index_name, IndexHtml(DesignName(), pages));
  ConsoleWrite(io, ConsoleName(io, index_name) + "\n");
  if (TakeStatus(io) != 0) return 1;
  return exit_code;
}

}  // namespace

int RunSheetview(IoState& io, const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") {
      ConsoleWrite(io, std::string(kUsage) + std::string(kHelp));
      return 0;
    }
    if (arg == "--version") {
      ConsoleWrite(io, kVersion);
      return 0;
    }
  }
  Options options = ParseArguments(io, args);
  SymbolLibrary library = ReadLibraries(io, options.libraries);
  if (options.sheet) return ViewOneSheet(io, *options.sheet, library);
  return ViewDesign(io, *options.output_dir, library);
}

}  // namespace sheetkit::view
