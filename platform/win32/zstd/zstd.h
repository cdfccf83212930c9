// The few zstd calls the trace writer makes, for the Windows build, whose
// tool chain has no zstd library: each chunk is stored as a zstd frame of raw
// blocks (trace/StoredZstd.cpp), which every zstd reader reads. Only the
// recording DLL includes this folder.
#pragma once
#include <cstddef>
#include <new>

#include "trace/StoredZstd.h"

struct ZSTD_CCtx_s {};
typedef ZSTD_CCtx_s ZSTD_CCtx;
enum ZSTD_cParameter { ZSTD_c_compressionLevel = 100, ZSTD_c_checksumFlag = 201 };

inline ZSTD_CCtx* ZSTD_createCCtx() { return new (std::nothrow) ZSTD_CCtx; }
inline size_t ZSTD_freeCCtx(ZSTD_CCtx* context) {
    delete context;
    return 0;
}
// The level is not used (nothing is compressed); the checksum is always written.
inline size_t ZSTD_CCtx_setParameter(ZSTD_CCtx*, ZSTD_cParameter, int) { return 0; }
inline size_t ZSTD_compressBound(size_t size) { return trace::StoredZstdBound(size); }
// An error is (size_t)-1, as no frame is that long.
inline unsigned ZSTD_isError(size_t code) { return code == static_cast<size_t>(-1) ? 1 : 0; }
inline size_t ZSTD_compress2(ZSTD_CCtx*, void* out, size_t capacity, const void* content, size_t size) {
    const size_t written = trace::StoreZstdFrame(out, capacity, content, size);
    return written != 0 ? written : static_cast<size_t>(-1);
}
