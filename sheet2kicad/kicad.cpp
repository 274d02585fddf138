#include "kicad.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "linkfile.h"
#include "parallel.h"

namespace sheetkit::kicad {

namespace {

#include "cp437_table.inc"

namespace rec = records;

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// --- Numbers, strings, identities -------------------------------------------

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A text of the sheet, in UTF-8, quoted for the file.
std::string Text(std::string_view bytes) { return Quote(Cp437ToUtf8(bytes)); }

// Deterministic identities: the page and a serial number within it.
std::string Uuid(unsigned page, unsigned serial) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "00000000-0000-4000-8000-000000000000";
  for (int i = 7; i >= 0; --i, page >>= 4) text[static_cast<std::size_t>(i)] = kHex[page & 0xF];
  for (std::size_t i = text.size(); serial != 0; serial >>= 4) text[--i] = kHex[serial & 0xF];
  return text;
}

std::string Mm(long units) { return Millimetres(units); }
std::string Xy(long x, long y) { return Mm(x) + " " + Mm(y); }

// Millimetres of a symbol definition, whose y grows upward.
std::string LibXy(long x, long y) { return Mm(x) + " " + Mm(-y); }

std::string Font(double size_mm) {
  char text[64];
  std::snprintf(text, sizeof text, "(font (size %g %g))", size_mm, size_mm);
  return text;
}

// The font of the sizes a sheet's texts have (1.27 mm times 1 to 8), made
// once.
const std::string& FontOfSize(int times) {
  static const std::array<std::string, 8> kFonts = [] {
    std::array<std::string, 8> fonts;
    for (int i = 0; i < 8; ++i) fonts[static_cast<std::size_t>(i)] = Font(1.27 * (i + 1));
    return fonts;
  }();
  return kFonts[static_cast<std::size_t>(times - 1)];
}

// KiCad's text size for a sheet's signed size field (1 the normal size).
double TextSize(std::optional<std::int16_t> size) {
  int s = size ? std::abs(static_cast<int>(*size)) : 1;
  if (s < 1) s = 1;
  if (s > 8) s = 8;
  return 1.27 * s;
}

bool Vertical(std::optional<std::int16_t> size) { return size && *size < 0; }

// --- Names --------------------------------------------------------------------

struct BusName {
  std::string prefix;
  long from = 0;
  long to = 0;
};

// "D[0..7]" or "A[15:0]".
std::optional<BusName> ParseBus(std::string_view name) {
  std::size_t open = name.find('[');
  if (open == std::string_view::npos || open == 0 || name.back() != ']') return std::nullopt;
  std::string_view inner = name.substr(open + 1, name.size() - open - 2);
  std::size_t sep = inner.find("..");
  std::size_t sep_len = 2;
  if (sep == std::string_view::npos) {
    sep = inner.find(':');
    sep_len = 1;
  }
  if (sep == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<long> {
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  std::optional<long> from = number(inner.substr(0, sep));
  std::optional<long> to = number(inner.substr(sep + sep_len));
  if (!from || !to) return std::nullopt;
  return BusName{std::string(name.substr(0, open)), *from, *to};
}

// One spelling per name of the design: the first met (pages in order, records
// in file order); a member of a bus is spelled as its bus's prefix is.
class Spelling {
 public:
  void Meet(std::string_view name) {
    if (std::optional<BusName> bus = ParseBus(name)) {
      prefixes_.emplace(FoldName(bus->prefix), bus->prefix);
    } else {
      plain_.emplace(FoldName(name), std::string(name));
    }
  }

  std::string Of(std::string_view name) const {
    if (std::optional<BusName> bus = ParseBus(name)) {
      auto it = prefixes_.find(FoldName(bus->prefix));
      std::string prefix = it == prefixes_.end() ? bus->prefix : it->second;
      return prefix + "[" + std::to_string(bus->from) + ".." + std::to_string(bus->to) + "]";
    }
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits > 0 && digits < name.size()) {
      auto it = prefixes_.find(FoldName(name.substr(0, digits)));
      if (it != prefixes_.end()) return it->second + std::string(name.substr(digits));
    }
    auto it = plain_.find(FoldName(name));
    return it == plain_.end() ? std::string(name) : it->second;
  }

 private:
  std::map<std::string, std::string> plain_;
  std::map<std::string, std::string> prefixes_;
};

// A net name for KiCad: one spelling, in UTF-8, written so that it names
// the same net whatever KiCad reads into it. As kicad-cli 9 reads names:
// a slash would name a sheet path and is written {slash}; a brace followed
// somewhere by a closing one begins a bus group (R{T}S), whatever escape
// stands for it ({brace} is read back as a brace before the group is
// looked for), so it is written as the full-width brace U+FF5B, which no
// sheet name can hold, so that {slash} stays a name of seven characters;
// any other brace is written {brace}. A brace after ~, ^ or _ is
// KiCad's overbar, superscript or subscript markup, which keeps the name
// as written (the net is ~{X}, drawn with a bar) and no escape avoids:
// it is written as it stands.
std::string NetName(const Spelling& spelling, std::string_view name) {
  const std::string utf8 = Cp437ToUtf8(spelling.Of(name));
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '/') {
      out += "{slash}";
    } else if (c != '{') {
      out += c;
    } else if (i > 0 && (utf8[i - 1] == '~' || utf8[i - 1] == '^' || utf8[i - 1] == '_')) {
      out += c;
    } else if (utf8.find('}', i + 1) != std::string::npos) {
      out += "\xEF\xBD\x9B";
    } else {
      out += "{brace}";
    }
  }
  return out;
}

// What KiCad makes of a name otherwise than the sheets, to be told; empty
// when nothing.
std::string NameTrouble(std::string_view name) {
  std::string said;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '{') continue;
    if (i > 0 && (name[i - 1] == '~' || name[i - 1] == '^' || name[i - 1] == '_')) {
      if (said.empty()) said = "KiCad draws ~{...}, ^{...} and _{...} as an overbar, superscript or subscript";
    } else if (name.find('}', i + 1) != std::string_view::npos) {
      return "KiCad reads {...} in a name as a bus group and has no escape for it: the brace is written as the "
             "full-width brace U+FF5B";
    }
  }
  return said;
}

// Folded names a name makes design-wide: itself, or each member of its bus.
std::vector<std::string> NetKeys(std::string_view name) {
  std::vector<std::string> keys;
  if (std::optional<BusName> bus = ParseBus(name)) {
    long step = bus->from <= bus->to ? 1 : -1;
    std::string prefix = FoldName(bus->prefix);
    for (long i = bus->from, n = 0; n < 4096; i += step, ++n) {
      keys.push_back(prefix + std::to_string(i));
      if (i == bus->to) break;
    }
    keys.push_back(FoldName(name));
  } else {
    keys.push_back(FoldName(name));
  }
  return keys;
}

// Symbol names for the library: unique, of characters a library name may
// hold.
class SymbolNames {
 public:
  std::string Name(const std::string& key, std::string_view wanted) {
    auto it = given_.find(key);
    if (it != given_.end()) return it->second;
    std::string base;
    for (char c : Cp437ToUtf8(wanted)) {
      bool bad = c == ':' || c == '/' || c == '\\' || c == '"' || c == '{' || c == '}' ||
                 c == ' ' || (static_cast<unsigned char>(c) < 32);
      base += bad ? '_' : c;
    }
    if (base.empty()) base = "_";
    std::string name = base;
    for (int n = 1; taken_.count(name); ++n) name = base + "_" + std::to_string(n);
    taken_.insert(name);
    given_.emplace(key, name);
    return name;
  }

 private:
  std::map<std::string, std::string> given_;
  std::set<std::string> taken_;
};

// --- Geometry ----------------------------------------------------------------

