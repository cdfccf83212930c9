// Deferred rendering in bands: the primitives of a frame are recorded as they
// are drawn, and each is listed in the horizontal bands of rows it covers.
// While the drawing thread records, a worker thread sweeps the bands and
// rasters what has been listed in each so far; when the frame is finished,
// both threads take the bands that remain and raster the rest of their lists.
// Each band's primitives are rastered in draw order by one thread at a time,
// and each pixel depends only on the primitives over it, so the frame is the
// same as when every primitive is rastered at once.
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/d3d8/Rasterizer.h"
#include "platform/window/FrameSums.h"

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
    // The same, for a frame about to be presented whose sums are wanted:
    // each band is summed (FrameSums) by the thread that finishes it, while
    // its rows are still in that core's cache. True with `*sums` set for the
    // target's rows (`pixels`, `width`, `pitch` bytes apart, the recorded
    // height) when the frame was finished in bands; false when it was not
    // (nothing recorded, or rastered at once), and the caller sums it.
    bool FinishSummed(const uint32_t* pixels, int width, int pitch, FrameSums* sums);
    // Counts the finishes: a draw recorded under one value has been rastered
    // once it has changed.
    uint64_t Serial() const { return m_serial; }

    // Rows per band: enough that a band's share of a primitive is worth a
    // visit, few enough that the last bands of a frame balance the threads.
    static constexpr int kBandRows = 32;
    // Recorded primitives and distinct set-ups held at most between finishes.
    static constexpr size_t kMaxPrimitives = 32768;
    static constexpr size_t kMaxSetups = 1024;
    // Bands of the tallest back buffer (16384 rows), and the chunks of their lists.
    static constexpr int kMaxBands = (16384 + kBandRows - 1) / kBandRows;
    static constexpr size_t kMaxChunks = 8192;
    // Below this many pixels (roughly) still to raster, a frame is finished
    // on one thread. Plain fills and copies are not counted: they run at the
    // speed of memory, and moving their rows to the other core's cache costs
    // more than it saves.
    static constexpr int64_t kParallelPixels = 64 * 1024;
    // An idle worker is woken once this many such pixels have been recorded
    // since it last had work: enough to be worth a wake.
    static constexpr int64_t kSegmentPixels = 64 * 1024;

