/*
 * Builds a random design in three passes over one set of data: symbols and placed parts, then a
 * net for each pin, then the drawing. The net list is finished before anything is drawn, because
 * the choice of a port or a plain label depends on how many pages a net reaches. Parts, nets and
 * pins refer to each other by index, so the vectors can grow while they are filled. One random
 * generator feeds every choice, so adding, removing or moving a draw changes all that follows for
 * the same seed.
 */
#include "support/wired_design.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>

namespace sheetkit::test {

namespace {

// A point or a direction in sheet units, with y growing downward.
struct Pt {
  int x = 0, y = 0;
};

// Mirrors first, then turns: 0x80 negates x, and 0x20 and 0x40 add one and two quarter turns. With
// 0xA0 the point (-30, 10) becomes (30, 10) and then (10, -30). The other bits are ignored, and
// the same function serves for points relative to the part's origin and for directions.
Pt Turned(Pt p, std::uint8_t orientation) {
  if (orientation & 0x80) p.x = -p.x;
  const int quarters = ((orientation & 0x20) ? 1 : 0) + ((orientation & 0x40) ? 2 : 0);
  for (int i = 0; i < quarters; ++i) p = {p.y, -p.x};
  return p;
}

// The position counts from 1 along the side, from the top on L and R and from the left on T and B,
// in steps of 10 units.
struct GenPin {
  char side = 'L';
  int position = 1;
  std::string number, type, name;
};

struct GenSymbol {
  std::string name;
  int width = 1, height = 1;
  std::vector<GenPin> pins;
};

// Where a pin meets wires, and the way out of the body, for an upright part.
void PinGeometry(const GenSymbol& s, const GenPin& pin, Pt& at, Pt& out) {
  const int k = pin.position * 10;
  switch (pin.side) {
    case 'L': at = {-30, k}; out = {-1, 0}; break;
    // For a width of 2 the body ends at x = 30, so a pin at position 1 connects at (60, 10).
    case 'R': at = {(s.width + 1) * 10 + 30, k}; out = {1, 0}; break;
    case 'T': at = {k, -30}; out = {0, -1}; break;
    default: at = {k, (s.height + 1) * 10 + 30}; out = {0, 1}; break;
  }
}

// Turns about one capital in three into a small letter. Only capitals use up a random number;
// digits and brackets pass unchanged.
std::string Cased(std::string name, std::mt19937& rng) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z' && rng() % 3 == 0) c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Values outside 0 to 65535 wrap without notice, so the layout has to keep coordinates in range.
// Parts start at 200 and reach at most 130 units from their origin, stubs included, so the
// smallest coordinate is 70.
std::uint16_t U(int v) { return static_cast<std::uint16_t>(v); }

}  // namespace

WiredDesign MakeWiredDesign(std::uint32_t seed, const WiredOptions& options) {
  std::mt19937 rng(seed);
  // Both ends are included, and hi must not be below lo: hi = lo - 1 would make the divisor zero.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  WiredDesign out;

  // Symbols: the first has two PWR pins, VCC and GND.
  std::vector<GenSymbol> symbols(4);
  const char* kTypes[] = {"IN", "OUT", "I/O", "PAS", "HiZ"};
  for (std::size_t t = 0; t < symbols.size(); ++t) {
    GenSymbol& s = symbols[t];
    s.name = "SYM" + std::to_string(t);
    s.width = pick(1, 4);
    s.height = pick(2, 6);
    std::set<std::pair<char, int>> used;
    const int count = pick(2, 8);
    // The tries are bounded because a small body may lack the places: 1 wide and 2 high has only
    // 6, however many pins are asked for. The first try always succeeds, so each symbol has at
    // least one pin.
    for (int i = 0; i < count * 3 && static_cast<int>(s.pins.size()) < count; ++i) {
      const char side = "LRTB"[pick(0, 3)];
      const int position = pick(1, side == 'L' || side == 'R' ? s.height : s.width);
      if (!used.insert({side, position}).second) continue;
      GenPin pin;
      pin.side = side;
      pin.position = position;
      pin.number = std::to_string(s.pins.size() + 1);
      pin.type = kTypes[pick(0, 4)];
      pin.name = "P" + pin.number;
      s.pins.push_back(pin);
    }
    if (t == 0) {
      const char* kPower[] = {"VCC", "GND"};
      for (int side = 0; side < 2; ++side) {
        const char letter = side == 0 ? 'T' : 'B';
        // The power pin takes the first free position on its side; a side already full gets none.
        for (int position = 1; position <= s.width; ++position) {
          if (!used.insert({letter, position}).second) continue;
          GenPin pin{letter, position, std::to_string(s.pins.size() + 1), "PWR", kPower[side]};
          s.pins.push_back(pin);
          break;
        }
      }
    }
  }
  out.library = "PREFIX\r\nEND\r\n\r\n";
  for (const GenSymbol& s : symbols) {
    out.library += "'" + s.name + "'\r\nREFERENCE 'U'\r\n" + std::to_string(s.width) + " " +
                   std::to_string(s.height) + " 1\r\n";
    for (const GenPin& p : s.pins) {
      // A pin line reads, for example, L3, 2, IN and 'P2' with tabs between them.
      out.library += std::string(1, p.side) + std::to_string(p.position) + "\t" + p.number + "\t" + p.type +
                     "\t'" + p.name + "'\r\n";
    }
    out.library += "\r\n";
  }

  // Parts, and the partition of their pins.
  struct GenPart {
    int page = 0;
    std::size_t symbol = 0;
    std::string ref;
    int x = 0, y = 0;
    std::uint8_t orientation = 0;
  };
  std::vector<GenPart> parts;
  const int columns = 10;
  for (int page = 0; page < options.pages; ++page) {
    for (int i = 0; i < options.parts_per_page; ++i) {
      GenPart p;
      p.page = page;
      p.symbol = static_cast<std::size_t>(pick(0, static_cast<int>(symbols.size()) - 1));
      // Numbering runs on across pages, so "REF.PIN" names one pin in the whole design. With 6
      // parts a page, the second page starts at U7.
      p.ref = "U" + std::to_string(parts.size() + 1);
      // Part 12 of a page lands in column 2 of row 1, at (1000, 600).
      p.x = 200 + 400 * (i % columns);
      p.y = 200 + 400 * (i / columns);
      const std::uint8_t kTurns[] = {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0};
      // About a quarter of the parts also get a nonzero value in the two lowest bits, which has no
      // effect on where their pins are drawn.
      p.orientation = static_cast<std::uint8_t>(kTurns[pick(0, 7)] | (rng() % 4 == 0 ? pick(1, 3) : 0));
      parts.push_back(p);
    }
  }
  out.parts = parts.size();
  // Net kinds: 0 alone, 1 power (VCC, GND), 2 bus member D0..D7, 3 named
  // N<k>, 4 unnamed: pins on one side of one part joined by wires alone.
  struct GenNet {
    int kind = 0;
    std::string name;
    std::vector<std::string> nodes;
    std::set<int> pages;
    std::vector<Pt> trunk;  // kind 4: where each pin's stub meets the trunk
  };
  std::vector<GenNet> nets;
  std::map<std::string, std::size_t> by_name;
  // Finds the net of this name or adds it; the kind counts only when the net is new. It returns an
  // index because a reference into nets could dangle after the next push_back.
  auto net_named = [&](int kind, const std::string& name) {
    auto it = by_name.find(name);
    if (it != by_name.end()) return it->second;
    nets.push_back({kind, name, {}, {}, {}});
    by_name.emplace(name, nets.size() - 1);
    return nets.size() - 1;
  };
  // Runs parallel to the pins of the part's symbol: entry [i][k] is the net of pin k of part i.
  std::vector<std::vector<std::size_t>> net_of_pin(parts.size());
  int regular = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const GenSymbol& s = symbols[parts[i].symbol];
    // Now and then some pins of one side form a net of their own.
    std::vector<std::size_t> wired(s.pins.size(), SIZE_MAX);
    for (char side : {'L', 'R', 'T', 'B'}) {
      std::vector<std::size_t> on_side;
      for (std::size_t k = 0; k < s.pins.size(); ++k) {
        if (s.pins[k].side == side && s.pins[k].type != "PWR") on_side.push_back(k);
      }
      if (on_side.size() < 2 || rng() % 3 != 0) continue;
      std::vector<std::size_t> chosen;
      for (std::size_t k : on_side) {
        if (rng() % 3 != 0) chosen.push_back(k);
      }
      // A trunk needs two stubs to join, so a draw that kept fewer falls back to the first two
      // pins of the side.
      if (chosen.size() < 2) chosen.assign(on_side.begin(), on_side.begin() + 2);
      nets.push_back({4, "", {}, {}, {}});
      for (std::size_t k : chosen) wired[k] = nets.size() - 1;
    }
    for (std::size_t k = 0; k < s.pins.size(); ++k) {
      const GenPin& pin = s.pins[k];
      std::size_t net;
      // Of the pins left to chance, 15 in 100 stay alone, 10 join a power net, 15 a bus member, 35
      // an existing N net and 25 a new one. Until the first N net exists, every roll from 40 up
      // makes a new one.
      const int roll = pick(0, 99);
      if (wired[k] != SIZE_MAX) {
        net = wired[k];
      } else if (pin.type == "PWR") {
        net = net_named(1, pin.name);
      } else if (roll < 15) {
        nets.push_back({0, "", {}, {}, {}});
        net = nets.size() - 1;
      } else if (roll < 25) {
        net = net_named(1, roll < 20 ? "VCC" : "GND");
      } else if (roll < 40) {
        net = net_named(2, "D" + std::to_string(pick(0, 7)));
      } else if (regular > 0 && roll < 75) {
        net = net_named(3, "N" + std::to_string(pick(1, regular)));
      } else {
        net = net_named(3, "N" + std::to_string(++regular));
      }
      nets[net].nodes.push_back(parts[i].ref + "." + pin.number);
      nets[net].pages.insert(parts[i].page);
      net_of_pin[i].push_back(net);
    }
  }

