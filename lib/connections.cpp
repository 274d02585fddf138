/*
 * Works out which wires, buses, pins, ports, power objects and names of a schematic design belong
 * to one net. ConnectPage joins what touches on a single sheet and numbers that page's local nets;
 * ExaminePage adds the names those nets carry and works from its arguments alone, so pages can be
 * examined side by side. DesignBuilder then takes the examined pages one by one in page order and
 * joins their local nets through shared names in one union over the design. Finish turns the
 * resulting sets into ordered nets, buses and problems and empties the builder. ReadDesign and
 * BuildDesign drive these steps through a Pipeline, and the page number used for examining must be
 * the one the builder gives when the page is added.
 */
#include "connections.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>

#include "linkfile.h"
#include "parallel.h"
#include "platform.h"
#include "schfile.h"

namespace sheetkit::nets {

namespace rec = sheetkit::records;

namespace {

// A union of sets over 0 .. n - 1, each set found by its least member's
// root chain (union by size, paths halved).
class Unions {
 public:
  explicit Unions(std::size_t n = 0) { Grow(n); }
  // Grows but never shrinks: each new element starts as its own root with size 1, and the sets
  // already there stay as they are.
  void Grow(std::size_t n) {
    std::size_t old = parent_.size();
    if (n <= old) return;
    parent_.resize(n);
    size_.resize(n, 1);
    std::iota(parent_.begin() + static_cast<std::ptrdiff_t>(old), parent_.end(), old);
  }
  std::size_t Add() {
    Grow(parent_.size() + 1);
    return parent_.size() - 1;
  }
  // Each step hangs x on its grandparent: the chain 5 -> 4 -> 3 -> 2 becomes 5 -> 3 -> 2 after
  // Find(5). Since this writes to parent_, Find and Join must not run beside any other use of the
  // same object.
  std::size_t Find(std::size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  // The same without shortening the way, so that threads may ask at once.
  std::size_t Root(std::size_t x) const {
    while (parent_[x] != x) x = parent_[x];
    return x;
  }
  void Join(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    // The larger set keeps its root, which keeps the chains short. The root is therefore not
    // necessarily the least member, so code that needs a stable number must go by the elements in
    // order and not by the root.
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }
  std::size_t Size() const { return parent_.size(); }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

// Pages examined at once: enough to keep every worker busy, few enough that
// a design costs a few of its pages beside its nets; and sheet bytes in hand
// beyond one page, so that a design of large sheets costs a few of them.
std::size_t PagesInHand(unsigned workers) { return 4 * static_cast<std::size_t>(workers); }
// 4 MiB of sheet bytes, used by ReadDesign as the pipeline's limit on weight.
constexpr std::size_t kBytesInHand = std::size_t{4} << 20;

// Packs y into the high half and x into the low half, so sorted keys run row by row: x 3, y 2
// gives 0x0000000200000003. The casts through uint32 keep a negative x from spilling into the half
// of y; they also make negative coordinates sort after positive ones, so whoever searches a list
// in key order must compare keys and not coordinates.
std::uint64_t KeyOf(SheetPoint p) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.y)) << 32) |
         static_cast<std::uint32_t>(p.x);
}

SheetPoint ToSheet(const rec::Point& p) { return {p.x, p.y}; }

// A wire or bus line of the page. `record` is its index in the sheet's records and at the same
// time its element in the page's unions.
struct Segment {
  std::size_t record = 0;
  SheetPoint a, b;
  bool bus = false;
};

// True when `p` lies on the segment, its ends included.
bool OnSegment(const Segment& s, SheetPoint p) {
  // The cross product is 0 exactly when `p` is on the endless line through both ends; the box test
  // below then cuts that line to the segment. For (0,0) to (20,10), the point (10,5) gives 20*5 -
  // 10*10 = 0 and is inside the box, while (30,15) also gives 0 but is outside.
  const std::int64_t cross = static_cast<std::int64_t>(s.b.x - s.a.x) * (p.y - s.a.y) -
                             static_cast<std::int64_t>(s.b.y - s.a.y) * (p.x - s.a.x);
  if (cross != 0) return false;
  return p.x >= std::min(s.a.x, s.b.x) && p.x <= std::max(s.a.x, s.b.x) &&
         p.y >= std::min(s.a.y, s.b.y) && p.y <= std::max(s.a.y, s.b.y);
}

// A segment whose two ends coincide has no interior: the only point on it is its end.
bool Interior(const Segment& s, SheetPoint p) { return p != s.a && p != s.b && OnSegment(s, p); }

// The segments of one page, found by their ends and by the points they pass:
// sorted tables searched by halving, so that a page costs no allocation per
// point looked at.
class SegmentIndex {
 public:
  // Keeps a reference to `segments` and stores indices into it, so the vector must outlive the
  // index and must not change meanwhile.
  explicit SegmentIndex(const std::vector<Segment>& segments) : segments_(segments) {
    std::vector<std::pair<std::uint64_t, std::size_t>> ends;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      ends.emplace_back(KeyOf(s.a), i);
      // A segment with both ends on one point is entered once. Otherwise it would count as two
      // ends there and look as if it met another segment.
      if (s.b != s.a) ends.emplace_back(KeyOf(s.b), i);
      if (s.a.y == s.b.y) {
        rows_.push_back({s.a.y, std::min(s.a.x, s.b.x), i});
      } else if (s.a.x == s.b.x) {
        columns_.push_back({s.a.x, std::min(s.a.y, s.b.y), i});
      } else {
        slanted_.push_back(i);
      }
    }
    // The pairs sort by key first and by segment index second, which is what puts the segments of
    // one point in record order for EndingAt.
    std::sort(ends.begin(), ends.end());
    std::sort(rows_.begin(), rows_.end());
    std::sort(columns_.begin(), columns_.end());
    // Must follow the sorting: Spans opens a new entry whenever the line changes, so the segments
    // of a line have to stand together.
    Spans(rows_, row_spans_);
    Spans(columns_, column_spans_);
    end_keys_.reserve(ends.size());
    end_segments_.reserve(ends.size());
    for (const auto& [key, i] : ends) {
      end_keys_.push_back(key);
      end_segments_.push_back(i);
    }
  }
  // The segments with an end at `p`, in record order.
  std::span<const std::size_t> EndingAt(SheetPoint p) const {
    const std::uint64_t key = KeyOf(p);
    auto [from, to] = std::equal_range(end_keys_.begin(), end_keys_.end(), key);
    // Both tables run in parallel, so the range of equal keys is also the range of segment
    // indices. The span is empty when nothing ends at `p`, and it points into the index, so it
    // stands as long as the index does.
    return {end_segments_.data() + (from - end_keys_.begin()), static_cast<std::size_t>(to - from)};
  }
  // The segments that pass through `p` between their ends, in record order.
  // The list stands until the next call.
  const std::vector<std::size_t>& Through(SheetPoint p) const {
    through_.clear();
    // On a row the fixed coordinate is y and the running one is x; on a column it is the other way
    // round. Slanted segments have no such table and are tested one by one.
    Take(rows_, row_spans_, p.y, p.x, p);
    Take(columns_, column_spans_, p.x, p.y, p);
    for (std::size_t i : slanted_) {
      if (Interior(segments_[i], p)) through_.push_back(i);
    }
    // The three sources each add in their own order, so the list as a whole has to be sorted to be
    // in record order.
    if (through_.size() > 1) std::sort(through_.begin(), through_.end());
    return through_;
  }
  // Every segment on `p`, ends included, in record order. The list stands
  // until the next call.
  const std::vector<std::size_t>& On(SheetPoint p) const {
    // Through and EndingAt cannot name the same segment, because Interior leaves out the ends, so
    // the merged list holds no segment twice. The call also replaces the list Through returned
    // before.
    on_ = Through(p);
    std::span<const std::size_t> ending = EndingAt(p);
    if (!ending.empty()) {
      on_.insert(on_.end(), ending.begin(), ending.end());
      std::sort(on_.begin(), on_.end());
    }
    return on_;
  }
  // Every point where a segment ends, once.
  std::vector<SheetPoint> EndPoints() const {
    std::vector<SheetPoint> points;
    for (std::size_t i = 0; i < end_keys_.size(); ++i) {
      // Equal keys are neighbours in the sorted table, so comparing with the one before is enough
      // to drop repeats. The points come out in key order, and ConnectPage relies on that when it
      // searches them by halving.
      if (i > 0 && end_keys_[i] == end_keys_[i - 1]) continue;
      points.push_back({static_cast<std::int32_t>(static_cast<std::uint32_t>(end_keys_[i])),
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(end_keys_[i] >> 32))});
    }
    return points;
  }

 private:
  // A straight segment along a row (or column) `line`, its lower end at `low`.
  struct Straight {
    std::int32_t line, low;
    std::size_t segment;
    // The comparison follows the order of the fields: line, then low, then segment. The searches
    // in Take depend on it, so the fields must keep their order.
    friend auto operator<=>(const Straight&, const Straight&) = default;
  };
  // The longest segment of each line, by line.
  using LineSpans = std::vector<std::pair<std::int32_t, std::int32_t>>;
  void Spans(const std::vector<Straight>& lines, LineSpans& spans) {
    for (const Straight& s : lines) {
      const Segment& segment = segments_[s.segment];
      // For a straight segment one of the two differences is 0, so the sum is its length.
      const std::int32_t span = std::abs(segment.a.x - segment.b.x) + std::abs(segment.a.y - segment.b.y);
      if (spans.empty() || spans.back().first != s.line) spans.emplace_back(s.line, 0);
      spans.back().second = std::max(spans.back().second, span);
    }
  }
  // The segments of `lines` on the line `line` that pass `along` between
  // their ends: only those whose lower end lies less than the line's
  // longest span before it can.
  void Take(const std::vector<Straight>& lines, const LineSpans& spans, std::int32_t line, std::int32_t along,
            SheetPoint p) const {
    // INT32_MIN is the least possible second value, so the search lands on the entry of `line` if
    // there is one.
    auto span = std::lower_bound(spans.begin(), spans.end(), std::pair<std::int32_t, std::int32_t>(line, INT32_MIN));
    if (span == spans.end() || span->first != line) return;
    // With a longest span of 50 and `along` at 120 the search starts at low 70: a segment starting
    // before that ends before 120. The difference is taken in 64 bits and clamped below, since it
    // can fall under the range of the coordinates.
    const std::int64_t from = static_cast<std::int64_t>(along) - span->second;
    const Straight first{line, static_cast<std::int32_t>(std::max<std::int64_t>(from, INT32_MIN)), 0};
    for (auto it = std::lower_bound(lines.begin(), lines.end(), first);
         it != lines.end() && it->line == line && it->low < along; ++it) {
      // The start is drawn from the longest segment of the line, so shorter ones in the range may
      // end before `p`; Interior decides for each.
      if (Interior(segments_[it->segment], p)) through_.push_back(it->segment);
    }
  }

  const std::vector<Segment>& segments_;
  std::vector<std::uint64_t> end_keys_;
  std::vector<std::size_t> end_segments_;
  std::vector<Straight> rows_;
  std::vector<Straight> columns_;
  LineSpans row_spans_, column_spans_;
  std::vector<std::size_t> slanted_;
  // Scratch lists written by const methods, which spares an allocation per query but means that
  // one index must not be asked by two threads. ConnectPage makes its own for each page.
  mutable std::vector<std::size_t> through_;
  mutable std::vector<std::size_t> on_;
};

