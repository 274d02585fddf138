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

#include "connections.h"
#include "libraries.h"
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
std::string PageScriptName(unsigned page) { return "page" + std::to_string(page) + ".js"; }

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

// Without --library, the library sources of the design's directory, told
// on standard error.
std::vector<std::string> FoundLibraries(IoState& io, const std::string& dir) {
  std::vector<std::string> names = LibrarySourcesIn(dir);
  ErrorWrite(io, LibrariesLine("sheetview", names, kPartsWithoutLibrary));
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
// wrong with them, and the signals of all their ports; the walk's links;
// each page into the design's nets.
std::vector<IndexPage> FindPages(IoState& io, LinkState& links, SignalIndex& signals, nets::DesignBuilder& builder) {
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
      builder.AddUnreadablePage(page.file, *failure);
    } else {
      const unsigned number = page.number;
      SheetFacts facts = ExamineSheet(file.Buffer, file.DataSize(), links.SheetName,
                                      [&](const records::Record& record) { AddSignal(signals, number, record); });
      // The nets are read from whole sheets only: a damaged one, which may
      // be any size of records cut short, counts as a page without them.
      builder.AddPage(page.file, facts.state == SheetState::kGood ? records::DecodeSheet(file.Buffer, file.DataSize())
                                                                  : records::Sheet());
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

// The key of local net `local` of page `page` in the page's script.
std::string NetKey(const nets::Design& design, const nets::PageConnections& connections, unsigned page, int local) {
  if (local == nets::kNoNet || page == 0 || page > design.net_of_local.size()) return std::string();
  const std::vector<int>& map = design.net_of_local[page - 1];
  if (local < 0 || static_cast<std::size_t>(local) >= map.size() || map[local] < 0) return std::string();
  const bool bus = static_cast<std::size_t>(local) < connections.is_bus.size() && connections.is_bus[local];
  std::string key(1, bus ? 'b' : 'n');  // appended: GCC 12 warns (-Wrestrict) on a literal + a temporary
  key += std::to_string(map[local]);
  return key;
}

void AppendSegment(std::string& d, const records::Point& a, const records::Point& b) {
  d += 'M' + std::to_string(a.x) + ' ' + std::to_string(a.y);
  if (a.y == b.y) {
    d += 'H' + std::to_string(b.x);
  } else if (a.x == b.x) {
    d += 'V' + std::to_string(b.y);
  } else {
    d += 'L' + std::to_string(b.x) + ' ' + std::to_string(b.y);
  }
}

// What the viewer needs of the nets on one page.
PageNets NetsOfPage(const records::Sheet& sheet, const nets::PageConnections& connections,
                    const nets::Design& design, unsigned page) {
  PageNets out;
  auto net_of = [&](const std::string& key) -> NetOnPage& {
    auto [it, added] = out.nets.try_emplace(key);
    if (added) {
      const std::size_t index = std::stoul(key.substr(1));
      if (key[0] == 'n' && index < design.nets.size()) {
        it->second.name = design.nets[index].name;
        it->second.pages = design.nets[index].pages;
      } else if (key[0] == 'b' && index < design.buses.size()) {
        for (const std::string& name : design.buses[index].names) {
          it->second.name += (it->second.name.empty() ? "" : ", ") + name;
        }
        it->second.pages = design.buses[index].pages;
      }
    }
    return it->second;
  };
  for (std::size_t i = 0; i < connections.record_net.size() && i < sheet.records.size(); ++i) {
    const std::string key = NetKey(design, connections, page, connections.record_net[i]);
    if (key.empty()) continue;
    out.net_of_record[i] = key;
    NetOnPage& net = net_of(key);
    if (const auto* line = std::get_if<records::Line>(&sheet.records[i].fields); line && line->from && line->to) {
      AppendSegment(net.path, *line->from, *line->to);
    }
  }
  // A net of one stroke that nothing else is on and that has no name shows
  // nothing more when marked: it is left out.
  std::map<std::string, int> members;
  for (const auto& [record, key] : out.net_of_record) ++members[key];
  for (const nets::PagePin& pin : connections.pins) ++members[NetKey(design, connections, page, pin.net)];
  for (auto it = out.nets.begin(); it != out.nets.end();) {
    if (it->second.name.empty() && members[it->first] <= 1) {
      it = out.nets.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = out.net_of_record.begin(); it != out.net_of_record.end();) {
    it = out.nets.count(it->second) ? std::next(it) : out.net_of_record.erase(it);
  }
  for (const nets::PagePart& part : connections.parts) {
    PartOnPage& info = out.parts[part.record];
    info.symbol = part.symbol;
    info.footprint = part.footprint;
    if (const auto* fields = std::get_if<records::Part>(&sheet.records[part.record].fields)) {
      for (const records::Attribute& attribute : fields->attributes) info.attributes.push_back(attribute.text);
    }
  }
  for (const nets::PagePin& pin : connections.pins) {
    if (pin.part >= connections.parts.size()) continue;
    const nets::PagePart& part = connections.parts[pin.part];
    if (part.found == nullptr || pin.pin >= part.found->pins.size()) continue;
    const SymbolPin& symbol_pin = part.found->pins[pin.pin];
    const std::string key = NetKey(design, connections, page, pin.net);
    out.parts[part.record].pins.push_back({symbol_pin.number, symbol_pin.name, key});
    if (!key.empty()) {
      net_of(key).pins.push_back({static_cast<double>(pin.at.x), static_cast<double>(pin.at.y)});
    }
  }
  return out;
}

int ViewDesign(IoState& io, const std::string& dir, const SymbolLibrary& library) {
  SignalIndex signals;
  LinkState links;
  nets::DesignBuilder builder(library);
  std::vector<IndexPage> pages = FindPages(io, links, signals, builder);
  const nets::Design design = builder.Finish(DesignName());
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
  int exit_code = 0;
  BufferedFile file;
  for (IndexPage& page : pages) {
    context.page = page.number;
    DrawnSheet drawn;
    PageNets page_nets;
    if (std::optional<std::string> failure = ReadSheetFile(io, page.file, file)) {
      drawn = UnreadableSheet(page.file, *failure);
    } else {
      drawn = DrawSheet(file.Buffer, file.DataSize(), page.file, context);
      if (page.state == SheetState::kGood && drawn.state == SheetState::kGood) {
        const records::Sheet sheet = records::DecodeSheet(file.Buffer, file.DataSize());
        page_nets = NetsOfPage(sheet, nets::ConnectPage(sheet, library, static_cast<int>(page.number)), design,
                               page.number);
      }
      CloseFile(io, file);
    }
    // What the first look saw stands in the list; the drawing says the same
    // unless the file changed in between.
    if (drawn.state != SheetState::kGood || page.state != SheetState::kGood) exit_code = 1;
    // Each page is written as its drawing and as what the viewer needs of
    // it; the search keeps only its names.
    WriteWholeFile(io, dir + "/" + PageFileName(page.number), SheetSvg(drawn, page.file));
    WriteWholeFile(io, dir + "/" + PageScriptName(page.number), PageScript(page.number, drawn, &page_nets));
    page.names = SearchNames(drawn.findable);
  }
  PieceWriter search(io, dir + "/" + std::string(kSearchName));
  WriteSearchScript(pages, [&](std::string_view piece) { search.Write(piece); });
  search.Close();
  WriteWholeFile(io, index_name, IndexHtml(DesignName(), pages));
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
  SymbolLibrary library = ReadLibrarySources(io, libraries);
  if (options.sheet) return ViewOneSheet(io, *options.sheet, library);
  return ViewDesign(io, *options.output_dir, library);
}

}  // namespace sheetkit::view
