/*
 * Turns a design into a netlist or parts list in one of four forms and writes it to the console or
 * a file. RunSheetnet reads the arguments, the symbol libraries and the design, picks the form,
 * and passes the text through one sink that hides where it goes. The report, the BOM and the KiCad
 * netlist are built as whole strings, while the JSON goes out in pieces and its long arrays are
 * written by several workers. Nothing here changes the design, which is what lets the workers read
 * it without locks.
 */
#include "sheetnet.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <tuple>
#include <vector>

#include "helpwords.h"
#include "libraries.h"
#include "parallel.h"
#include "platform.h"

namespace sheetkit::netlist {

namespace {

using Shown = std::function<std::string(std::string_view)>;
// Pieces of about this size go to the output at a time.
constexpr std::size_t kPiece = 1 << 20;

// Leaves the bytes as they are, for reports that do not go to the console.
std::string Same(std::string_view bytes) { return std::string(bytes); }

}  // namespace

// A JSON string of `bytes` (each byte the character of its number), escaped
// as nlohmann's dump escapes: quote, backslash and the control characters,
// those without a short form as \u00xx.
void AppendJsonString(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of bytes that stand for themselves goes in at once.
    std::size_t plain = i;
    while (plain < bytes.size()) {
      const unsigned char c = static_cast<unsigned char>(bytes[plain]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++plain;
    }
    out.append(bytes.data() + i, plain - i);
    i = plain;
    // The text may end with a plain run, and then there is no special byte left to read.
    if (i == bytes.size()) break;
    const unsigned char c = static_cast<unsigned char>(bytes[i++]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          // Bytes from 0x80 to 0xFF become two bytes of UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80
          // | 0x29 = 0xA9.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
  }
  out += '"';
}

namespace {

// A JSON document written as it goes, laid out as nlohmann's dump(2) lays
// it out (two blanks a level, one member or element a line, empty
// containers as [] and {}), handed to `sink` a piece at a time, so that
// neither a tree of the whole nor the whole text is held in memory.
struct JsonWriter {
  explicit JsonWriter(const Sink& to) : sink(to) {}
  // Held by reference, so the sink must outlive the writer.
  const Sink& sink;
  std::string out;
  std::vector<std::size_t> counts;  // members or elements so far, per open container
  // Set between a key and its value, so that the value stays on the key's line and is not counted
  // as a member of its own.
  bool after_key = false;

  // Runs before each key, value or opening bracket and writes the separator it needs: nothing
  // after a key or at the top level, otherwise a comma if something came before, a line break and
  // the indent. It is also where a full buffer is handed on, so pieces can run somewhat over
  // kPiece.
  void Next() {
    if (after_key) {
      after_key = false;
      return;
    }
    if (counts.empty()) return;
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
    out += counts.back()++ ? ",\n" : "\n";
    out.append(2 * counts.size(), ' ');
  }
  void Begin(char open) {
    // The new container is first placed as an element of its parent; only then does its own count
    // start at zero.
    Next();
    out += open;
    counts.push_back(0);
  }
  void End(char close) {
    const std::size_t n = counts.back();
    // Popped before the indent is worked out, so that the closing bracket lines up with the parent
    // level. An empty container gets no line break, which gives [] or {}.
    counts.pop_back();
    if (n > 0) {
      out += '\n';
      out.append(2 * counts.size(), ' ');
    }
    out += close;
  }
  void Key(std::string_view key) {
    Next();
    AppendJsonString(out, key);
    out += ": ";
    after_key = true;
  }
  void String(std::string_view bytes) {
    Next();
    AppendJsonString(out, bytes);
  }
  void Number(long long value) {
    Next();
    // The longest long long, with its sign, has 20 characters, so the conversion cannot run out of
    // room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
  }
  // Takes text that is valid JSON already, such as true or false, and does not escape it.
  void Raw(std::string_view text) {
    Next();
    out += text;
  }
  // Must come last: whatever is still in the buffer reaches the sink here.
  void Finish() {
    out += '\n';
    sink(out);
    out.clear();
  }
  // `count` elements of the open array, written already as text by a
  // writer made with Continuing.
  void Splice(std::string_view text, std::size_t count) {
    // Text written earlier, such as the opening bracket, has to reach the sink before the spliced
    // elements.
    if (!out.empty()) {
      sink(out);
      out.clear();
    }
    if (!text.empty()) sink(text);
    // Keeps the count true, so that whatever follows gets its comma and End puts the bracket on a
    // line of its own.
    counts.back() += count;
  }
};

// A writer that goes on with `from`'s open array, as if `before` more of
// its elements had been written, into its own sink.
JsonWriter Continuing(const JsonWriter& from, std::size_t before, const Sink& to) {
  JsonWriter w(to);
  w.counts = from.counts;
  // With elements counted before it, the first one written here starts with a comma; the copied
  // counts also give it the right indent.
  w.counts.back() += before;
  return w;
}

// An array of `count` elements, element i written by write(writer, i):
// runs of them written side by side, a few runs at a time, and handed on
// in order.
void ArraySideBySide(JsonWriter& w, std::size_t count, const std::function<void(JsonWriter&, std::size_t)>& write) {
  w.Begin('[');
  constexpr std::size_t kRun = 512;
  const unsigned workers = Workers();
  // Limits how much text waits in memory: one round holds four runs per worker, and the next
  // starts after this one has been handed on.
  const std::size_t runs_at_once = 4 * static_cast<std::size_t>(workers);
  std::vector<std::string> texts;
  for (std::size_t from = 0; from < count; from += kRun * runs_at_once) {
    // Rounded up, so a short last run is included: 1300 elements left make (1300 + 511) / 512 = 3
    // runs, of 512, 512 and 276.
    const std::size_t runs = std::min(runs_at_once, (count - from + kRun - 1) / kRun);
    texts.assign(runs, std::string());
    // Each worker writes to its own entry of texts and only reads w, so no lock is needed. The
    // callback must likewise change nothing but the writer it is given.
    ForEachIndex(runs, workers, [&](std::size_t r) {
      const std::size_t first = from + r * kRun;
      const std::size_t last = std::min(count, first + kRun);
      std::string& text = texts[r];
      const Sink into = [&text](std::string_view piece) { text += piece; };
      // At the start of a round w has counted `from` elements, so run r adds r * 512. Only the
      // very first run of the array therefore starts without a comma.
      JsonWriter run = Continuing(w, first - from, into);
      for (std::size_t i = first; i < last; ++i) write(run, i);
      // The run's writer hands on full pieces by itself; what is left in its buffer is added here,
      // without Finish and its line feed.
      text += run.out;
    });
    // Splicing in index order restores the order of the elements, whichever worker finished first.
    for (std::size_t r = 0; r < runs; ++r) {
      w.Splice(texts[r], std::min(count, from + (r + 1) * kRun) - (from + r * kRun));
    }
  }
  w.End(']');
}

std::string PageList(const std::vector<int>& pages) {
  std::string out;
  for (int p : pages) out += (out.empty() ? "" : ", ") + std::to_string(p);
  return out;
}

// Appends the pieces to `out`.
void Put(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out.append(piece);
}

// Builds the report in the order nets, parts, parts without symbols, problems; the last two
// sections appear only when there is something to say. Text taken from the sheets goes through
// `shown`.
std::string ReportWith(const nets::Design& design, const Shown& shown) {
  std::string out;
  Put(out, {"Design ", shown(design.name), ": ", std::to_string(design.pages.size()), " pages, ",
            std::to_string(design.parts.size()), " parts, ", std::to_string(design.nets.size()), " nets\n\nNets\n"});
  // Named nets in the natural order of their names (A2 before A10), the
  // unnamed after them as the design gives them.
  std::vector<const nets::Net*> listed;
  listed.reserve(design.nets.size());
  for (const nets::Net& net : design.nets) listed.push_back(&net);
  // A named net comes before an unnamed one, and two unnamed nets compare as equal, so the stable
  // sort keeps them in the design's order.
  std::stable_sort(listed.begin(), listed.end(), [](const nets::Net* a, const nets::Net* b) {
    if (a->name.empty() || b->name.empty()) return !a->name.empty() && b->name.empty();
    return nets::NaturalLess(a->name, b->name);
  });
  for (const nets::Net* listed_net : listed) {
    const nets::Net& net = *listed_net;
    Put(out, {"  ", (net.name.empty() ? std::string("(unnamed)") : shown(net.name))});
    Put(out, {std::string(net.pages.size() == 1 ? "  page " : "  pages "), PageList(net.pages)});
    if (net.names.size() > 1) {
      out += "  also";
      for (const std::string& name : net.names) {
        if (name != net.name) Put(out, {" ", shown(name)});
      }
    }
    out += "\n";
    if (net.nodes.empty()) continue;
    out += "   ";
    for (const nets::Node& node : net.nodes) {
      out += ' ';
      out += shown(node.ref);
      out += '.';
      out += shown(node.pin);
      out += " (";
      out += shown(node.pin_name);
      out += ')';
    }
    out += "\n";
  }
  out += "\nParts\n";
  // One index runs through all parts while the pages go by, which relies on the parts being
  // grouped by page in the order of the pages. A page without parts leaves the index where it is.
  std::size_t next = 0;
  for (const nets::Page& page : design.pages) {
    Put(out, {"  page ", std::to_string(page.page), " ", shown(page.file)});
    if (!page.title.empty()) Put(out, {" \"", shown(page.title), "\""});
    if (!page.read) out += " (could not be read)";
    if (page.damaged) out += " (damaged)";
    out += "\n";
    for (; next < design.parts.size() && design.parts[next].page == page.page; ++next) {
      const nets::Part& part = design.parts[next];
      Put(out, {"    ", shown(part.ref), "  ", shown(part.value), "  ", shown(part.symbol)});
      if (!part.footprint.empty()) Put(out, {"  ", shown(part.footprint)});
      if (!part.has_symbol) out += "  (no symbol)";
      out += "\n";
    }
  }
  if (design.parts_without_symbol > 0) {
    Put(out, {"\n", std::to_string(design.parts_without_symbol),
              design.parts_without_symbol == 1 ? " part has" : " parts have",
              " no symbol in the libraries: their pins are unknown\n"});
  }
  if (!design.problems.empty()) {
    out += "\nProblems\n";
    for (const nets::Problem& p : design.problems) {
      Put(out, {"  page ", std::to_string(p.page), " (", std::to_string(p.x), ", ", std::to_string(p.y), ") ", p.kind,
                ": ", shown(p.text), "\n"});
    }
  }
  return out;
}

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break, quotes doubled.
std::string Csv(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A string of the S-expression netlist.
std::string Sx(std::string_view text) {
  std::string out = "\"";
  for (char c : Latin1(text)) {
    // A quote or a backslash would end or alter the string, so each gets a backslash before it:
    // a"b is written as "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string_view KicadPinType(std::string_view type) {
  if (type == "IN") return "input";
  if (type == "OUT") return "output";
  if (type == "I/O") return "bidirectional";
  if (type == "HiZ") return "tri_state";
  if (type == "PWR") return "power_in";
  // Any other type, an empty one included, counts as passive.
  return "passive";
}

// Makes an identifier from a part's position, counted from 1 and written in hex: index 0 ends in
// 000000000001 and index 15 in 000000000010. The same design thus gives the same identifiers on
// each run, but adding a part early in the list shifts those after it.
std::string Uuid(std::size_t n) {
  char text[48];  // room for all 16 digits of a 64-bit number
  std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012zx", n + 1);
  return text;
}

// The libraries keep the order of the command line; without an output name the text goes to the
// console.
struct Options {
  std::vector<std::string> libraries;
  Format format = Format::kReport;
  std::optional<std::string> output;
};

// --library may be repeated, but -o and the format may each be given once, and even the same
// format twice is refused. The code after each Fail counts on it not returning.
Options ParseArguments(IoState& io, const std::vector<std::string>& args) {
  Options options;
  bool formatted = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--library" || arg == "-o") {
      // The next argument is taken as the value whatever it looks like, so "-o --json" names a
      // file called --json. A missing or empty value gets the usage text.
      if (i + 1 >= args.size() || args[i + 1].empty()) Fail(io, kUsage);
      const std::string& value = args[++i];
      if (arg == "--library") {
        options.libraries.push_back(value);
      } else if (options.output) {
        Fail(io, kUsage);
      } else {
        options.output = value;
      }
    } else if (arg == "--json" || arg == "--bom" || arg == "--kicad") {
      if (formatted) Fail(io, kUsage);
      formatted = true;
      options.format = arg == "--json" ? Format::kJson : arg == "--bom" ? Format::kBom : Format::kKicad;
    } else {
      Fail(io, kUsage);
    }
  }
  return options;
}

// Libraries named by the user replace the search. Otherwise the sources found are used and a line
// about them goes to the error output, which keeps the netlist on standard output free of it.
SymbolLibrary ReadLibraries(IoState& io, std::vector<std::string> names, bool given) {
  if (!given) {
    names = LibrarySourcesIn("");
    ErrorWrite(io, LibrariesLine("sheetnet", names, "parts have no symbols"));
  }
  return ReadLibrarySources(io, names);
}

}  // namespace

std::string Report(const nets::Design& design) { return ReportWith(design, Same); }

// Gathers the pieces into one string, for callers that need the whole document at once.
std::string JsonDocument(const nets::Design& design) {
  std::string text;
  WriteJson(design, [&text](std::string_view piece) { text += piece; });
  return text;
}

void WriteJson(const nets::Design& design, const Sink& sink) {
  JsonWriter w(sink);
  w.Begin('{');
  w.Key("design");
  w.String(design.name);
  w.Key("pages");
  w.Begin('[');
  for (const nets::Page& p : design.pages) {
    w.Begin('{');
    w.Key("page");
    w.Number(p.page);
    w.Key("file");
    w.String(p.file);
    w.Key("title");
    w.String(p.title);
    w.End('}');
  }
  w.End(']');
  w.Key("parts");
  // The inner w is the writer of one run and hides the outer one. Writing to the outer writer here
  // would mix the output of several workers.
  ArraySideBySide(w, design.parts.size(), [&design](JsonWriter& w, std::size_t i) {
    const nets::Part& p = design.parts[i];
    w.Begin('{');
    w.Key("ref");
    w.String(p.ref);
    w.Key("value");
    w.String(p.value);
    w.Key("symbol");
    w.String(p.symbol);
    w.Key("footprint");
    w.String(p.footprint);
    w.Key("page");
    w.Number(p.page);
    w.Key("x");
    w.Number(p.x);
    w.Key("y");
    w.Number(p.y);
    w.Key("has_symbol");
    w.Raw(p.has_symbol ? "true" : "false");
    w.End('}');
  });
  w.Key("nets");
  ArraySideBySide(w, design.nets.size(), [&design](JsonWriter& w, std::size_t i) {
    const nets::Net& n = design.nets[i];
    w.Begin('{');
    w.Key("name");
    w.String(n.name);
    w.Key("names");
    w.Begin('[');
    for (const std::string& name : n.names) w.String(name);
    w.End(']');
    w.Key("pages");
    w.Begin('[');
    for (int page : n.pages) w.Number(page);
    w.End(']');
    w.Key("nodes");
    w.Begin('[');
    for (const nets::Node& node : n.nodes) {
      w.Begin('{');
      w.Key("ref");
      w.String(node.ref);
      w.Key("pin");
      w.String(node.pin);
      w.Key("pin_name");
      w.String(node.pin_name);
      w.Key("type");
      w.String(node.type);
      w.Key("page");
      w.Number(node.page);
      w.End('}');
    }
    w.End(']');
    w.End('}');
  });
  w.Key("problems");
  ArraySideBySide(w, design.problems.size(), [&design](JsonWriter& w, std::size_t i) {
    const nets::Problem& p = design.problems[i];
    w.Begin('{');
    w.Key("page");
    w.Number(p.page);
    w.Key("x");
    w.Number(p.x);
    w.Key("y");
    w.Number(p.y);
    w.Key("kind");
    w.String(p.kind);
    w.Key("text");
    w.String(p.text);
    w.End('}');
  });
  w.End('}');
  w.Finish();
}

// Groups the parts that share value, symbol and footprint into one row. R10, R2 and R1 of the same
// kind give a quantity of 3 and the references R1 R2 R10.
std::string Bom(const nets::Design& design) {
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<std::string>> rows;
  for (const nets::Part& p : design.parts) rows[{p.value, p.symbol, p.footprint}].push_back(p.ref);
  // The map is tied to the order of its keys, so its rows are copied into a vector that can be
  // sorted by reference.
  std::vector<std::pair<std::tuple<std::string, std::string, std::string>, std::vector<std::string>>> sorted(
      rows.begin(), rows.end());
  for (auto& [key, refs] : sorted) {
    std::sort(refs.begin(), refs.end(), [](const std::string& a, const std::string& b) { return nets::NaturalLess(a, b); });
  }
  // Needs the references sorted already, since a row is placed by its first one. No row is empty,
  // because each came into being with a part.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return nets::NaturalLess(a.second.front(), b.second.front());
  });
  std::string out = "value,symbol,footprint,quantity,references\r\n";
  for (const auto& [key, refs] : sorted) {
    std::string list;
    for (const std::string& ref : refs) list += (list.empty() ? "" : " ") + ref;
    out += Csv(std::get<0>(key)) + "," + Csv(std::get<1>(key)) + "," + Csv(std::get<2>(key)) + "," +
           std::to_string(refs.size()) + "," + Csv(list) + "\r\n";
  }
  return out;
}