// An object with a single point. `record` serves as its element in the unions when it is a port or
// power object; junctions leave `name` empty.
struct PointObject {
  std::size_t record = 0;
  SheetPoint at;
  std::string name;
};

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The points of a page where objects of one kind stand, sorted.
class PointSet {
 public:
  void Add(SheetPoint p) { keys_.push_back(KeyOf(p)); }
  // Has searches by halving and is right only after Seal; a point added later needs another Seal.
  // Repeated points do no harm.
  void Seal() { std::sort(keys_.begin(), keys_.end()); }
  bool Has(SheetPoint p) const { return std::binary_search(keys_.begin(), keys_.end(), KeyOf(p)); }

 private:
  std::vector<std::uint64_t> keys_;
};

bool Has(const PointSet& set, SheetPoint p) { return set.Has(p); }

}  // namespace

std::string_view JoinKindWords(JoinKind kind) {
  switch (kind) {
    case JoinKind::kEnds: return "ends";
    case JoinKind::kTee: return "tee";
    case JoinKind::kTeeWithDot: return "tee with dot";
    case JoinKind::kCrossingWithDot: return "crossing with dot";
    case JoinKind::kPinOnWireEnd: return "pin on wire end";
    case JoinKind::kPinOnPin: return "pin on pin";
    case JoinKind::kDotOnPoint: return "dot on point";
    case JoinKind::kPortPoint: return "port point";
    case JoinKind::kPowerPoint: return "power point";
    case JoinKind::kLabelPoint: return "label point";
  }
  // Reached only by a value that is none of the kinds above.
  return "";
}

// Folds only a to z and leaves other bytes alone, independent of the locale. Names of different
// pages are matched by this form, so each place that looks up a name has to fold it the same way.
std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Takes names such as "A[15..8]" or "A[15:8]": for the first, `open` is 1, `inside` is "15..8" and
// `split` is 2, which gives base "A", lo 8 and hi 15. The order of the two numbers does not
// matter. `out.base` is a view into `name` and stands only as long as that text does.
bool SplitBusName(std::string_view name, BusName& out) {
  if (name.size() < 4 || name.back() != ']') return false;
  // The last bracket counts, so the base may hold brackets of its own; a name that starts with its
  // only bracket has no base and is refused.
  std::size_t open = name.rfind('[');
  if (open == std::string_view::npos || open == 0) return false;
  std::string_view inside = name.substr(open + 1, name.size() - open - 2);
  std::size_t split = inside.find("..");
  std::size_t skip = 2;
  if (split == std::string_view::npos) {
    split = inside.find(':');
    skip = 1;
  }
  if (split == std::string_view::npos) return false;
  auto number = [](std::string_view text, unsigned& value) {
    // Five digits at most keep the value at or below 99999, so it cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` with the end of the text refuses anything after the digits, such as "7x".
    return error == std::errc() && end == text.data() + text.size();
  };
  unsigned first = 0, second = 0;
  if (!number(inside.substr(0, split), first) || !number(inside.substr(split + skip), second)) return false;
  out.base = name.substr(0, open);
  out.lo = std::min(first, second);
  out.hi = std::max(first, second);
  // hi - lo below the limit means at most kMaxBusMembers members, counting both ends. `out` is
  // already filled in here, so it means nothing unless the result is true.
  return out.hi - out.lo < kMaxBusMembers;
}

// Compares runs of digits by their value and other characters with case folded, so "A2" comes
// before "A10".
bool NaturalLess(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::string_view da = a.substr(i, ei - i), db = b.substr(j, ej - j);
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      // With leading zeros gone, the longer run is the greater number and runs of equal length
      // compare as text. No number is converted, so runs of any length work.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ei;
      j = ej;
      continue;
    }
    char ca = upper(a[i]), cb = upper(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  // The text that ran out first is the lesser. When both ended together, as with "A02" and "A2",
  // the plain comparison decides, so only identical texts count as equal and the order stays
  // strict for sorting.
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;
}

// --- One page ---------------------------------------------------------------

