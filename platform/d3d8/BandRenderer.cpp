// Recording primitives and rastering them in bands over two threads.
#include "platform/d3d8/BandRenderer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/d3d8/Controls.h"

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

namespace {
constexpr size_t kStoreBytes = BandRenderer::kMaxPrimitives * sizeof(Primitive);
static_assert(alignof(Primitive) <= 4096, "the store is mapped in whole pages");
}  // namespace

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
        m_setupOf.reserve(kMaxPrimitives);
        m_setups.reserve(kMaxSetups);
        m_chunks.resize(kMaxChunks);
        m_bands.resize(kMaxBands);
        m_primitives = std::move(primitives);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BandRenderer::Use(const DrawSetup& setup, bool changed) {
    if (m_haveCurrent && (!changed || m_setups.back() == setup)) {
        return true;
    }
    if (m_setups.size() == kMaxSetups || (!m_setupOf.empty() && setup.height != m_height)) {
        Finish();
    }
    if (!Reserve()) {
        return false;
    }
    m_setups.push_back(setup);
    m_haveCurrent = true;
    // Written only when it changes (after the Finish above, so the worker is
    // idle); a range the worker rasters carries its own height.
    if (m_height != setup.height) {
        m_height = setup.height;
    }
    return true;
}

void BandRenderer::Add(const Primitive& primitive) {
    const int firstBand = primitive.y0 / kBandRows, lastBand = (primitive.y1 - 1) / kBandRows;
    // Each band may need a new chunk.
    if (m_setupOf.size() == kMaxPrimitives ||
        m_chunksUsed + static_cast<size_t>(lastBand - firstBand + 1) > m_chunks.size()) {
        // Full: raster what there is, keeping the current set-up for the
        // primitives that follow.
        const DrawSetup current = m_setups.back();
        Finish();
        Use(current);
    }
    List(static_cast<uint32_t>(m_setupOf.size()), firstBand, lastBand);
    const size_t at = m_setupOf.size();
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
    m_setupOf.push_back(static_cast<uint32_t>(m_setups.size() - 1));
    if (!primitive.MemoryBound(m_setups.back().blend)) {
        m_pixels += static_cast<int64_t>(primitive.y1 - primitive.y0) *
                    std::max(primitive.x1 - primitive.x0, 1);
        if (m_pixels >= kSegmentPixels) {
            MaybeHandOff();
        }
    }
}

void BandRenderer::MaybeHandOff() {
    Job job = m_job.load(std::memory_order_acquire);
    if (job == Job::Done) {
        m_job.store(Job::None, std::memory_order_relaxed);
        job = Job::None;
    }
    // A pile recorded while the worker was busy is left to the bands: handed
    // on whole, it would keep the worker busy long after recording ends,
    // with the drawing thread waiting.
    if (job != Job::None || m_pixels > kMaxRangePixels || d3d8internal::RenderThreads() < 2 ||
        !StartWorker()) {
        return;
    }
    m_rangeBegin = m_handedOn;
    m_rangeEnd = m_setupOf.size();
    m_rangeHeight = m_height;
    {
        // The recorded primitives are published to the worker by this lock.
        std::lock_guard lock(m_mutex);
        m_job.store(Job::PostedRange, std::memory_order_release);
    }
    m_wake.notify_one();
    m_handedOn = m_rangeEnd;
    m_pixels = 0;
    ClearBandLists();
}

void BandRenderer::WaitForWorker() {
    Job job = m_job.load(std::memory_order_acquire);
    if (job == Job::None) {
        return;
    }
    if (job == Job::PostedRange &&
        m_job.compare_exchange_strong(job, Job::None, std::memory_order_acq_rel)) {
        // Not picked up yet: taken back and rastered here.
        RunRange(m_rasterizer, m_rangeBegin, m_rangeEnd, m_rangeHeight);
        return;
    }
    // Running (or done): wait for it, briefly spinning first.
    for (int spin = 0; spin < 1024 && m_job.load(std::memory_order_acquire) != Job::Done; ++spin) {
        __builtin_ia32_pause();
    }
    if (m_job.load(std::memory_order_acquire) != Job::Done) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_job.load(std::memory_order_acquire) == Job::Done; });
    }
    m_job.store(Job::None, std::memory_order_relaxed);
}

void BandRenderer::ClearBandLists() {
    if (m_listed) {
        const int bands = (m_height + kBandRows - 1) / kBandRows;
        std::fill(m_bands.begin(), m_bands.begin() + bands, BandList{});
        m_chunksUsed = 0;
        m_listed = false;
    }
}

void BandRenderer::List(uint32_t index, int firstBand, int lastBand) {
    m_listed = true;
    for (int band = firstBand; band <= lastBand; ++band) {
        BandList& list = m_bands[static_cast<size_t>(band)];
        if (list.last == kNone || m_chunks[list.last].count == Chunk::kItems) {
            const uint32_t fresh = static_cast<uint32_t>(m_chunksUsed++);
            m_chunks[fresh].next = kNone;
            m_chunks[fresh].count = 0;
            if (list.last == kNone) {
                list.first = fresh;
            } else {
                m_chunks[list.last].next = fresh;
            }
            list.last = fresh;
        }
        Chunk& chunk = m_chunks[list.last];
        chunk.items[chunk.count++] = index;
    }
}