struct Segment {
  SheetPoint a;
  SheetPoint b;
};

// p lies on the segment between its ends, ends excluded.
bool InMiddle(const Segment& s, SheetPoint p) {
  if (p == s.a || p == s.b) return false;
  long dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  long px = p.x - s.a.x, py = p.y - s.a.y;
  if (dx * py - dy * px != 0) return false;
  long dot = px * dx + py * dy;
  return dot > 0 && dot < dx * dx + dy * dy;
}

// Splits every segment at the points of `at` that lie on its middle.
std::vector<Segment> Split(const std::vector<Segment>& segments, const std::set<SheetPoint>& at) {
  std::vector<Segment> out;
  for (const Segment& s : segments) {
    std::vector<SheetPoint> cuts;
    int min_x = std::min(s.a.x, s.b.x), max_x = std::max(s.a.x, s.b.x);
    for (auto it = at.lower_bound({min_x, -1000000}); it != at.end() && it->x <= max_x; ++it) {
      if (InMiddle(s, *it)) cuts.push_back(*it);
    }
    if (cuts.empty()) {
      out.push_back(s);
      continue;
    }
    auto along = [&](SheetPoint p) {
      return static_cast<long>(p.x - s.a.x) * (s.b.x - s.a.x) +
             static_cast<long>(p.y - s.a.y) * (s.b.y - s.a.y);
    };
    std::sort(cuts.begin(), cuts.end(), [&](SheetPoint l, SheetPoint r) { return along(l) < along(r); });
    SheetPoint from = s.a;
    for (SheetPoint cut : cuts) {
      out.push_back({from, cut});
      from = cut;
    }
    out.push_back({from, s.b});
  }
  return out;
}

SheetPoint Of(const rec::Point& p) { return {p.x, p.y}; }

// The wires (or buses) of a page as a point meets them.
class Lines {
 public:
  explicit Lines(const std::vector<Segment>& segments) : segments_(segments) {
    for (const Segment& s : segments) {
      ends_.insert(s.a);
      ends_.insert(s.b);
    }
  }
  // The segments through p, ends included.
  int Through(SheetPoint p) const {
    return static_cast<int>(std::count_if(segments_.begin(), segments_.end(), [&](const Segment& s) {
      return s.a == p || s.b == p || InMiddle(s, p);
    }));
  }
  bool EndsAt(SheetPoint p) const { return ends_.count(p) > 0; }
  // The first segment on whose middle p lies, or none.
  const Segment* Middle(SheetPoint p) const {
    auto it = std::find_if(segments_.begin(), segments_.end(), [&](const Segment& s) { return InMiddle(s, p); });
    return it == segments_.end() ? nullptr : &*it;
  }

 private:
  const std::vector<Segment>& segments_;
  std::set<SheetPoint> ends_;
};

// The sheet's bus entry stands at its wire end and reaches the bus 10 units
// aslant as its direction says.
SheetPoint BusEnd(const rec::BusEntry& entry) {
  const std::uint8_t direction = entry.direction.value_or(0);
  return {entry.at->x + ((direction & 1) ? -10 : 10), entry.at->y + ((direction & 2) ? 10 : -10)};
}

// --- What a page holds, in KiCad's terms ---------------------------------------

struct PlacedPin {
  SheetPoint at;
  const SymbolPin* pin;
};

struct PagePart {
  const rec::Part* part;
  std::size_t index;  // among the page's parts
  const Symbol* symbol;  // none: in no library
  std::string symbol_name;      // as the page's name table gives it
  std::vector<PlacedPin> pins;
};

// What stands at the points of a page, as KiCad connects it: wires and
// buses, dots, pins (with the power symbols on PWR pins) and the points of
// labels, ports, power objects, bus entries' ends and no-connects.
class Crowd {
 public:
  Crowd(const rec::Sheet& sheet, const std::vector<PagePart>& parts, const Lines& wires, const Lines& buses,
        const std::set<SheetPoint>& dots)
      : wires_(wires), buses_(buses), dots_(dots) {
    for (const PagePart& part : parts) {
      for (const PlacedPin& pin : part.pins) {
        pins_.emplace(pin.at, pin.pin->type == "PWR" ? FoldName(pin.pin->name) : std::string());
      }
    }
    for (const rec::Record& record : sheet.records) {
      if (const auto* label = std::get_if<rec::Label>(&record.fields); label && label->at && label->name) {
        objects_.insert(Of(*label->at));
      } else if (const auto* port = std::get_if<rec::ModulePort>(&record.fields); port && port->at && port->name) {
        objects_.insert(Of(*port->at));
      } else if (const auto* power = std::get_if<rec::Power>(&record.fields); power && power->at && power->name) {
        objects_.insert(Of(*power->at));
      } else if (const auto* entry = std::get_if<rec::BusEntry>(&record.fields); entry && entry->at) {
        objects_.insert(Of(*entry->at));
        objects_.insert(BusEnd(*entry));
      } else if (const auto* mark = std::get_if<rec::NoConnect>(&record.fields); mark && mark->at) {
        objects_.insert(Of(*mark->at));
      }
    }
  }

  std::size_t Objects(SheetPoint p) const { return objects_.count(p); }

  // A pin at p that the sheets do not join to `name`: any but a PWR pin of
  // that very name.
  bool ForeignPin(SheetPoint p, std::string_view name) const {
    auto [from, to] = pins_.equal_range(p);
    return std::any_of(from, to, [&](const auto& pin) { return pin.second.empty() || pin.second != FoldName(name); });
  }

  // Something at an object's point p that KiCad joins to it besides the
  // object itself: a pin the sheets do not join to its name, another
  // object, a bus, and with `middles` a wire passing there.
  bool Crowded(SheetPoint p, std::string_view name, bool middles) const {
    return ForeignPin(p, name) || objects_.count(p) > 1 || buses_.Through(p) > 0 ||
           (middles && wires_.Through(p) > 0);
  }

  // Only the middle of `line`, one of `own`, at p, and `objects` objects.
  bool OnlyOn(const Segment& line, const Lines& own, SheetPoint p, std::size_t objects) const {
    const Lines& other = &own == &wires_ ? buses_ : wires_;
    return InMiddle(line, p) && own.Through(p) == 1 && other.Through(p) == 0 && !pins_.count(p) && !dots_.count(p) &&
           objects_.count(p) == objects;
  }

  // The nearest point straight up, right, down or left of `at`, in steps of
  // 5 units up to an inch, where nothing stands.
  std::optional<SheetPoint> SpotOff(SheetPoint at) const {
    for (int d = 5; d <= 100; d += 5) {
      for (SheetPoint p : {SheetPoint{at.x, at.y - d}, SheetPoint{at.x + d, at.y}, SheetPoint{at.x, at.y + d},
                           SheetPoint{at.x - d, at.y}}) {
        if (p.x >= 0 && p.y >= 0 && wires_.Through(p) == 0 && buses_.Through(p) == 0 && !pins_.count(p) &&
            !dots_.count(p) && !objects_.count(p)) {
          return p;
        }
      }
    }
    return std::nullopt;
  }

  // The nearest point of `line`'s middle, in steps of 5 units, where
  // nothing else stands; none on a slanting line.
  std::optional<SheetPoint> SpotAlong(const Segment& line, const Lines& own, SheetPoint at) const {
    const long length = std::max(std::abs(line.b.x - line.a.x), std::abs(line.b.y - line.a.y));
    const int sx = line.b.x > line.a.x ? 1 : line.b.x < line.a.x ? -1 : 0;
    const int sy = line.b.y > line.a.y ? 1 : line.b.y < line.a.y ? -1 : 0;
    if (sx != 0 && sy != 0) return std::nullopt;
    for (int d = 5; d < length; d += 5) {
      for (int sign : {1, -1}) {
        SheetPoint p{at.x + sign * sx * d, at.y + sign * sy * d};
        if (OnlyOn(line, own, p, 0)) return p;
      }
    }
    return std::nullopt;
  }

