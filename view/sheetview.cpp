/*
 * Examines the raw bytes of a sheet, draws its records on a canvas and finds the pages that share
 * a signal. An Examiner takes each record of a first walk and yields the state, notes and title;
 * DrawSheet then walks the bytes again with a SheetDrawer, which fills the canvas and the list of
 * findable names, and sets the notes above the drawing. Ports go into a SignalIndex through
 * AddSignal, and the drawer asks that index for the pages a port lists. A page's ports therefore
 * have to be added before the sheets that refer to them are drawn.
 */
#include "sheetview.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <variant>

#include "linkfile.h"
#include "markup.h"
#include "platform.h"
#include "records.h"
#include "schfile.h"

namespace sheetkit::view {

namespace {

namespace rec = sheetkit::records;

// A tie lists at most this many pages, the highest ones.
constexpr std::size_t kMaxSignalPages = 63;
// Notes stand above the sheet, one line each.
constexpr double kNoteStep = 18;

Point At(const rec::Point& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
Point At(const rec::Offset& o) { return {static_cast<double>(o.dx), static_cast<double>(o.dy)}; }

// Draws the records of one sheet in file order, as they are handed over.
class SheetDrawer {
 public:
  // Keeps references only, so all three arguments must outlive the drawer. `sheet` comes from an
  // earlier, finished walk, because parts look up their symbol names in it.
  SheetDrawer(const rec::Sheet& sheet, const SheetContext& context, DrawnSheet& out)
      : sheet_(sheet), context_(context), out_(out) {}

  // Remembers how long the two lists are, lets the overload for the record's type draw, and stamps
  // whatever was appended with the record's index. This relies on DrawFields adding at the end of
  // the lists only.
  void Take(const rec::Record& record) {
    const std::size_t index = index_++;
    // Stays set, so neither the cut record nor one after it is drawn.
    if (record.cut_off) cut_ = true;
    if (cut_) return;
    const std::size_t spots = out_.canvas.spots.size();
    const std::size_t found = out_.findable.size();
    std::visit([&](const auto& fields) { DrawFields(record, fields); }, record.fields);
    for (std::size_t k = spots; k < out_.canvas.spots.size(); ++k) out_.canvas.spots[k].record = index;
    for (std::size_t k = found; k < out_.findable.size(); ++k) out_.findable[k].record = index;
  }

 private:
  // What `draw` adds to the canvas covers this box.
  template <typename Draw>
  Bounds Measured(Draw&& draw) {
    // The canvas bounds are emptied while `draw` runs, so that they gather this drawing alone,
    // then put back and widened by its box. With bounds 0 to 100 and a drawing from 120 to 150,
    // the box is 120 to 150 and the bounds end as 0 to 150.
    Bounds& bounds = out_.canvas.bounds;
    const Bounds before = bounds;
    bounds = Bounds();
    draw();
    const Bounds box = bounds;
    bounds = before;
    // A drawing that added nothing has no corners to add and leaves the bounds as they were.
    if (!box.empty) {
      bounds.Add(box.left, box.top);
      bounds.Add(box.right, box.bottom);
    }
    return box;
  }

  void DrawFields(const rec::Record&, const rec::TitleBlock& tb) {
    if (framed_) return;  // the first title block gives the frame
    framed_ = true;
    TitleBlockTexts texts;
    // Gives a view into the record without a copy; an absent text becomes an empty one.
    auto text = [](const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); };
    texts.title = text(tb.title);
    texts.document_number = text(tb.document_number);
    texts.revision = text(tb.revision);
    texts.organization = text(tb.organization);
    texts.date = text(tb.date);
    for (std::size_t k = 0; k < texts.address.size(); ++k) texts.address[k] = text(tb.address[k]);
    texts.sheet_number = tb.sheet_number.value_or(0);
    texts.sheet_count = tb.sheet_count.value_or(0);
    DrawFrame(out_.canvas, SheetSizeFor(tb.size_code.value_or(0)), &texts);
  }

  void DrawFields(const rec::Record&, const rec::SheetSymbol& s) {
    // Without a place and a size there is no box to draw, and the symbol is not findable either.
    if (!s.at || !s.width || !s.height) return;
    const std::string file = s.file_name.value_or("");
    const unsigned page = PageOf(file);
    const Bounds box = Measured([&] {
      DrawSheetSymbol(out_.canvas, At(*s.at), *s.width, *s.height, file, s.text.value_or(""), Href(page), page);
    });
    out_.findable.push_back({"sheet", file, s.text.value_or(""), box});
  }

  // Page 0 stands for "no page": it is the answer when there is no lookup function or the file
  // name is empty, and Href turns it into an empty link.
  unsigned PageOf(std::string_view file) const {
    return context_.page_of_file && !file.empty() ? context_.page_of_file(file) : 0;
  }
  std::string Href(unsigned page) const {
    return page != 0 && context_.href ? context_.href(page) : std::string();
  }

  void DrawFields(const rec::Record&, const rec::Part& p) {
    // Counted before the origin test, so that a part which is not drawn still uses up its index.
    // If the second of three parts has no origin, the third still asks for the name at index 2,
    // not 1.
    const std::size_t index = part_index_++;
    if (!p.origin) return;
    std::optional<std::string_view> symbol_name = rec::SymbolName(sheet_, index);
    PartFields part;
    part.origin = At(*p.origin);
    part.reference_offset = p.reference_at ? At(*p.reference_at) : Point{};
    part.value_offset = p.value_at ? At(*p.value_at) : Point{};
    part.orientation = p.orientation.value_or(0);
    const std::uint8_t flags = p.flags.value_or(0);
    // A text that the record lacks counts as hidden, whatever the flags say.
    part.reference_hidden = (flags & kPartReferenceHidden) != 0 || !p.reference;
    part.value_hidden = (flags & kPartValueHidden) != 0 || !p.value;
    part.reference = p.reference ? std::string_view(*p.reference) : std::string_view();
    part.value = p.value ? std::string_view(*p.value) : std::string_view();
    part.symbol_name = symbol_name.value_or("");
    // Stays null without a library or without a name in the table; DrawPart is called all the
    // same, with the name or an empty one.
    const Symbol* symbol = nullptr;
    if (context_.library != nullptr && symbol_name) symbol = FindSymbol(*context_.library, *symbol_name);
    const Bounds box = Measured([&] { DrawPart(out_.canvas, part, symbol); });
    // The search finds a part by its two names when both are there, as WUX.
    if (p.reference && p.value) out_.findable.push_back({"part", *p.reference, *p.value, box});
    // Its attribute fields are found too, each with the part's reference.
    for (const rec::Attribute& attribute : p.attributes) {
      // Attributes are not drawn here and have no box of their own, so a hit points at the whole
      // part.
      if (!attribute.text.empty()) out_.findable.push_back({"attribute", attribute.text, p.reference.value_or(""), box});
    }
  }

  void DrawFields(const rec::Record&, const rec::Line& line) {
    if (line.from && line.to) DrawWire(out_.canvas, At(*line.from), At(*line.to), line.bus);
  }

  void DrawFields(const rec::Record&, const rec::Junction& j) {
    if (j.at) DrawJunction(out_.canvas, At(*j.at));
  }

  void DrawFields(const rec::Record&, const rec::ModulePort& port) {
    // AddSignal asks for the same four fields. The two tests have to agree, or the index would
    // hold ports that are not drawn or lack some that are.
    if (!port.at || !port.length || !port.style || !port.name) return;
    std::vector<unsigned> pages;
    if (context_.signals != nullptr) pages = context_.signals->PagesOf(context_.page, *port.name);
    rec::PortOutline outline = rec::PortOutlineOf(*port.style);
    // An outline pointed at both ends sets both flags; one that is none of the three named here
    // sets neither.
    const bool left = outline == rec::PortOutline::kPointedLeft || outline == rec::PortOutline::kPointedBoth;
    const bool right = outline == rec::PortOutline::kPointedRight || outline == rec::PortOutline::kPointedBoth;
    const Bounds box = Measured(
        [&] { DrawPort(out_.canvas, At(*port.at), *port.length, left, right, *port.name, pages, context_.href); });
    out_.findable.push_back({"port", *port.name, "", box});
  }

  void DrawFields(const rec::Record&, const rec::Label& label) {
    // A label with a name but no position is not drawn, yet it is still listed, with an empty box.
    if (!label.name) return;
    Bounds box;
    if (label.at) box = Measured([&] { DrawLabel(out_.canvas, At(*label.at), label.size.value_or(1), *label.name); });
    out_.findable.push_back({"label", *label.name, "", box});
  }

  void DrawFields(const rec::Record&, const rec::BusEntry& e) {
    if (e.at) DrawBusEntry(out_.canvas, At(*e.at), e.direction.value_or(0));
  }

  void DrawFields(const rec::Record&, const rec::DashedLine& d) {
    if (d.at && d.to) DrawDashedLine(out_.canvas, At(*d.at), At(*d.to));
  }

  void DrawFields(const rec::Record&, const rec::Power& p) {
    if (p.at && p.style) {
      const Bounds box = Measured([&] {
        DrawPower(out_.canvas, At(*p.at), rec::PowerDirectionOf(*p.style), rec::PowerShapeOf(*p.style),
                  p.name.value_or(""));
      });
      // A power symbol without a name is drawn but cannot be searched for.
      if (p.name && !p.name->empty()) out_.findable.push_back({"power", *p.name, "", box});
    }
  }

  void DrawFields(const rec::Record&, const rec::Text& t) {
    if (!t.at || !t.text) return;
    const double size = t.size.value_or(1);
    // Tested before the link mark, so a text on page 1 that has both marks is drawn as a page tie.
    if (!t.text->empty() && t.text->back() == kPageTieMark) {
      DrawPageTie(out_.canvas, At(*t.at), size, *t.text, context_.href);
    } else if (context_.page == 1 && !t.text->empty() && t.text->front() == kLinkMark) {
      // A link text of the root sheet leads to the sheet it names.
      std::string_view name = std::string_view(*t.text).substr(1);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      // `name` is the text without its mark and the blanks after it: a mark followed by "
      // CPU.SCH" asks for "CPU.SCH". Blanks at the end are kept.
      const unsigned page = PageOf(name);
      // The text is drawn whole, mark included; only the lookup uses the shortened name.
      DrawLinkedText(out_.canvas, At(*t.at), *t.text, {size, size < 0, Anchor::kStart, "text"}, Href(page), page);
    } else {
      DrawText(out_.canvas, At(*t.at), *t.text, {size, size < 0, Anchor::kStart, "text"});
    }
  }

  void DrawFields(const rec::Record&, const rec::NoConnect& n) {
    if (n.at) DrawNoConnect(out_.canvas, At(*n.at));
  }

  // Draws nothing, but std::visit needs an overload for each kind of record.
  void DrawFields(const rec::Record&, const rec::End&) {}

  void DrawFields(const rec::Record&, const rec::Unknown&) {}

  const rec::Sheet& sheet_;
  const SheetContext& context_;
  DrawnSheet& out_;
  // Counts the records handed to Take from 0, drawn or not; spots and findable entries carry this
  // number.
  std::size_t index_ = 0;
  // Counts the parts alone, for the symbol name lookup.
  std::size_t part_index_ = 0;
  bool cut_ = false;  // the drawing ends at a record cut off by the end of the file
  bool framed_ = false;
};

// Finds, record by record, what is wrong with a sheet, and its title.
class Examiner {
 public:
  // `facts` is filled in place and must outlive the examiner. With `signed_ok` false, Take ignores
  // the records and Finish writes the only note.
  Examiner(SheetFacts& facts, bool signed_ok) : facts_(facts), signed_ok_(signed_ok) {}

