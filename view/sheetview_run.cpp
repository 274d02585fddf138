// The command line, the reading of sheets that may be missing or damaged,
// and the walk over the design.
//
// The design is walked twice: first to learn its pages and the signals of
// all their module ports (a port links to pages after its own), then to draw
// each page. Files are read through the library; a sheet that cannot be
// read must not end the run, so each is read with the library's reads that
// return the failure, and its page shows the library's message. Any other
// failure (a wrong command line, a library or an output file) takes the
// library's failure path, which sheetview points at standard error:
// standard output holds only the documents.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "linkfile.h"
#include "records.h"
#include "ioreport.h"
#include "markup.h"
#include "platform.h"
#include "schfile.h"
#include "sheetview.h"

namespace sheetkit::view {

namespace {

// Bytes of a file name or a sheet on standard error, which a person reads:
// every control byte shown visibly, wherever the line goes.
std::string Shown(std::string_view bytes) { return ConsoleShown(bytes, true); }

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

void WriteWholeFile(IoState& io, const std::string& name, std::string_view bytes) {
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
  auto wrong = [&io] { Fail(io, kUsage); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--library" || arg == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty()) wrong();
      const std::string& value = args[++i];
      if (arg == "--library") {
        options.libraries.push_back(value);
      } else if (options.output_dir) {
        wrong();
      } else {
        options.output_dir = value;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      wrong();
    } else if (options.sheet) {
      wrong();
    } else {
      options.sheet = arg;
    }
  }
  if (options.sheet.has_value() == options.output_dir.has_value()) wrong();
  return options;
}

// The directory part of `name`, its last separator kept ("" for a bare
// name).
std::string DirectoryOf(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && !platform::IsPathSeparator(name[end - 1])) --end;
  return name.substr(0, end);
}

// The library sources of the directory `dir` ("" the current one): its
// files whose names end in ".L" (or ".l"), in the byte order of their names.
std::vector<std::string> LibrariesIn(const std::string& dir) {
  std::vector<std::string> entries;
  if (platform::ListDirectory(dir.empty() ? "." : dir, &entries) != 0) return {};
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> libraries;
  for (const std::string& entry : entries) {
    const bool library = entry.size() > 2 && entry[entry.size() - 2] == '.' && (entry.back() == 'L' || entry.back() == 'l');
    if (library && platform::KindOf(dir + entry) == platform::EntryKind::kFile) libraries.push_back(dir + entry);
  }
  return libraries;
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

// Without --library, the library sources of the design's directory, named
// on standard error as sheetnet names them.
std::vector<std::string> FoundLibraries(IoState& io, const std::string& dir) {
  std::vector<std::string> names = LibrariesIn(dir);
  if (names.empty()) {
    ErrorWrite(io, std::string(kNoLibraryLine));
    return names;
  }
  std::string line = "sheetview: libraries:";
  for (const std::string& name : names) {
    line += ' ';  // not " " + a temporary: GCC 12 warns (-Wrestrict) on that
    line += Shown(name);
  }
  ErrorWrite(io, line + "\n");
  return names;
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
// wrong with them, and the signals of all their ports; the walk's links.
std::vector<IndexPage> FindPages(IoState& io, LinkState& links, SignalIndex& signals) {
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
      const unsigned number = page.number;
      SheetFacts facts = ExamineSheet(file.Buffer, file.DataSize(), links.SheetName,
                                      [&](const records::Record& record) { AddSignal(signals, number, record); });
      page.state = facts.state;
      page.title = std::move(facts.title);
      if (page.number == 1) TakeLinks(links, file);
      CloseFile(io, file);
    }
    NextSheet(links);
  } while (!links.SheetName.empty());
  return pages;
}

// Makes `dir` and every directory above it that is missing.
void MakeOutputDirectory(IoState& io, const std::string& dir) {
  for (std::size_t end = 0; end <= dir.size(); ++end) {
    if (end < dir.size() && !platform::IsPathSeparator(dir[end])) continue;
    const std::string level = dir.substr(0, end);
    // The root, a drive ("C:") and a separator doubled stand for no level.
    if (level.empty() || platform::IsPathSeparator(level.back()) || level.back() == ':') continue;
    platform::EntryKind kind = platform::KindOf(level);
    if (kind == platform::EntryKind::kDirectory) continue;
    if (kind == platform::EntryKind::kFile) Fail(io, std::string(kNotADirectoryText) + Shown(level));
    // Made by another run in between is made all the same.
    if (int error = platform::MakeDirectory(level);
        error != 0 && platform::KindOf(level) != platform::EntryKind::kDirectory) {
      Fail(io, error, level);
    }
  }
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
  LinkState links;
  std::vector<IndexPage> pages = FindPages(io, links, signals);
  MakeOutputDirectory(io, dir);
  const unsigned count = static_cast<unsigned>(pages.size());
  SheetContext context;
  context.library = &library;
  context.signals = &signals;
  context.href = [count](unsigned page) {
    return page >= 1 && page <= count ? PageFileName(page) : std::string();
  };
  // A name leads to the sheet it names as written, else to the one sheet
  // that it names with a to z folded, as the letter-case lookup finds
  // sheets: of p2.sch and P2.SCH, both pages of a design, each leads to its
  // own.
  auto folded = [](std::string_view name) {
    std::string text(name);
    UpcaseText(text);
    return text;
  };
  std::map<std::string, unsigned> page_of_name;
  std::map<std::string, unsigned> page_of_folded;
  std::map<std::string, unsigned> folded_count;
  for (const IndexPage& page : pages) {
    page_of_name.emplace(page.file, page.number);
    const std::string key = folded(page.file);
    if (++folded_count[key] == 1) page_of_folded.emplace(key, page.number);
  }
  context.page_of_file = [&](std::string_view file) {
    if (auto it = page_of_name.find(std::string(file)); it != page_of_name.end()) return it->second;
    const std::string key = folded(file);
    auto it = page_of_folded.find(key);
    return it == page_of_folded.end() || folded_count[key] > 1 ? 0u : it->second;
  };
  const std::string index_name = dir + "/" + std::string(kIndexName);
  PieceWriter index(io, index_name);
  index.Write(IndexHead(DesignName(), pages));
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
    page.findable = std::move(drawn.findable);
    const std::string svg = SheetSvg(drawn, page.file);
    WriteWholeFile(io, dir + "/" + PageFileName(page.number), svg);
    index.Write(IndexTemplate(page.number, svg));
  }
  index.Write(IndexTail(pages));
  index.Close();
  ConsoleWrite(io, ConsoleName(io, index_name) + "\n");
  if (TakeStatus(io) != 0) return 1;
  // A link column that ends at an empty entry hides the sheets after it, as
  // WUX says.
  if (const SheetLink* empty = FindEmptyLinkEntry(links); empty != nullptr) {
    ErrorWrite(io, "sheetview: the link column of " + Shown(links.RootName) + " ends early at an empty entry (" +
                       std::to_string(empty->x) + "," + std::to_string(empty->y) + "): the sheets after it are not drawn\n");
    return 1;
  }
  return exit_code;
}

}  // namespace

int RunSheetview(IoState& io, const std::vector<std::string>& args) {
  const std::string help = std::string(kUsage) + std::string(kHelp);
  if (std::optional<int> answered = AnswerQuestion(io, args, "sheetview", help, "\n")) return *answered;
  io.FailsOnStandardError = true;
  Options options = ParseArguments(io, args);
  std::vector<std::string> libraries = options.libraries;
  if (libraries.empty()) libraries = FoundLibraries(io, options.sheet ? DirectoryOf(*options.sheet) : "");
  SymbolLibrary library = ReadLibraries(io, libraries);
  if (options.sheet) return ViewOneSheet(io, *options.sheet, library);
  return ViewDesign(io, *options.output_dir, library);
}

}  // namespace sheetkit::view
