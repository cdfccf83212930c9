// Recording primitives and rastering them in bands over two threads.
#include "platform/d3d8/BandRenderer.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/d3d8/Controls.h"

namespace {
constexpr size_t kStoreBytes = BandRenderer::kMaxPrimitives * sizeof(Primitive);
static_assert(alignof(Primitive) <= 4096, "the store is mapped in whole pages");

// Polls `ready` for up to `micros` microseconds; true once it holds. Between
// polls it pauses (tens of nanoseconds here) and, after the first
// microsecond or so, yields: on a busy machine the thread it waits for may
// be the one that wants this core.
template <typename Ready>
bool SpinFor(int micros, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    for (int round = 0;; ++round) {
        for (int i = 0; i < 16; ++i) {
            if (ready()) {
                return true;
            }
            __builtin_ia32_pause();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return ready();
        }
        if (round >= 2) {
            std::this_thread::yield();
        }
    }
}

// How long the worker looks for more to do before it sleeps: while a frame
// is recorded, and between frames. Waking a sleeping thread takes 40-120 us
// on a virtual machine, a good part of a frame's work; the next frame's
// first job comes about 100 us after the last one ends.
constexpr int kWorkerSpinMicros = 40;
constexpr int kWorkerIdleSpinMicros = 250;
// Pixels recorded that make a sweep worth its visits to every band.
constexpr uint64_t kSweepPixels = 16 * 1024;
// The recorded pixels are told the worker in steps of this many.
constexpr uint64_t kPublishPixels = 4 * 1024;
// How long the drawing thread waits for the worker's last bands before
// sleeping: about one band's work.
constexpr int kFinishSpinMicros = 100;
}  // namespace

BandRenderer::~BandRenderer() {
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_worker.join();
        d3d8internal::CountDestroyed(d3d8internal::Kind::RenderWorker);
    }
}

void BandRenderer::FreeMapped::operator()(Primitive* p) const {
    munmap(p, kStoreBytes);
}