PageConnections ConnectPage(const rec::Sheet& sheet, const SymbolLibrary& library, int page) {
  // The steps build on each other: collect the objects, place the pins, join everything that
  // touches, and only then number the nets. Labels, names and join points need those numbers and
  // so come after the last Join.
  PageConnections out;
  out.page = page;
  const std::size_t record_count = sheet.records.size();
  out.record_net.assign(record_count, kNoNet);

  std::vector<Segment> segments;
  std::vector<PointObject> ports, powers, labels, junctions;
  PointSet no_connects, entry_ends;
  std::size_t part_index = 0;
  for (std::size_t r = 0; r < record_count; ++r) {
    const rec::Record& record = sheet.records[r];
    if (const auto* line = std::get_if<rec::Line>(&record.fields)) {
      // A line without both points, as in a cut-off record, takes no part and keeps kNoNet.
      if (line->from && line->to) segments.push_back({r, ToSheet(*line->from), ToSheet(*line->to), line->bus});
    } else if (const auto* part = std::get_if<rec::Part>(&record.fields)) {
      PagePart& p = out.parts.emplace_back();
      p.record = r;
      p.reference = part->reference.value_or("");
      p.value = part->value.value_or("");
      if (std::optional<std::string_view> symbol = rec::SymbolName(sheet, part_index)) {
        p.symbol = std::string(*symbol);
        p.has_table_entry = true;
      }
      // The last attribute is taken as the footprint, and only when the flag says that the part
      // has attributes.
      if (part->flags && (*part->flags & kPartHasAttributes) && !part->attributes.empty()) {
        p.footprint = part->attributes.back().text;
      }
      if (part->origin) p.origin = ToSheet(*part->origin);
      p.orientation = part->orientation.value_or(0);
      // Without an origin no pin can be placed, so no symbol is looked up. `found` points into the
      // library, which must outlive the page's result.
      if (p.has_table_entry && part->origin) p.found = FindSymbol(library, p.symbol);
      // Counts the part records, also those without a table entry, because SymbolName is asked by
      // the place among the parts. Leaving one out would shift the symbols of the parts after it.
      ++part_index;
    } else if (const auto* port = std::get_if<rec::ModulePort>(&record.fields)) {
      // A port without a name is kept, as its point still joins wires; it just adds no name later.
      // A label without a name is dropped below, since a name is all it has to give.
      if (port->at) ports.push_back({r, ToSheet(*port->at), port->name.value_or("")});
    } else if (const auto* power = std::get_if<rec::Power>(&record.fields)) {
      if (power->at) powers.push_back({r, ToSheet(*power->at), power->name.value_or("")});
    } else if (const auto* label = std::get_if<rec::Label>(&record.fields)) {
      if (label->at && label->name) labels.push_back({r, ToSheet(*label->at), *label->name});
    } else if (const auto* junction = std::get_if<rec::Junction>(&record.fields)) {
      if (junction->at) junctions.push_back({r, ToSheet(*junction->at), {}});
    } else if (const auto* mark = std::get_if<rec::NoConnect>(&record.fields)) {
      if (mark->at) no_connects.Add(ToSheet(*mark->at));
    } else if (const auto* entry = std::get_if<rec::BusEntry>(&record.fields)) {
      if (entry->at) {
        SheetPoint a = ToSheet(*entry->at);
        const std::uint8_t d = entry->direction.value_or(0);
        // Bit 0 of the direction picks left over right and bit 1 picks y + 10 over y - 10. From
        // (100,100), direction 0 gives (110,90) and direction 3 gives (90,110). The two ends join
        // nothing here; they only keep a wire end that stands on them from being told as
        // unconnected.
        SheetPoint b{a.x + ((d & 1) ? -10 : 10), a.y + ((d & 2) ? 10 : -10)};
        entry_ends.Add(a);
        entry_ends.Add(b);
      }
    }
  }

  // Both sets are searched further down, no_connects already while the pins are placed.
  no_connects.Seal();
  entry_ends.Seal();
  // Pins of the parts whose symbol is known, and problems of those that
  // have none.
  for (std::size_t i = 0; i < out.parts.size(); ++i) {
    const PagePart& part = out.parts[i];
    if (!part.has_table_entry) {
      out.problems.push_back({page, part.origin.x, part.origin.y, "no-table-entry",
                              "part " + part.reference + " has no entry in the name table"});
    } else if (part.found == nullptr) {
      out.problems.push_back({page, part.origin.x, part.origin.y, "no-symbol",
                              "part " + part.reference + ": symbol " + part.symbol +
                                  " is in no library (its pins are unknown)"});
    }
    // A part whose symbol is unknown stays in out.parts but adds no pins, so each pin in out.pins
    // belongs to a part with `found` set. Later code follows that pointer without testing it.
    if (part.found == nullptr) continue;
    for (std::size_t k = 0; k < part.found->pins.size(); ++k) {
      PagePin& pin = out.pins.emplace_back();
      pin.part = i;
      pin.pin = k;
      pin.at = PinPoint(*part.found, part.found->pins[k], part.origin, part.orientation);
      pin.no_connect = Has(no_connects, pin.at);
    }
  }

  // Elements of the unions: records by index, then pins.
  Unions unions(record_count + out.pins.size());
  // Marks the elements that receive a net number: lines, ports, power objects and pins. The other
  // records have a place in the unions too, so that a record's index can be used as its element
  // without a table, but they are passed over when the nets are numbered.
  std::vector<bool> member(record_count + out.pins.size(), false);
  auto pin_element = [&](std::size_t pin) { return record_count + pin; };
  for (const Segment& s : segments) member[s.record] = true;
  for (const PointObject& p : ports) member[p.record] = true;
  for (const PointObject& p : powers) member[p.record] = true;
  for (std::size_t i = 0; i < out.pins.size(); ++i) member[pin_element(i)] = true;

  // Join points before the nets are numbered: (point, kind, bus) -> element.
  struct PendingJoin {
    SheetPoint at;
    JoinKind kind;
    bool bus;
    std::size_t element;
  };
  std::vector<PendingJoin> pending;
  // Any element of the joined set will do here: the net is looked up after all joins are made,
  // when the members of a set share one number.
  auto join_at = [&](SheetPoint at, JoinKind kind, bool bus, std::size_t element) {
    pending.push_back({at, kind, bus, element});
  };

  SegmentIndex index(segments);
  PointSet dots;
  for (const PointObject& j : junctions) dots.Add(j.at);
  PointSet pin_points, port_points, power_points, label_points;
  for (const PagePin& p : out.pins) pin_points.Add(p.at);
  for (const PointObject& p : ports) port_points.Add(p.at);
  for (const PointObject& p : powers) power_points.Add(p.at);
  for (const PointObject& p : labels) label_points.Add(p.at);
  for (PointSet* set : {&dots, &pin_points, &port_points, &power_points, &label_points}) set->Seal();

  // Ends on ends, and ends on another's middle (a T).
  std::set<std::uint64_t> tee_told;
  // What passes each end point between its ends, for the wire ends told
  // below: kThroughAny, and kThroughBus when a bus is among them.
  constexpr std::uint8_t kThroughAny = 1, kThroughBus = 2;
  const std::vector<SheetPoint> end_points = index.EndPoints();
  std::vector<std::uint8_t> through_at(end_points.size(), 0);
  for (std::size_t e = 0; e < end_points.size(); ++e) {
    const SheetPoint p = end_points[e];
    std::span<const std::size_t> ending = index.EndingAt(p);
    const std::vector<std::size_t>& through = index.Through(p);
    // Kept per end point, in the order of end_points, so that the check of wire ends at the bottom
    // need not search again.
    for (std::size_t s : through) through_at[e] |= segments[s].bus ? kThroughAny | kThroughBus : kThroughAny;
    const bool dot = Has(dots, p);
    // Wires (layer 0) and buses (layer 1) are joined apart from each other, so a wire that touches
    // a bus is not connected to it.
    for (int layer = 0; layer < 2; ++layer) {
      const bool bus = layer == 1;
      std::optional<std::size_t> first;
      std::size_t count = 0;
      for (std::size_t s : ending) {
        if (segments[s].bus != bus) continue;
        ++count;
        if (first) {
          unions.Join(segments[*first].record, segments[s].record);
        } else {
          first = s;
        }
      }
      if (!first) continue;
      if (count >= 2) join_at(p, JoinKind::kEnds, bus, segments[*first].record);
      // An end on the middle of another segment joins even without a dot. If two wires cross where
      // a third one ends, all three become one net, since `first` is joined with each segment that
      // passes.
      bool tee = false;
      for (std::size_t s : through) {
        if (segments[s].bus != bus) continue;
        unions.Join(segments[*first].record, segments[s].record);
        tee = true;
      }
      if (tee) {
        join_at(p, dot ? JoinKind::kTeeWithDot : JoinKind::kTee, bus, segments[*first].record);
        // The set keeps this to one problem per point, even if both a wire and a bus form a T
        // there; the wire comes first and is the one told.
        if (!dot && tee_told.insert(KeyOf(p)).second) {
          out.problems.push_back({page, p.x, p.y, "tee-without-dot",
                                  std::string(bus ? "bus" : "wire") +
                                      " end on the middle of another without a junction dot (joined)"});
        }
      }
    }
  }

  // Junction dots: every wire (bus) that ends at the point or passes it, and
  // the pins, ports and power objects whose point it is.
  for (const PointObject& j : junctions) {
    // Two wires that merely cross are joined nowhere else; it takes a dot. The list stays valid
    // through the loop body because nothing in it asks the index again.
    const std::vector<std::size_t>& on = index.On(j.at);
    std::optional<std::size_t> first_of[2];
    // Two or more segments of one layer passing the point make a crossing. One passing and one
    // ending there is a T, which the loop above has already recorded.
    std::size_t passing[2] = {0, 0};
    for (std::size_t s : on) {
      const int layer = segments[s].bus ? 1 : 0;
      if (Interior(segments[s], j.at)) ++passing[layer];
      if (first_of[layer]) {
        unions.Join(segments[*first_of[layer]].record, segments[s].record);
      } else {
        first_of[layer] = s;
      }
    }
    for (int layer = 0; layer < 2; ++layer) {
      if (passing[layer] >= 2) join_at(j.at, JoinKind::kCrossingWithDot, layer == 1, segments[*first_of[layer]].record);
    }
    std::optional<std::size_t> anchor;
    if (first_of[0]) anchor = segments[*first_of[0]].record;
    else if (first_of[1]) anchor = segments[*first_of[1]].record;
    // 0 only marks that the dot stands on something; a dot on nothing keeps kNoNet and gets no
    // net.
    if (anchor) out.record_net[j.record] = 0;  // numbered below
    // Lets an object join a segment that passes its point, which without a dot happens only at
    // ends. Pins and power objects take wires alone; a port takes a bus when no wire is there.
    auto attach = [&](std::size_t element, bool wires_only) {
      std::optional<std::size_t> target = first_of[0] ? first_of[0] : (wires_only ? std::nullopt : first_of[1]);
      if (!target) return;
      unions.Join(element, segments[*target].record);
      // Recorded only when something passes the point: an object on a mere end is recorded by the
      // loops for pins, ports and power objects below.
      if (passing[0] + passing[1] > 0) join_at(j.at, JoinKind::kDotOnPoint, segments[*target].bus, element);
    };
    // A quick search first, so that the pins are gone through only for dots that do stand on one.
    if (Has(pin_points, j.at)) {
      for (std::size_t i = 0; i < out.pins.size(); ++i) {
        if (out.pins[i].at == j.at) attach(pin_element(i), true);
      }
    }
    for (const PointObject& p : ports) {
      if (p.at == j.at) attach(p.record, false);
    }
    for (const PointObject& p : powers) {
      if (p.at == j.at) attach(p.record, true);
    }
  }

  // Pins: on wire ends, and on each other.
  {
    // Pins on one point are joined to the first pin found there, whatever parts they belong to,
    // even if no wire touches them.
    std::unordered_map<std::uint64_t, std::size_t> first_pin_at;
    for (std::size_t i = 0; i < out.pins.size(); ++i) {
      const SheetPoint at = out.pins[i].at;
      auto [it, fresh] = first_pin_at.emplace(KeyOf(at), i);
      if (!fresh) {
        unions.Join(pin_element(it->second), pin_element(i));
        join_at(at, JoinKind::kPinOnPin, false, pin_element(i));
      }
      // Only ends count: a pin on the middle of a wire without a dot stays unconnected.
      for (std::size_t s : index.EndingAt(at)) {
        if (segments[s].bus) continue;
        unions.Join(pin_element(i), segments[s].record);
        join_at(at, JoinKind::kPinOnWireEnd, false, pin_element(i));
      }
    }
  }
  // Ports on wire and bus ends; power objects on wire ends.
  for (const PointObject& p : ports) {
    // Unlike pins and power objects, a port also joins a bus that ends on its point.
    for (std::size_t s : index.EndingAt(p.at)) {
      unions.Join(p.record, segments[s].record);
      join_at(p.at, JoinKind::kPortPoint, segments[s].bus, p.record);
    }
  }
  for (const PointObject& p : powers) {
    for (std::size_t s : index.EndingAt(p.at)) {
      if (segments[s].bus) continue;
      unions.Join(p.record, segments[s].record);
      join_at(p.at, JoinKind::kPowerPoint, false, p.record);
    }
  }

  // Number the local nets in order of their first element.
  std::vector<int> net_of_root(unions.Size(), kNoNet);
  std::vector<int> net_of(unions.Size(), kNoNet);
  for (std::size_t e = 0; e < unions.Size(); ++e) {
    if (!member[e]) continue;
    // Numbers go by the first element of each set, records before pins, so they do not depend on
    // which element became the root. A net whose first record is 4 comes before one whose first is
    // 7, and nets made of pins alone come last.
    std::size_t root = unions.Find(e);
    if (net_of_root[root] == kNoNet) {
      net_of_root[root] = static_cast<int>(out.is_bus.size());
      out.is_bus.push_back(false);
    }
    net_of[e] = net_of_root[root];
  }
  for (const Segment& s : segments) {
    // One bus segment is enough to make the local net a bus net.
    if (s.bus) out.is_bus[static_cast<std::size_t>(net_of[s.record])] = true;
  }
  for (std::size_t r = 0; r < record_count; ++r) {
    if (member[r]) out.record_net[r] = net_of[r];
  }
  for (std::size_t i = 0; i < out.pins.size(); ++i) out.pins[i].net = net_of[pin_element(i)];
  // A junction belongs to the net of the wires (or buses) it stands on.
  for (const PointObject& j : junctions) {
    if (out.record_net[j.record] == kNoNet) continue;
    // Takes the mark away again, so that kNoNet can mean "not found yet" in the loop, which tries
    // wires before buses.
    out.record_net[j.record] = kNoNet;
    for (int layer = 0; layer < 2 && out.record_net[j.record] == kNoNet; ++layer) {
      for (std::size_t s : index.On(j.at)) {
        if (segments[s].bus == (layer == 1)) {
          out.record_net[j.record] = net_of[segments[s].record];
          break;
        }
      }
    }
  }

  // Labels name the first wire on their point, else the first bus.
  for (const PointObject& l : labels) {
    // A label counts anywhere on a segment, at its ends or between them, and needs no dot.
    const std::vector<std::size_t>& on = index.On(l.at);
    std::optional<std::size_t> named;
    for (std::size_t s : on) {
      if (!segments[s].bus) {
        named = s;
        break;
      }
    }
    // No wire was found, so the first entry is a bus.
    if (!named && !on.empty()) named = on.front();
    if (!named) {
      out.problems.push_back({page, l.at.x, l.at.y, "label-on-nothing",
                              "label " + Quoted(l.name) + " stands on no wire or bus"});
      continue;
    }
    // The label is no element of the unions; it takes over the net of the one segment it names,
    // and two segments under it are not joined by it.
    const int net = net_of[segments[*named].record];
    out.record_net[l.record] = net;
    out.joins.push_back({l.at, JoinKind::kLabelPoint, segments[*named].bus, net, 0});
  }

  for (const PendingJoin& j : pending) out.joins.push_back({j.at, j.kind, j.bus, net_of[j.element], 0});
  // Sorting brings equal join points together for the unique call below. Three pins on one point,
  // for instance, record the same pin-on-pin join twice, and one is kept.
  std::sort(out.joins.begin(), out.joins.end(), [](const JoinPoint& a, const JoinPoint& b) {
    return std::tuple(a.at.y, a.at.x, static_cast<int>(a.kind), a.bus, a.net) <
           std::tuple(b.at.y, b.at.x, static_cast<int>(b.kind), b.bus, b.net);
  });
  out.joins.erase(std::unique(out.joins.begin(), out.joins.end()), out.joins.end());

  // Names, in record order; PWR pins by their part record.
  {
    std::vector<PlacedName> names;
    for (const PointObject& p : ports) {
      // Ports and power objects are members, so net_of holds a real net for them. Labels need the
      // test further down, because one that stands on nothing has no net.
      if (!p.name.empty()) names.push_back({p.name, NameSource::kPort, p.at, net_of[p.record], p.record});
    }
    for (const PointObject& p : powers) {
      if (!p.name.empty()) names.push_back({p.name, NameSource::kPower, p.at, net_of[p.record], p.record});
    }
    for (const PointObject& l : labels) {
      if (out.record_net[l.record] != kNoNet && !l.name.empty()) {
        names.push_back({l.name, NameSource::kLabel, l.at, out.record_net[l.record], l.record});
      }
    }
    for (const PagePin& pin : out.pins) {
      const PagePart& part = out.parts[pin.part];
      const SymbolPin& sp = part.found->pins[pin.pin];
      // A symbol pin of type PWR gives its own name to the net it is on, just as a power object
      // does.
      if (sp.type == "PWR" && !sp.name.empty()) {
        names.push_back({sp.name, NameSource::kPowerPin, pin.at, pin.net, part.record});
      }
    }
    // The sort has to be stable: several power pins of one part share its record number and keep
    // the order of their pins.
    std::stable_sort(names.begin(), names.end(),
                     [](const PlacedName& a, const PlacedName& b) { return a.record < b.record; });
    out.names = std::move(names);
  }

  // Wire ends that meet nothing, and wire ends on a bus.
  for (const Segment& s : segments) {
    if (s.bus) continue;
    for (int end = 0; end < 2; ++end) {
      const SheetPoint p = end == 0 ? s.a : s.b;
      // A wire with both ends on one point is looked at once, so it is not told twice.
      if (end == 1 && s.b == s.a) break;
      std::span<const std::size_t> ending = index.EndingAt(p);
      // Every wire end is one of the end points, which are in key order.
      const auto point = std::lower_bound(end_points.begin(), end_points.end(), p,
                                          [](SheetPoint a, SheetPoint b) { return KeyOf(a) < KeyOf(b); });
      // The search above has to compare keys, as end_points is in key order; comparing coordinates
      // would miss where they are negative.
      const std::uint8_t through = through_at[static_cast<std::size_t>(point - end_points.begin())];
      bool on_bus = (through & kThroughBus) != 0;
      for (std::size_t o : ending) on_bus = on_bus || segments[o].bus;
      if (on_bus) {
        out.problems.push_back({page, p.x, p.y, "wire-end-on-bus",
                                "wire end on a bus: a bus joins no wire (the wire takes part by its name)"});
        // An end on a bus has been told already and is not told as unconnected as well.
        continue;
      }
      // `ending` includes the wire itself, so only a size above 1 means that something else ends
      // here.
      bool met = ending.size() > 1 || (through & kThroughAny) != 0 || Has(pin_points, p) ||
                 Has(port_points, p) || Has(power_points, p) || Has(dots, p) || Has(label_points, p) ||
                 Has(no_connects, p) || Has(entry_ends, p);
      if (!met) out.problems.push_back({page, p.x, p.y, "unconnected-wire-end", "wire end meets nothing"});
    }
  }
  return out;
}