void BandRenderer::Clear() {
    ++m_serial;
    ClearBandLists();
    m_setupOf.clear();
    m_setups.clear();
    m_haveCurrent = false;
    m_pixels = 0;
    m_handedOn = 0;
}

void BandRenderer::Finish() {
    if (m_setupOf.empty()) {
        Clear();
        return;
    }
    // What the worker took comes first; the rest is rastered in bands.
    WaitForWorker();
    const size_t begin = m_handedOn, end = m_setupOf.size();
    const int threads = d3d8internal::RenderThreads();
    const int bands = (m_height + kBandRows - 1) / kBandRows;
    if (begin == end) {
        Clear();
        return;
    }
    if (threads < 2 || bands < 2 || m_pixels < kParallelPixels || !StartWorker()) {
        RunRange(m_rasterizer, begin, end, m_height);
        Clear();
        return;
    }
    m_bandsLeft.store(static_cast<uint64_t>(bands) << 32, std::memory_order_relaxed);
    {
        // The recorded primitives are published to the worker by this lock.
        std::lock_guard lock(m_mutex);
        m_job.store(Job::PostedBands, std::memory_order_release);
    }
    m_wake.notify_one();
    RunBands(m_rasterizer, true);
    Job posted = Job::PostedBands;
    if (!m_job.compare_exchange_strong(posted, Job::None, std::memory_order_acq_rel)) {
        // The worker is drawing its last bands: wait for them (they take
        // about as long as one band).
        WaitForWorker();
    }
    Clear();
}

void BandRenderer::RunBands(Rasterizer& rasterizer, bool fromTop) {
    uint64_t left = m_bandsLeft.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t first = static_cast<uint32_t>(left), end = static_cast<uint32_t>(left >> 32);
        if (first >= end) {
            return;
        }
        const uint32_t band = fromTop ? first : end - 1;
        const uint64_t rest = fromTop ? left + 1 : left - (uint64_t{1} << 32);
        if (!m_bandsLeft.compare_exchange_weak(left, rest, std::memory_order_relaxed)) {
            continue;
        }
        RunBand(rasterizer, static_cast<int>(band));
        left = m_bandsLeft.load(std::memory_order_relaxed);
    }
}

void BandRenderer::RunBand(Rasterizer& rasterizer, int band) {
    const int y0 = band * kBandRows, y1 = std::min(y0 + kBandRows, m_height);
    const Primitive* primitives = m_primitives.get();
    // The primitives were last written by the other thread: each is fetched a
    // few ahead of drawing.
    constexpr int kAhead = 4;
    for (uint32_t c = m_bands[static_cast<size_t>(band)].first; c != kNone;) {
        const Chunk& chunk = m_chunks[c];
        const int count = static_cast<int>(chunk.count);
        for (int k = 0; k < std::min(count, kAhead); ++k) {
            __builtin_prefetch(&primitives[chunk.items[k]]);
        }
        for (int k = 0; k < count; ++k) {
            if (k + kAhead < count) {
                __builtin_prefetch(&primitives[chunk.items[k + kAhead]]);
            }
            const uint32_t at = chunk.items[k];
            rasterizer.Draw(m_setups[m_setupOf[at]], primitives[at], y0, y1);
        }
        c = chunk.next;
    }
}

void BandRenderer::RunRange(Rasterizer& rasterizer, size_t begin, size_t end, int height) {
    const Primitive* primitives = m_primitives.get();
    for (size_t i = begin; i < end; ++i) {
        rasterizer.Draw(m_setups[m_setupOf[i]], primitives[i], 0, height);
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

void BandRenderer::WorkerMain() {
    // A batch thread: woken, it does not preempt the drawing thread on a
    // busy core (which would then wait for the work it handed on), but runs
    // where a core is free.
    sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    auto posted = [this] {
        const Job job = m_job.load(std::memory_order_acquire);
        return job == Job::PostedBands || job == Job::PostedRange;
    };
    for (;;) {
        // Jobs come in quick succession while a frame is recorded: look for
        // the next a little before sleeping.
        for (int spin = 0; spin < 4096 && !posted(); ++spin) {
            __builtin_ia32_pause();
        }
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || posted(); });
            if (m_quit) {
                return;
            }
        }
        Job job = m_job.load(std::memory_order_acquire);
        if ((job != Job::PostedBands && job != Job::PostedRange) ||
            !m_job.compare_exchange_strong(job, Job::Running, std::memory_order_acq_rel)) {
            continue;  // taken back: the drawing thread did it
        }
        if (job == Job::PostedBands) {
            RunBands(m_workerRasterizer, false);
        } else {
            RunRange(m_workerRasterizer, m_rangeBegin, m_rangeEnd, m_rangeHeight);
        }
        {
            std::lock_guard lock(m_mutex);
            m_job.store(Job::Done, std::memory_order_release);
        }
        m_done.notify_one();
    }
}
