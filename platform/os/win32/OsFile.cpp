// Files on Windows: a HANDLE read with ReadFile at an explicit offset
// (OVERLAPPED on a synchronous handle), never mapped. The file is shared for
// reading, writing and deletion, so the host may replace a font file while it
// is open; reads then return what the file holds now.
#include "platform/os/OsFile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
}  // namespace

bool COsFile::Open(const char* path) {
    Close();
    if (path == nullptr) {
        return false;
    }
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;  // folders cannot be opened without FILE_FLAG_BACKUP_SEMANTICS
    }
    m_hFile = reinterpret_cast<intptr_t>(file);
    return true;
}

void COsFile::Close() {
    if (m_hFile != kNoFile) {
        CloseHandle(AsHandle(m_hFile));
        m_hFile = kNoFile;
    }
}

int64_t COsFile::Size() const {
    LARGE_INTEGER size{};
    if (m_hFile == kNoFile || !GetFileSizeEx(AsHandle(m_hFile), &size)) {
        return -1;
    }
    return static_cast<int64_t>(size.QuadPart);
}

int COsFile::ReadAt(int64_t offset, void* out, int count) const {
    if (m_hFile == kNoFile || offset < 0 || count < 0) {
        return -1;
    }
    int done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const uint64_t position = static_cast<uint64_t>(offset) + static_cast<uint64_t>(done);
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        if (!ReadFile(AsHandle(m_hFile), static_cast<char*>(out) + done, static_cast<DWORD>(count - done), &got,
                      &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;  // at or past the end of the file
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<int>(got);
    }
    return done;
}