  // Gives a record one damage note at most. The order of the tests matters: a cut-off record is
  // reported as cut off, even if it is also of an unknown type or incomplete.
  void Take(const rec::Record& record) {
    if (!signed_ok_) return;
    const auto at = [&] { return std::to_string(record.offset); };
    if (record.cut_off) {
      Damage([&] {
        return "the record at offset " + at() + " (type " + std::to_string(record.type) +
               ") runs past the end of the file: the drawing ends there";
      });
    } else if (std::holds_alternative<rec::Unknown>(record.fields)) {
      Damage([&] {
        return "the record at offset " + at() + " is of type " + std::to_string(record.type) + ", which no sheet holds";
      });
    } else if (!record.complete && record.type != kEndRecord) {
      // An incomplete end record is not counted as damage.
      Damage([&] {
        return "the " + std::string(KindName(record.type)) + " record at offset " + at() + " is too short for its fields";
      });
    }
    // The first title block names the sheet, as it gives the frame.
    if (const auto* tb = std::get_if<rec::TitleBlock>(&record.fields); tb != nullptr && !titled_) {
      // Set even when the block has no title: the title then stays empty and a later title block
      // does not supply one.
      titled_ = true;
      facts_.title = tb->title.value_or("");
    }
  }

  // After the walk: what the header, the end and the name table say.
  void Finish(const rec::Sheet& sheet, std::string_view name) {
    if (!signed_ok_) {
      facts_.state = SheetState::kNotASheet;
      facts_.notes.push_back(std::string(name) + " is not a schematic file: it does not begin with the signature");
      facts_.note_count = 1;
      return;
    }
    // Returns early, since with a header that is cut short the notes on the end record and the
    // name table would add nothing of use.
    if (sheet.file_size < kHeaderSize) {
      Damage([&] { return "the file ends inside its header, after " + std::to_string(sheet.file_size) + " bytes"; });
      return;
    }
    if (sheet.end == WalkEnd::kDataEnd) {
      Damage([] { return std::string("the sheet has no end record: the file ends after its last record"); });
    }
    if (sheet.table) {
      for (rec::TableProblem problem : sheet.table->problems) Damage([&] { return rec::ProblemWords(sheet, problem); });
    }
  }

