// The module ports of the whole design, and the page ties made from them.
//
// Every module port of every sheet becomes a PortEntry: its page, its
// position, and its signal, which is a base name (the port name without its
// numeric or bus suffix, letters a to z in upper case) and a bit range taken
// from that suffix. D[0..7] on one page and D3 on another are the same
// signal; D[0..7] and D8 are not.
//
// Entries live in 256 buckets chosen by a hash of the base name, each new
// entry at the front of its bucket. Pages are scanned in ascending order, so
// every bucket lists its entries by descending page, the entries of one page
// together and the last one read first. The update pass walks the pages the
// other way, from the last page to the first, with one cursor per bucket:
// the entries of the page being rewritten are then always at the front of
// what the cursors have not yet passed, and each entry is passed once. The
// ties of a page come out ordered by bucket, and within a bucket from the
// last port of the sheet to the first.
//
// The pages a tie lists are found through an index built once the whole
// design is scanned (BeginTies): ports of one base name and one range form a
// group, which keeps its pages in descending order with the number of ports
// on each. The groups whose ranges overlap a group's own are the same for
// every port of it, so their pages are merged once per group, when its first
// port is tied, into the highest 64 pages with the ports on each summed; a
// port lists them, itself not counted, up to 63. A port so costs one walk of
// at most 64 pages, not every port of the design that shares its bucket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "chunk.h"
#include "pfile.h"
#include "portname.h"
#include "schfile.h"
#include "wire.h"

namespace sheetkit::kalvo {

constexpr std::size_t kPortBuckets = 256;
// A tie lists at most this many pages, the highest ones.
constexpr std::size_t kMaxTiePages = 63;
// The character that ends every page tie (and takes the place of a final ",").
constexpr std::uint8_t kTieMark = kPageTieMark;
// Where a tie goes beside its port: kTieRise, kTieGaps and kTieCharWidth
// (schfile.h).
// A position at or above this, in 16 bits, lies left of coordinate 0.
constexpr std::uint16_t kLeftOfZero = 0xF000;

// One module port. The base name's characters follow the struct directly,
// inside the same pool block (not in its padding, which a store to a member
// may overwrite).
struct PortEntry {
  PortEntry* link;           // next entry in the same bucket; null at the end
  std::uint32_t group;       // the entry's group in the tie index (BeginTies)
  std::uint16_t page;        // page of the sheet the port was read from
  std::uint16_t lo, hi;      // bit range, lo <= hi
  std::uint16_t x, y;        // the port's reference point
  std::uint8_t hash;         // hash of the base name: the entry's bucket
  bool connected;            // a wire of its sheet ends at (x, y)
  std::uint8_t length;       // the port's length along x
  std::uint8_t style;        // style bits as in the record
  std::uint8_t base_name_length;
};

std::string_view BaseName(const PortEntry& entry);

// What AddPort reads from a module port record.
struct PortFields {
  std::uint16_t x = 0, y = 0;
  std::uint8_t length = 0;
  std::uint8_t style = 0;
  std::string_view name;
};

// Port names are taken apart by SplitPortName (portname.h).

// The bucket of a base name: add each character, then rotate the 8-bit sum
// right by one bit.
std::uint8_t HashBaseName(std::string_view base);

// The text record a tie is built in, laid out as it goes into the sheet:
// type byte 11, record length, x, y, the constant 1, the text's length and
// the text (page numbers separated by ",", ending in kTieMark).
constexpr std::size_t kMaxTieText = 255;
constexpr std::size_t kTieRecordCapacity = kTextCharsAt + kMaxTieText;
struct TieRecord {
  std::array<std::uint8_t, kTieRecordCapacity> bytes{};
  std::uint8_t TextLength() const { return bytes[kTextAt]; }
  std::uint16_t X() const;
  std::uint16_t Y() const;
  std::string_view Text() const;
};

// Pages added, highest first; a leading 0 stands before them.
struct PageList {
  std::array<std::uint16_t, kMaxTiePages + 1> pages{};
  std::size_t count = 0;
};

// The tie index (see the top of this file): per group its range and its
// pages; groups of one base name stand together, ordered by lo.
struct PageCount {
  std::uint16_t page;
  std::uint32_t ports;
};
struct PortGroup {
  std::uint16_t lo, hi;
  std::uint32_t first_page, end_page;  // its PageCounts, descending
  std::uint32_t first_group, end_group;  // the groups of its base name
};
// Where a group's merged pages lie in TieIndex::merged.
struct MergedPages {
  std::uint32_t first = 0, end = 0;
  bool done = false;
};
// A merged list keeps one page more than a tie lists: the port's own page
// may drop out of it.
constexpr std::size_t kMergedPages = kMaxTiePages + 1;
// A page number as a tie writes it: its decimal digits, without leading
// zeros.
struct PageText {
  std::uint8_t width;
  std::array<char, 5> digits;
};
struct TieIndex {
  std::vector<PortGroup> groups;
  std::vector<PageCount> pages;
  // The text of every page up to the highest that has ports, by page: a
  // tie's pages are copied from it, not worked out digit by digit for each
  // of the up to 63 pages of every tie.
  std::vector<PageText> page_texts;
  // Per group, the pages of every group that overlaps it (itself among
  // them), highest first, with their ports summed; made on first use.
  std::vector<MergedPages> merged_of;
  std::vector<PageCount> merged;
  std::vector<std::uint16_t> max_hi;  // segment tree over the groups' hi
  std::size_t leaves = 0;
  // Scratch for one group's merge, kept to spare allocations.
  struct Cursor {
    const PageCount* at;
    const PageCount* end;
  };
  std::vector<Cursor> cursors;
};

// The unit's state, owned by Kalvo's main for the whole run.
struct PortState {
  ChunkPool Pool;
  std::array<PortEntry*, kPortBuckets> PortTable{};
  // The number of the sheet being scanned or rewritten.
  std::uint32_t PageNumber = 1;
  // Tie state, from BeginTies on.
  std::array<PortEntry*, kPortBuckets> Cursors{};
  std::size_t BucketIndex = 0;
  PageList OtherPages;
  TieRecord Tie;
  TieIndex Index;
};

// Empties the table, starts the pool and sets PageNumber to 1.
void ResetPorts(PortState& ports);

// Files a port of the sheet being scanned under PageNumber.
void AddPort(PortState& ports, const PortFields& port);

// Sets the connected flag of every port of page PageNumber: whether a wire
// of that sheet (still in `wires`) ends at the port's reference point.
void MarkConnectedPorts(PortState& ports, const WireState& wires);

// After the scan: puts the cursors on the bucket heads, starts the tie
// record and builds the tie index.
void BeginTies(PortState& ports);

// The next tie of page PageNumber into ports.Tie; text length 0 when the
// page has no more. Set BucketIndex to 0 before the first call of a page.
// A tie that would begin left of coordinate 0 is reported on the console
// (kTooLongText, held to go out with the sheet's dot) and left out.
void NextTie(IoState& io, PortState& ports);

// The pages on which the signal of `port` has further ports, highest first,
// at most kMaxTiePages: into ports.OtherPages.
void FindOtherPages(PortState& ports, const PortEntry& port);

// Writes ports.OtherPages as the tie's text, in ascending order.
void FormatPageList(PortState& ports);

// Gives the pool back at the end of the run.
void FreePorts(PortState& ports);

}  // namespace sheetkit::kalvo
