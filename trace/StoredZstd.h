// zstd frames that store their content as it is (raw blocks), with the frame
// content size and the content checksum: what any zstd reader reads, for a
// build that has no zstd library (the Windows tool chain has none). The
// trace gets larger, not different.
#pragma once
#include <cstddef>
#include <cstdint>

namespace trace {

// The bytes StoreZstdFrame writes for `size` bytes of content.
size_t StoredZstdBound(size_t size);
// Writes `size` bytes of `content` as one zstd frame into `out` (room for
// `capacity` bytes); the frame's length, or 0 when it does not fit.
size_t StoreZstdFrame(void* out, size_t capacity, const void* content, size_t size);
// XXH64 of `size` bytes, seed 0 (zstd's content checksum is its low 32 bits).
uint64_t Xxh64(const void* data, size_t size);

}  // namespace trace