  // The pages.
  std::vector<Sheet> sheets(static_cast<std::size_t>(options.pages));
  std::set<std::pair<std::size_t, int>> ported;  // (net, page) that has its port
  std::vector<bool> page_has_bus(static_cast<std::size_t>(options.pages), false);
  for (int page = 0; page < options.pages; ++page) {
    sheets[static_cast<std::size_t>(page)].TitleBlock(
        {.sheet_number = U(page + 1), .sheet_count = U(options.pages), .title = "PAGE " + std::to_string(page + 1),
         .sheet_size = 4});
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const GenPart& part = parts[i];
    Sheet& sheet = sheets[static_cast<std::size_t>(part.page)];
    PartFields f;
    f.reference = part.ref;
    f.value = "V" + std::to_string(part.symbol);
    f.symbol = symbols[part.symbol].name;
    f.x = U(part.x);
    f.y = U(part.y);
    f.orientation = part.orientation;
    if (rng() % 2 == 0) {
      f.attributes.resize(8);
      f.attributes[7].text = "FP" + std::to_string(part.symbol);
    }
    sheet.Part(f);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const GenPart& part = parts[i];
    const GenSymbol& s = symbols[part.symbol];
    Sheet& sheet = sheets[static_cast<std::size_t>(part.page)];
    for (std::size_t k = 0; k < s.pins.size(); ++k) {
      GenNet& net = nets[net_of_pin[i][k]];
      Pt at, dir;
      PinGeometry(s, s.pins[k], at, dir);
      at = Turned(at, part.orientation);
      dir = Turned(dir, part.orientation);
      const Pt p{part.x + at.x, part.y + at.y};
      if (net.kind == 0) {
        if (rng() % 2 == 0) sheet.NoConnect(U(p.x), U(p.y));
        continue;
      }
      if (s.pins[k].type == "PWR") continue;  // joined by its name
      // Neighbouring pins are 10 units apart and side wires reach 4 units along perp, so those of
      // two neighbours stay at least 2 units apart and never touch.
      const Pt perp{-dir.y, dir.x};
      const Pt m{p.x + 10 * dir.x, p.y + 10 * dir.y};
      const Pt e{p.x + 20 * dir.x, p.y + 20 * dir.y};
      if (net.kind == 4) {
        // A stub of 30 units, one wire or two end on end, out to the trunk,
        // beyond every other pin's stub (at most 20 units long).
        const Pt t{p.x + 30 * dir.x, p.y + 30 * dir.y};
        if (rng() % 2 == 0) {
          sheet.Wire(U(p.x), U(p.y), U(t.x), U(t.y));
        } else {
          // The second wire is drawn back from the trunk, so the two meet with their second ends.
          sheet.Wire(U(p.x), U(p.y), U(e.x), U(e.y)).Wire(U(t.x), U(t.y), U(e.x), U(e.y));
        }
        net.trunk.push_back(t);
        continue;
      }
      Pt end = e;  // where the name stands
      switch (pick(0, 5)) {
        case 0:
          sheet.Wire(U(p.x), U(p.y), U(e.x), U(e.y));
          break;
        case 1:
          sheet.Wire(U(p.x), U(p.y), U(m.x), U(m.y)).Wire(U(e.x), U(e.y), U(m.x), U(m.y));
          break;
        case 2:
        case 3: {
          const Pt b{m.x + 4 * perp.x, m.y + 4 * perp.y};
          sheet.Wire(U(p.x), U(p.y), U(e.x), U(e.y)).Wire(U(b.x), U(b.y), U(m.x), U(m.y));
          if (rng() % 2 == 0) sheet.Junction(U(m.x), U(m.y));
          // The stub's far end carries a label of the name too.
          sheet.Label(U(e.x), U(e.y), Cased(net.name, rng));
          end = b;
          break;
        }
        case 4: {
          // The stub ends on the middle of the named wire (whose far end
          // carries a label of the name too): the pin reaches its name
          // through the T alone.
          const Pt a{m.x - 4 * perp.x, m.y - 4 * perp.y}, b{m.x + 4 * perp.x, m.y + 4 * perp.y};
          sheet.Wire(U(p.x), U(p.y), U(m.x), U(m.y)).Wire(U(a.x), U(a.y), U(b.x), U(b.y));
          if (rng() % 2 == 0) sheet.Junction(U(m.x), U(m.y));
          sheet.Label(U(b.x), U(b.y), Cased(net.name, rng));
          end = a;
          break;
        }
        default: {
          const Pt a{m.x - 4 * perp.x, m.y - 4 * perp.y}, b{m.x + 4 * perp.x, m.y + 4 * perp.y};
          // Here both wires run on past m, so the dot is drawn every time and not by chance as in
          // the T's above.
          sheet.Wire(U(p.x), U(p.y), U(e.x), U(e.y)).Wire(U(a.x), U(a.y), U(b.x), U(b.y)).Junction(U(m.x), U(m.y));
          sheet.Label(U(e.x), U(e.y), Cased(net.name, rng)).Label(U(b.x), U(b.y), Cased(net.name, rng));
          end = a;
          break;
        }
      }
      const std::string name = Cased(net.name, rng);
      if (net.kind == 1) {
        sheet.Power(U(end.x), U(end.y), static_cast<std::uint8_t>(pick(0, 15)), name);
      } else if (net.kind == 3 && net.pages.size() > 1 && ported.insert({net_of_pin[i][k], part.page}).second) {
        sheet.Port(U(end.x), U(end.y), 40, static_cast<std::uint8_t>(pick(0, 3)), name);
      } else {
        sheet.Label(U(end.x), U(end.y), name);
        if (net.kind == 2) page_has_bus[static_cast<std::size_t>(part.page)] = true;
      }
    }
  }
  // The trunks of the nets of wires alone: along the stubs' ends in their
  // order on the side, broken at some of them (ends meeting) and passing
  // the others (a T, with or without a junction dot).
  for (GenNet& net : nets) {
    if (net.kind != 4) continue;
    // All pins of such a net belong to one part, so the set holds exactly one page.
    Sheet& sheet = sheets[static_cast<std::size_t>(*net.pages.begin())];
    // Pins were placed in random order. One coordinate is the same for the whole side, so sorting
    // by x, then y, puts the ends in order along the trunk.
    std::sort(net.trunk.begin(), net.trunk.end(),
              [](const Pt& a, const Pt& b) { return std::pair(a.x, a.y) < std::pair(b.x, b.y); });
    Pt from = net.trunk.front();
    for (std::size_t i = 1; i < net.trunk.size(); ++i) {
      const Pt& t = net.trunk[i];
      // The last end always closes a wire, so the trunk reaches every stub. With three ends, the
      // middle one is either where two wires meet or a point passed by a single wire.
      if (i + 1 == net.trunk.size() || rng() % 2 == 0) {
        sheet.Wire(U(from.x), U(from.y), U(t.x), U(t.y));
        from = t;
      } else if (rng() % 2 == 0) {
        sheet.Junction(U(t.x), U(t.y));
      }
    }
  }
  const int rows = (options.parts_per_page + columns - 1) / columns;
  for (int page = 0; page < options.pages; ++page) {
    Sheet& sheet = sheets[static_cast<std::size_t>(page)];
    if (page_has_bus[static_cast<std::size_t>(page)]) {
      // Below every part: with one row the bus lies at y = 700, while parts and stubs end by 330.
      // No wire leads from it to the pins, whose D0 to D7 labels alone tie them to it.
      const int y = 400 * rows + 300;
      sheet.Bus(100, U(y), 3000, U(y))
          .Port(100, U(y), 50, 0, Cased("D[0..7]", rng))
          .Label(500, U(y), "D[0..7]")
          .BusEntry(600, U(y), 0);
    }
  }
  std::vector<std::string> links;
  for (int page = 2; page <= options.pages; ++page) links.push_back("P" + std::to_string(page) + ".SCH");
  // Needs at least one page. At x = 4300 the column stands clear of the parts, which reach at most
  // 3930.
  sheets[0].LinkColumn(4300, 10, links);
  for (int page = 0; page < options.pages; ++page) {
    const std::string file = page == 0 ? options.root_name : "p" + std::to_string(page + 1) + ".sch";
    out.files[file] = sheets[static_cast<std::size_t>(page)].End().Bytes();
  }

  for (GenNet& net : nets) {
    // The order is that of strings, so "U10.1" comes before "U2.1".
    std::sort(net.nodes.begin(), net.nodes.end());
    out.nets.push_back({net.name, net.nodes});
  }
  // Every net has at least one pin and no pin is in two nets, so no two lists compare equal and
  // the order is fully determined.
  std::sort(out.nets.begin(), out.nets.end(),
            [](const ExpectedNet& a, const ExpectedNet& b) { return a.nodes < b.nodes; });
  return out;
}

}  // namespace sheetkit::test