// --- The design ------------------------------------------------------------

namespace {

// The lesser rank wins when a net has several names: one that carries the label CLK and the port
// RESET is called RESET.
int Rank(NameSource source) {
  switch (source) {
    case NameSource::kPower:
    case NameSource::kPowerPin: return 0;
    case NameSource::kPort: return 1;
    case NameSource::kLabel: return 2;
  }
  return 2;
}

// Names of ports, power objects and power pins join across pages; a label on its own joins only
// within its page.
bool Global(NameSource source) { return source != NameSource::kLabel; }

// `problems` in the order of their pages, those of one page in the order
// given.
std::vector<Problem> ByPage(std::vector<Problem> problems) {
  // The least and greatest page of an empty list could not be read below.
  if (problems.empty()) return problems;
  const auto [least, most] = std::minmax_element(problems.begin(), problems.end(),
                                                 [](const Problem& a, const Problem& b) { return a.page < b.page; });
  const int first = least->page;
  // A counting sort, which keeps the order within a page. For pages 3, 1, 3 the counts become the
  // starts 0, 1, 1 for pages 1 to 3, so the problem of page 1 goes to place 0 and those of page 3
  // to places 1 and 2 in the order given.
  std::vector<std::size_t> from(static_cast<std::size_t>(most->page - first) + 2, 0);
  for (const Problem& p : problems) ++from[static_cast<std::size_t>(p.page - first) + 1];
  for (std::size_t i = 1; i < from.size(); ++i) from[i] += from[i - 1];
  std::vector<Problem> sorted(problems.size());
  for (Problem& p : problems) sorted[from[static_cast<std::size_t>(p.page - first)]++] = std::move(p);
  return sorted;
}

}  // namespace

