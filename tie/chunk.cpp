/*
 * Keeps a pool's chunks as a list linked through their last words, so growing and freeing need no
 * other bookkeeping.
 */
#include "chunk.h"

#include <cstring>
#include <new>

namespace sheetkit::kalvo {

void InitPool(ChunkPool& pool) {
  pool.newest_chunk = nullptr;
  NewChunk(pool);
}

void NewChunk(ChunkPool& pool) {
  auto* chunk = static_cast<std::byte*>(::operator new(kChunkSize));
  // Must come before newest_chunk is overwritten; after InitPool's reset it stores the null that
  // ends FreePool's loop.
  std::memcpy(chunk + kChunkLinkAt, &pool.newest_chunk, sizeof pool.newest_chunk);
  pool.newest_chunk = chunk;
  pool.next_free = chunk;
  pool.limit = chunk + kChunkLinkAt;
}

void FreePool(ChunkPool& pool) {
  while (pool.newest_chunk != nullptr) {
    // The link lies in the chunk itself, so it is read before the delete.
    std::byte* older = OlderChunk(pool.newest_chunk);
    ::operator delete(pool.newest_chunk);
    pool.newest_chunk = older;
  }
}

std::byte* OlderChunk(const std::byte* chunk) {
  std::byte* older = nullptr;
  std::memcpy(&older, chunk + kChunkLinkAt, sizeof older);
  return older;
}

}  // namespace sheetkit::kalvo