  void Move(SheetPoint from, SheetPoint to) {
    objects_.erase(objects_.find(from));
    objects_.insert(to);
  }

 private:
  const Lines& wires_;
  const Lines& buses_;
  const std::set<SheetPoint>& dots_;
  std::multimap<SheetPoint, std::string> pins_;  // the folded name of a PWR pin, else empty
  std::multiset<SheetPoint> objects_;
};

std::string_view PinType(std::string_view type) {
  if (type == "IN") return "input";
  if (type == "OUT") return "output";
  if (type == "I/O") return "bidirectional";
  if (type == "HiZ") return "tri_state";
  if (type == "PWR") return "power_in";
  if (type == "PAS") return "passive";
  return "unspecified";
}

// A symbol in no library: a box 0.3 inch high, wide enough for its name.
constexpr int kBoxHeight = 30;
int BoxWidth(std::string_view name) {
  int width = 10 * ((8 * static_cast<int>(name.size()) + 20 + 9) / 10);
  return std::clamp(width, 40, 400);
}

struct PowerUse {
  std::string net;          // the net name as KiCad shall have it
  std::string symbol_name;  // in the library
  rec::PowerShape shape = rec::PowerShape::kBar;
};

// KiCad's page sizes of the sheets' A to E, in units.
struct PaperSize {
  const char* name;
  int width;
  int height;
};
constexpr PaperSize kPapers[] = {{"A", 1100, 850}, {"B", 1700, 1100}, {"C", 2200, 1700},
                                 {"D", 3400, 2200}, {"E", 4400, 3400}};

std::string Effects(double size, std::string_view justify, bool hidden) {
  std::string out = "(effects ";
  const int times = static_cast<int>(size / 1.27 + 0.5);
  out += times >= 1 && times <= 8 && size == 1.27 * times ? FontOfSize(times) : Font(size);
  if (!justify.empty()) out += " (justify " + std::string(justify) + ")";
  if (hidden) out += " hide";
  return out + ")";
}

std::string Property(std::string_view key, std::string_view quoted_value, int id, std::string_view at,
                     bool hidden, std::string_view justify = "left") {
  return "(property " + Quote(key) + " " + std::string(quoted_value) + " (id " + std::to_string(id) +
         ") (at " + std::string(at) + " 0) " + Effects(1.27, justify, hidden) + ")";
}

std::string Stroke() { return "(stroke (width 0) (type default))"; }

// One symbol definition of the library; `name` is the library's name of it,
// and `prefix` goes before the whole name ("sheetkit:" where a schematic
// embeds it).
std::string PartDefinition(std::string_view prefix, const std::string& name, const Symbol* symbol,
                           std::string_view box_text) {
  std::string out = "  (symbol " + Quote(std::string(prefix) + name) +
                    " (pin_names (offset 0.254)) (in_bom yes) (on_board yes)\n";
  out += "    " + Property("Reference", Quote("U"), 0, LibXy(0, -15), false) + "\n";
  out += "    " + Property("Value", Text(symbol ? symbol->name : box_text), 1, LibXy(0, -5), false) + "\n";
  out += "    " + Property("Footprint", Quote(""), 2, LibXy(0, 0), true) + "\n";
  out += "    " + Property("Datasheet", Quote(""), 3, LibXy(0, 0), true) + "\n";
  const int w = symbol ? 10 * (symbol->width + 1) : BoxWidth(box_text);
  const int h = symbol ? 10 * (symbol->height + 1) : kBoxHeight;
  out += "    (symbol " + Quote(name + "_0_1") + " (rectangle (start " + LibXy(0, 0) + ") (end " +
         LibXy(w, h) + ") (stroke (width 0.254) (type default)) (fill (type background)))";
  if (!symbol) {
    out += " (text " + Text(box_text) + " (at " + LibXy(w / 2, h / 2) + " 0) " +
           Effects(1.27, "", false) + ")";
  }
  out += ")\n";
  if (symbol && !symbol->pins.empty()) {
    out += "    (symbol " + Quote(name + "_1_1");
    for (const SymbolPin& pin : symbol->pins) {
      SheetPoint end = PinOffset(*symbol, pin);
      int angle = 0;  // from the connection point toward the body
      switch (pin.side) {
        case 0: angle = 0; break;     // left
        case 1: angle = 180; break;   // right
        case 2: angle = 270; break;   // top
        default: angle = 90; break;   // bottom
      }
      out += "\n      (pin " + std::string(PinType(pin.type)) + " line (at " + LibXy(end.x, end.y) + " " +
             std::to_string(angle) + ") (length " + Mm(30) + ") (name " + Text(pin.name) + " " +
             Effects(1.27, "", false) + ") (number " + Text(pin.number) + " " + Effects(1.27, "", false) +
             "))";
    }
    out += ")\n";
  }
  return out + "  )\n";
}

// The drawing of a power symbol pointing up from its pin at (0, 0).
std::string PowerDrawing(rec::PowerShape shape) {
  auto line = [](long x1, long y1, long x2, long y2) {
    return "(polyline (pts (xy " + LibXy(x1, y1) + ") (xy " + LibXy(x2, y2) + ")) " + Stroke() +
           " (fill (type none)))";
  };
  std::string out = line(0, 0, 0, -10);
  switch (shape) {
    case rec::PowerShape::kCircle:
      out += " (circle (center " + LibXy(0, -13) + ") (radius " + Mm(3) + ") " + Stroke() +
             " (fill (type none)))";
      break;
    case rec::PowerShape::kArrow:
      out += " " + line(-4, -10, 0, -16) + " " + line(0, -16, 4, -10) + " " + line(-4, -10, 4, -10);
      break;
    case rec::PowerShape::kBar:
      out += " " + line(-8, -10, 8, -10);
      break;
    case rec::PowerShape::kWave:
      out += " " + line(-8, -10, -4, -14) + " " + line(-4, -14, 0, -10) + " " + line(0, -10, 4, -14) +
             " " + line(4, -14, 8, -10);
      break;
  }
  return out;
}

std::string PowerDefinition(std::string_view prefix, const PowerUse& use) {
  const std::string& name = use.symbol_name;
  std::string out = "  (symbol " + Quote(std::string(prefix) + name) +
                    " (power) (pin_names (offset 0)) (in_bom yes) (on_board yes)\n";
  out += "    " + Property("Reference", Quote("#PWR"), 0, LibXy(0, 10), true) + "\n";
  out += "    " + Property("Value", Quote(use.net), 1, LibXy(0, -20), false, "") + "\n";
  out += "    " + Property("Footprint", Quote(""), 2, LibXy(0, 0), true) + "\n";
  out += "    " + Property("Datasheet", Quote(""), 3, LibXy(0, 0), true) + "\n";
  out += "    (symbol " + Quote(name + "_0_1") + " " + PowerDrawing(use.shape) + ")\n";
  out += "    (symbol " + Quote(name + "_1_1") + " (pin power_in line (at 0 0 90) (length 0) hide (name " +
         Quote(use.net) + " " + Effects(1.27, "", false) + ") (number \"1\" " + Effects(1.27, "", false) +
         ")))\n";
  return out + "  )\n";
}

class Converter {
 public:
  explicit Converter(const Design& design) : design_(design) {}

  Conversion Run();

 private:
  struct PageSheet {
    std::string uuid;                   // of the sheet symbol on the root
    std::optional<std::size_t> record;  // the root's sheet symbol record that stands for it
    std::string name;                   // its Sheetname
  };

