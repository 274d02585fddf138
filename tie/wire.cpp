#include "wire.h"

#include <new>

namespace sheetkit::kalvo {

static_assert(alignof(WireEnd) <= kPoolAlign);

namespace {

void PutEnd(WireState& wires, WireEnd* end, std::uint16_t x, std::uint16_t y) {
  WireEnd*& head = wires.WireEndTable[WireBucket(y)];
  new (end) WireEnd{head, x, y};
  head = end;
}

}  // namespace

std::size_t WireBucket(std::uint16_t y) { return (y >> 1) & 0xFF; }

void ClearWires(WireState& wires) {
  InitPool(wires.Pool);
  wires.WireEndTable.fill(nullptr);
}

void AddWire(WireState& wires, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
             std::uint16_t y2) {
  auto* ends = static_cast<WireEnd*>(PoolAlloc(wires.Pool, 2 * sizeof(WireEnd)));
  PutEnd(wires, &ends[0], x1, y1);
  PutEnd(wires, &ends[1], x2, y2);
}

bool IsWireEnd(const WireState& wires, std::uint16_t x, std::uint16_t y) {
  for (const WireEnd* end = wires.WireEndTable[WireBucket(y)]; end != nullptr; end = end->link) {
    if (end->x == x && end->y == y) return true;
  }
  return false;
}

void FreeWires(WireState& wires) { FreePool(wires.Pool); }

}  // namespace sheetkit::kalvo