// Writes the design as an S-expression with a components and a nets section. The pages are not
// carried over: each component is placed on the root sheet.
std::string KicadNetlist(const nets::Design& design) {
  std::string out = "(export (version \"E\")\n  (design\n    (source " + Sx(design.name) +
                    ")\n    (tool \"sheetnet (sheetkit) " + std::string(kSheetkitVersion) + "\"))\n  (components";
  for (std::size_t i = 0; i < design.parts.size(); ++i) {
    const nets::Part& p = design.parts[i];
    out += "\n    (comp (ref " + Sx(p.ref) + ")\n      (value " + Sx(p.value) + ")";
    if (!p.footprint.empty()) out += "\n      (footprint " + Sx(p.footprint) + ")";
    out += "\n      (libsource (lib \"sheetkit\") (part " + Sx(p.symbol) + ") (description \"\"))";
    out += "\n      (sheetpath (names \"/\") (tstamps \"/\"))\n      (tstamps \"" + Uuid(i) + "\"))";
  }
  out += ")\n  (nets";
  for (std::size_t i = 0; i < design.nets.size(); ++i) {
    const nets::Net& net = design.nets[i];
    std::string name = net.name;
    // An unnamed net is named after its first node in natural order, by reference and then by pin,
    // so the name does not depend on the order of the nodes. U1.3 and R2.1 give Net-(R2-Pad1), and
    // a lone U1.7 gives unconnected-(U1-Pad7).
    if (name.empty() && !net.nodes.empty()) {
      const nets::Node* first = &net.nodes.front();
      for (const nets::Node& node : net.nodes) {
        if (nets::NaturalLess(node.ref, first->ref) || (node.ref == first->ref && nets::NaturalLess(node.pin, first->pin))) {
          first = &node;
        }
      }
      name = (net.nodes.size() == 1 ? "unconnected-(" : "Net-(") + first->ref + "-Pad" + first->pin + ")";
    } else if (name.empty()) {
      // With no node to name it after, the net gets the same number as its code.
      name = "Net-" + std::to_string(i + 1);
    }
    out += "\n    (net (code \"" + std::to_string(i + 1) + "\") (name " + Sx(name) + ") (class \"Default\")";
    for (const nets::Node& node : net.nodes) {
      out += "\n      (node (ref " + Sx(node.ref) + ") (pin " + Sx(node.pin) + ")";
      if (!node.pin_name.empty()) out += " (pinfunction " + Sx(node.pin_name) + ")";
      out += " (pintype \"" + std::string(KicadPinType(node.type)) + "\"))";
    }
    out += ")";
  }
  return out + "))\n";
}