 private:
  // Counts a note, and keeps it while a page would show it.
  template <typename Words>
  void Damage(Words&& words) {
    // The wording comes as a function so that it is built only for a note that is kept. The count
    // goes on past that limit, which lets PlaceNotes say how many more there are.
    facts_.state = SheetState::kDamaged;
    if (facts_.notes.size() < kNotesShown) facts_.notes.push_back(words());
    ++facts_.note_count;
  }

  SheetFacts& facts_;
  const bool signed_ok_;
  bool titled_ = false;
};

bool Signed(const std::uint8_t* data, std::size_t size) {
  // The size is tested first because memcmp reads the full length of the signature.
  return size >= kSignature.size() && std::memcmp(data, kSignature.data(), kSignature.size()) == 0;
}

// Has to run after the drawing, since the notes are placed by the bounds of what is on the canvas.
void PlaceNotes(DrawnSheet& sheet) {
  if (sheet.notes.empty()) return;
  std::vector<std::string> lines(sheet.notes.begin(),
                                 sheet.notes.begin() + std::min(sheet.notes.size(), kNotesShown));
  // note_count can be larger than the number of notes kept. If 3 are kept out of 10 counted, a
  // fourth line says "... and 7 more".
  const std::size_t count = std::max(sheet.note_count, sheet.notes.size());
  if (count > lines.size()) lines.push_back("... and " + std::to_string(count - lines.size()) + " more");
  // Both edges are read before the first DrawNote, so that notes already drawn cannot shift the
  // later ones.
  const double top = sheet.canvas.bounds.empty ? 0 : sheet.canvas.bounds.top;
  const double left = sheet.canvas.bounds.empty ? 0 : sheet.canvas.bounds.left;
  // Starts high enough for the last line to stand 10 above the sheet: with 3 lines and top 0 they
  // go to -46, -28 and -10. `lines` is not empty here, so the subtraction cannot wrap.
  double y = top - 10 - kNoteStep * static_cast<double>(lines.size() - 1);
  for (const std::string& line : lines) {
    DrawNote(sheet.canvas, {left, y}, line);
    y += kNoteStep;
  }
}

}  // namespace

// Only queues the port; the tables are brought up to date by the next PagesOf. A port added twice
// is kept twice, which matters when PagesOf looks for a second port on the same page.
void SignalIndex::Add(unsigned page, std::string_view port_name) {
  Signal signal = SignalOf(port_name);
  added_.push_back({std::move(signal.base), signal.lo, signal.hi, page});
  built_ = false;
}

void SignalIndex::Build() const {
  // Ports added after a question join the ones before.
  std::vector<Port> ports;
  ports.reserve(ranges_.size() + added_.size());
  // Unpacks the ports already indexed before the tables they stand in are cleared; the base names
  // are copied for the same reason.
  for (const Base& base : bases_) {
    for (std::uint32_t p = base.first_page; p < base.end_page; ++p) {
      for (std::uint32_t r = pages_[p].first; r < pages_[p].end; ++r) {
        ports.push_back({base.name, ranges_[r].lo, ranges_[r].hi, pages_[p].page});
      }
    }
  }
  ports.insert(ports.end(), std::make_move_iterator(added_.begin()), std::make_move_iterator(added_.end()));
  added_.clear();
  // Brings the ports of a base together, and within it those of a page. PagesOf depends on this
  // order: it searches the bases by name and the ranges of a page by lo, then hi.
  std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
    if (a.base != b.base) return a.base < b.base;
    if (a.page != b.page) return a.page < b.page;
    if (a.lo != b.lo) return a.lo < b.lo;
    return a.hi < b.hi;
  });
  bases_.clear();
  pages_.clear();
  ranges_.clear();
  ranges_.reserve(ports.size());
  // Cuts the sorted ports into runs with half-open ends. Ports A on page 1 twice, A on page 3 and
  // B on page 2 give base A the pages 0 to 2 and ports 0 to 3, and base B the pages 2 to 3 and
  // ports 3 to 4.
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const Port& p = ports[i];
    const bool new_base = i == 0 || p.base != ports[i - 1].base;
    const auto at = static_cast<std::uint32_t>(ranges_.size());
    if (new_base) {
      const auto page_count = static_cast<std::uint32_t>(pages_.size());
      bases_.push_back({p.base, page_count, page_count, at, at, 0, 0});
    }
    // The test for a new base is needed too: two neighbouring bases may have the same page number,
    // and each needs its own entry.
    if (new_base || p.page != ports[i - 1].page) {
      pages_.push_back({p.page, at, at});
      bases_.back().end_page = static_cast<std::uint32_t>(pages_.size());
    }
    ranges_.push_back({p.lo, p.hi});
    pages_.back().end = at + 1;
    bases_.back().end_port = at + 1;
  }
  ports = {};
  std::size_t tree_size = 0;
  for (Base& base : bases_) {
    const std::uint32_t page_count = base.end_page - base.first_page;
    // Finds the fewest levels whose top node spans all pages of the base: 5 pages need 4 levels,
    // with nodes of 1, 2, 4 and 8 pages. Each level holds one entry per port, so 10 ports on 5
    // pages take 40 entries.
    base.levels = 1;
    while ((std::size_t{1} << (base.levels - 1)) < page_count) ++base.levels;
    base.tree_first = tree_size;
    tree_size += std::size_t{base.end_port - base.first_port} * base.levels;
  }
  tree_lo_.assign(tree_size, 0);
  tree_max_hi_.assign(tree_size, 0);
  std::vector<Range> level_ranges, merged;
  // Fills a tree for each base. A node at level L covers 2^L neighbouring pages and holds their
  // ranges sorted by lo, each beside the largest hi so far in that node.
  for (const Base& base : bases_) {
    const std::size_t n = base.end_port - base.first_port;
    const std::uint32_t page_count = base.end_page - base.first_page;
    // A node's ports begin where those of its first page do.
    auto port_at = [&](std::size_t page) {
      // Past the last page this gives n, so a node that is only partly filled ends with the last
      // port.
      return page < page_count ? pages_[base.first_page + page].first - base.first_port : n;
    };
    // Level 0 needs no merging, as the sort above already left the ranges of each page in order of
    // lo.
    level_ranges.assign(ranges_.begin() + base.first_port, ranges_.begin() + base.end_port);
    for (unsigned level = 0; level < base.levels; ++level) {
      if (level > 0) {
        merged.resize(n);
        for (std::size_t from = 0; from < page_count; from += std::size_t{1} << level) {
          const std::size_t first = port_at(from);
          const std::size_t middle = port_at(from + (std::size_t{1} << (level - 1)));
          const std::size_t end = port_at(from + (std::size_t{1} << level));
          // Joins the two child nodes, each sorted at the level below. Where the right child lies
          // past the last page, middle and end are both n and the left one is simply copied.
          std::merge(level_ranges.begin() + static_cast<std::ptrdiff_t>(first),
                     level_ranges.begin() + static_cast<std::ptrdiff_t>(middle),
                     level_ranges.begin() + static_cast<std::ptrdiff_t>(middle),
                     level_ranges.begin() + static_cast<std::ptrdiff_t>(end),
                     merged.begin() + static_cast<std::ptrdiff_t>(first),
                     [](const Range& a, const Range& b) { return a.lo < b.lo; });
        }
        level_ranges.swap(merged);
      }
      std::uint16_t* lo = tree_lo_.data() + base.tree_first + level * n;
      std::uint16_t* max_hi = tree_max_hi_.data() + base.tree_first + level * n;
      for (std::size_t from = 0; from < page_count; from += std::size_t{1} << level) {
        const std::size_t first = port_at(from), end = port_at(from + (std::size_t{1} << level));
        for (std::size_t i = first; i < end; ++i) {
          lo[i] = level_ranges[i].lo;
          // The running maximum starts afresh at each node. Ranges 0..7, 2..3 and 5..5 give 7, 7,
          // 7; for a query of 4..4 the first two have lo up to 4, and their maximum 7 shows an
          // overlap.
          max_hi[i] = i == first ? level_ranges[i].hi : std::max(max_hi[i - 1], level_ranges[i].hi);
        }
      }
    }
  }
  built_ = true;
}