  void LearnNames();
  void PlaceSheets();
  std::vector<PagePart> PartsOf(const Page& page);
  const PowerUse& PowerFor(const Page& page, std::string_view name, rec::PowerShape shape);
  std::string WritePage(const Page& page);
  std::map<std::size_t, SheetPoint> PlaceNamedObjects(const Page& page, const std::vector<PagePart>& parts,
                                                      const Lines& wires, const Lines& buses,
                                                      const std::set<SheetPoint>& dots);
  std::string Instances(const Page& page, std::string_view reference) const;
  // What writing one page changes beside its text, kept apart for each
  // page so that the pages are written side by side (each thread's page is
  // `work_`), and gathered in page order once all are written.
  struct PageWork {
    unsigned number = 0;
    unsigned serial = 0;         // identities given on the page so far
    unsigned powers_before = 0;  // power symbols of the pages before it
    unsigned powers = 0;         // its own so far
    std::vector<PagePart> parts;  // its parts, found once for the uses and the writing
    // Its problems in order, each with the written name it tells of (a
    // name's trouble is told where the name is first met in the design) or
    // none.
    std::vector<std::pair<std::string, std::string>> told;
  };
  static thread_local PageWork* work_;

  void LearnUses(std::vector<PageWork>& works);
  std::string NextUuid() { return Uuid(work_->number, ++work_->serial); }
  void Problem(const Page& page, std::string_view what) { Tell(std::string(), page.file + ": " + std::string(what)); }
  void Tell(std::string name, std::string text) {
    if (work_) {
      work_->told.emplace_back(std::move(name), std::move(text));
    } else if (name.empty() || told_names_.insert(name).second) {
      problems_.push_back(std::move(text));
    }
  }
  // The name as KiCad shall have it; what KiCad makes of it otherwise is
  // told once per name.
  // A bus name that names a wire (`wire_name`) is a bus to KiCad, which
  // then finds a bus joined to a wire: its bracket is written as the
  // full-width bracket U+FF3B, and that told.
  std::string Net(const Page& page, std::string_view name, bool wire_name = false) {
    std::string written = NetName(spelling_, name);
    std::string trouble = NameTrouble(spelling_.Of(name));
    if (wire_name && ParseBus(name)) {
      written.replace(written.find('['), 1, "\xEF\xBC\xBB");
      trouble = "it names a wire, and KiCad reads it as a bus: the bracket is written as the full-width bracket U+FF3B";
    }
    if (!trouble.empty()) Tell(written, page.file + ": name " + spelling_.Of(name) + ": " + trouble);
    return written;
  }

  const Design& design_;
  Spelling spelling_;
  SymbolNames names_;
  std::vector<std::string> problems_;
  std::map<unsigned, PageSheet> sheets_;  // by page number, pages 2 and on
  std::map<std::string, PowerUse> powers_;  // by folded net name
  // Symbols used, by their library name: the library's symbol, or none for
  // a box, with the box's text.
  std::map<std::string, std::pair<const Symbol*, std::string>> used_;
  std::set<std::string> told_names_;
};

thread_local Converter::PageWork* Converter::work_ = nullptr;

void Converter::LearnNames() {
  for (const Page& page : design_.pages) {
    for (const rec::Record& record : page.sheet.records) {
      if (const auto* label = std::get_if<rec::Label>(&record.fields)) {
        if (label->name) spelling_.Meet(*label->name);
      } else if (const auto* port = std::get_if<rec::ModulePort>(&record.fields)) {
        if (port->name) spelling_.Meet(*port->name);
      } else if (const auto* power = std::get_if<rec::Power>(&record.fields)) {
        if (power->name) spelling_.Meet(*power->name);
      }
    }
    std::size_t index = 0;
    for (const rec::Record& record : page.sheet.records) {
      if (!std::holds_alternative<rec::Part>(record.fields)) continue;
      std::optional<std::string_view> name = rec::SymbolName(page.sheet, index++);
      if (!name) continue;
      if (const Symbol* symbol = FindSymbol(design_.library, *name)) {
        for (const SymbolPin& pin : symbol->pins) {
          if (pin.type == "PWR") spelling_.Meet(pin.name);
        }
      }
    }
  }
}

void Converter::PlaceSheets() {
  std::map<std::string, unsigned> page_of_file;
  for (const Page& page : design_.pages) {
    if (page.number > 1) page_of_file.emplace(FoldName(page.file), page.number);
  }
  std::set<std::string> sheet_names;
  auto unique_name = [&](std::string name) {
    std::string base = name.empty() ? "sheet" : name;
    for (int n = 2; sheet_names.count(FoldName(name)) || name.empty(); ++n) {
      name = base + "_" + std::to_string(n);
    }
    sheet_names.insert(FoldName(name));
    return name;
  };
  if (design_.pages.empty()) return;
  const Page& root = design_.pages.front();
  for (std::size_t i = 0; i < root.sheet.records.size(); ++i) {
    const auto* symbol = std::get_if<rec::SheetSymbol>(&root.sheet.records[i].fields);
    if (!symbol || !symbol->file_name || !symbol->at) continue;
    auto it = page_of_file.find(FoldName(*symbol->file_name));
    if (it == page_of_file.end() || sheets_.count(it->second)) continue;
    sheets_[it->second] = {Uuid(1, 0x100000 + it->second), i, {}};
  }
  for (const Page& page : design_.pages) {
    if (page.number == 1) continue;
    PageSheet& sheet = sheets_[page.number];
    sheet.uuid = Uuid(1, 0x100000 + page.number);
    std::string base = SchematicName(page.file);
    base.resize(base.size() - std::string_view(".kicad_sch").size());
    sheet.name = unique_name(Cp437ToUtf8(base));
  }
}

std::vector<PagePart> Converter::PartsOf(const Page& page) {
  std::vector<PagePart> parts;
  std::size_t index = 0;
  for (const rec::Record& record : page.sheet.records) {
    const auto* part = std::get_if<rec::Part>(&record.fields);
    if (!part) continue;
    PagePart placed{part, index, nullptr, {}, {}};
    std::optional<std::string_view> name = rec::SymbolName(page.sheet, index);
    ++index;
    if (!part->origin) continue;
    placed.symbol_name = name ? std::string(*name) : part->value.value_or("");
    if (name) placed.symbol = FindSymbol(design_.library, *name);
    if (placed.symbol) {
      const std::uint8_t orientation = part->orientation.value_or(0);
      for (const SymbolPin& pin : placed.symbol->pins) {
        SheetPoint at = Orient(PinOffset(*placed.symbol, pin), orientation);
        placed.pins.push_back({{at.x + part->origin->x, at.y + part->origin->y}, &pin});
      }
    }
    parts.push_back(std::move(placed));
  }
  return parts;
}

// Every power name is given its symbol by LearnUses, in page order, before
// the pages are written; a page being written finds it, and tells of the
// name's trouble where it is first met.
const PowerUse& Converter::PowerFor(const Page& page, std::string_view name, rec::PowerShape shape) {
  std::string key = FoldName(spelling_.Of(name));
  auto it = powers_.find(key);
  if (it != powers_.end()) {
    if (work_) Net(page, name);
    return it->second;
  }
  PowerUse use;
  use.net = NetName(spelling_, name);
  use.symbol_name = names_.Name("power:" + key, spelling_.Of(name));
  use.shape = shape;
  return powers_.emplace(key, use).first->second;
}

std::string Converter::Instances(const Page& page, std::string_view reference) const {
  std::string path = "/" + Uuid(1, 0);
  if (page.number != 1) path += "/" + sheets_.at(page.number).uuid;
  return "(instances (project " + Quote(Cp437ToUtf8(design_.name)) + " (path " + Quote(path) +
         " (reference " + std::string(reference) + ") (unit 1))))";
}