// What the builder gathers until Finish. The local nets of all pages and the names are elements of
// one union; using a name joins the local net to the name's element, and thereby to whatever else
// uses that name.
struct DesignBuilder::State {
  const SymbolLibrary& library;
  // When set, the pages' parts, join points and problems are not kept, and the pins carry just
  // enough to order the nets.
  const bool nets_only;
  State(const SymbolLibrary& lib, bool only) : library(lib), nets_only(only) {}

  Unions unions;
  static constexpr std::uint32_t kNoName = UINT32_MAX;
  // What each element of the unions is.
  struct Element {
    int page = 0;        // 0 for a design-wide name
    int local = kNoNet;  // a local net of the page, or kNoNet for a name
    bool bus = false;    // a bus net, or the name of a bus
    std::uint32_t name = kNoName;  // for a name: its entry in `names`
  };
  std::vector<Element> elements;
  std::vector<std::size_t> local_base;  // per page: element of its local net 0

  // Every spelling of a name, first place met.
  struct Spelling {
    std::string text;
    int page = 0;
    SheetPoint at;
  };
  // A name of the design (with a to z folded), and its elements: one
  // design-wide and one on the page last added where it stands, each as a
  // wire name ([0]) and as a bus name ([1]).
  static constexpr std::size_t kNoElement = SIZE_MAX;
  struct NameInfo {
    std::string folded;
    std::size_t hash = 0;  // of `folded`
    std::vector<Spelling> spellings;
    // Above every value Rank returns, so the first use of the name replaces it.
    int rank = 3;
    // Wire names and bus names have separate elements, so a wire and a bus of the same name are
    // not joined by it.
    std::size_t global[2] = {kNoElement, kNoElement};
    std::size_t on_page[2] = {kNoElement, kNoElement};
    // Remembering one page is enough because pages are added one after another. Page numbers start
    // at 1, so 0 means that no element was made yet.
    int page[2] = {0, 0};
  };
  std::vector<NameInfo> names;
  // The names by the hash of their folded text: open addressing, each slot
  // a name's number plus 1 (0: free), at most half of them taken.
  std::vector<std::uint32_t> name_slots = std::vector<std::uint32_t>(1024, 0);

  // A pin as kept until the design is finished: its part (index in
  // `parts`, which holds its reference) and its symbol pin (in `library`,
  // which outlives the builder) stand for the node's texts.
  struct PinRecord {
    std::size_t element;
    std::size_t part;
    const SymbolPin* pin;
    int page;
    SheetPoint at;
    bool no_connect;
  };
  std::vector<PinRecord> pins;
  std::vector<std::pair<std::size_t, JoinPoint>> joins;
  // What the pages of a whole design keep, by page as added, until the
  // design is finished: `pins`, `joins` and `parts` are made of them then.
  struct Kept {
    std::size_t base;  // the element of the page's local net 0
    std::vector<Part> parts;
    std::vector<ExaminedPage::KeptPin> pins;
    std::vector<JoinPoint> joins;
  };
  std::vector<Kept> kept;
  // Makes pins, joins and parts of what the pages kept, page by page side
  // by side, each in its place.
  void Gather() {
    // Offsets that start at what the lists already hold. In a nets-only design `kept` is empty, so
    // the resizing changes nothing and the pins added directly stay in place.
    std::vector<std::size_t> pins_from(kept.size() + 1, pins.size());
    std::vector<std::size_t> joins_from(kept.size() + 1, joins.size());
    std::vector<std::size_t> parts_from(kept.size() + 1, parts.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
      pins_from[k + 1] = pins_from[k] + kept[k].pins.size();
      joins_from[k + 1] = joins_from[k] + kept[k].joins.size();
      parts_from[k + 1] = parts_from[k] + kept[k].parts.size();
    }
    pins.resize(pins_from.back());
    joins.resize(joins_from.back());
    parts.resize(parts_from.back());
    // Each call writes only its own range of the three lists and its own entry of `kept`, so no
    // lock is needed.
    ForEachIndex(kept.size(), Workers(), [&](std::size_t k) {
      Kept& page = kept[k];
      for (std::size_t i = 0; i < page.pins.size(); ++i) {
        const ExaminedPage::KeptPin& pin = page.pins[i];
        // Turns page numbers into design numbers: if local net 0 of the page is element 40, a pin
        // on its net 3 belongs to element 43. The part index moves up by the parts of the pages
        // before.
        pins[pins_from[k] + i] = {page.base + static_cast<std::size_t>(pin.net), parts_from[k] + pin.part, pin.pin,
                                  page.parts[pin.part].page, pin.at, pin.no_connect};
      }
      for (std::size_t i = 0; i < page.joins.size(); ++i) {
        joins[joins_from[k] + i] = {page.base + static_cast<std::size_t>(page.joins[i].net), page.joins[i]};
      }
      std::move(page.parts.begin(), page.parts.end(), parts.begin() + static_cast<std::ptrdiff_t>(parts_from[k]));
      // Frees the page's lists at once, so the design is not held twice until the end.
      page = Kept();
    });
    kept.clear();
  }
  std::vector<Page> pages;
  std::vector<Part> parts;
  std::vector<Problem> problems;
  std::size_t parts_without_symbol = 0;
  PageConnections last;