// Gives, in ascending order, the pages that hold a port of the same base with an overlapping
// range. The list is empty for a base the index does not know.
std::vector<unsigned> SignalIndex::PagesOf(unsigned page, std::string_view port_name) const {
  // Builds the tables on the first question after an Add. This changes members although the method
  // is const, so that call must not run at the same time as another on the same index.
  if (!built_) Build();
  const Signal signal = SignalOf(port_name);
  std::vector<unsigned> pages;
  auto base = std::lower_bound(bases_.begin(), bases_.end(), signal.base,
                               [](const Base& b, const std::string& name) { return b.name < name; });
  if (base == bases_.end() || base->name != signal.base) return pages;
  const std::size_t n = base->end_port - base->first_port;
  const std::uint32_t page_count = base->end_page - base->first_page;
  auto port_at = [&](std::size_t at) {
    return at < page_count ? pages_[base->first_page + at].first - base->first_port : n;
  };
  // The port's own page counts when a port there other than the port itself
  // overlaps it. The leaf's ranges stand by lo, then hi: one with the very
  // range of the port may be the port itself (a port the index was not
  // given has none there), and those after it with lo not above its hi
  // overlap it, as does one before it whose hi is not below its lo.
  auto another_overlaps = [&](const Page& at) {
    // Level 0 stands first in the base's part of the tree, so no level offset is added here.
    const std::uint16_t* max_hi = tree_max_hi_.data() + base->tree_first;
    const auto r0 = ranges_.begin() + at.first, r1 = ranges_.begin() + at.end;
    const auto own = std::lower_bound(r0, r1, signal, [](const Range& a, const Signal& s) {
      return a.lo != s.lo ? a.lo < s.lo : a.hi < s.hi;
    });
    // `visit` asks only about a page where some range overlaps. If none there equals the port's
    // own range, the one that overlaps must be another port.
    if (own == r1 || own->lo != signal.lo || own->hi != signal.hi) return true;
    // Also catches a second port with the very same range, since lower_bound stops at the first of
    // equal ones.
    if (own + 1 != r1 && (own + 1)->lo <= signal.hi) return true;
    const auto k = static_cast<std::size_t>(own - ranges_.begin()) - base->first_port;
    // The test against r0 comes first: for the first range of a page, k - 1 would point outside
    // that page's entries.
    return own != r0 && max_hi[k - 1] >= signal.lo;
  };
  // From the highest pages down; one page more than a list holds is looked
  // for, since the port's own may drop out.
  std::size_t found = 0;
  auto visit = [&](auto& self, unsigned level, std::size_t node) -> void {
    if (found > kMaxSignalPages) return;
    const std::size_t first = port_at(node << level), end = port_at((node + 1) << level);
    const std::uint16_t* lo = tree_lo_.data() + base->tree_first + level * n;
    const std::uint16_t* max_hi = tree_max_hi_.data() + base->tree_first + level * n;
    const std::size_t below = static_cast<std::size_t>(std::upper_bound(lo + first, lo + end, signal.hi) - lo);
    // The ranges before `below` start no later than the signal ends; if their largest hi lies
    // before its lo, nothing in this node overlaps. A child past the last page has no ranges and
    // returns here as well.
    if (below == first || max_hi[below - 1] < signal.lo) return;
    if (level > 0) {
      // The right child holds the higher pages, so it goes first; otherwise the limit would keep
      // the lowest pages.
      self(self, level - 1, 2 * node + 1);
      self(self, level - 1, 2 * node);
      return;
    }
    const Page& at = pages_[base->first_page + node];
    // Counted before the port's own page may be dropped: 64 pages found with that one among them
    // still leave 63 for the list.
    ++found;
    if (at.page == page && !another_overlaps(at)) return;
    if (pages.size() < kMaxSignalPages) pages.push_back(at.page);
  };
  visit(visit, base->levels - 1, 0);
  std::reverse(pages.begin(), pages.end());
  return pages;
}

