// The end points of every wire of one sheet, in a hash table, so that the
// port table can ask whether a wire ends exactly at a module port's reference
// point. The table lives for the scan of one sheet: ClearWires, AddWire for
// every wire record, IsWireEnd queries, FreeWires.
//
// A point belongs to bucket (y div 2) mod 256, so points whose y div 2 differ
// by a multiple of 256 share a bucket; a lookup still compares x and y whole.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "chunk.h"

namespace sheetkit::kalvo {

constexpr std::size_t kWireBuckets = 256;

struct WireEnd {
  WireEnd* link;  // next end in the same bucket; null at the end
  std::uint16_t x;
  std::uint16_t y;
};

// The wire unit's state: the pool that holds the ends (both ends of one
// segment in one block) and the 256 bucket heads. Between two sheets the
// heads are stale and never read.
struct WireState {
  ChunkPool Pool;
  std::array<WireEnd*, kWireBuckets> WireEndTable{};
};

inline std::size_t WireBucket(std::uint16_t y) { return (y >> 1) & 0xFF; }

// Starts the pool and empties every bucket.
void ClearWires(WireState& wires);

// Enters both end points of the segment from (x1, y1) to (x2, y2). Inline:
// it runs for every wire of every sheet.
inline void AddWire(WireState& wires, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                    std::uint16_t y2) {
  auto* ends = static_cast<WireEnd*>(PoolAlloc(wires.Pool, 2 * sizeof(WireEnd)));
  WireEnd*& first = wires.WireEndTable[WireBucket(y1)];
  first = new (&ends[0]) WireEnd{first, x1, y1};
  WireEnd*& second = wires.WireEndTable[WireBucket(y2)];
  second = new (&ends[1]) WireEnd{second, x2, y2};
}

// True when a wire of this sheet ends exactly at (x, y).
bool IsWireEnd(const WireState& wires, std::uint16_t x, std::uint16_t y);

// Gives the pool's chunks back.
void FreeWires(WireState& wires);

}  // namespace sheetkit::kalvo
