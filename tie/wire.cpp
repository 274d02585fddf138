/*
 * Resets the wire table and answers exact end-point queries by walking one bucket's chain, whose
 * nodes live in the pool.
 */
#include "wire.h"

#include <new>

namespace sheetkit::kalvo {

// AddWire constructs WireEnd objects directly in pool blocks.
static_assert(alignof(WireEnd) <= kPoolAlign);

void ClearWires(WireState& wires) {
  InitPool(wires.Pool);
  wires.WireEndTable.fill(nullptr);
}

bool IsWireEnd(const WireState& wires, std::uint16_t x, std::uint16_t y) {
  for (const WireEnd* end = wires.WireEndTable[WireBucket(y)]; end != nullptr; end = end->link) {
    if (end->x == x && end->y == y) return true;
  }
  return false;
}

void FreeWires(WireState& wires) { FreePool(wires.Pool); }

}  // namespace sheetkit::kalvo