bool BandRenderer::Reserve() {
    // Once per renderer: recording never allocates afterwards. The store is
    // complete or absent.
    if (m_primitives) {
        return true;
    }
    try {
        // Mapped from the system rather than taken from the heap: the store
        // is large, and a device made again and again (a screen closed and
        // reopened) must give it back whole, not leave a hole in the heap.
        void* store = mmap(nullptr, kStoreBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (store == MAP_FAILED) {
            return false;
        }
        std::unique_ptr<Primitive, FreeMapped> primitives(static_cast<Primitive*>(store));
        m_setupOf = std::make_unique<uint32_t[]>(kMaxPrimitives);
        m_setups = std::make_unique<DrawSetup[]>(kMaxSetups);
        m_chunks = std::make_unique<Chunk[]>(kMaxChunks);
        m_lists = std::make_unique<BandList[]>(kMaxBands);
        m_cursors = std::make_unique<Cursor[]>(kMaxBands);
        m_bandState = std::make_unique<std::atomic<Band>[]>(kMaxBands);
        m_listed = std::make_unique<int64_t[]>(kMaxBands);
        m_rastered = std::make_unique<std::atomic<int64_t>[]>(kMaxBands);
        m_bandSums = std::make_unique<FrameSums[]>(kMaxBands);
        m_primitives = std::move(primitives);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BandRenderer::Use(const DrawSetup& setup, bool changed) {
    if (m_haveCurrent && (!changed || m_setups[m_setupCount - 1] == setup)) {
        return true;
    }
    if (m_setupCount == kMaxSetups || (m_count != 0 && setup.height != m_height)) {
        Finish();
    }
    if (!Reserve()) {
        return false;
    }
    // Written before any primitive that uses it is listed, which publishes it.
    m_setups[m_setupCount++] = setup;
    m_haveCurrent = true;
    // Changes only with nothing recorded, after the Finish above, while the
    // worker is idle (and is written only then: the worker reads it).
    if (m_height != setup.height) {
        m_height = setup.height;
    }
    return true;
}

void BandRenderer::Add(const Primitive& primitive) {
    const int firstBand = primitive.y0 / kBandRows, lastBand = (primitive.y1 - 1) / kBandRows;
    // Each band may need a new chunk.
    if (m_count == kMaxPrimitives ||
        m_chunksUsed + static_cast<size_t>(lastBand - firstBand + 1) > kMaxChunks) {
        // Full: raster what there is, keeping the current set-up for the
        // primitives that follow.
        const DrawSetup current = m_setups[m_setupCount - 1];
        Finish();
        Use(current);
    }
    const size_t at = m_count++;
    Primitive* slot = m_primitives.get() + at;
    // The slots ahead were last read by the other thread: ask for them early.
    if (at + 8 < kMaxPrimitives) {
        __builtin_prefetch(slot + 8, 1);
    }
    if (primitive.HeadOnly()) {
        std::memcpy(static_cast<void*>(slot), &primitive, kPrimitiveHeadBytes);
    } else {
        std::memcpy(static_cast<void*>(slot), &primitive, sizeof(Primitive));
    }
    m_setupOf[at] = static_cast<uint32_t>(m_setupCount - 1);
    // Listed last: the lists publish the primitive to the worker.
    List(static_cast<uint32_t>(at), primitive, firstBand, lastBand);
    const int64_t pixels = static_cast<int64_t>(primitive.y1 - primitive.y0) *
                           std::max(primitive.x1 - primitive.x0, 1);
    // Published every few thousand pixels: each store takes the line back
    // from a worker that polls it.
    m_recordedPixels += static_cast<uint64_t>(pixels);
    if (m_recordedPixels - m_published >= kPublishPixels) {
        m_published = m_recordedPixels;
        m_recorded.store(m_published, std::memory_order_relaxed);
    }
    if (!primitive.MemoryBound(m_setups[m_setupCount - 1].blend)) {
        m_pixels += pixels;
        if (m_pixels >= kSegmentPixels && d3d8internal::RenderThreads() >= 2) {
            // A worker already at work sweeps on while it finds any.
            const Job job = m_job.load(std::memory_order_acquire);
            if (job != Job::Running && job != Job::Posted && StartWorker()) {
                if (job == Job::Done) {
                    m_job.store(Job::None, std::memory_order_relaxed);
                }
                Post();
            }
        }
    }
}

void BandRenderer::Post() {
    m_posted = true;
    m_pixels = 0;
    {
        std::lock_guard lock(m_mutex);
        m_job.store(Job::Posted, std::memory_order_release);
    }
    m_wake.notify_one();
}

void BandRenderer::List(uint32_t index, const Primitive& primitive, int firstBand, int lastBand) {
    const int64_t width = std::max(primitive.x1 - primitive.x0, 1);
    for (int band = firstBand; band <= lastBand; ++band) {
        m_listed[static_cast<size_t>(band)] += width * RowsIn(primitive, band);
        BandList& list = m_lists[static_cast<size_t>(band)];
        if (list.last == kNone ||
            m_chunks[list.last].count.load(std::memory_order_relaxed) == Chunk::kItems) {
            const uint32_t fresh = static_cast<uint32_t>(m_chunksUsed++);
            m_chunks[fresh].next.store(kNone, std::memory_order_relaxed);
            m_chunks[fresh].count.store(0, std::memory_order_relaxed);
            if (list.last == kNone) {
                list.first.store(fresh, std::memory_order_release);
            } else {
                m_chunks[list.last].next.store(fresh, std::memory_order_release);
            }
            list.last = fresh;
        }
        Chunk& chunk = m_chunks[list.last];
        const uint32_t count = chunk.count.load(std::memory_order_relaxed);
        chunk.items[count] = index;
        chunk.count.store(count + 1, std::memory_order_release);
    }
}

void BandRenderer::Clear() {
    ++m_serial;
    const int bands = BandCount();
    if (m_chunksUsed != 0) {
        for (int band = 0; band < bands; ++band) {
            m_lists[static_cast<size_t>(band)].first.store(kNone, std::memory_order_relaxed);
            m_lists[static_cast<size_t>(band)].last = kNone;
        }
    }
    if (m_posted || m_chunksUsed != 0) {
        for (int band = 0; band < bands; ++band) {
            m_cursors[static_cast<size_t>(band)] = Cursor{};
            m_listed[static_cast<size_t>(band)] = 0;
            m_rastered[static_cast<size_t>(band)].store(0, std::memory_order_relaxed);
            m_bandState[static_cast<size_t>(band)].store(Band::Free, std::memory_order_relaxed);
        }
    }
    m_chunksUsed = 0;
    m_count = 0;
    m_setupCount = 0;
    m_haveCurrent = false;
    m_pixels = 0;
    m_posted = false;
    m_finishing.store(false, std::memory_order_relaxed);
    m_recordedPixels = 0;
    m_published = 0;
    m_recorded.store(0, std::memory_order_relaxed);
    m_sumPixels = nullptr;
}

void BandRenderer::Finish() {
    if (m_count == 0) {
        Clear();
        return;
    }
    // From here on the lists are complete; a sweeping worker turns to the
    // bands that are left.
    m_finishing.store(true, std::memory_order_seq_cst);
    const Job job = m_job.load(std::memory_order_acquire);
    const bool share = d3d8internal::RenderThreads() >= 2 && BandCount() >= 2;
    if (job != Job::Running && job != Job::Posted) {
        if (share && m_pixels >= kParallelPixels && StartWorker()) {
            if (job == Job::Done) {
                m_job.store(Job::None, std::memory_order_relaxed);
            }
            Post();
        } else if (!m_posted) {
            // Nothing rastered yet and little to do: all at once, in order.
            if (job == Job::Done) {
                m_job.store(Job::None, std::memory_order_relaxed);
            }
            RunRange(m_rasterizer, 0, m_count);
            Clear();
            return;
        }
    }
    RunFinalBands(m_rasterizer, true);
    WaitForWorker();
    m_finishedInBands = true;
    Clear();
}

bool BandRenderer::FinishSummed(const uint32_t* pixels, int width, int pitch, FrameSums* sums) {
    if (m_count == 0 || pixels == nullptr || width < 1) {
        Finish();
        return false;
    }
    m_sumPixels = pixels;
    m_sumWidth = width;
    m_sumPitch = pitch;
    const int bands = BandCount();
    const int height = m_height;
    m_finishedInBands = false;
    Finish();  // clears m_sumPixels
    if (!m_finishedInBands) {
        return false;
    }
    *sums = FrameSums{};
    for (int band = 0; band < bands; ++band) {
        const int rows = std::min(kBandRows, height - band * kBandRows);
        FrameSumsAppend(*sums, m_bandSums[static_cast<size_t>(band)], width, rows);
    }
    return true;
}

void BandRenderer::SumBand(int band) {
    if (m_sumPixels == nullptr) {
        return;
    }
    const int y0 = band * kBandRows, rows = std::min(kBandRows, m_height - y0);
    FrameSums& sums = m_bandSums[static_cast<size_t>(band)];
    sums = FrameSums{};
    FrameSumsAddRows(sums,
                     reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(m_sumPixels) +
                                                       static_cast<size_t>(y0) * static_cast<size_t>(m_sumPitch)),
                     m_sumWidth, rows, m_sumPitch);
}

void BandRenderer::WaitForWorker() {
    Job job = m_job.load(std::memory_order_acquire);
    if (job == Job::None) {
        return;
    }
    if (job == Job::Posted &&
        m_job.compare_exchange_strong(job, Job::None, std::memory_order_acq_rel)) {
        return;  // not picked up: taken back, its bands are done
    }
    if (!SpinFor(kFinishSpinMicros, [this] { return m_job.load(std::memory_order_acquire) == Job::Done; })) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_job.load(std::memory_order_acquire) == Job::Done; });
    }
    m_job.store(Job::None, std::memory_order_relaxed);
}

