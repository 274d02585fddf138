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

// Draws the records of one sheet in file order.
class SheetDrawer {
 public:
  SheetDrawer(const rec::Sheet& sheet, const SheetContext& context, DrawnSheet& out)
      : sheet_(sheet), context_(context), out_(out) {}

  void Draw() {
    for (std::size_t i = 0; i < sheet_.records.size(); ++i) {
      const rec::Record& record = sheet_.records[i];
      if (record.cut_off) break;
      record_ = i;
      const std::size_t spots = out_.canvas.spots.size();
      const std::size_t found = out_.findable.size();
      std::visit([&](const auto& fields) { DrawFields(record, fields); }, record.fields);
      for (std::size_t k = spots; k < out_.canvas.spots.size(); ++k) out_.canvas.spots[k].record = i;
      for (std::size_t k = found; k < out_.findable.size(); ++k) out_.findable[k].record = i;
    }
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
    // Only its place is known: a short dashed stroke marks it.
    if (d.at) DrawDashedLine(out_.canvas, At(*d.at), {At(*d.at).x + 20, At(*d.at).y});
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
  std::size_t part_index_ = 0;
  std::size_t record_ = 0;
  bool framed_ = false;
};

void PlaceNotes(DrawnSheet& sheet) {
  if (sheet.notes.empty()) return;
  std::vector<std::string> lines(sheet.notes.begin(),
                                 sheet.notes.begin() + std::min(sheet.notes.size(), kNotesShown));
  if (sheet.notes.size() > kNotesShown) {
    lines.push_back("... and " + std::to_string(sheet.notes.size() - kNotesShown) + " more");
  }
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
  std::vector<Range>& ranges = by_base_[signal.base];
  for (Range& range : ranges) {
    if (range.lo == signal.lo && range.hi == signal.hi) {
      ++range.ports_on_page[page];
      return;
    }
  }
  ranges.push_back({signal.lo, signal.hi, {{page, 1}}});
}

std::vector<unsigned> SignalIndex::PagesOf(unsigned page, std::string_view port_name) const {
  Signal signal = SignalOf(port_name);
  std::vector<unsigned> pages;
  auto it = by_base_.find(signal.base);
  if (it == by_base_.end()) return pages;
  for (const Range& range : it->second) {
    if (!SameSignal(signal, {signal.base, range.lo, range.hi})) continue;
    const bool own = range.lo == signal.lo && range.hi == signal.hi;
    for (const auto& [other_page, ports] : range.ports_on_page) {
      // The port itself is one of its range's ports on its own page.
      if (own && other_page == page && ports < 2) continue;
      pages.push_back(other_page);
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.size() > kMaxSignalPages) pages.erase(pages.begin(), pages.end() - kMaxSignalPages);
  return pages;
}

SheetFacts ExamineSheet(const rec::Sheet& sheet, std::string_view name) {
  SheetFacts facts;
  if (!sheet.header.signature_ok) {
    facts.state = SheetState::kNotASheet;
    facts.notes.push_back(std::string(name) + " is not a schematic file: it does not begin with the signature");
    return facts;
  }
  bool titled = false;
  auto damage = [&](std::string note) {
    facts.state = SheetState::kDamaged;
    facts.notes.push_back(std::move(note));
  };
  for (const rec::Record& record : sheet.records) {
    const std::string at = std::to_string(record.offset);
    if (record.cut_off) {
      damage("the record at offset " + at + " (type " + std::to_string(record.type) +
             ") runs past the end of the file: the drawing ends there");
    } else if (std::holds_alternative<rec::Unknown>(record.fields)) {
      damage("the record at offset " + at + " is of type " + std::to_string(record.type) +
             ", which no sheet holds");
    } else if (!record.complete && record.type != kEndRecord) {
      damage("the " + std::string(KindName(record.type)) + " record at offset " + at +
             " is too short for its fields");
    }
    // The first title block names the sheet, as it gives the frame.
    if (const auto* tb = std::get_if<rec::TitleBlock>(&record.fields); tb != nullptr && !titled) {
      titled = true;
      facts.title = tb->title.value_or("");
    }
  }
  if (sheet.file_size < kHeaderSize) {
    damage("the file ends inside its header, after " + std::to_string(sheet.file_size) + " bytes");
    return facts;
  }
  if (sheet.end == WalkEnd::kDataEnd) damage("the sheet has no end record: the file ends after its last record");
  if (sheet.table) {
    for (rec::TableProblem problem : sheet.table->problems) damage(rec::ProblemWords(sheet, problem));
  }
  return facts;
}

DrawnSheet DrawSheet(std::uint8_t* data, std::size_t size, std::string_view name,
                     const SheetContext& context) {
  DrawnSheet out;
  rec::Sheet sheet = rec::DecodeSheet(data, size);
  SheetFacts facts = ExamineSheet(sheet, name);
  out.state = facts.state;
  out.notes = std::move(facts.notes);
  out.title = std::move(facts.title);
  if (out.state != SheetState::kNotASheet) SheetDrawer(sheet, context, out).Draw();
  PlaceNotes(out);
  return out;
}

DrawnSheet UnreadableSheet(std::string_view name, std::string_view message) {
  DrawnSheet out;
  out.state = SheetState::kUnreadable;
  std::string_view text = message;
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  out.notes.push_back(std::string(name) + " could not be read: " + std::string(text));
  PlaceNotes(out);
  return out;
}

std::string SheetSvg(const DrawnSheet& sheet, std::string_view name) {
  std::string title(name);
  if (!sheet.title.empty()) title += " - " + sheet.title;
  return SvgDocument(sheet.canvas, title);
}

void AddSignals(SignalIndex& signals, unsigned page, const rec::Sheet& sheet) {
  if (!sheet.header.signature_ok) return;
  for (const rec::Record& record : sheet.records) {
    if (const auto* port = std::get_if<rec::ModulePort>(&record.fields)) {
      if (port->at && port->length && port->style && port->name) signals.Add(page, *port->name);
    }
  }
}

}  // namespace sheetkit::view
