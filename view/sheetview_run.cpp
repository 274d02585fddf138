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
#include <tuple>
#include <unordered_map>
#include <utility>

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

// Of a page's connections, what its script needs once the design's nets
// are known: the local net of each record, which local nets are buses, the
// pins and, of each part, its record, symbol and footprint.
nets::PageConnections KeptConnections(const nets::PageConnections& connections) {
  nets::PageConnections kept;
  kept.page = connections.page;
  kept.record_net = connections.record_net;
  kept.is_bus = connections.is_bus;
  kept.pins = connections.pins;
  kept.parts.reserve(connections.parts.size());
  for (const nets::PagePart& part : connections.parts) {
    nets::PagePart& copy = kept.parts.emplace_back();
    copy.record = part.record;
    copy.symbol = part.symbol;
    copy.footprint = part.footprint;
    copy.found = part.found;
  }
  return kept;
}

// A module port of a whole page of the design, and the key of its net (or
// bus) there once the design's nets are known.
struct DesignPort {
  unsigned page = 0;
  std::size_t record = 0;
  Signal signal;
  std::string key;
};

// The pages of the design in page order, with their titles and what is
// wrong with them, and the signals of all their ports; the walk's links;
// each page into the design's nets, and what its script will need of its
// connections (`kept`, by page); the ports of the whole pages.
std::vector<IndexPage> FindPages(IoState& io, LinkState& links, SignalIndex& signals, nets::DesignBuilder& builder,
                                 std::vector<nets::PageConnections>& kept, std::vector<DesignPort>& ports) {
  std::vector<IndexPage> pages;
  ForEachPage(io, links, [&](const std::string& name, BufferedFile& file, const std::optional<std::string>& failure) {
    IndexPage& page = pages.emplace_back();
    page.number = static_cast<unsigned>(pages.size());
    page.file = name;
    if (failure) {
      page.state = SheetState::kUnreadable;
      builder.AddUnreadablePage(page.file, *failure);
      kept.emplace_back();
      return;
    }
    const unsigned number = page.number;
    SheetFacts facts = ExamineSheet(file.Buffer, file.DataSize(), name,
                                    [&](const records::Record& record) { AddSignal(signals, number, record); });
    // The nets are read from whole sheets only: a damaged one, which may
    // be any size of records cut short, counts as a page without them.
    records::Sheet sheet;
    if (facts.state == SheetState::kGood) sheet = records::DecodeSheet(file.Buffer, file.DataSize());
    for (std::size_t i = 0; i < sheet.records.size(); ++i) {
      const auto* port = std::get_if<records::ModulePort>(&sheet.records[i].fields);
      // As the signal index takes them: a port of every field.
      if (port != nullptr && port->at && port->length && port->style && port->name) {
        ports.push_back({number, i, SignalOf(*port->name), {}});
      }
    }
    const nets::PageConnections& connections = builder.AddPage(page.file, sheet);
    kept.push_back(KeptConnections(connections));
    page.state = facts.state;
    page.title = std::move(facts.title);
  });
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

// What the pages need of the design's nets: of each net and each bus its
// name (a bus: its names, comma-separated) and pages, and per page the
// design net (or bus) of each of its local nets.
struct NetFacts {
  std::string name;
  std::vector<int> pages;
};
struct DesignNets {
  std::vector<NetFacts> nets, buses;
  std::vector<std::vector<int>> net_of_local;
};

DesignNets TakeDesignNets(nets::Design design) {
  DesignNets out;
  out.nets.reserve(design.nets.size());
  for (nets::Net& net : design.nets) {
    NetFacts& facts = out.nets.emplace_back();
    facts.name = std::move(net.name);
    facts.pages = std::move(net.pages);
  }
  out.buses.reserve(design.buses.size());
  for (nets::Bus& bus : design.buses) {
    NetFacts& facts = out.buses.emplace_back();
    for (const std::string& name : bus.names) {
      if (!facts.name.empty()) facts.name += ", ";
      facts.name += name;
    }
    facts.pages = std::move(bus.pages);
  }
  out.net_of_local = std::move(design.net_of_local);
  return out;
}

// The key of each local net of page `page` in the page's script ("" for
// none).
std::vector<std::string> NetKeys(const DesignNets& design, const nets::PageConnections& connections, unsigned page) {
  std::vector<std::string> keys(connections.is_bus.size());
  if (page == 0 || page > design.net_of_local.size()) return keys;
  const std::vector<int>& map = design.net_of_local[page - 1];
  for (std::size_t local = 0; local < keys.size() && local < map.size(); ++local) {
    if (map[local] < 0) continue;
    keys[local] = connections.is_bus[local] ? 'b' : 'n';  // appended: GCC 12 warns (-Wrestrict) on a literal + a temporary
    keys[local] += std::to_string(map[local]);
  }
  return keys;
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
                    const DesignNets& design, unsigned page) {
  PageNets out;
  const std::vector<std::string> keys = NetKeys(design, connections, page);
  const std::size_t locals = keys.size();
  auto has_key = [&](int local) {
    return local >= 0 && static_cast<std::size_t>(local) < locals && !keys[static_cast<std::size_t>(local)].empty();
  };
  // The design's net (or bus) of a local net that has a key.
  auto facts_of = [&](std::size_t local) -> const NetFacts* {
    const int index = design.net_of_local[page - 1][local];
    const std::vector<NetFacts>& all = connections.is_bus[local] ? design.buses : design.nets;
    return static_cast<std::size_t>(index) < all.size() ? &all[static_cast<std::size_t>(index)] : nullptr;
  };
  // Per local net, its net in `out` once made; local nets of one key share it.
  std::vector<NetOnPage*> made(locals, nullptr);
  auto net_of = [&](std::size_t local) -> NetOnPage& {
    if (made[local] == nullptr) {
      auto [it, added] = out.nets.try_emplace(keys[local]);
      if (added) {
        if (const NetFacts* facts = facts_of(local)) {
          it->second.name = facts->name;
          it->second.pages = facts->pages;
        }
      }
      made[local] = &it->second;
    }
    return *made[local];
  };
  const std::size_t records = std::min(connections.record_net.size(), sheet.records.size());
  // A net of one stroke that nothing else is on and that has no name shows
  // nothing more when marked: it is left out. Its members are the records
  // and pins of every local net of its key.
  std::vector<int> members_of_local(locals, 0);
  std::vector<bool> on_record(locals, false);
  for (std::size_t i = 0; i < records; ++i) {
    const int local = connections.record_net[i];
    if (!has_key(local)) continue;
    ++members_of_local[static_cast<std::size_t>(local)];
    on_record[static_cast<std::size_t>(local)] = true;
  }
  for (const nets::PagePin& pin : connections.pins) {
    if (has_key(pin.net)) ++members_of_local[static_cast<std::size_t>(pin.net)];
  }
  std::unordered_map<std::string_view, int> members;
  for (std::size_t local = 0; local < locals; ++local) {
    if (!keys[local].empty()) members[keys[local]] += members_of_local[local];
  }
  std::vector<bool> kept(locals, false);
  for (std::size_t local = 0; local < locals; ++local) {
    if (!on_record[local]) continue;
    const NetFacts* facts = facts_of(local);
    kept[local] = (facts != nullptr && !facts->name.empty()) || members[keys[local]] > 1;
  }
  for (std::size_t i = 0; i < records; ++i) {
    const int local = connections.record_net[i];
    if (!has_key(local) || !kept[static_cast<std::size_t>(local)]) continue;
    out.net_of_record.emplace_hint(out.net_of_record.end(), i, keys[static_cast<std::size_t>(local)]);
    NetOnPage& net = net_of(static_cast<std::size_t>(local));
    if (const auto* line = std::get_if<records::Line>(&sheet.records[i].fields); line && line->from && line->to) {
      AppendSegment(net.path, *line->from, *line->to);
    }
  }
  for (const nets::PagePart& part : connections.parts) {
    if (part.record >= sheet.records.size()) continue;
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
    if (part.record >= sheet.records.size() || part.found == nullptr || pin.pin >= part.found->pins.size()) continue;
    const SymbolPin& symbol_pin = part.found->pins[pin.pin];
    const bool keyed = has_key(pin.net);
    out.parts[part.record].pins.push_back(
        {symbol_pin.number, symbol_pin.name, keyed ? keys[static_cast<std::size_t>(pin.net)] : std::string()});
    if (keyed) {
      NetOnPage& net = net_of(static_cast<std::size_t>(pin.net));
      net.pins.push_back({static_cast<double>(pin.at.x), static_cast<double>(pin.at.y)});
      // The pin reaches out from the body to its point, as DrawSymbol draws it.
      static constexpr Point kOut[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      const int side = symbol_pin.side >= 0 && symbol_pin.side <= 2 ? symbol_pin.side : 3;
      const Point out = Turn(DecodeOrientation(part.orientation), kOut[side]);
      net.pin_path += 'M' + Num(pin.at.x - out.x * kPinLength) + ' ' + Num(pin.at.y - out.y * kPinLength);
      net.pin_path += out.y == 0 ? 'H' + Num(pin.at.x) : 'V' + Num(pin.at.y);
    }
  }
  return out;
}

int ViewDesign(IoState& io, const std::string& dir, const SymbolLibrary& library) {
  SignalIndex signals;
  LinkState links;
  std::vector<IndexPage> pages;
  std::vector<nets::PageConnections> kept;
  std::vector<DesignPort> ports;
  DesignNets design;
  {
    nets::Design whole;
    {
      nets::DesignBuilder builder(library, true);
      pages = FindPages(io, links, signals, builder, kept, ports);
      whole = builder.Finish(DesignName());
    }
    design = TakeDesignNets(std::move(whole));
  }
  // Each port's key, and the ports by signal, then page and record.
  for (std::size_t i = 0; i < ports.size();) {
    const unsigned page = ports[i].page;
    const std::vector<std::string> keys = NetKeys(design, kept[page - 1], page);
    const std::vector<int>& record_net = kept[page - 1].record_net;
    for (; i < ports.size() && ports[i].page == page; ++i) {
      const std::size_t record = ports[i].record;
      const int local = record < record_net.size() ? record_net[record] : nets::kNoNet;
      if (local >= 0 && static_cast<std::size_t>(local) < keys.size()) ports[i].key = keys[static_cast<std::size_t>(local)];
    }
  }
  std::stable_sort(ports.begin(), ports.end(), [](const DesignPort& a, const DesignPort& b) {
    return std::tie(a.signal.base, a.page) < std::tie(b.signal.base, b.page);
  });
  std::map<std::pair<unsigned, std::size_t>, std::size_t> port_at;
  for (std::size_t i = 0; i < ports.size(); ++i) port_at.emplace(std::make_pair(ports[i].page, ports[i].record), i);
  // The keys on `page` of the ports of the signal of the port `record` of
  // page `from`, each once, in record order.
  auto keys_on = [&ports, &port_at](unsigned from, std::size_t record, unsigned page) {
    std::string keys;
    auto at = port_at.find({from, record});
    if (at == port_at.end()) return keys;
    const DesignPort& own = ports[at->second];
    auto before = [](const DesignPort& port, const std::pair<const std::string*, unsigned>& key) {
      return std::tie(port.signal.base, port.page) < std::tie(*key.first, key.second);
    };
    std::vector<std::string_view> taken;
    for (auto it = std::lower_bound(ports.begin(), ports.end(), std::make_pair(&own.signal.base, page), before);
         it != ports.end() && it->page == page && it->signal.base == own.signal.base; ++it) {
      if (&*it == &own || it->key.empty() || !SameSignal(it->signal, own.signal)) continue;
      if (std::find(taken.begin(), taken.end(), it->key) != taken.end()) continue;
      taken.push_back(it->key);
      if (!keys.empty()) keys += ',';
      keys += it->key;
    }
    return keys;
  };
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
        page_nets = NetsOfPage(sheet, kept[page.number - 1], design, page.number);
        page_nets.tie_port = TiePorts(sheet);
        page_nets.keys_on = [&keys_on, from = page.number](std::size_t record, unsigned to) {
          return keys_on(from, record, to);
        };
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
    kept[page.number - 1] = nets::PageConnections();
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
