#include "trace/Recorder.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "trace/TraceFormat.h"

namespace trace {

Recorder& Recorder::Get() {
    // Never destroyed: the host may call in from its own static destructors.
    static Recorder* recorder = new Recorder;
    return *recorder;
}

bool Recorder::Begin(const char* path) {
    std::lock_guard<RecorderLock> guard(m_lock);
    End();
    if (path == nullptr || *path == '\0') return false;
    std::string file(path);
    const size_t pid = file.find("%p");
    if (pid != std::string::npos) file.replace(pid, 2, std::to_string(static_cast<long>(getpid())));
    std::string error;
#if defined(_WIN32)
    const char* platform = "windows";
#else
    const char* platform = "linux";
#endif
    const std::string info = std::string("recorder=display_trace 1\nplatform=") + platform + "\n";
    if (!m_writer.Open(file, info, error)) {
        std::fprintf(stderr, "display_trace: %s\n", error.c_str());
        return false;
    }
    Reset();
    return true;
}

bool Recorder::End() {
    std::lock_guard<RecorderLock> guard(m_lock);
    if (!m_writer.IsOpen()) return false;
    m_writer.Close(m_frames);
    Reset();
    return true;
}

void Recorder::Reset() {
    m_displays.clear();
    m_windows.clear();
    m_buffers.clear();
    m_selected = nullptr;
    m_nextDisplay = m_nextWindow = m_nextBuffer = 1;
    m_frames = 0;
}

uint32_t Recorder::DisplayId(const void* display) {
    if (display == nullptr) return 0;
    auto [it, made] = m_displays.try_emplace(display, m_nextDisplay);
    if (made) ++m_nextDisplay;
    return it->second;
}

void Recorder::BeginOp(const void* display, int slot) {
    if (display != m_selected) {
        const uint32_t id = DisplayId(display);
        m_writer.U8(kDisplaySelect);
        m_writer.U32(id);
        m_writer.Event();
        m_selected = display;
    }
    m_writer.U8(static_cast<uint8_t>(slot));
    m_writer.Event();
}

void Recorder::ForgetDisplay(const void* display) {
    m_displays.erase(display);
    if (m_selected == display) m_selected = nullptr;
}

uint32_t Recorder::WindowId(HWND window) {
    if (window == nullptr) return 0;
    auto [it, made] = m_windows.try_emplace(window, m_nextWindow);
    if (made) ++m_nextWindow;
    return it->second;
}

void Recorder::ForgetWindow(HWND window) { m_windows.erase(window); }

void Recorder::WindowMade(HWND window) {
    if (window != nullptr) m_liveWindows.insert(window);
}

void Recorder::WindowGone(HWND window) { m_liveWindows.erase(window); }

void Recorder::WriteBuffer(const ImageBuffer* buffer, BufferRecord& record, bool event) {
    const int32_t header[4] = {buffer->nWidth, buffer->nHeight, buffer->nPitch, buffer->nFormat};
    const uint64_t bytes = BufferBytes(header[0], header[1], header[2]);
    const uint8_t* pixels = ImageBufferPixelsConst(buffer);
    const bool same = record.known && std::memcmp(header, record.header, sizeof header) == 0 &&
                      record.pixels.size() == bytes && (bytes == 0 || std::memcmp(record.pixels.data(), pixels, bytes) == 0);
    if (same) return;
    std::memcpy(record.header, header, sizeof header);
    record.known = true;
    try {
        record.pixels.assign(pixels, pixels + bytes);
    } catch (const std::bad_alloc&) {
        record.pixels.clear();
        record.known = false;  // compared again next time
    }
    if (!event) return;
    // In parts, each small enough for a chunk of its own.
    uint64_t offset = 0;
    do {
        const uint64_t count = bytes - offset < kPixelPart ? bytes - offset : kPixelPart;
        if (m_writer.Pending() + count > kChunkTarget) m_writer.Flush();
        m_writer.U8(kBufferPixels);
        m_writer.U32(record.id);
        for (int32_t field : header) m_writer.I32(field);
        m_writer.U32(static_cast<uint32_t>(offset));
        m_writer.U32(static_cast<uint32_t>(count));
        m_writer.Bytes(pixels + offset, count);
        m_writer.Event();
        offset += count;
    } while (offset < bytes);
}

uint32_t Recorder::SyncBuffer(const ImageBuffer* buffer) {
    if (buffer == nullptr) return 0;
    auto [it, made] = m_buffers.try_emplace(buffer);
    if (made) it->second.id = m_nextBuffer++;
    WriteBuffer(buffer, it->second, true);
    return it->second.id;
}

uint32_t Recorder::TakeBuffer(const ImageBuffer* buffer) {
    if (buffer == nullptr) return 0;
    auto [it, made] = m_buffers.try_emplace(buffer);
    if (made) it->second.id = m_nextBuffer++;
    it->second.known = false;
    WriteBuffer(buffer, it->second, false);
    return it->second.id;
}

uint32_t Recorder::KnownBuffer(const ImageBuffer* buffer) const {
    const auto it = m_buffers.find(buffer);
    return it != m_buffers.end() ? it->second.id : 0;
}

void Recorder::ForgetBuffer(const ImageBuffer* buffer) { m_buffers.erase(buffer); }

void Recorder::Frame(bool presented, const uint32_t* pixels, int width, int height, int pitch,
                     const uint64_t* hash) {
    if (hash != nullptr) pixels = nullptr;
    m_writer.U8(kFrame);
    m_writer.U32(++m_frames);
    m_writer.U8(presented ? 1 : 0);
    m_writer.U8(pixels != nullptr || hash != nullptr ? 1 : 0);
    m_writer.I32(width);
    m_writer.I32(height);
    // A hash not yet known is filled in by the writer; 0 stays for a frame
    // not read back.
    TraceWriter::FrameToHash frame{pixels, width, height, pitch, m_writer.Pending()};
    m_writer.U64(hash != nullptr ? *hash : 0);
    // Counted without Event(), which could start a new chunk before the hash's.
    m_writer.CountEvent();
    m_writer.Flush(pixels != nullptr ? &frame : nullptr);
}

}  // namespace trace
