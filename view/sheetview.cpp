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
  SheetDrawer(const rec::Sheet& sheet, const SheetContext& context, DrawnSheet& out)
      : sheet_(sheet), context_(context), out_(out) {}

  void Take(const rec::Record& record) {
    const std::size_t index = index_++;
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
    Bounds& bounds = out_.canvas.bounds;
    const Bounds before = bounds;
    bounds = Bounds();
    draw();
    const Bounds box = bounds;
    bounds = before;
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
    if (!s.at || !s.width || !s.height) return;
    const std::string file = s.file_name.value_or("");
    const unsigned page = PageOf(file);
    const Bounds box = Measured([&] {
      DrawSheetSymbol(out_.canvas, At(*s.at), *s.width, *s.height, file, s.text.value_or(""), Href(page), page);
    });
    out_.findable.push_back({"sheet", file, s.text.value_or(""), box});
  }

  unsigned PageOf(std::string_view file) const {
    return context_.page_of_file && !file.empty() ? context_.page_of_file(file) : 0;
  }
  std::string Href(unsigned page) const {
    return page != 0 && context_.href ? context_.href(page) : std::string();
  }

  void DrawFields(const rec::Record&, const rec::Part& p) {
    const std::size_t index = part_index_++;
    if (!p.origin) return;
    std::optional<std::string_view> symbol_name = rec::SymbolName(sheet_, index);
    PartFields part;
    part.origin = At(*p.origin);
    part.reference_offset = p.reference_at ? At(*p.reference_at) : Point{};
    part.value_offset = p.value_at ? At(*p.value_at) : Point{};
    part.orientation = p.orientation.value_or(0);
    const std::uint8_t flags = p.flags.value_or(0);
    part.reference_hidden = (flags & kPartReferenceHidden) != 0 || !p.reference;
    part.value_hidden = (flags & kPartValueHidden) != 0 || !p.value;
    part.reference = p.reference ? std::string_view(*p.reference) : std::string_view();
    part.value = p.value ? std::string_view(*p.value) : std::string_view();
    part.symbol_name = symbol_name.value_or("");
    const Symbol* symbol = nullptr;
    if (context_.library != nullptr && symbol_name) symbol = FindSymbol(*context_.library, *symbol_name);
    const Bounds box = Measured([&] { DrawPart(out_.canvas, part, symbol); });
    // The search finds a part by its two names when both are there, as WUX.
    if (p.reference && p.value) out_.findable.push_back({"part", *p.reference, *p.value, box});
    // Its attribute fields are found too, each with the part's reference.
    for (const rec::Attribute& attribute : p.attributes) {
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
    if (!port.at || !port.length || !port.style || !port.name) return;
    std::vector<unsigned> pages;
    if (context_.signals != nullptr) pages = context_.signals->PagesOf(context_.page, *port.name);
    rec::PortOutline outline = rec::PortOutlineOf(*port.style);
    const bool left = outline == rec::PortOutline::kPointedLeft || outline == rec::PortOutline::kPointedBoth;
    const bool right = outline == rec::PortOutline::kPointedRight || outline == rec::PortOutline::kPointedBoth;
    const Bounds box = Measured(
        [&] { DrawPort(out_.canvas, At(*port.at), *port.length, left, right, *port.name, pages, context_.href); });
    out_.findable.push_back({"port", *port.name, "", box});
  }

  void DrawFields(const rec::Record&, const rec::Label& label) {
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
      if (p.name && !p.name->empty()) out_.findable.push_back({"power", *p.name, "", box});
    }
  }

  void DrawFields(const rec::Record&, const rec::Text& t) {
    if (!t.at || !t.text) return;
    const double size = t.size.value_or(1);
    if (!t.text->empty() && t.text->back() == kPageTieMark) {
      DrawPageTie(out_.canvas, At(*t.at), size, *t.text, context_.href);
    } else if (context_.page == 1 && !t.text->empty() && t.text->front() == kLinkMark) {
      // A link text of the root sheet leads to the sheet it names.
      std::string_view name = std::string_view(*t.text).substr(1);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      const unsigned page = PageOf(name);
      DrawLinkedText(out_.canvas, At(*t.at), *t.text, {size, size < 0, Anchor::kStart, "text"}, Href(page), page);
    } else {
      DrawText(out_.canvas, At(*t.at), *t.text, {size, size < 0, Anchor::kStart, "text"});
    }
  }

  void DrawFields(const rec::Record&, const rec::NoConnect& n) {
    if (n.at) DrawNoConnect(out_.canvas, At(*n.at));
  }

  void DrawFields(const rec::Record&, const rec::End&) {}

  void DrawFields(const rec::Record&, const rec::Unknown&) {}

  const rec::Sheet& sheet_;
  const SheetContext& context_;
  DrawnSheet& out_;
  std::size_t index_ = 0;
  std::size_t part_index_ = 0;
  bool cut_ = false;  // the drawing ends at a record cut off by the end of the file
  bool framed_ = false;
};

