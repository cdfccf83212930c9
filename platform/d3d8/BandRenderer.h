// Deferred rendering in bands: the primitives of a frame are recorded as they
// are drawn. While the drawing thread records, an idle worker thread takes
// everything recorded so far and rasters it whole, in order; when the frame is
// finished, the rest is rastered in horizontal bands of rows, shared between
// the drawing thread and the worker. Every primitive is rastered after those
// before it at each pixel, and each pixel depends only on the primitives over
// it, so the frame is the same as when every primitive is rastered at once.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/d3d8/Rasterizer.h"

class BandRenderer {
public:
    BandRenderer() = default;
    // Joins the worker; whatever is still recorded is dropped.
    ~BandRenderer();
    BandRenderer(const BandRenderer&) = delete;
    BandRenderer& operator=(const BandRenderer&) = delete;

    // The set-up of the primitives recorded next (stored once while it does
    // not change). `changed` false promises that it is the set-up last used,
    // which spares comparing it.
    // False when the recording store cannot be had (no memory): nothing is
    // recorded then, and the caller rasters its draws at once.
    bool Use(const DrawSetup& setup, bool changed = true);
    // Records a primitive drawn with the current set-up; when the storage is
    // full, everything recorded so far is rastered first.
    void Add(const Primitive& primitive);
    // Rasters everything recorded, on as many threads as the device is set
    // to use, and returns when the back buffer holds the result.
    void Finish();
    // Counts the finishes: a draw recorded under one value has been rastered
    // once it has changed.
    uint64_t Serial() const { return m_serial; }

    // Rows per band; bands are handed out in turn so that uneven frames balance.
    static constexpr int kBandRows = 32;
    // Recorded primitives and distinct set-ups held at most between finishes.
    static constexpr size_t kMaxPrimitives = 32768;
    static constexpr size_t kMaxSetups = 1024;
    // Bands of the tallest back buffer (16384 rows), and the chunks of their lists.
    static constexpr int kMaxBands = (16384 + kBandRows - 1) / kBandRows;
    static constexpr size_t kMaxChunks = 8192;
    // Below this many pixels (roughly) a frame is rastered on one thread.
    // Plain fills and copies are not counted: they run at the speed of memory,
    // and moving their rows to the other core's cache costs more than it saves.
    static constexpr int64_t kParallelPixels = 64 * 1024;
    // An idle worker is handed what has been recorded once it holds this many
    // such pixels: enough to be worth a wake.
    static constexpr int64_t kSegmentPixels = 96 * 1024;
    // ...and only while it holds no more than this many.
    static constexpr int64_t kMaxRangePixels = 4 * kSegmentPixels;

private:
    // The primitives over each band, in draw order, are listed as they are
    // recorded, in chunks taken from a fixed pool.
    struct Chunk {
        static constexpr int kItems = 62;
        uint32_t next;  // the following chunk of the band's list, or kNone
        uint32_t count;
        uint32_t items[kItems];  // primitive indices
    };
    static constexpr uint32_t kNone = ~0u;
    struct BandList {
        uint32_t first = kNone, last = kNone;
    };
    // Storage for the recorded primitives, mapped once and never
    // initialised as a whole: each slot is written when recorded, and of the
    // head-only kinds only the head is.
    struct FreeMapped {
        void operator()(Primitive* p) const;
    };

    bool Reserve();
    void Clear();
    // Lists primitive `index` in bands [firstBand, lastBand] (the pool has
    // room for a new chunk in each).
    void List(uint32_t index, int firstBand, int lastBand);
    // Rasters bands until none is left: the drawing thread takes them from
    // the top, the worker from the bottom, so that each keeps drawing much the
    // same rows (in its own cache) frame after frame while they still share
    // the work evenly.
    void RunBands(Rasterizer& rasterizer, bool fromTop);
    void RunBand(Rasterizer& rasterizer, int band);
    // Rasters recorded primitives [begin, end) whole, in order, on a target
    // of `height` rows.
    void RunRange(Rasterizer& rasterizer, size_t begin, size_t end, int height);
    // Hands what is recorded and not yet handed on to the worker, when it is idle.
    void MaybeHandOff();
    // Waits until the worker has done its job, if it has one.
    void WaitForWorker();
    // Forgets the band lists (of the primitives not yet handed on).
    void ClearBandLists();
    bool StartWorker();
    void WorkerMain();

    std::vector<DrawSetup> m_setups;
    std::unique_ptr<Primitive, FreeMapped> m_primitives;
    std::vector<uint32_t> m_setupOf;  // per primitive: its set-up
    std::vector<Chunk> m_chunks;      // the pool: [0, m_chunksUsed) in use
    size_t m_chunksUsed = 0;
    std::vector<BandList> m_bands;
    bool m_haveCurrent = false;  // m_setups.back() is the current set-up
    int m_height = 0;            // rows of the target
    int64_t m_pixels = 0;        // the arithmetic-bound work not yet handed on, roughly
    size_t m_handedOn = 0;       // primitives [0, m_handedOn) belong to the worker
    bool m_listed = false;       // some band list is not empty
    uint64_t m_serial = 0;       // finishes so far

    Rasterizer m_rasterizer;  // the drawing thread's
    Rasterizer m_workerRasterizer;

    // The hand-off: a job is either a range of primitives to raster whole
    // (while recording goes on) or a share of the bands (when finishing). A
    // job the worker has not picked up by the time the drawing thread wants
    // it done is taken back, so a late wake costs nothing.
    enum class Job : int { None, PostedBands, PostedRange, Running, Done };
    size_t m_rangeBegin = 0, m_rangeEnd = 0;  // the range job, set before posting
    int m_rangeHeight = 0;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::atomic<Job> m_job{Job::None};
    bool m_quit = false;  // guarded by m_mutex
    // Bands not yet taken: [low 32 bits, high 32 bits).
    std::atomic<uint64_t> m_bandsLeft{0};
};
