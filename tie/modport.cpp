#include "modport.h"

#include <algorithm>
#include <string>
#include <cstring>
#include <new>

#include "schfile.h"
#include "texts.h"

namespace sheetkit::kalvo {

namespace {

constexpr std::size_t kNameAt = sizeof(PortEntry);
static_assert(alignof(PortEntry) <= kPoolAlign);


char* NameChars(PortEntry& entry) { return reinterpret_cast<char*>(&entry) + kNameAt; }

void BuildIndex(PortState& ports);

}  // namespace

std::string_view BaseName(const PortEntry& entry) {
  return {reinterpret_cast<const char*>(&entry) + kNameAt, entry.base_name_length};
}

std::uint8_t HashBaseName(std::string_view base) {
  unsigned hash = 0;
  for (char c : base) {
    hash = (hash + static_cast<std::uint8_t>(c)) & 0xFF;
    hash = ((hash >> 1) | (hash << 7)) & 0xFF;
  }
  return static_cast<std::uint8_t>(hash);
}

std::uint16_t TieRecord::X() const { return Get16(&bytes[kTextXAt]); }
std::uint16_t TieRecord::Y() const { return Get16(&bytes[kTextYAt]); }
std::string_view TieRecord::Text() const {
  return {reinterpret_cast<const char*>(&bytes[kTextCharsAt]), TextLength()};
}

void ResetPorts(PortState& ports) {
  InitPool(ports.Pool);
  ports.PageNumber = 1;
  ports.PortTable.fill(nullptr);
}

void AddPort(PortState& ports, const PortFields& port) {
  PortName parts = SplitPortName(port.name);
  std::size_t size = kNameAt + parts.base_length;
  auto* entry = new (PoolAlloc(ports.Pool, size)) PortEntry{};
  char* chars = NameChars(*entry);
  for (std::size_t i = 0; i < parts.base_length; ++i) chars[i] = Upcase(port.name[i]);
  entry->base_name_length = static_cast<std::uint8_t>(parts.base_length);
  entry->hash = HashBaseName(BaseName(*entry));
  entry->page = static_cast<std::uint16_t>(ports.PageNumber);
  entry->lo = parts.lo;
  entry->hi = parts.hi;
  entry->x = port.x;
  entry->y = port.y;
  entry->length = port.length;
  entry->style = port.style;
  PortEntry*& head = ports.PortTable[entry->hash];
  entry->link = head;
  head = entry;
}

void MarkConnectedPorts(PortState& ports, const WireState& wires) {
  for (PortEntry* head : ports.PortTable) {
    for (PortEntry* e = head; e != nullptr && e->page == ports.PageNumber; e = e->link) {
      e->connected = IsWireEnd(wires, e->x, e->y);
    }
  }
}

void BeginTies(PortState& ports) {
  ports.Cursors = ports.PortTable;
  ports.OtherPages.pages[0] = 0;
  ports.OtherPages.count = 0;
  ports.BucketIndex = 0;
  ports.Tie.bytes[0] = kTextRecord;
  Put16(&ports.Tie.bytes[kTextSizeAt], 1);
  BuildIndex(ports);
}

namespace {

// Every entry of the table, by base name, then lo, then hi, then descending
// page. The entries of one base name share a bucket, so each bucket is
// sorted on its own, and a bucket lists its entries by descending page
// already: a stable sort keeps that order among entries of one range.
std::vector<PortEntry*> SortedEntries(const PortState& ports) {
  std::vector<PortEntry*> entries;
  for (PortEntry* head : ports.PortTable) {
    std::size_t first = entries.size();
    for (PortEntry* e = head; e != nullptr; e = e->link) entries.push_back(e);
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                     [](const PortEntry* a, const PortEntry* b) {
                       if (BaseName(*a) != BaseName(*b)) return BaseName(*a) < BaseName(*b);
                       if (a->lo != b->lo) return a->lo < b->lo;
                       return a->hi < b->hi;
                     });
  }
  return entries;
}

// Groups the sorted entries by base name and range, and within a group
// counts the ports per page, pages descending; every entry learns its group.
void GroupEntries(TieIndex& index, const std::vector<PortEntry*>& entries) {
  index.groups.clear();
  index.pages.clear();
  std::size_t base_start = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PortEntry& e = *entries[i];
    bool new_base = i == 0 || BaseName(e) != BaseName(*entries[i - 1]);
    bool new_group = new_base || e.lo != entries[i - 1]->lo || e.hi != entries[i - 1]->hi;
    if (new_base) base_start = index.groups.size();
    if (new_group) {
      auto first = static_cast<std::uint32_t>(base_start);
      index.groups.push_back({e.lo, e.hi, static_cast<std::uint32_t>(index.pages.size()), 0, first, 0});
    }
    if (new_group || e.page != entries[i - 1]->page) index.pages.push_back({e.page, 0});
    ++index.pages.back().ports;
    index.groups.back().end_page = static_cast<std::uint32_t>(index.pages.size());
    entries[i]->group = static_cast<std::uint32_t>(index.groups.size() - 1);
    bool base_ends = i + 1 == entries.size() || BaseName(*entries[i + 1]) != BaseName(e);
    if (base_ends) {
      for (std::size_t g = base_start; g < index.groups.size(); ++g) {
        index.groups[g].end_group = static_cast<std::uint32_t>(index.groups.size());
      }
    }
  }
}

