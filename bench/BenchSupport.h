// Pieces every benchmark shares: the workloads' random numbers and a host
// that drives the module through IDisplay on a callback window.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <display/IDisplay.h>

namespace bench {

// splitmix64, upper 32 bits: the generator the peer workloads are defined with.
struct Rng {
    uint64_t s;
    uint32_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
};

// A display on a callback window; the callback copies a frame only when asked.
class BenchHost {
public:
    explicit BenchHost(int sizeCode) {
        m_window = HostWindowCreateCallback(&BenchHost::OnPresent, this);
        m_display = CreateDisplayDXD3D8();
        m_ok = m_window != nullptr && m_display != nullptr && m_display->CreateScreen(m_window, sizeCode) == S_OK;
    }
    ~BenchHost() {
        if (m_display != nullptr) {
            m_display->CloseScreen();
            DestroyDisplayDXD3D8(m_display);
        }
        HostWindowDestroy(m_window);
    }
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    bool Ok() const { return m_ok; }
    IDisplay& Display() { return *m_display; }
    void CaptureNext() { m_capture = true; }
    const std::vector<uint32_t>& Captured() const { return m_frame; }
    int CapturedWidth() const { return m_width; }

    int MakeImage(const uint32_t* pixels, int width, int height) {
        ImageBuffer* buffer = CreateImage(width, height, IMAGEFORMAT_A8R8G8B8);
        if (buffer == nullptr) return 0;
        std::memcpy(ImageBufferPixels(buffer), pixels, static_cast<size_t>(width) * height * 4);
        const int image = m_display->CreateImageFromBuffer(buffer);
        DestroyImage(&buffer);
        return image;
    }

private:
    static void OnPresent(void* user, const uint32_t* pixels, int width, int height, int pitch) {
        BenchHost* host = static_cast<BenchHost*>(user);
        if (!host->m_capture) return;
        host->m_capture = false;
        host->m_width = width;
        host->m_frame.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            std::memcpy(&host->m_frame[static_cast<size_t>(y) * width],
                        reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                        static_cast<size_t>(width) * 4);
        }
    }

    HWND m_window = nullptr;
    IDisplay* m_display = nullptr;
    bool m_ok = false;
    bool m_capture = false;
    std::vector<uint32_t> m_frame;
    int m_width = 0;
};

// Makes sure the module's fonts (res/) are reachable from the working
// directory: they are looked up there, or the working directory moves to the
// build folder that holds the benchmark (or the one above it).
inline bool FindFonts() {
    if (access("res/GBK16.bmp", R_OK) == 0) {
        return true;
    }
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return false;
    }
    std::string folder(exe, static_cast<size_t>(n));
    for (int up = 0; up < 2; ++up) {
        folder = folder.substr(0, folder.find_last_of('/'));
        if (access((folder + "/res/GBK16.bmp").c_str(), R_OK) == 0) {
            return chdir(folder.c_str()) == 0;
        }
    }
    return false;
}

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when absent.
inline long ProcessStatusKb(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long kb = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

}  // namespace bench