std::map<std::size_t, SheetPoint> Converter::PlaceNamedObjects(const Page& page, const std::vector<PagePart>& parts,
                                                               const Lines& wires, const Lines& buses,
                                                               const std::set<SheetPoint>& dots) {
  Crowd crowd(page.sheet, parts, wires, buses, dots);
  std::map<std::size_t, SheetPoint> placed;
  auto move = [&](std::size_t record, SheetPoint from, std::optional<SheetPoint> to, std::string_view what,
                  std::string_view why) {
    const std::string said = std::string(what) + " at (" + std::to_string(from.x) + ", " + std::to_string(from.y) +
                             ") " + std::string(why) + ", which KiCad would join";
    if (!to) {
      Problem(page, said + ", and there is no room to move it; KiCad joins them");
      return;
    }
    crowd.Move(from, *to);
    placed[record] = *to;
    Problem(page, said + ": it stands at (" + std::to_string(to->x) + ", " + std::to_string(to->y) + ") in KiCad");
  };
  for (std::size_t i = 0; i < page.sheet.records.size(); ++i) {
    const rec::Record& record = page.sheet.records[i];
    if (const auto* port = std::get_if<rec::ModulePort>(&record.fields); port && port->at && port->name) {
      // A port joins the wire and bus ends at its point.
      const SheetPoint at = Of(*port->at);
      if (wires.EndsAt(at) || buses.EndsAt(at) || dots.count(at)) continue;
      if (!crowd.Crowded(at, *port->name, true)) continue;
      const bool bus = ParseBus(*port->name).has_value();
      move(i, at, crowd.SpotOff(at), "port " + *port->name,
           (bus ? buses : wires).Through(at) ? "lies on the middle of a wire, with no wire end there"
                                             : "stands on a pin or another object, with no wire end there");
    } else if (const auto* power = std::get_if<rec::Power>(&record.fields); power && power->at && power->name) {
      // A power object joins the wire ends at its point; KiCad's power
      // symbol, a pin, no wire's middle.
      const SheetPoint at = Of(*power->at);
      if (wires.EndsAt(at) || dots.count(at)) continue;
      if (!crowd.ForeignPin(at, *power->name) && crowd.Objects(at) < 2) continue;
      move(i, at, crowd.SpotOff(at), "power object " + *power->name,
           "stands on a pin or another object, with no wire end there");
    } else if (const auto* label = std::get_if<rec::Label>(&record.fields); label && label->at && label->name) {
      // A label names the wire on which it lies, or else the bus; at a wire
      // end the sheets join all that KiCad would.
      const SheetPoint at = Of(*label->at);
      if (wires.EndsAt(at) || dots.count(at)) continue;
      if (buses.EndsAt(at) && wires.Through(at) == 0) continue;
      const Lines* own = &wires;
      const Segment* line = wires.Middle(at);
      if (!line) {
        own = &buses;
        line = buses.Middle(at);
      }
      if (line) {
        if (crowd.OnlyOn(*line, *own, at, 1)) continue;
        move(i, at, crowd.SpotAlong(*line, *own, at), "label " + *label->name,
             "names a wire that passes a pin or another object there");
      } else if (crowd.Crowded(at, *label->name, false)) {
        move(i, at, crowd.SpotOff(at), "label " + *label->name, "stands on a pin or another object with no wire there");
      }
    }
  }
  return placed;
}

// The symbol names of every page's parts and power objects, and the symbols
// used, given in page order as the pages would meet them; and each page's
// count of power symbols.
void Converter::LearnUses(std::vector<PageWork>& works) {
  unsigned powers = 0;
  for (std::size_t p = 0; p < design_.pages.size(); ++p) {
    const Page& page = design_.pages[p];
    works[p].number = page.number;
    works[p].powers_before = powers;
    works[p].parts = PartsOf(page);
    const std::vector<PagePart>& parts = works[p].parts;
    for (const PagePart& placed : parts) {
      const std::string key =
          placed.symbol ? "symbol:" + FoldName(placed.symbol->name) : "box:" + FoldName(placed.symbol_name);
      const std::string name = names_.Name(key, placed.symbol ? placed.symbol->name : placed.symbol_name);
      used_[name] = {placed.symbol, placed.symbol_name};
    }
    for (const rec::Record& record : page.sheet.records) {
      const auto* power = std::get_if<rec::Power>(&record.fields);
      if (!power || !power->at || !power->name) continue;
      PowerFor(page, *power->name, rec::PowerShapeOf(power->style.value_or(0)));
      ++powers;
    }
    for (const PagePart& part : parts) {
      for (const PlacedPin& pin : part.pins) {
        if (pin.pin->type != "PWR") continue;
        PowerFor(page, pin.pin->name, rec::PowerShape::kBar);
        ++powers;
      }
    }
  }
}