// The segment tree over the groups' hi: node n covers its two children
// 2n and 2n + 1 and holds their larger hi; the groups are the leaves.
void BuildHiTree(TieIndex& index) {
  index.leaves = 1;
  while (index.leaves < index.groups.size()) index.leaves *= 2;
  index.max_hi.assign(2 * index.leaves, 0);
  for (std::size_t g = 0; g < index.groups.size(); ++g) index.max_hi[index.leaves + g] = index.groups[g].hi;
  for (std::size_t n = index.leaves - 1; n > 0; --n) {
    index.max_hi[n] = std::max(index.max_hi[2 * n], index.max_hi[2 * n + 1]);
  }
}

void BuildPageTexts(TieIndex& index) {
  std::uint16_t highest = 0;
  for (const PageCount& at : index.pages) highest = std::max(highest, at.page);
  index.page_texts.assign(highest + 1u, PageText{});
  for (unsigned page = 0; page <= highest; ++page) {
    PageText& text = index.page_texts[page];
    std::string digits = std::to_string(page);
    text.width = static_cast<std::uint8_t>(digits.size());
    std::copy(digits.begin(), digits.end(), text.digits.begin());
  }
}

// Groups of one base name stand together, ordered by lo, and the tree over
// their hi finds those that overlap a range without looking at the others.
void BuildIndex(PortState& ports) {
  GroupEntries(ports.Index, SortedEntries(ports));
  BuildHiTree(ports.Index);
  ports.Index.merged_of.assign(ports.Index.groups.size(), MergedPages{});
  ports.Index.merged.clear();
  BuildPageTexts(ports.Index);
}

// Every group in [from, to) whose hi is at least `lo`: node covers
// [node_from, node_to).
void CollectOverlapping(TieIndex& index, std::uint16_t lo, std::size_t from, std::size_t to,
                        std::size_t node, std::size_t node_from, std::size_t node_to) {
  if (node_to <= from || to <= node_from || index.max_hi[node] < lo) return;
  if (node >= index.leaves) {
    const PortGroup& g = index.groups[node - index.leaves];
    index.cursors.push_back({&index.pages[g.first_page], &index.pages[0] + g.end_page});
    return;
  }
  std::size_t middle = (node_from + node_to) / 2;
  CollectOverlapping(index, lo, from, to, 2 * node, node_from, middle);
  CollectOverlapping(index, lo, from, to, 2 * node + 1, middle, node_to);
}