// Examines without drawing. `also` is called with each record after the examiner has seen it, so a
// caller can gather more, such as signals, in the same walk; it is not called when the signature
// is missing.
SheetFacts ExamineSheet(std::uint8_t* data, std::size_t size, std::string_view name,
                        const std::function<void(const rec::Record&)>& also) {
  SheetFacts facts;
  const bool signed_ok = Signed(data, size);
  Examiner examiner(facts, signed_ok);
  const rec::Sheet sheet = rec::DecodeSheet(data, size, [&](rec::Record& record) {
    examiner.Take(record);
    if (also && signed_ok) also(record);
  });
  examiner.Finish(sheet, name);
  return facts;
}

DrawnSheet DrawSheet(std::uint8_t* data, std::size_t size, std::string_view name,
                     const SheetContext& context) {
  DrawnSheet out;
  SheetFacts facts;
  Examiner examiner(facts, Signed(data, size));
  // The walk that draws comes second: a part's symbol name stands in the
  // table behind the records.
  const rec::Sheet sheet = rec::DecodeSheet(data, size, [&](rec::Record& record) { examiner.Take(record); });
  examiner.Finish(sheet, name);
  out.state = facts.state;
  // Moved out only after Finish, which may still add notes to these facts.
  out.notes = std::move(facts.notes);
  out.note_count = facts.note_count;
  out.title = std::move(facts.title);
  if (out.state != SheetState::kNotASheet) {
    // Gets the sheet of the first walk, whose name table is complete by now; what the second walk
    // returns is not needed.
    SheetDrawer drawer(sheet, context, out);
    rec::DecodeSheet(data, size, [&](rec::Record& record) { drawer.Take(record); });
  }
  // Also runs for data that is not a sheet: the canvas is then empty and shows the note alone.
  PlaceNotes(out);
  return out;
}