private:
    // The primitives over each band, in draw order, are listed as they are
    // recorded, in chunks taken from a fixed pool. The worker reads a list
    // while it grows: a chunk's items are published by its count, a chunk by
    // the link to it.
    struct Chunk {
        static constexpr int kItems = 62;
        std::atomic<uint32_t> next;   // the following chunk of the band's list, or kNone
        std::atomic<uint32_t> count;  // items [0, count) are written
        uint32_t items[kItems];       // primitive indices
    };
    static constexpr uint32_t kNone = ~0u;
    struct BandList {
        std::atomic<uint32_t> first{kNone};
        uint32_t last = kNone;  // the drawing thread's
    };
    // How far a band's list has been rastered: `done` items of chunk `chunk`
    // (kNone: nothing yet). Only the thread holding the band moves it.
    struct Cursor {
        uint32_t chunk = kNone, done = 0;
    };
    // Who has a band: nobody (Free), the worker for a sweep while recording
    // goes on (Held), or a thread that rasters it to the end of its list
    // once the frame is finished (Final).
    enum class Band : uint8_t { Free, Held, Final };
    // Storage for the recorded primitives, mapped once and never
    // initialised as a whole: each slot is written when recorded, and of the
    // head-only kinds only the head is.
    struct FreeMapped {
        void operator()(Primitive* p) const;
    };

    bool Reserve();
    void Clear();
    int BandCount() const { return (m_height + kBandRows - 1) / kBandRows; }
    // Lists primitive `index` in bands [firstBand, lastBand] (the pool has
    // room for a new chunk in each).
    void List(uint32_t index, const Primitive& primitive, int firstBand, int lastBand);
    // The primitive's rows in the band.
    static int64_t RowsIn(const Primitive& primitive, int band) {
        return std::min(primitive.y1, (band + 1) * kBandRows) - std::max(primitive.y0, band * kBandRows);
    }
    // Rasters what is listed in the band past its cursor; returns how many
    // primitives that was.
    uint32_t RunBand(Rasterizer& rasterizer, int band);
    // Rasters recorded primitives [begin, end) whole, in order.
    void RunRange(Rasterizer& rasterizer, size_t begin, size_t end);
    // Takes the free bands, the one with the most work left first (so that
    // the last ones, which the other thread may wait for, are the lightest),
    // and rasters each to the end. Ties go to the drawing thread from the
    // top and to the worker from the bottom.
    void RunFinalBands(Rasterizer& rasterizer, bool fromTop);
    // After a band is finished for good: its sums, when they are wanted.
    void SumBand(int band);
    // Wakes the worker (which must be idle) for a sweep, or to share the end.
    void Post();
    // Waits until the worker has left the frame, if it is in it.
    void WaitForWorker();
    bool StartWorker();
    void WorkerMain();
    // The worker's part: sweeps while recording goes on, then final bands.
    void WorkerRun();

    std::unique_ptr<DrawSetup[]> m_setups;
    size_t m_setupCount = 0;
    std::unique_ptr<Primitive, FreeMapped> m_primitives;
    std::unique_ptr<uint32_t[]> m_setupOf;  // per primitive: its set-up
    size_t m_count = 0;                     // primitives recorded
    std::unique_ptr<Chunk[]> m_chunks;      // the pool: [0, m_chunksUsed) in use
    size_t m_chunksUsed = 0;
    std::unique_ptr<BandList[]> m_lists;
    std::unique_ptr<Cursor[]> m_cursors;
    std::unique_ptr<std::atomic<Band>[]> m_bandState;
    // The work of each band, in pixels: listed (written by the drawing
    // thread while it records, read by both once the frame is finished),
    // and rastered (by whoever holds the band).
    std::unique_ptr<int64_t[]> m_listed;
    std::unique_ptr<std::atomic<int64_t>[]> m_rastered;
    // The sums of each band finished for good, while a frame's sums are
    // wanted (m_sumPixels set before the frame is finished, so the worker
    // sees it once it sees m_finishing).
    std::unique_ptr<FrameSums[]> m_bandSums;
    const uint32_t* m_sumPixels = nullptr;
    int m_sumWidth = 0, m_sumPitch = 0;
    bool m_finishedInBands = false;  // the last finish took every band (each summed)
    bool m_haveCurrent = false;  // m_setups[m_setupCount - 1] is the current set-up
    int m_height = 0;            // rows of the target; changes only while the worker is idle
    int64_t m_pixels = 0;        // the arithmetic-bound work recorded since the worker last had work, roughly
    bool m_posted = false;       // the worker has had work in this frame (some cursor may have moved)
    uint64_t m_serial = 0;       // finishes so far
    uint64_t m_recordedPixels = 0;  // the pixels of the primitives recorded
    uint64_t m_published = 0;       // ...as m_recorded last told the worker

    Rasterizer m_rasterizer;  // the drawing thread's
    Rasterizer m_workerRasterizer;

    // The hand-off. A job the worker has not picked up by the time the
    // drawing thread finishes is taken back, so a late wake costs nothing.
    enum class Job : int { None, Posted, Running, Done };
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    bool m_quit = false;  // guarded by m_mutex
    // What a waiting thread polls, each on a cache line of its own, away
    // from what the polled thread writes meanwhile.
    alignas(64) std::atomic<Job> m_job{Job::None};
    // Set when the frame is finished: every list is complete, and the bands
    // left are taken for good.
    std::atomic<bool> m_finishing{false};
    // The pixels (roughly) of the primitives recorded so far: tells a worker
    // waiting for more that there is.
    alignas(64) std::atomic<uint64_t> m_recorded{0};
};