  // Adds to both lists together, so that an index means the same element in `elements` and in
  // `unions`. Nothing else may add to either.
  std::size_t NewElement(Element e) {
    elements.push_back(e);
    return unions.Add();
  }
  // The number of the name `folded` (whose hash is `hash`), given it when
  // it is new.
  std::uint32_t NameId(std::string&& folded, std::size_t hash) {
    // The number of slots is a power of two, so the mask is the remainder of the hash. At least
    // half of the slots are free, so the probing always reaches a name or a free slot.
    const std::size_t mask = name_slots.size() - 1;
    std::size_t slot = hash & mask;
    for (; name_slots[slot] != 0; slot = (slot + 1) & mask) {
      const NameInfo& info = names[name_slots[slot] - 1];
      if (info.hash == hash && info.folded == folded) return name_slots[slot] - 1;
    }
    const auto id = static_cast<std::uint32_t>(names.size());
    names.push_back({std::move(folded), hash, {}, 3, {kNoElement, kNoElement}, {kNoElement, kNoElement}, {0, 0}});
    name_slots[slot] = id + 1;
    // Doubles once more than half are taken: with 1024 slots, the 513th name brings 2048. The
    // stored hashes are placed anew without comparing texts, since the names are known to differ.
    if (2 * names.size() > name_slots.size()) {
      std::vector<std::uint32_t> slots(2 * name_slots.size(), 0);
      const std::size_t wider = slots.size() - 1;
      for (std::uint32_t taken : name_slots) {
        if (taken == 0) continue;
        std::size_t at = names[taken - 1].hash & wider;
        while (slots[at] != 0) at = (at + 1) & wider;
        slots[at] = taken;
      }
      name_slots = std::move(slots);
    }
    return id;
  }
  // The element of the name `id` on `page`, joined to its design-wide one
  // when the name is design-wide there.
  std::size_t NameNode(int page, std::uint32_t id, bool global, bool bus_name) {
    const int kind = bus_name ? 1 : 0;
    // The first use of the name on this page makes an element, and later uses on the page share
    // it; that is what joins equal labels of one sheet.
    if (names[id].page[kind] != page) {
      const std::size_t node = NewElement({page, kNoNet, bus_name, id});
      names[id].on_page[kind] = node;
      names[id].page[kind] = page;
    }
    const std::size_t node = names[id].on_page[kind];
    if (global) {
      if (names[id].global[kind] == kNoElement) {
        const std::size_t element = NewElement({0, kNoNet, bus_name, id});
        names[id].global[kind] = element;
      }
      // The page's element is joined, not just the one use. So if CLK is both a label and a port
      // on page 1, the labelled nets there follow the port across the design, while a lone label
      // CLK on page 2 stays apart.
      unions.Join(node, names[id].global[kind]);
    }
    return node;
  }
  void Spell(std::uint32_t id, std::string_view text, int rank, int page, SheetPoint at) {
    NameInfo& info = names[id];
    // The best rank met anywhere in the design, not only on the net in question.
    info.rank = std::min(info.rank, rank);
    for (const Spelling& s : info.spellings) {
      if (s.text == text) return;
    }
    info.spellings.push_back({std::string(text), page, at});
  }
  // The spelling a name is given: the first met.
  const std::string& Spelled(std::uint32_t id) const {
    const NameInfo& info = names[id];
    return info.spellings.empty() ? info.folded : info.spellings.front().text;
  }
  // What `net`, which carries the names `ids` (ordered as its names), tells
  // a designer, added to `told`.
  void TellOfNet(const Net& net, const std::vector<std::uint32_t>& ids, std::vector<Problem>& told) const {
    if (net.names.size() >= 2) {
      const NameInfo& second = names[ids[1]];
      std::string text = "one net carries " + std::to_string(net.names.size()) + " names:";
      for (const std::string& name : net.names) text += " " + name;
      // `ids` and net.names run in the same order, so this is the second name listed. It has a
      // spelling, because AddExamined calls Spell for each name it looks up.
      const Spelling& at = second.spellings.front();
      told.push_back({at.page, at.at.x, at.at.y, "two-names", text});
    }
    for (std::uint32_t id : ids) {
      const NameInfo& info = names[id];
      if (info.spellings.size() < 2) continue;
      std::string text = "names";
      for (std::size_t i = 0; i < info.spellings.size(); ++i) {
        // Spellings "Clk" and "CLK" give "names Clk and CLK join ..."; with three of them the
        // first two are parted by a comma. The place told is that of the second spelling, where
        // the difference first appeared.
        text += (i == 0 ? " " : i + 1 == info.spellings.size() ? " and " : ", ") + info.spellings[i].text;
      }
      text += " join only because letter case is folded";
      const Spelling& at = info.spellings[1];
      told.push_back({at.page, at.at.x, at.at.y, "letter-case", text});
    }
    if (net.nodes.size() == 1 && !net.nodes.front().no_connect) {
      const Node& node = net.nodes.front();
      told.push_back({node.page, node.at.x, node.at.y, "single-pin",
                      "net " + (net.name.empty() ? std::string("of ") + node.ref + "." + node.pin : net.name) +
                          " has one pin (" + node.ref + "." + node.pin + ") and no no-connect"});
    }
  }
};

DesignBuilder::DesignBuilder(const SymbolLibrary& library, bool nets_only)
    : state_(std::make_unique<State>(library, nets_only)) {}
// Stands here and not in the class because unique_ptr needs the complete State to delete it.
DesignBuilder::~DesignBuilder() = default;

void DesignBuilder::AddUnreadablePage(const std::string& file, std::string_view message) {
  State& s = *state_;
  Page page;
  // An unreadable page takes a number like any other, so the pages after it keep the numbers they
  // were examined with.
  page.page = static_cast<int>(s.pages.size()) + 1;
  page.file = file;
  std::string_view text = message;
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  s.problems.push_back({page.page, 0, 0, "unreadable-sheet", file + " could not be read: " + std::string(text)});
  s.pages.push_back(std::move(page));
  // The page has no elements, but its entry is needed to keep local_base in step with `pages`; its
  // range in Finish comes out empty.
  s.local_base.push_back(s.unions.Size());
}

ExaminedPage ExaminePage(const rec::Sheet& sheet, const SymbolLibrary& library, int page, bool keep) {
  ExaminedPage out;
  std::string& damage = out.damage;
  // Only the first damage found is reported. The sheet is examined all the same, with whatever
  // could be decoded.
  if (!sheet.header.signature_ok) {
    damage = "it does not begin with the signature";
  } else {
    for (const rec::Record& record : sheet.records) {
      if (record.cut_off) {
        damage = "the record at offset " + std::to_string(record.offset) + " runs past the end of the file";
      } else if (std::holds_alternative<rec::Unknown>(record.fields)) {
        damage = "the record at offset " + std::to_string(record.offset) + " is of type " +
                 std::to_string(record.type) + ", which no sheet holds";
      } else if (!record.complete && record.type != kEndRecord) {
        damage = "the record at offset " + std::to_string(record.offset) + " is too short for its fields";
      }
      if (!damage.empty()) break;
    }
    if (damage.empty() && sheet.end != WalkEnd::kEndRecord) damage = "it has no end record";
  }
  for (const rec::Record& record : sheet.records) {
    if (const auto* tb = std::get_if<rec::TitleBlock>(&record.fields)) {
      out.title = tb->title.value_or("");
      break;
    }
  }
  out.connections = ConnectPage(sheet, library, page);
  const PageConnections& c = out.connections;
  auto use = [&out](std::string text, int net, bool bus, bool global, int rank, SheetPoint at) {
    std::string folded = FoldName(text);
    // Folding and hashing are done here, where pages may be examined side by side, and not in the
    // builder, which adds pages singly. NameId compares hashes before texts, so each use must be
    // hashed in this way.
    const std::size_t hash = std::hash<std::string_view>()(folded);
    out.names.push_back({std::move(text), std::move(folded), hash, net, bus, global, rank, at});
  };
  for (const PlacedName& name : c.names) {
    // ConnectPage lists a name only when it has a net, so the index is never kNoNet.
    const bool on_bus = c.is_bus[static_cast<std::size_t>(name.net)];
    const bool global = Global(name.source);
    const int rank = Rank(name.source);
    use(name.text, name.net, on_bus, global, rank, name.at);
    BusName bus;
    if (on_bus && SplitBusName(name.text, bus)) {
      for (unsigned m = bus.lo; m <= bus.hi; ++m) {
        // A bus called D[0..3] also uses the wire names D0 to D3, without a net of their own. If
        // that name is a port on two pages, wires labelled D1 on both become one net: each page's
        // D1 is joined to the design-wide one here.
        use(std::string(bus.base) + std::to_string(m), kNoNet, false, global, rank, name.at);
      }
    }
  }
  // Names and connections are all that a nets-only design needs.
  if (!keep) return out;
  out.parts.reserve(c.parts.size());
  for (const PagePart& part : c.parts) {
    out.parts.push_back({part.reference, part.value, part.symbol, part.footprint, page, part.origin.x, part.origin.y,
                         part.found != nullptr});
  }
  out.pins.reserve(c.pins.size());
  for (const PagePin& pin : c.pins) {
    // Points at the pin in the library, not in the page, so it stays valid when the page's
    // connections are gone.
    out.pins.push_back({pin.net, pin.part, &c.parts[pin.part].found->pins[pin.pin], pin.at, pin.no_connect});
  }
  out.joins = c.joins;
  for (JoinPoint& join : out.joins) join.page = page;
  out.problems = c.problems;
  return out;
}