void BandRenderer::RunFinalBands(Rasterizer& rasterizer, bool fromTop) {
    const int bands = BandCount();
    for (;;) {
        int best = -1;
        int64_t most = -1;
        for (int i = 0; i < bands; ++i) {
            const int band = fromTop ? i : bands - 1 - i;
            if (m_bandState[static_cast<size_t>(band)].load(std::memory_order_seq_cst) != Band::Free) {
                continue;
            }
            const int64_t left = m_listed[static_cast<size_t>(band)] -
                                 m_rastered[static_cast<size_t>(band)].load(std::memory_order_relaxed);
            if (left > most) {
                best = band;
                most = left;
            }
        }
        if (best < 0) {
            return;
        }
        Band expected = Band::Free;
        if (m_bandState[static_cast<size_t>(best)].compare_exchange_strong(expected, Band::Final,
                                                                          std::memory_order_seq_cst)) {
            RunBand(rasterizer, best);
            SumBand(best);
        }
    }
}

uint32_t BandRenderer::RunBand(Rasterizer& rasterizer, int band) {
    const int y0 = band * kBandRows, y1 = std::min(y0 + kBandRows, m_height);
    const Primitive* primitives = m_primitives.get();
    Cursor& cursor = m_cursors[static_cast<size_t>(band)];
    uint32_t c = cursor.chunk;
    if (c == kNone) {
        c = m_lists[static_cast<size_t>(band)].first.load(std::memory_order_acquire);
        if (c == kNone) {
            return 0;
        }
        cursor = Cursor{c, 0};
    }
    // The primitives were last written by the other thread: each is fetched a
    // few ahead of drawing.
    constexpr uint32_t kAhead = 4;
    uint32_t drawn = 0;
    int64_t pixels = 0;
    while (c != kNone) {
        const Chunk& chunk = m_chunks[c];
        const uint32_t count = chunk.count.load(std::memory_order_acquire);
        const uint32_t begin = cursor.done;
        for (uint32_t k = begin; k < std::min(count, begin + kAhead); ++k) {
            __builtin_prefetch(&primitives[chunk.items[k]]);
        }
        for (uint32_t k = begin; k < count; ++k) {
            if (k + kAhead < count) {
                __builtin_prefetch(&primitives[chunk.items[k + kAhead]]);
            }
            const uint32_t at = chunk.items[k];
            const Primitive& primitive = primitives[at];
            rasterizer.Draw(m_setups[m_setupOf[at]], primitive, y0, y1);
            pixels += std::max(primitive.x1 - primitive.x0, 1) * RowsIn(primitive, band);
        }
        drawn += count - begin;
        cursor.done = count;
        c = count < Chunk::kItems ? kNone : chunk.next.load(std::memory_order_acquire);
        if (c != kNone) {
            cursor = Cursor{c, 0};
        }
    }
    // Read by the other thread, which takes the band with the most work left.
    std::atomic<int64_t>& rastered = m_rastered[static_cast<size_t>(band)];
    rastered.store(rastered.load(std::memory_order_relaxed) + pixels, std::memory_order_relaxed);
    return drawn;
}