// Finds, record by record, what is wrong with a sheet, and its title.
class Examiner {
 public:
  Examiner(SheetFacts& facts, bool signed_ok) : facts_(facts), signed_ok_(signed_ok) {}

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
      Damage([&] {
        return "the " + std::string(KindName(record.type)) + " record at offset " + at() + " is too short for its fields";
      });
    }
    // The first title block names the sheet, as it gives the frame.
    if (const auto* tb = std::get_if<rec::TitleBlock>(&record.fields); tb != nullptr && !titled_) {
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
    facts_.state = SheetState::kDamaged;
    if (facts_.notes.size() < kNotesShown) facts_.notes.push_back(words());
    ++facts_.note_count;
  }

  SheetFacts& facts_;
  const bool signed_ok_;
  bool titled_ = false;
};

bool Signed(const std::uint8_t* data, std::size_t size) {
  return size >= kSignature.size() && std::memcmp(data, kSignature.data(), kSignature.size()) == 0;
}

void PlaceNotes(DrawnSheet& sheet) {
  if (sheet.notes.empty()) return;
  std::vector<std::string> lines(sheet.notes.begin(),
                                 sheet.notes.begin() + std::min(sheet.notes.size(), kNotesShown));
  const std::size_t count = std::max(sheet.note_count, sheet.notes.size());
  if (count > lines.size()) lines.push_back("... and " + std::to_string(count - lines.size()) + " more");
  const double top = sheet.canvas.bounds.empty ? 0 : sheet.canvas.bounds.top;
  const double left = sheet.canvas.bounds.empty ? 0 : sheet.canvas.bounds.left;
  double y = top - 10 - kNoteStep * static_cast<double>(lines.size() - 1);
  for (const std::string& line : lines) {
    DrawNote(sheet.canvas, {left, y}, line);
    y += kNoteStep;
  }
}

}  // namespace

void SignalIndex::Add(unsigned page, std::string_view port_name) {
  Signal signal = SignalOf(port_name);
  added_.push_back({std::move(signal.base), signal.lo, signal.hi, page});
  built_ = false;
}

