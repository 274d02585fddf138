#include "wire.h"

#include <gtest/gtest.h>

namespace sheetkit::kalvo {
namespace {

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearWires(wires); }
  void TearDown() override { FreeWires(wires); }
  WireState wires;
};

TEST_F(WireTest, OnlyEndPointsCount) {
  AddWire(wires, 100, 40, 300, 40);
  EXPECT_TRUE(IsWireEnd(wires, 100, 40));
  EXPECT_TRUE(IsWireEnd(wires, 300, 40));
  EXPECT_FALSE(IsWireEnd(wires, 200, 40));  // the middle of the segment
  EXPECT_FALSE(IsWireEnd(wires, 40, 100));
}

TEST_F(WireTest, AZeroLengthSegmentIsFound) {
  AddWire(wires, 7, 9, 7, 9);
  EXPECT_TRUE(IsWireEnd(wires, 7, 9));
  EXPECT_FALSE(IsWireEnd(wires, 7, 8));
}

TEST_F(WireTest, PointsSharingABucketStillNeedBothCoordinates) {
  struct Case {
    std::uint16_t y_entered, y_asked;
  };
  // y div 2 mod 256 is the bucket: 0 and 1 share one, so do 2 and 514, and
  // 65535 lands with 511.
  const Case kCases[] = {{0, 1}, {1, 0}, {2, 514}, {514, 2}, {65535, 511}};
  FreeWires(wires);
  for (const Case& c : kCases) {
    ASSERT_EQ(WireBucket(c.y_entered), WireBucket(c.y_asked));
    ClearWires(wires);
    AddWire(wires, 50, c.y_entered, 60, c.y_entered);
    EXPECT_TRUE(IsWireEnd(wires, 50, c.y_entered)) << c.y_entered;
    EXPECT_FALSE(IsWireEnd(wires, 50, c.y_asked)) << c.y_entered << " asked as " << c.y_asked;
    FreeWires(wires);
  }
  ClearWires(wires);
}

// One sheet's wires all in the table at once, at the edges of the buckets
// and of the 16-bit range: an end entered under one bucket and looked up
// under another, or a bucket past the table, shows here (the latter under
// the sanitizer build).
TEST_F(WireTest, EveryEndIsFoundAcrossTheRangeOfY) {
  const std::uint16_t kYs[] = {0, 1, 2, 3, 254, 255, 256, 257, 510, 511, 512, 513,
                               1023, 1024, 32767, 32768, 65024, 65534, 65535};
  for (std::uint16_t y : kYs) AddWire(wires, 1000, y, static_cast<std::uint16_t>(65535 - y), y);
  for (std::uint16_t y : kYs) {
    EXPECT_TRUE(IsWireEnd(wires, 1000, y)) << y;
    EXPECT_TRUE(IsWireEnd(wires, static_cast<std::uint16_t>(65535 - y), y)) << y;
    EXPECT_FALSE(IsWireEnd(wires, 1001, y)) << y;
  }
  EXPECT_FALSE(IsWireEnd(wires, 1000, 4));
  EXPECT_FALSE(IsWireEnd(wires, 1000, 65533));
}

TEST_F(WireTest, ClearWiresForgetsTheLastSheet) {
  AddWire(wires, 1, 2, 3, 4);
  FreeWires(wires);
  ClearWires(wires);
  EXPECT_FALSE(IsWireEnd(wires, 1, 2));
  EXPECT_FALSE(IsWireEnd(wires, 3, 4));
}

TEST_F(WireTest, ManySegmentsFillChunksAndStayFindable) {
  // Both ends of a segment share one block; a chunk takes this many.
  const std::size_t per_chunk = kChunkLinkAt / (2 * sizeof(WireEnd));
  std::byte* first = wires.Pool.newest_chunk;
  for (std::size_t i = 0; i < per_chunk; ++i) {
    AddWire(wires, static_cast<std::uint16_t>(i), 10, static_cast<std::uint16_t>(i), 20);
  }
  EXPECT_EQ(wires.Pool.newest_chunk, first);
  EXPECT_EQ(wires.Pool.next_free, wires.Pool.limit - kChunkLinkAt % (2 * sizeof(WireEnd)));
  AddWire(wires, 9999, 10, 9999, 20);
  EXPECT_NE(wires.Pool.newest_chunk, first);
  EXPECT_EQ(OlderChunk(wires.Pool.newest_chunk), first);
  for (std::uint16_t x : {std::uint16_t{0}, static_cast<std::uint16_t>(per_chunk - 1), std::uint16_t{9999}}) {
    EXPECT_TRUE(IsWireEnd(wires, x, 10)) << x;
    EXPECT_TRUE(IsWireEnd(wires, x, 20)) << x;
  }
}

}  // namespace
}  // namespace sheetkit::kalvo