int DesignBuilder::NextPage() const { return static_cast<int>(state_->pages.size()) + 1; }

const PageConnections& DesignBuilder::AddPage(const std::string& file, const rec::Sheet& sheet) {
  return AddExamined(file, ExaminePage(sheet, state_->library, NextPage(), !state_->nets_only));
}

const PageConnections& DesignBuilder::AddExamined(const std::string& file, ExaminedPage examined) {
  // Pages must arrive in the order of the numbers given to ExaminePage: the number is taken anew
  // here, while parts, pins and problems carry the earlier one. The result refers to `last` and is
  // overwritten when the next examined page is added.
  State& s = *state_;
  Page page;
  page.page = NextPage();
  page.file = file;
  page.read = true;
  page.title = std::move(examined.title);
  if (!examined.damage.empty()) {
    page.damaged = true;
    s.problems.push_back({page.page, 0, 0, "damaged-sheet", file + " is damaged: " + examined.damage});
  }

  s.last = std::move(examined.connections);
  const PageConnections& c = s.last;
  const int p = page.page;
  const std::size_t base = s.unions.Size();
  s.local_base.push_back(base);
  // Made before any name of the page, so local net n is always element base + n.
  for (std::size_t n = 0; n < c.is_bus.size(); ++n) s.NewElement({p, static_cast<int>(n), c.is_bus[n], State::kNoName});

  for (ExaminedPage::NameUse& use : examined.names) {
    const std::uint32_t id = s.NameId(std::move(use.folded), use.hash);
    const std::size_t node = s.NameNode(p, id, use.global, use.bus);
    // The members of a bus name come without a net; for them only the elements of the name are
    // made and joined.
    if (use.net != kNoNet) s.unions.Join(base + static_cast<std::size_t>(use.net), node);
    s.Spell(id, use.text, use.rank, p, use.at);
  }

  // Nets only: a pin keeps just its page, which orders the unnamed nets.
  if (s.nets_only) {
    for (const PagePin& pin : c.pins) {
      // The null symbol pin is never followed, because Finish leaves a nets-only net before it
      // builds nodes.
      s.pins.push_back({base + static_cast<std::size_t>(pin.net), 0, nullptr, p, pin.at, pin.no_connect});
    }
    s.pages.push_back(std::move(page));
    return c;
  }
  // Counted before the parts are moved away below.
  for (Part& part : examined.parts) {
    if (!part.has_symbol) ++s.parts_without_symbol;
  }
  s.kept.push_back({base, std::move(examined.parts), std::move(examined.pins), std::move(examined.joins)});
  s.problems.insert(s.problems.end(), std::make_move_iterator(examined.problems.begin()),
                    std::make_move_iterator(examined.problems.end()));
  s.pages.push_back(std::move(page));
  return c;
}

const Page& DesignBuilder::LastPage() const { return state_->pages.back(); }

Design DesignBuilder::Finish(std::string design_name) {
  State& s = *state_;
  // Has to come first: until then the pins, join points and parts lie with their pages. Since the
  // builder's lists are moved out further down, Finish can be called only once.
  s.Gather();
  Design design;
  design.name = std::move(design_name);
  const std::size_t n = s.unions.Size();

  // The root of every element, found side by side (the unions are only
  // read from here on).
  std::vector<std::size_t> root_of(n);
  // Blocks of 4096, rounded up: 5000 elements make two, the second ending at 4999. Root is used
  // because Find would write to the shared chains.
  ForEachIndex((n + 4095) / 4096, Workers(), [&](std::size_t block) {
    for (std::size_t e = block * 4096; e < std::min(n, (block + 1) * 4096); ++e) root_of[e] = s.unions.Root(e);
  });
  // Which groups are nets (they hold a local wire net) and which are buses.
  std::vector<bool> has_wires(n, false), has_buses(n, false);
  // A group with any wire net counts as a net, even if a bus net is in it; only groups with bus
  // nets alone are buses. Groups made of names only, such as bus members that no wire uses, are
  // left out.
  for (std::size_t e = 0; e < n; ++e) {
    const State::Element& el = s.elements[e];
    if (el.local == kNoNet) continue;
    (el.bus ? has_buses : has_wires)[root_of[e]] = true;
  }
  struct Group {
    std::vector<std::uint32_t> names;  // ids, ordered by their folded text
    std::vector<int> pages;
    std::vector<std::size_t> pins;
    bool bus = false;
    int first_page = 0;
  };
  // The group of each element (-1: a name of no net or bus), from here on
  // read without the unions.
  std::vector<int> group_of_root(n, -1);
  std::vector<int> group_of(n, -1);
  std::vector<Group> groups;
  for (std::size_t e = 0; e < n; ++e) {
    const std::size_t root = root_of[e];
    if (!has_wires[root] && !has_buses[root]) continue;
    if (group_of_root[root] < 0) {
      group_of_root[root] = static_cast<int>(groups.size());
      groups.emplace_back();
      groups.back().bus = !has_wires[root];
      // The first element of a group is on a page: a design-wide name is made after the page
      // element it is joined to, so this is never 0.
      groups.back().first_page = s.elements[e].page;
    }
    group_of[e] = group_of_root[root];
    Group& g = groups[static_cast<std::size_t>(group_of_root[root])];
    const State::Element& el = s.elements[e];
    if (el.page > 0 && (g.pages.empty() || g.pages.back() != el.page)) g.pages.push_back(el.page);
    if (el.local == kNoNet) g.names.push_back(el.name);
  }
  auto by_text = [&](std::uint32_t a, std::uint32_t b) { return s.names[a].folded < s.names[b].folded; };
  for (Group& g : groups) {
    std::sort(g.pages.begin(), g.pages.end());
    g.pages.erase(std::unique(g.pages.begin(), g.pages.end()), g.pages.end());
    // A name has an element for each page it is on and perhaps a design-wide one, so it can appear
    // several times. Sorting by number removes the repeats cheaply; the second sort gives the
    // order by text.
    std::sort(g.names.begin(), g.names.end());
    g.names.erase(std::unique(g.names.begin(), g.names.end()), g.names.end());
    std::sort(g.names.begin(), g.names.end(), by_text);
  }
  for (std::size_t i = 0; i < s.pins.size(); ++i) {
    // A pin's element is a local net and therefore in a group. The indices go in ascending, so the
    // front one is the net's first pin in the design, which first_key relies on.
    groups[static_cast<std::size_t>(group_of[s.pins[i].element])].pins.push_back(i);
  }

  // Nets and buses, then their order.
  std::vector<int> index_of_group(groups.size(), -1);
  std::vector<std::size_t> net_groups, bus_groups;
  for (std::size_t g = 0; g < groups.size(); ++g) (groups[g].bus ? bus_groups : net_groups).push_back(g);
  // The name each net is given (kNoName: none).
  std::vector<std::uint32_t> chosen(groups.size(), State::kNoName);
  for (std::size_t g : net_groups) {
    int best_rank = 4;
    for (std::uint32_t id : groups[g].names) {
      // The names are in order of text and the comparison is strict, so among names of equal rank
      // the first one by text is chosen.
      if (s.names[id].rank < best_rank) {
        best_rank = s.names[id].rank;
        chosen[g] = id;
      }
    }
  }
  auto first_key = [&](std::size_t g) {
    const Group& group = groups[g];
    // SIZE_MAX puts a net without pins behind the nets whose first pin is on the same page.
    return group.pins.empty() ? std::pair<int, std::size_t>(group.first_page, SIZE_MAX)
                              : std::pair<int, std::size_t>(s.pins[group.pins.front()].page, group.pins.front());
  };
  // Named nets come first, by name, then the unnamed ones by their first pin. Two nets can share a
  // name, such as a label used on two pages; the stable sort then leaves them in the order of
  // their groups.
  std::stable_sort(net_groups.begin(), net_groups.end(), [&](std::size_t a, std::size_t b) {
    const bool na = chosen[a] != State::kNoName, nb = chosen[b] != State::kNoName;
    if (na != nb) return na;
    if (na) return s.names[chosen[a]].folded < s.names[chosen[b]].folded;
    return first_key(a) < first_key(b);
  });
  design.nets.resize(net_groups.size());
  for (std::size_t i = 0; i < net_groups.size(); ++i) index_of_group[net_groups[i]] = static_cast<int>(i);
  // The join points of each net, in the order they were added: net i's
  // are joins[join_order[join_from[i]]] .. before join_from[i + 1].
  std::vector<std::size_t> join_from(design.nets.size() + 1, 0);
  std::vector<int> join_net(s.joins.size(), kNoNet);
  for (std::size_t j = 0; j < s.joins.size(); ++j) {
    const int g = group_of[s.joins[j].first];
    // Join points on buses are dropped, since a Bus in the design lists only names and pages.
    if (g < 0 || groups[static_cast<std::size_t>(g)].bus) continue;
    join_net[j] = index_of_group[static_cast<std::size_t>(g)];
    ++join_from[static_cast<std::size_t>(join_net[j]) + 1];
  }
  // Running sums turn the counts into starts: nets with 2, 0 and 3 join points give 0, 2, 2, 5.
  for (std::size_t i = 0; i < design.nets.size(); ++i) join_from[i + 1] += join_from[i];
  std::vector<std::size_t> join_order(join_from.back());
  {
    // A copy of the starts that moves on as places are filled; join_from itself is still needed to
    // find each net's range.
    std::vector<std::size_t> next(join_from.begin(), join_from.end() - 1);
    for (std::size_t j = 0; j < s.joins.size(); ++j) {
      if (join_net[j] != kNoNet) join_order[next[static_cast<std::size_t>(join_net[j])]++] = j;
    }
  }
  // Each net is made apart from the others, side by side, with what it
  // tells.
  const unsigned workers = Workers();
  // One list per net, so the threads never write to the same one. It is empty for nets only, where
  // the function returns before using it.
  std::vector<std::vector<Problem>> told(s.nets_only ? 0 : design.nets.size());
  ForEachIndex(net_groups.size(), workers, [&](std::size_t i) {
    Net& net = design.nets[i];
    const std::size_t g = net_groups[i];
    Group& group = groups[g];
    if (chosen[g] != State::kNoName) net.name = s.Spelled(chosen[g]);
    net.names.reserve(group.names.size());
    for (std::uint32_t id : group.names) net.names.push_back(s.Spelled(id));
    // Can be moved because each group becomes exactly one net and its pages are not read again.
    net.pages = std::move(group.pages);
    if (s.nets_only) return;
    net.nodes.reserve(group.pins.size());
    for (std::size_t p : group.pins) {
      const State::PinRecord& pin = s.pins[p];
      net.nodes.push_back({s.parts[pin.part].ref, pin.pin->number, pin.pin->name, pin.pin->type, pin.page, pin.at,
                           pin.no_connect});
    }
    net.joins.reserve(join_from[i + 1] - join_from[i]);
    for (std::size_t k = join_from[i]; k < join_from[i + 1]; ++k) {
      JoinPoint join = s.joins[join_order[k]].second;
      // Replaces the number of the page's local net by the index in design.nets.
      join.net = static_cast<int>(i);
      net.joins.push_back(join);
    }
    s.TellOfNet(net, group.names, told[i]);
  });
  design.buses.reserve(bus_groups.size());
  for (std::size_t g : bus_groups) {
    index_of_group[g] = static_cast<int>(design.buses.size());
    Bus& bus = design.buses.emplace_back();
    for (std::uint32_t id : groups[g].names) bus.names.push_back(s.Spelled(id));
    bus.pages = groups[g].pages;
  }
  design.net_of_local.resize(s.pages.size());
  for (std::size_t p = 0; p < s.pages.size(); ++p) {
    const std::size_t from = s.local_base[p];
    const std::size_t to = p + 1 < s.pages.size() ? s.local_base[p + 1] : n;
    for (std::size_t e = from; e < to; ++e) {
      // The range also holds the name elements made for the page, which have no local net. The
      // local nets were made in order, so entry k of the result is local net k.
      if (s.elements[e].page != static_cast<int>(p) + 1 || s.elements[e].local == kNoNet) continue;
      const int g = group_of[e];
      // An index into design.buses if the group is a bus and into design.nets otherwise.
      design.net_of_local[p].push_back(g < 0 ? kNoNet : index_of_group[static_cast<std::size_t>(g)]);
    }
  }

  // The problems by page: the pages' in the order found, then what the
  // nets tell, in the order of the nets.
  std::vector<Problem> problems = std::move(s.problems);
  for (std::vector<Problem>& of_net : told) {
    for (Problem& problem : of_net) problems.push_back(std::move(problem));
  }
  // ByPage keeps the order within a page, so what the sheet itself showed stays before what its
  // nets tell.
  design.problems = ByPage(std::move(problems));

  design.pages = std::move(s.pages);
  design.parts = std::move(s.parts);
  design.parts_without_symbol = s.parts_without_symbol;
  // A single page that is damaged or was not read is enough to clear it.
  for (const Page& page : design.pages) design.all_read = design.all_read && page.read && !page.damaged;
  return design;
}