void SignalIndex::Build() const {
  // Ports added after a question join the ones before.
  std::vector<Port> ports;
  for (std::size_t b = 0; b < bases_.size(); ++b) {
    for (std::uint32_t g = bases_[b].first_group; g < bases_[b].end_group; ++g) {
      for (std::uint32_t p = groups_[g].first_page; p < groups_[g].end_page; ++p) {
        for (std::uint32_t n = 0; n < pages_[p].ports; ++n) {
          ports.push_back({bases_[b].name, groups_[g].lo, groups_[g].hi, pages_[p].page});
        }
      }
    }
  }
  ports.insert(ports.end(), std::make_move_iterator(added_.begin()), std::make_move_iterator(added_.end()));
  added_.clear();
  std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
    if (a.base != b.base) return a.base < b.base;
    if (a.lo != b.lo) return a.lo < b.lo;
    if (a.hi != b.hi) return a.hi < b.hi;
    return a.page < b.page;
  });
  bases_.clear();
  groups_.clear();
  pages_.clear();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const Port& p = ports[i];
    const bool new_base = i == 0 || p.base != ports[i - 1].base;
    const bool new_group = new_base || p.lo != ports[i - 1].lo || p.hi != ports[i - 1].hi;
    const auto group_count = static_cast<std::uint32_t>(groups_.size());
    if (new_base) bases_.push_back({p.base, group_count, group_count});
    if (new_group) {
      groups_.push_back({p.lo, p.hi, static_cast<std::uint32_t>(pages_.size()), 0});
      bases_.back().end_group = group_count + 1;
    }
    if (new_group || p.page != ports[i - 1].page) pages_.push_back({p.page, 0});
    ++pages_.back().ports;
    groups_.back().end_page = static_cast<std::uint32_t>(pages_.size());
  }
  leaves_ = 1;
  while (leaves_ < groups_.size()) leaves_ *= 2;
  max_hi_.assign(2 * leaves_, 0);
  for (std::size_t g = 0; g < groups_.size(); ++g) max_hi_[leaves_ + g] = groups_[g].hi;
  for (std::size_t n = leaves_ - 1; n > 0; --n) max_hi_[n] = std::max(max_hi_[2 * n], max_hi_[2 * n + 1]);
  merged_of_.assign(groups_.size(), Merged{});
  merged_.clear();
  built_ = true;
}

void SignalIndex::Collect(std::uint16_t lo, std::size_t from, std::size_t to, std::size_t node,
                          std::size_t node_from, std::size_t node_to) const {
  if (node_to <= from || to <= node_from || max_hi_[node] < lo) return;
  if (node >= leaves_) {
    const Group& g = groups_[node - leaves_];
    cursors_.emplace_back(g.end_page, g.first_page);
    return;
  }
  const std::size_t middle = (node_from + node_to) / 2;
  Collect(lo, from, to, 2 * node, node_from, middle);
  Collect(lo, from, to, 2 * node + 1, middle, node_to);
}

void SignalIndex::MergeOverlapping(std::uint16_t lo, std::size_t from, std::size_t to) const {
  cursors_.clear();
  if (from < to) Collect(lo, from, to, 1, 0, leaves_);
  // A heap of the groups' next pages, highest on top; a cursor stands one
  // past its next page and walks down to its group's first.
  auto lower = [this](const auto& a, const auto& b) { return pages_[a.first - 1].page < pages_[b.first - 1].page; };
  std::make_heap(cursors_.begin(), cursors_.end(), lower);
  std::size_t taken = 0;
  while (!cursors_.empty()) {
    std::pop_heap(cursors_.begin(), cursors_.end(), lower);
    auto& cursor = cursors_.back();
    const PageCount& at = pages_[--cursor.first];
    if (taken > 0 && merged_.back().page == at.page) {
      merged_.back().ports += at.ports;
    } else if (taken == kMaxSignalPages + 1) {
      break;  // one page more than a list holds: the port's own may drop out
    } else {
      merged_.push_back(at);
      ++taken;
    }
    if (cursor.first == cursor.second) {
      cursors_.pop_back();
    } else {
      std::push_heap(cursors_.begin(), cursors_.end(), lower);
    }
  }
}

