#include "chunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace sheetkit::kalvo {
namespace {

std::size_t ChunkCount(const ChunkPool& pool) {
  std::size_t count = 0;
  for (const std::byte* c = pool.newest_chunk; c != nullptr; c = OlderChunk(c)) ++count;
  return count;
}

class ChunkPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { InitPool(pool); }
  void TearDown() override { FreePool(pool); }
  ChunkPool pool;
};

TEST_F(ChunkPoolTest, BlocksArePackedFromTheChunkStart) {
  std::byte* chunk = pool.newest_chunk;
  EXPECT_EQ(pool.next_free, chunk);
  EXPECT_EQ(pool.limit, chunk + kChunkLinkAt);
  auto* a = static_cast<std::byte*>(PoolAlloc(pool, 32));
  auto* b = static_cast<std::byte*>(PoolAlloc(pool, 16));
  EXPECT_EQ(a, chunk);
  EXPECT_EQ(b, chunk + 32);
  EXPECT_EQ(ChunkCount(pool), 1u);
}

TEST_F(ChunkPoolTest, OddSizesKeepEveryBlockAligned) {
  for (std::size_t size : {1, 23, 27, 31, 9, 255}) {
    auto address = reinterpret_cast<std::uintptr_t>(PoolAlloc(pool, size));
    EXPECT_EQ(address % kPoolAlign, 0u) << "after a block of " << size;
  }
}

// Blocks of odd sizes over several chunks, each written to its last byte: a
// size rounded down would let blocks overlap, and a block let past the limit
// would write over the link to the older chunk.
TEST_F(ChunkPoolTest, FilledBlocksOfOddSizesNeitherOverlapNorReachTheLinkWord) {
  const std::size_t kSizes[] = {1, 23, 27, 31, 9, 255, 17, 8, 1000};
  struct Block {
    std::byte* at;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < 200; ++i) {
    std::size_t size = kSizes[i % std::size(kSizes)];
    auto* at = static_cast<std::byte*>(PoolAlloc(pool, size));
    auto fill = static_cast<unsigned char>(i + 1);
    std::memset(at, fill, size);
    blocks.push_back({at, size, fill});
  }
  std::vector<const std::byte*> chunks;
  for (const std::byte* c = pool.newest_chunk; c != nullptr; c = OlderChunk(c)) chunks.push_back(c);
  ASSERT_GE(chunks.size(), 2u);
  auto address = [](const std::byte* p) { return reinterpret_cast<std::uintptr_t>(p); };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    std::size_t kept = 0;
    while (kept < b.size && static_cast<unsigned char>(b.at[kept]) == b.fill) ++kept;
    EXPECT_EQ(kept, b.size) << "block " << i << " was written over";
    bool inside = false;
    for (const std::byte* c : chunks) {
      inside = inside || (address(c) <= address(b.at) && address(b.at) + b.size <= address(c) + kChunkLinkAt);
    }
    EXPECT_TRUE(inside) << "block " << i << " reaches past its chunk's blocks";
  }
}

TEST_F(ChunkPoolTest, ABlockMayEndExactlyAtTheLimit) {
  std::byte* chunk = pool.newest_chunk;
  PoolAlloc(pool, kChunkLinkAt - 32);
  auto* last = static_cast<std::byte*>(PoolAlloc(pool, 32));
  EXPECT_EQ(last, chunk + kChunkLinkAt - 32);
  EXPECT_EQ(pool.next_free, pool.limit);
  EXPECT_EQ(pool.newest_chunk, chunk);
}

TEST_F(ChunkPoolTest, ABlockThatDoesNotFitOpensAChunkAndTheRestStaysUnused) {
  std::byte* first = pool.newest_chunk;
  PoolAlloc(pool, kChunkLinkAt - 32);
  // 40 bytes do not fit into the 32 left; they go to a fresh chunk.
  auto* big = static_cast<std::byte*>(PoolAlloc(pool, 40));
  std::byte* second = pool.newest_chunk;
  ASSERT_NE(second, first);
  EXPECT_EQ(big, second);
  EXPECT_EQ(OlderChunk(second), first);
  EXPECT_EQ(OlderChunk(first), nullptr);
  // Even a block that would fit the old rest comes from the new chunk.
  auto* small = static_cast<std::byte*>(PoolAlloc(pool, 8));
  EXPECT_EQ(small, second + 40);
  EXPECT_EQ(ChunkCount(pool), 2u);
}

TEST(ChunkPoolLifeTest, FreePoolReleasesEveryChunkAndInitPoolStartsAfresh) {
  ChunkPool pool;
  InitPool(pool);
  const std::size_t per_chunk = kChunkLinkAt / 24;
  for (int i = 0; i < 5000; ++i) PoolAlloc(pool, 24);
  EXPECT_EQ(ChunkCount(pool), (5000 + per_chunk - 1) / per_chunk);
  FreePool(pool);
  EXPECT_EQ(pool.newest_chunk, nullptr);
  // A leak or a double release shows under the sanitizer build.
  InitPool(pool);
  EXPECT_EQ(ChunkCount(pool), 1u);
  FreePool(pool);
}

}  // namespace
}  // namespace sheetkit::kalvo