void BandRenderer::RunRange(Rasterizer& rasterizer, size_t begin, size_t end) {
    const Primitive* primitives = m_primitives.get();
    for (size_t i = begin; i < end; ++i) {
        rasterizer.Draw(m_setups[m_setupOf[i]], primitives[i], 0, m_height);
    }
}

bool BandRenderer::StartWorker() {
    if (m_worker.joinable()) {
        return true;
    }
    try {
        m_worker = std::thread(&BandRenderer::WorkerMain, this);
    } catch (const std::system_error&) {
        return false;  // no thread to be had: this frame is rastered on one
    } catch (const std::bad_alloc&) {
        return false;
    }
    d3d8internal::CountCreated(d3d8internal::Kind::RenderWorker);
    return true;
}

void BandRenderer::WorkerRun() {
    const int bands = BandCount();
    // While recording goes on: sweep the bands from the bottom up, each to
    // the end of its list as it stands, whenever enough more has been
    // recorded to be worth a sweep (or, after a while, anything more); when
    // nothing more comes for a while, leave (the drawing thread posts again
    // once there is enough). Every band released is followed by a look at
    // m_finishing (both sequentially consistent): either the drawing thread
    // finds the band free, or the worker sees the frame finished and takes
    // what is left.
    uint64_t seen = 0;
    auto enough = [&] {
        return m_finishing.load(std::memory_order_seq_cst) ||
               m_recorded.load(std::memory_order_relaxed) - seen >= kSweepPixels;
    };
    for (;;) {
        if (m_finishing.load(std::memory_order_seq_cst)) {
            RunFinalBands(m_workerRasterizer, false);
            return;
        }
        uint64_t recorded = m_recorded.load(std::memory_order_relaxed);
        if (recorded - seen < kSweepPixels) {
            if (SpinFor(kWorkerSpinMicros, enough)) {
                continue;
            }
            recorded = m_recorded.load(std::memory_order_relaxed);
            if (recorded == seen) {
                return;
            }
        }
        seen = recorded;
        for (int band = bands - 1; band >= 0; --band) {
            if (m_finishing.load(std::memory_order_seq_cst)) {
                break;
            }
            std::atomic<Band>& state = m_bandState[static_cast<size_t>(band)];
            Band expected = Band::Free;
            if (!state.compare_exchange_strong(expected, Band::Held, std::memory_order_seq_cst)) {
                continue;
            }
            RunBand(m_workerRasterizer, band);
            if (m_finishing.load(std::memory_order_seq_cst)) {
                // The list is complete now: the band is the worker's to the end.
                RunBand(m_workerRasterizer, band);
                SumBand(band);
                state.store(Band::Final, std::memory_order_seq_cst);
                break;
            }
            state.store(Band::Free, std::memory_order_seq_cst);
        }
    }
}

void BandRenderer::WorkerMain() {
    // Not a batch thread: woken on a busy machine, a batch thread waits for
    // the running one's time slice to end (milliseconds), and the frame is
    // rastered on one thread. Should it take the drawing thread's core
    // instead, that costs only the switch: the drawing thread never waits
    // for it while bands are left.
    auto posted = [this] { return m_job.load(std::memory_order_acquire) == Job::Posted; };
    for (;;) {
        if (!SpinFor(kWorkerIdleSpinMicros, posted)) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || posted(); });
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_quit) {
                return;
            }
        }
        Job job = Job::Posted;
        if (!m_job.compare_exchange_strong(job, Job::Running, std::memory_order_acq_rel)) {
            continue;  // taken back: the drawing thread did it
        }
        WorkerRun();
        {
            std::lock_guard lock(m_mutex);
            m_job.store(Job::Done, std::memory_order_release);
        }
        m_done.notify_one();
    }
}