int RunSheetnet(IoState& io, const std::vector<std::string>& args) {
  if (std::optional<int> answered = AnswerQuestion(io, args, "sheetnet", kHelp, "\n")) return *answered;
  Options options = ParseArguments(io, args);
  const bool given = !options.libraries.empty();
  SymbolLibrary library = ReadLibraries(io, options.libraries, given);
  nets::Design design = nets::ReadDesign(io, library);
  const bool console = !options.output;
  BufferedFile file;
  // Opened after the design has been read, so a run that ends before this point leaves an existing
  // output file alone.
  if (!console) OpenFile(io, file, kPiece, OpenMode::kWrite, *options.output);
  // Each piece to the console, or through the file's buffer into the file.
  Sink sink = [&](std::string_view piece) {
    if (console) {
      ConsoleWrite(io, piece);
      return;
    }
    // A piece may be larger than the room left, so it is copied in parts: fill the buffer, flush
    // it, start again at its beginning.
    while (!piece.empty()) {
      if (file.Pos == file.Limit) {
        FlushFile(io, file);
        file.Pos = file.Buffer;
      }
      const std::size_t n = std::min(piece.size(), static_cast<std::size_t>(file.Limit - file.Pos));
      std::memcpy(file.Pos, piece.data(), n);
      file.Pos += n;
      piece.remove_prefix(n);
    }
  };
  switch (options.format) {
    case Format::kReport:
      // Only the report to the console passes its texts through ConsoleName; a file gets the bytes
      // unchanged.
      sink(console ? ReportWith(design, [&io](std::string_view b) { return ConsoleName(io, b); })
                   : Report(design));
      break;
    case Format::kJson: WriteJson(design, sink); break;
    case Format::kBom: sink(Bom(design)); break;
    case Format::kKicad: sink(KicadNetlist(design)); break;
  }
  if (!console) {
    // The sink flushes only when it meets a full buffer, so the last part of the text is still
    // waiting here and must go out before the file is closed.
    FlushFile(io, file);
    CloseFile(io, file);
  }
  if (TakeStatus(io) != 0) return 1;
  // A page that could not be read does not stop the output, but the exit code tells scripts that
  // the result is incomplete.
  return design.all_read ? 0 : 1;
}

}  // namespace sheetkit::netlist