// --- Reading a design from its directory ----------------------------------

namespace {

std::string DirectoryName() {
  std::string path;
  if (platform::CurrentDirectory(&path) != 0) return "design";
  // Drops separators at the end and then takes what follows the last one left: "/work/board/"
  // gives "board". A root directory leaves nothing, and the name falls back to "design".
  std::size_t start = path.size();
  while (start > 0 && platform::IsPathSeparator(path[start - 1])) path.pop_back(), --start;
  while (start > 0 && !platform::IsPathSeparator(path[start - 1])) --start;
  std::string name = path.substr(start);
  return name.empty() ? "design" : name;
}

}  // namespace

Design BuildDesign(const SymbolLibrary& library, const std::vector<DecodedPage>& pages, std::string design_name) {
  struct Pending {
    const DecodedPage* page;
    int number;
    ExaminedPage examined;
  };
  const unsigned workers = Workers();
  DesignBuilder builder(library);
  // The pages are decoded already and stay with the caller, so only their number is limited: the
  // weight limit is SIZE_MAX and each page is put with weight 0.
  Pipeline<Pending> examining(workers, PagesInHand(workers), SIZE_MAX, [&library](Pending& pending) {
    if (pending.page->sheet) pending.examined = ExaminePage(*pending.page->sheet, library, pending.number);
  });
  auto add = [&builder](Pending& pending) {
    if (pending.page->sheet) {
      builder.AddExamined(pending.page->file, std::move(pending.examined));
    } else {
      builder.AddUnreadablePage(pending.page->file, pending.page->failure);
    }
  };
  // The number i + 1 counts unreadable pages too, as the builder does; it agrees with NextPage
  // only if pages are added in the order they are put.
  for (std::size_t i = 0; i < pages.size(); ++i) examining.Put({&pages[i], static_cast<int>(i) + 1, {}}, 0, add);
  // Pages still in the pipeline must be added before Finish, or they would be missing from the
  // design.
  examining.Drain(add);
  return builder.Finish(std::move(design_name));
}

Design ReadDesign(IoState& io, const SymbolLibrary& library, const PageVisitor& visit) {
  // A page as read, until it is added: its bytes, then its records and
  // what they tell.
  struct Pending {
    int page = 0;
    std::string name;
    std::optional<std::string> failure;
    std::vector<std::uint8_t> bytes;
    rec::Sheet sheet;
    ExaminedPage examined;
  };
  const unsigned workers = Workers();
  DesignBuilder builder(library);
  Pipeline<Pending> examining(workers, PagesInHand(workers), kBytesInHand, [&library, &visit](Pending& page) {
    if (page.failure) return;
    page.sheet = rec::DecodeSheet(page.bytes.data(), page.bytes.size());
    page.examined = ExaminePage(page.sheet, library, page.page);
    // What no one looks at again is let go by the thread that made it.
    page.bytes = std::vector<std::uint8_t>();
    // The decoded sheet is kept only if a visitor will look at it.
    if (!visit) page.sheet = rec::Sheet();
  });
  auto add = [&](Pending& page) {
    if (page.failure) {
      builder.AddUnreadablePage(page.name, *page.failure);
      return;
    }
    const PageConnections& connections = builder.AddExamined(page.name, std::move(page.examined));
    // Called once the page is added, so LastPage is this very page. The connections are replaced
    // when the next one is added, so a visitor that needs them longer must copy them.
    if (visit) visit(builder.LastPage(), page.sheet, connections);
  };
  LinkState links;
  int next_page = 1;
  ForEachPage(io, links, [&](const std::string& name, BufferedFile& file, const std::optional<std::string>& failure) {
    Pending page;
    // Counts pages that failed to read as well, to stay equal to the number the builder will give.
    page.page = next_page++;
    page.name = name;
    page.failure = failure;
    // The bytes are copied so that the page can be decoded later without depending on `file`.
    if (!failure) page.bytes.assign(file.Buffer, file.Buffer + file.DataSize());
    // Read before the call, because the page is moved in the same argument list.
    const std::size_t weight = page.bytes.size();
    examining.Put(std::move(page), weight, add);
  });
  examining.Drain(add);
  return builder.Finish(DirectoryName());
}

}  // namespace sheetkit::nets
