// A pool that hands out many small blocks from large chunks and gives them
// all back at once. Kalvo keeps two: one for the wire ends of the sheet being
// scanned, one for the module ports of the whole design.
//
// A chunk is one heap block of kChunkSize bytes. Its last word is a native
// pointer to the chunk taken before it (null for the first), so the chunks of
// a pool form a list from the newest to the oldest; the bytes before that
// word hold blocks. Blocks have no header and are never given back one by
// one. Every block starts at a multiple of kPoolAlign from the chunk's start,
// so the entries kept there (each led by a pointer) are read and written
// where they lie without a misaligned access.
#pragma once

#include <cstddef>

namespace sheetkit::kalvo {

constexpr std::size_t kChunkSize = 16384;
// Blocks hold wire ends and port entries, whose strictest member is a pointer.
constexpr std::size_t kPoolAlign = alignof(void*);
// Where the link word to the older chunk lies, and so the end of the blocks.
constexpr std::size_t kChunkLinkAt = kChunkSize - sizeof(void*);
static_assert(kChunkLinkAt % kPoolAlign == 0);

struct ChunkPool {
  std::byte* next_free = nullptr;     // first byte not yet handed out in the newest chunk
  std::byte* limit = nullptr;         // start of the newest chunk's link word
  std::byte* newest_chunk = nullptr;  // the chunk taken last; null when the pool holds none
};

// Forgets any chunks (without releasing them) and takes a first one.
void InitPool(ChunkPool& pool);

// Takes a fresh chunk and makes it the newest. A chunk that cannot be
// allocated throws std::bad_alloc, which Kalvo's main turns into its
// out-of-memory message.
void NewChunk(ChunkPool& pool);

// Hands out a block of `size` bytes (rounded up to kPoolAlign), valid until
// FreePool. A block that does not fit into the rest of the newest chunk opens
// a new chunk, and that rest is never used; a block may end exactly at the
// limit. `size` must not exceed kChunkLinkAt.
// Inline: a sheet may take a block per wire, thousands of them.
inline void* PoolAlloc(ChunkPool& pool, std::size_t size) {
  size = (size + kPoolAlign - 1) / kPoolAlign * kPoolAlign;
  if (size > static_cast<std::size_t>(pool.limit - pool.next_free)) NewChunk(pool);
  std::byte* block = pool.next_free;
  pool.next_free += size;
  return block;
}

// Gives every chunk back to the heap. The pool must be started again with
// InitPool before it is used again.
void FreePool(ChunkPool& pool);

// The chunk taken before `chunk`, read from its link word; null for the first.
std::byte* OlderChunk(const std::byte* chunk);

}  // namespace sheetkit::kalvo