DrawnSheet UnreadableSheet(std::string_view name, std::string_view message) {
  DrawnSheet out;
  out.state = SheetState::kUnreadable;
  std::string_view text = message;
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  // The line breaks in front of the message were dropped so that it follows on the same line. On
  // the empty canvas this single note is placed at 0, -10.
  out.notes.push_back(std::string(name) + " could not be read: " + std::string(text));
  out.note_count = 1;
  PlaceNotes(out);
  return out;
}

// Both parts are escaped before they are joined, so the title is already markup when it is handed
// to SvgDocument.
std::string SheetSvg(const DrawnSheet& sheet, std::string_view name) {
  // The file name as the file system gives it, the title as sheet bytes.
  std::string title = MarkupName(name);
  if (!sheet.title.empty()) title += " - " + MarkupText(sheet.title);
  return SvgDocument(sheet.canvas, title);
}

// Takes any record and passes over those that are not ports, so it can be called for each record
// of a walk.
void AddSignal(SignalIndex& signals, unsigned page, const rec::Record& record) {
  if (const auto* port = std::get_if<rec::ModulePort>(&record.fields)) {
    if (port->at && port->length && port->style && port->name) signals.Add(page, *port->name);
  }
}

void AddSignals(SignalIndex& signals, unsigned page, const rec::Sheet& sheet) {
  // A sheet without the signature adds nothing, just as DrawSheet draws no records for one.
  if (!sheet.header.signature_ok) return;
  for (const rec::Record& record : sheet.records) AddSignal(signals, page, record);
}

}  // namespace sheetkit::view