std::vector<unsigned> SignalIndex::PagesOf(unsigned page, std::string_view port_name) const {
  if (!built_) Build();
  const Signal signal = SignalOf(port_name);
  std::vector<unsigned> pages;
  auto base = std::lower_bound(bases_.begin(), bases_.end(), signal.base,
                               [](const Base& b, const std::string& name) { return b.name < name; });
  if (base == bases_.end() || base->name != signal.base) return pages;
  // The groups of the base name whose lo is not above the port's hi.
  const auto first = groups_.begin() + base->first_group;
  const auto end = groups_.begin() + base->end_group;
  const auto last = std::upper_bound(first, end, signal.hi, [](std::uint16_t hi, const Group& g) { return hi < g.lo; });
  const auto own = std::lower_bound(first, end, signal, [](const Group& g, const Signal& s) {
    return g.lo != s.lo ? g.lo < s.lo : g.hi < s.hi;
  });
  const bool has_own = own != end && own->lo == signal.lo && own->hi == signal.hi;
  std::uint32_t merged_first = 0, merged_end = 0;
  const auto from = static_cast<std::size_t>(first - groups_.begin());
  const auto to = static_cast<std::size_t>(last - groups_.begin());
  if (has_own) {
    Merged& merged = merged_of_[static_cast<std::size_t>(own - groups_.begin())];
    if (!merged.done) {
      merged.first = static_cast<std::uint32_t>(merged_.size());
      MergeOverlapping(signal.lo, from, to);
      merged.end = static_cast<std::uint32_t>(merged_.size());
      merged.done = true;
    }
    merged_first = merged.first;
    merged_end = merged.end;
  } else {
    // A port the index was not given: its pages are worked out, not kept.
    const std::size_t size = merged_.size();
    MergeOverlapping(signal.lo, from, to);
    for (std::size_t i = size; i < merged_.size(); ++i) pages.push_back(merged_[i].page);
    merged_.resize(size);
    if (pages.size() > kMaxSignalPages) pages.resize(kMaxSignalPages);
    std::reverse(pages.begin(), pages.end());
    return pages;
  }
  // The port itself is one of its group's ports on its own page.
  std::uint32_t own_on_page = 0;
  {
    const auto p0 = pages_.begin() + own->first_page, p1 = pages_.begin() + own->end_page;
    const auto at = std::lower_bound(p0, p1, page, [](const PageCount& c, unsigned n) { return c.page < n; });
    if (at != p1 && at->page == page) own_on_page = 1;
  }
  for (std::uint32_t i = merged_first; i < merged_end && pages.size() < kMaxSignalPages; ++i) {
    if (merged_[i].page == page && merged_[i].ports <= own_on_page) continue;
    pages.push_back(merged_[i].page);
  }
  std::reverse(pages.begin(), pages.end());
  return pages;
}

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
  out.notes = std::move(facts.notes);
  out.note_count = facts.note_count;
  out.title = std::move(facts.title);
  if (out.state != SheetState::kNotASheet) {
    SheetDrawer drawer(sheet, context, out);
    rec::DecodeSheet(data, size, [&](rec::Record& record) { drawer.Take(record); });
  }
  PlaceNotes(out);
  return out;
}

DrawnSheet UnreadableSheet(std::string_view name, std::string_view message) {
  DrawnSheet out;
  out.state = SheetState::kUnreadable;
  std::string_view text = message;
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  out.notes.push_back(std::string(name) + " could not be read: " + std::string(text));
  out.note_count = 1;
  PlaceNotes(out);
  return out;
}

std::string SheetSvg(const DrawnSheet& sheet, std::string_view name) {
  // The file name as the file system gives it, the title as sheet bytes.
  std::string title = MarkupName(name);
  if (!sheet.title.empty()) title += " - " + MarkupText(sheet.title);
  return SvgDocument(sheet.canvas, title);
}

void AddSignal(SignalIndex& signals, unsigned page, const rec::Record& record) {
  if (const auto* port = std::get_if<rec::ModulePort>(&record.fields)) {
    if (port->at && port->length && port->style && port->name) signals.Add(page, *port->name);
  }
}

void AddSignals(SignalIndex& signals, unsigned page, const rec::Sheet& sheet) {
  if (!sheet.header.signature_ok) return;
  for (const rec::Record& record : sheet.records) AddSignal(signals, page, record);
}

}  // namespace sheetkit::view