std::string Converter::WritePage(const Page& page) {
  const rec::TitleBlock* title = nullptr;
  for (const rec::Record& record : page.sheet.records) {
    if (const auto* t = std::get_if<rec::TitleBlock>(&record.fields)) {
      title = t;
      break;
    }
  }
  const PaperSize* paper = &kPapers[1];
  if (title && title->size_code) {
    if (*title->size_code < 5) {
      paper = &kPapers[*title->size_code];
    } else {
      Problem(page, "sheet size code " + std::to_string(*title->size_code) + " is none of A to E; the page is size B");
    }
  }

  // --- Wires and buses, split where the sheets join more than KiCad ---------
  std::vector<Segment> wires, buses;
  std::set<SheetPoint> junctions;
  for (const rec::Record& record : page.sheet.records) {
    if (const auto* line = std::get_if<rec::Line>(&record.fields)) {
      if (!line->from || !line->to || *line->from == *line->to) continue;
      (line->bus ? buses : wires).push_back({Of(*line->from), Of(*line->to)});
    } else if (const auto* junction = std::get_if<rec::Junction>(&record.fields)) {
      if (junction->at) junctions.insert(Of(*junction->at));
    }
  }
  auto cuts_of = [&](const std::vector<Segment>& segments) {
    std::set<SheetPoint> cuts = junctions;
    for (const Segment& s : segments) {
      cuts.insert(s.a);
      cuts.insert(s.b);
    }
    return cuts;
  };
  wires = Split(wires, cuts_of(wires));
  // KiCad takes a bus entry for joined to a bus only where a bus segment
  // ends at the entry's bus end; a bus is cut there, which joins nothing the
  // sheets keep apart.
  std::set<SheetPoint> bus_cuts = cuts_of(buses);
  for (const rec::Record& record : page.sheet.records) {
    if (const auto* entry = std::get_if<rec::BusEntry>(&record.fields); entry && entry->at) {
      bus_cuts.insert(BusEnd(*entry));
    }
  }
  buses = Split(buses, bus_cuts);
  // Where three or more ends meet KiCad draws a dot; so does the export.
  std::set<SheetPoint> dots = junctions;
  for (const std::vector<Segment>* segments : {&wires, &buses}) {
    std::map<SheetPoint, int> ends;
    for (const Segment& s : *segments) {
      ++ends[s.a];
      ++ends[s.b];
    }
    for (const auto& [at, count] : ends) {
      if (count >= 3) dots.insert(at);
    }
  }

  // --- Names that are design-wide on this page ------------------------------
  // A port's or power object's name is design-wide; the members of a bus
  // name only where the port stands on a bus, whose members it names (a
  // port joins bus ends at its point, and a dot there).
  const Lines wire_lines(wires), bus_lines(buses);
  const std::vector<PagePart>& parts = work_->parts;
  std::set<std::string> wide;
  for (const rec::Record& record : page.sheet.records) {
    std::optional<std::string> name;
    bool on_bus = false;
    if (const auto* port = std::get_if<rec::ModulePort>(&record.fields); port && port->at) {
      name = port->name;
      const SheetPoint at = Of(*port->at);
      on_bus = bus_lines.EndsAt(at) || (dots.count(at) && bus_lines.Through(at) > 0);
    }
    if (const auto* power = std::get_if<rec::Power>(&record.fields)) name = power->name;
    if (!name) continue;
    std::vector<std::string> keys = NetKeys(*name);
    if (!on_bus) keys.erase(keys.begin(), keys.end() - 1);  // the name itself only
    for (std::string& key : keys) wide.insert(std::move(key));
  }
  for (const PagePart& part : parts) {
    for (const PlacedPin& pin : part.pins) {
      if (pin.pin->type == "PWR") wide.insert(FoldName(pin.pin->name));
    }
  }
  // A label's name; `wire_name` for a bus name on a wire, which is the
  // name of one net.
  auto is_wide = [&](std::string_view name, bool wire_name) {
    if (wire_name) return wide.count(FoldName(name)) > 0;
    std::vector<std::string> keys = NetKeys(name);
    if (ParseBus(name)) keys.pop_back();  // the bus's own name: its members decide
    return std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return wide.count(k) > 0; });
  };

  // --- Where labels, ports and power objects touch what the sheets join ------
  // KiCad joins a label, global label or power symbol to every pin, wire
  // (a label: also a wire's middle) and other such object at its point; the
  // sheets join a port or power object to the wire ends at its point only,
  // and a label to the wire it names. Where KiCad would join more, the
  // object's point moves by the least it takes (5 units a step, a label
  // along its wire) to where it touches only what the sheets join.
  const std::map<std::size_t, SheetPoint> placed = PlaceNamedObjects(page, parts, wire_lines, bus_lines, dots);
  auto point_of = [&](std::size_t record, SheetPoint at) {
    auto it = placed.find(record);
    return it == placed.end() ? at : it->second;
  };

  std::string body;
  std::map<std::string, std::string> definitions;  // by library name: embedded definitions
  const std::string lib_prefix = std::string(kLibraryName) + ":";

  // --- Parts -------------------------------------------------------------------
  for (const PagePart& placed : parts) {
    const rec::Part& part = *placed.part;
    const std::string reference = part.reference.value_or("");
    std::string key = placed.symbol ? "symbol:" + FoldName(placed.symbol->name) : "box:" + FoldName(placed.symbol_name);
    std::string name = names_.Name(key, placed.symbol ? placed.symbol->name : placed.symbol_name);
    if (!definitions.count(name)) {
      definitions[name] = PartDefinition(lib_prefix, name, placed.symbol, placed.symbol_name);
    }
    if (!placed.symbol) {
      Problem(page, "part " + reference + ": symbol " + placed.symbol_name +
                        " is in no library; it becomes a box without pins");
    }
    const std::uint8_t orientation = part.orientation.value_or(0);
    int turns = ((orientation & kPartTurned90) ? 1 : 0) + ((orientation & kPartTurned180) ? 2 : 0);
    const bool mirrored = (orientation & kPartMirrored) != 0;
    const long x = part.origin->x, y = part.origin->y;
    // KiCad turns a mirrored symbol the other way round: the sheets mirror
    // first and then turn, KiCad turns first and then mirrors.
    const int angle = mirrored ? (360 - 90 * turns) % 360 : 90 * turns;
    body += "  (symbol (lib_id " + Quote(lib_prefix + name) + ") (at " + Xy(x, y) + " " +
            std::to_string(angle) + ")" + (mirrored ? " (mirror y)" : "") +
            " (unit 1) (in_bom yes) (on_board yes)\n    (uuid " + Quote(NextUuid()) + ")\n";
    const std::uint8_t flags = part.flags.value_or(0);
    rec::Offset ref_at = part.reference_at.value_or(rec::Offset{});
    rec::Offset value_at = part.value_at.value_or(rec::Offset{});
    body += "    " + Property("Reference", Text(reference), 0, Xy(x + ref_at.dx, y + ref_at.dy),
                              (flags & kPartReferenceHidden) != 0) + "\n";
    body += "    " + Property("Value", Text(part.value.value_or("")), 1, Xy(x + value_at.dx, y + value_at.dy),
                              (flags & kPartValueHidden) != 0) + "\n";
    std::string footprint;
    long fx = x, fy = y;
    if (!part.attributes.empty()) {
      footprint = part.attributes.back().text;
      fx += part.attributes.back().at.dx;
      fy += part.attributes.back().at.dy;
    }
    body += "    " + Property("Footprint", Text(footprint), 2, Xy(fx, fy), true) + "\n";
    body += "    " + Property("Datasheet", Quote(""), 3, Xy(x, y), true) + "\n";
    for (std::size_t i = 0; i + 1 < part.attributes.size(); ++i) {
      const rec::Attribute& field = part.attributes[i];
      if (field.text.empty()) continue;
      body += "    " + Property("Field" + std::to_string(i + 1), Text(field.text), static_cast<int>(4 + i),
                                Xy(x + field.at.dx, y + field.at.dy), false) + "\n";
    }
    std::set<std::string> numbers;
    for (const PlacedPin& pin : placed.pins) {
      std::string number = Cp437ToUtf8(pin.pin->number);
      if (numbers.insert(number).second) {
        body += "    (pin " + Quote(number) + " (uuid " + Quote(NextUuid()) + "))\n";
      }
    }
    body += "    " + Instances(page, Text(reference)) + "\n  )\n";
  }

  // --- Power objects, and a power symbol on every PWR pin ----------------------
  auto place_power = [&](SheetPoint at, std::string_view net, rec::PowerShape shape, int angle) {
    const PowerUse& use = PowerFor(page, net, shape);
    if (!definitions.count(use.symbol_name)) definitions[use.symbol_name] = PowerDefinition(lib_prefix, use);
    char reference[32];
    std::snprintf(reference, sizeof reference, "#PWR%04u", work_->powers_before + ++work_->powers);
    long vx = at.x, vy = at.y;
    switch (angle) {
      case 0: vy -= 20; break;
      case 180: vy += 20; break;
      case 90: vx -= 20; break;
      default: vx += 20; break;
    }
    body += "  (symbol (lib_id " + Quote(lib_prefix + use.symbol_name) + ") (at " + Xy(at.x, at.y) + " " +
            std::to_string(angle) + ") (unit 1) (in_bom yes) (on_board yes)\n    (uuid " + Quote(NextUuid()) +
            ")\n";
    body += "    " + Property("Reference", Quote(reference), 0, Xy(at.x, at.y), true) + "\n";
    body += "    " + Property("Value", Quote(use.net), 1, Xy(vx, vy), false, "") + "\n";
    body += "    " + Property("Footprint", Quote(""), 2, Xy(at.x, at.y), true) + "\n";
    body += "    " + Property("Datasheet", Quote(""), 3, Xy(at.x, at.y), true) + "\n";
    body += "    (pin \"1\" (uuid " + Quote(NextUuid()) + "))\n";
    body += "    " + Instances(page, Quote(reference)) + "\n  )\n";
  };
  for (std::size_t i = 0; i < page.sheet.records.size(); ++i) {
    const auto* power = std::get_if<rec::Power>(&page.sheet.records[i].fields);
    if (!power || !power->at || !power->name) continue;
    std::uint8_t style = power->style.value_or(0);
    int angle = 0;
    switch (rec::PowerDirectionOf(style)) {
      case rec::PowerDirection::kUp: angle = 0; break;
      case rec::PowerDirection::kDown: angle = 180; break;
      case rec::PowerDirection::kLeft: angle = 90; break;
      case rec::PowerDirection::kRight: angle = 270; break;
    }
    place_power(point_of(i, Of(*power->at)), *power->name, rec::PowerShapeOf(style), angle);
  }
  for (const PagePart& part : parts) {
    for (const PlacedPin& pin : part.pins) {
      if (pin.pin->type == "PWR") place_power(pin.at, pin.pin->name, rec::PowerShape::kBar, 0);
    }
  }

  // --- Wires, buses, junctions -----------------------------------------------
  for (const Segment& s : wires) {
    body += "  (wire (pts (xy " + Xy(s.a.x, s.a.y) + ") (xy " + Xy(s.b.x, s.b.y) + ")) " + Stroke() +
            " (uuid " + Quote(NextUuid()) + "))\n";
  }
  for (const Segment& s : buses) {
    body += "  (bus (pts (xy " + Xy(s.a.x, s.a.y) + ") (xy " + Xy(s.b.x, s.b.y) + ")) " + Stroke() +
            " (uuid " + Quote(NextUuid()) + "))\n";
  }
  for (SheetPoint at : dots) {
    body += "  (junction (at " + Xy(at.x, at.y) + ") (diameter 0) (color 0 0 0 0) (uuid " + Quote(NextUuid()) +
            "))\n";
  }

  // --- The other records, in file order ---------------------------------------
  for (std::size_t i = 0; i < page.sheet.records.size(); ++i) {
    const rec::Record& record = page.sheet.records[i];
    if (const auto* port = std::get_if<rec::ModulePort>(&record.fields)) {
      if (!port->at || !port->name) continue;
      const SheetPoint at = point_of(i, Of(*port->at));
      // A port of a bus name on no bus names no member in the sheets; in
      // KiCad a global bus label would make its members the design's on
      // this page, so it is drawn as a text.
      if (ParseBus(*port->name) && bus_lines.Through(Of(*port->at)) == 0 && wire_lines.Through(Of(*port->at)) == 0) {
        Problem(page, "port " + *port->name + " at (" + std::to_string(port->at->x) + ", " +
                          std::to_string(port->at->y) +
                          ") stands on no bus, and KiCad would make its members design-wide: it is drawn as a text");
        body += "  (text " + Text(*port->name) + " (at " + Xy(at.x, at.y) + " 0) " +
                Effects(1.27, "left bottom", false) + " (uuid " + Quote(NextUuid()) + "))\n";
        continue;
      }
      std::string_view shape = "passive";
      switch (rec::PortOutlineOf(port->style.value_or(0))) {
        case rec::PortOutline::kPlain: shape = "passive"; break;
        case rec::PortOutline::kPointedLeft: shape = "input"; break;
        case rec::PortOutline::kPointedRight: shape = "output"; break;
        case rec::PortOutline::kPointedBoth: shape = "bidirectional"; break;
      }
      // On a wire end and no bus end, its name is the wire's.
      const bool wire_name = wire_lines.EndsAt(Of(*port->at)) && !bus_lines.EndsAt(Of(*port->at));
      body += "  (global_label " + Quote(Net(page, *port->name, wire_name)) + " (shape " + std::string(shape) +
              ") (at " + Xy(at.x, at.y) + " 0) (fields_autoplaced) " + Effects(1.27, "left", false) +
              " (uuid " + Quote(NextUuid()) + ")\n    " +
              Property("Intersheetrefs", Quote("${INTERSHEET_REFS}"), 0, Xy(at.x, at.y), true) + ")\n";
    } else if (const auto* label = std::get_if<rec::Label>(&record.fields)) {
      if (!label->at || !label->name) continue;
      const SheetPoint at = point_of(i, Of(*label->at));
      const bool vertical = Vertical(label->size);
      const std::string where = "(at " + Xy(at.x, at.y) + (vertical ? " 90) " : " 0) ");
      // A label names the wire on which it lies, else the bus.
      const bool wire_name = wire_lines.Through(Of(*label->at)) > 0;
      if (is_wide(*label->name, wire_name)) {
        body += "  (global_label " + Quote(Net(page, *label->name, wire_name)) + " (shape passive) " + where +
                "(fields_autoplaced) " + Effects(TextSize(label->size), "left", false) + " (uuid " +
                Quote(NextUuid()) + ")\n    " +
                Property("Intersheetrefs", Quote("${INTERSHEET_REFS}"), 0, Xy(at.x, at.y), true) + ")\n";
      } else {
        body += "  (label " + Quote(Net(page, *label->name, wire_name)) + " " + where +
                Effects(TextSize(label->size), "left bottom", false) + " (uuid " + Quote(NextUuid()) + "))\n";
      }
    } else if (const auto* entry = std::get_if<rec::BusEntry>(&record.fields)) {
      if (!entry->at) continue;
      // The sheet's entry stands at its wire end and reaches the bus 10
      // units aslant as its direction says; KiCad's stands at its bus end.
      // The sheets' entry joins nothing. KiCad joins a bus entry to
      // whatever wire its bus end touches, and warns of one that does not
      // meet both a bus at its bus end and a wire at its other: such an
      // entry is drawn as a line instead, which KiCad takes for drawing as
      // the sheets do.
      const SheetPoint bus_end = BusEnd(*entry);
      const SheetPoint wire_end = Of(*entry->at);
      const bool drawing_only =
          wire_lines.Through(bus_end) > 0 || bus_lines.Through(bus_end) == 0 || wire_lines.Through(wire_end) == 0;
      const long dx = bus_end.x - wire_end.x, dy = bus_end.y - wire_end.y;
      if (drawing_only) {
        body += "  (polyline (pts (xy " + Xy(bus_end.x, bus_end.y) + ") (xy " + Xy(entry->at->x, entry->at->y) +
                ")) " + Stroke() + " (uuid " + Quote(NextUuid()) + "))\n";
      } else {
        body += "  (bus_entry (at " + Xy(bus_end.x, bus_end.y) + ") (size " + Xy(-dx, -dy) + ") " + Stroke() +
                " (uuid " + Quote(NextUuid()) + "))\n";
      }
    } else if (const auto* mark = std::get_if<rec::NoConnect>(&record.fields)) {
      if (!mark->at) continue;
      body += "  (no_connect (at " + Xy(mark->at->x, mark->at->y) + ") (uuid " + Quote(NextUuid()) + "))\n";
    } else if (const auto* text = std::get_if<rec::Text>(&record.fields)) {
      if (!text->at || !text->text) continue;
      body += "  (text " + Text(*text->text) + " (at " + Xy(text->at->x, text->at->y) +
              (Vertical(text->size) ? " 90) " : " 0) ") + Effects(TextSize(text->size), "left bottom", false) +
              " (uuid " + Quote(NextUuid()) + "))\n";
    } else if (const auto* dashed = std::get_if<rec::DashedLine>(&record.fields)) {
      if (!dashed->at) continue;
      // Its other end, where the record holds one; else a short stroke.
      long x2 = dashed->at->x + 20, y2 = dashed->at->y;
      if (record.size >= 11 && record.offset + 11 <= page.bytes.size()) {
        auto le16 = [&](std::size_t at) {
          return static_cast<long>(static_cast<unsigned char>(page.bytes[at]) |
                                   (static_cast<unsigned char>(page.bytes[at + 1]) << 8));
        };
        x2 = le16(record.offset + 7);
        y2 = le16(record.offset + 9);
      }
      body += "  (polyline (pts (xy " + Xy(dashed->at->x, dashed->at->y) + ") (xy " + Xy(x2, y2) +
              ")) (stroke (width 0) (type dash)) (uuid " + Quote(NextUuid()) + "))\n";
    } else if (const auto* symbol = std::get_if<rec::SheetSymbol>(&record.fields)) {
      if (!symbol->at) continue;
      long w = std::max<long>(symbol->width.value_or(0), 20), h = std::max<long>(symbol->height.value_or(0), 20);
      const long x = symbol->at->x, y = symbol->at->y;
      std::optional<unsigned> stands_for;
      if (page.number == 1) {
        for (const auto& [number, sheet] : sheets_) {
          if (sheet.record == i) stands_for = number;
        }
      }
      if (stands_for) continue;  // written with the hierarchy below
      if (page.number == 1 || symbol->file_name) {
        Problem(page, "sheet symbol " + symbol->file_name.value_or("") +
                          " stands for no other page of the design; it becomes a drawn box");
      }
      body += "  (rectangle (start " + Xy(x, y) + ") (end " + Xy(x + w, y + h) + ") " + Stroke() +
              " (fill (type none)) (uuid " + Quote(NextUuid()) + "))\n";
      body += "  (text " + Text(symbol->file_name.value_or("")) + " (at " + Xy(x, y - 2) + " 0) " +
              Effects(1.27, "left bottom", false) + " (uuid " + Quote(NextUuid()) + "))\n";
      body += "  (text " + Text(symbol->text.value_or("")) + " (at " + Xy(x + 5, y + 15) + " 0) " +
              Effects(1.27, "left bottom", false) + " (uuid " + Quote(NextUuid()) + "))\n";
    }
  }

  // --- The hierarchy on the root --------------------------------------------
  if (page.number == 1) {
    long free_y = 100;
    for (const auto& [number, sheet] : sheets_) {
      long x = paper->width + 100, y = free_y, w = 400, h = 100;
      if (sheet.record) {
        const auto& symbol = std::get<rec::SheetSymbol>(page.sheet.records[*sheet.record].fields);
        x = symbol.at->x;
        y = symbol.at->y;
        w = std::max<long>(symbol.width.value_or(0), 20);
        h = std::max<long>(symbol.height.value_or(0), 20);
      } else {
        free_y += 150;
      }
      const unsigned wanted = number;
      const Page& target = *std::find_if(design_.pages.begin(), design_.pages.end(),
                                         [wanted](const Page& p) { return p.number == wanted; });
      body += "  (sheet (at " + Xy(x, y) + ") (size " + Xy(w, h) +
              ") (fields_autoplaced) (stroke (width 0.1524) (type solid)) (fill (color 0 0 0 0.0000))\n";
      body += "    (uuid " + Quote(sheet.uuid) + ")\n";
      body += "    " + Property("Sheetname", Quote(sheet.name), 0, Xy(x, y - 3), false, "left bottom") + "\n";
      body += "    " + Property("Sheetfile", Quote(Cp437ToUtf8(SchematicName(target.file))), 1, Xy(x, y + h + 3),
                              false, "left top") + "\n";
      body += "    (instances (project " + Quote(Cp437ToUtf8(design_.name)) + " (path " + Quote("/" + Uuid(1, 0)) +
              " (page " + Quote(std::to_string(number)) + "))))\n  )\n";
    }
  }

  // --- The whole file ----------------------------------------------------------
  std::string out = "(kicad_sch (version " + std::string(kSchematicVersion) + ") (generator " +
                    std::string(kGenerator) + ")\n\n  (uuid " + Quote(Uuid(page.number, 0)) + ")\n\n";
  out += "  (paper " + Quote(paper->name) + ")\n\n";
  if (title) {
    out += "  (title_block\n";
    if (title->title) out += "    (title " + Text(*title->title) + ")\n";
    if (title->date) out += "    (date " + Text(*title->date) + ")\n";
    if (title->revision) out += "    (rev " + Text(*title->revision) + ")\n";
    if (title->organization) out += "    (company " + Text(*title->organization) + ")\n";
    // KiCad's frame shows comments 4 to 1 from the top down: the address
    // lines go there in their order.
    for (std::size_t i = 0; i < title->address.size(); ++i) {
      if (title->address[i]) {
        out += "    (comment " + std::to_string(title->address.size() - i) + " " + Text(*title->address[i]) + ")\n";
      }
    }
    if (title->document_number) out += "    (comment 5 " + Text(*title->document_number) + ")\n";
    out += "  )\n\n";
  }
  out += "  (lib_symbols\n";
  for (const auto& [name, definition] : definitions) {
    std::string indented;
    for (std::size_t at = 0; at < definition.size();) {
      std::size_t end = definition.find('\n', at);
      indented += "  " + definition.substr(at, end - at + 1);
      at = end + 1;
    }
    out += indented;
  }
  out += "  )\n\n" + body;
  if (page.number == 1) out += "\n  (sheet_instances (path \"/\" (page \"1\")))\n";
  out += ")\n";
  return out;
}