// Merges the pages of the groups that overlap `port`'s group, highest page
// first, the ports of one page summed, until kMergedPages pages are found.
const MergedPages& MergePages(TieIndex& index, const PortEntry& port) {
  MergedPages& merged = index.merged_of[port.group];
  if (merged.done) return merged;
  const PortGroup& own = index.groups[port.group];
  // The groups of this base name whose lo is not above the group's hi.
  auto first = index.groups.begin() + own.first_group;
  auto last = std::upper_bound(first, index.groups.begin() + own.end_group, own.hi,
                               [](std::uint16_t hi, const PortGroup& g) { return hi < g.lo; });
  index.cursors.clear();
  CollectOverlapping(index, own.lo, own.first_group, static_cast<std::size_t>(last - index.groups.begin()),
                     1, 0, index.leaves);
  merged.first = static_cast<std::uint32_t>(index.merged.size());
  auto lower = [](const TieIndex::Cursor& a, const TieIndex::Cursor& b) { return a.at->page < b.at->page; };
  std::make_heap(index.cursors.begin(), index.cursors.end(), lower);
  while (!index.cursors.empty()) {
    std::pop_heap(index.cursors.begin(), index.cursors.end(), lower);
    TieIndex::Cursor& c = index.cursors.back();
    if (index.merged.size() > merged.first && index.merged.back().page == c.at->page) {
      index.merged.back().ports += c.at->ports;
    } else if (index.merged.size() - merged.first < kMergedPages) {
      index.merged.push_back(*c.at);
    } else {
      break;
    }
    if (++c.at == c.end) {
      index.cursors.pop_back();
    } else {
      std::push_heap(index.cursors.begin(), index.cursors.end(), lower);
    }
  }
  merged.end = static_cast<std::uint32_t>(index.merged.size());
  merged.done = true;
  return merged;
}

}  // namespace

void FindOtherPages(PortState& ports, const PortEntry& port) {
  TieIndex& index = ports.Index;
  PageList& list = ports.OtherPages;
  list.count = 0;
  const MergedPages& merged = MergePages(index, port);
  // The port itself does not count: its own page is listed only when
  // another port there matches.
  for (std::uint32_t i = merged.first; i < merged.end && list.count < kMaxTiePages; ++i) {
    const PageCount& at = index.merged[i];
    if (at.ports - (at.page == port.page ? 1 : 0) > 0) list.pages[++list.count] = at.page;
  }
}

void FormatPageList(PortState& ports) {
  const PageList& list = ports.OtherPages;
  std::uint8_t* text = &ports.Tie.bytes[kTextCharsAt];
  std::size_t n = 0;
  for (std::size_t i = list.count; i >= 1; --i) {
    const PageText& page = ports.Index.page_texts[list.pages[i]];
    if (n + page.width + 1 > kMaxTieText) break;
    std::memcpy(text + n, page.digits.data(), page.width);
    n += page.width;
    text[n++] = ',';
  }
  if (n > 0) text[n - 1] = kTieMark;
  ports.Tie.bytes[kTextAt] = static_cast<std::uint8_t>(n);
}

namespace {

// Puts the tie's x: right of a connected port's far end, else ending at the
// port's reference point. False when it would begin left of coordinate 0.
bool PlaceTie(TieRecord& tie, const PortEntry& port) {
  std::uint16_t x = 0;
  if (port.connected) {
    x = static_cast<std::uint16_t>(port.x + port.length + kTieGaps[PortStyleCode(port.style)]);
  } else {
    x = static_cast<std::uint16_t>(port.x - kTieCharWidth * tie.TextLength());
    if (x >= kLeftOfZero) return false;
  }
  Put16(&tie.bytes[kTextXAt], x);
  return true;
}

void ReportTooLong(IoState& io, const PortState& ports, const PortEntry& port) {
  std::string line(kTooLongText);
  line += std::to_string(ports.PageNumber);
  line += ':';
  line += ConsoleName(io, BaseName(port));
  line += ':';
  line += ConsoleName(io, ports.Tie.Text());
  line += "\r\n";
  ConsoleHold(io, line);
}

}  // namespace

void NextTie(IoState& io, PortState& ports) {
  TieRecord& tie = ports.Tie;
  tie.bytes[kTextAt] = 0;
  for (;;) {
    PortEntry*& cursor = ports.Cursors[ports.BucketIndex];
    while (cursor != nullptr && cursor->page == ports.PageNumber) {
      const PortEntry& port = *cursor;
      cursor = cursor->link;
      FindOtherPages(ports, port);
      FormatPageList(ports);
      Put16(&tie.bytes[kTextYAt], static_cast<std::uint16_t>(port.y + kTieRise));
      if (tie.TextLength() == 0) continue;
      if (PlaceTie(tie, port)) return;
      ReportTooLong(io, ports, port);
      tie.bytes[kTextAt] = 0;
    }
    if (ports.BucketIndex == kPortBuckets - 1) return;
    ++ports.BucketIndex;
  }
}

void FreePorts(PortState& ports) { FreePool(ports.Pool); }

}  // namespace sheetkit::kalvo