Conversion Converter::Run() {
  LearnNames();
  PlaceSheets();
  std::vector<PageWork> works(design_.pages.size());
  LearnUses(works);
  std::vector<OutputFile> pages(design_.pages.size());
  ForEachIndex(design_.pages.size(), Workers(), [&](std::size_t p) {
    const Page& page = design_.pages[p];
    work_ = &works[p];
    pages[p] = {page.number == 1 ? design_.name + ".kicad_sch" : SchematicName(page.file), WritePage(page)};
    works[p].parts = std::vector<PagePart>();
    work_ = nullptr;
  });
  for (PageWork& work : works) {
    for (auto& [name, text] : work.told) Tell(std::move(name), std::move(text));
  }
  Conversion conversion;
  std::string project = "{\n  \"meta\": {\n    \"filename\": " + Quote(Cp437ToUtf8(design_.name) + ".kicad_pro") +
                        ",\n    \"version\": 1\n  },\n  \"sheets\": [\n    [" + Quote(Uuid(1, 0)) + ", \"Root\"]";
  for (const auto& [number, sheet] : sheets_) {
    project += ",\n    [" + Quote(sheet.uuid) + ", " + Quote(sheet.name) + "]";
  }
  project += "\n  ]\n}\n";
  conversion.files.push_back({design_.name + ".kicad_pro", project});
  for (OutputFile& file : pages) conversion.files.push_back(std::move(file));
  std::string library = "(kicad_symbol_lib (version " + std::string(kSymbolLibraryVersion) + ") (generator " +
                        std::string(kGenerator) + ")\n";
  std::map<std::string, std::string> definitions;
  for (const auto& [name, use] : used_) definitions[name] = PartDefinition("", name, use.first, use.second);
  for (const auto& [key, use] : powers_) definitions[use.symbol_name] = PowerDefinition("", use);
  for (const auto& [name, definition] : definitions) library += definition;
  library += ")\n";
  conversion.files.push_back({design_.name + ".kicad_sym", library});
  conversion.files.push_back(
      {"sym-lib-table", "(sym_lib_table\n  (lib (name " + Quote(kLibraryName) +
                            ")(type \"KiCad\")(uri " + Quote("${KIPRJMOD}/" + Cp437ToUtf8(design_.name) + ".kicad_sym") +
                            ")(options \"\")(descr \"The symbols of the design\"))\n)\n"});
  conversion.problems = std::move(problems_);
  return conversion;
}

}  // namespace

Conversion Convert(const Design& design) { return Converter(design).Run(); }

std::string SchematicName(std::string_view sheet_file) {
  std::size_t dot = sheet_file.rfind('.');
  std::size_t slash = sheet_file.find_last_of("/\\");
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    sheet_file = sheet_file.substr(0, dot);
  }
  return std::string(sheet_file) + ".kicad_sch";
}

std::string Millimetres(long units) {
  long n = units * 254;
  std::string out = n < 0 ? "-" : "";
  if (n < 0) n = -n;
  out += std::to_string(n / 1000);
  long frac = n % 1000;
  if (frac != 0) {
    char digits[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10)};
    std::size_t length = 4;
    while (digits[length - 1] == '0') --length;
    out.append(digits, length);
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32) {
      out += kCp437Glyphs[b];
    } else if (b >= 127) {
      out += kCp437Glyphs[32 + (b - 127)];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sheetkit::kicad
