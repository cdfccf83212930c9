// COsFile: a file read at offsets through the operating system, never mapped,
// so a file that is changed, truncated or replaced while open cannot fault the
// reader: a read past the file's end as it is now simply returns fewer bytes.
// One implementation per system (posix/, win32/); the interface is the same.
#pragma once
#include <cstdint>

class COsFile {
public:
    COsFile() = default;
    ~COsFile() { Close(); }
    COsFile(const COsFile&) = delete;
    COsFile& operator=(const COsFile&) = delete;

    // Closes any open file and opens `path` for reading. False when it cannot
    // be opened (or is a folder).
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_hFile != kNoFile; }

    // The file's size in bytes as it is now; -1 when unknown.
    int64_t Size() const;

    // Reads up to `count` bytes at `offset` into `out`. Returns how many were
    // read: fewer than `count` at the end of the file, 0 past it, -1 on an
    // error (or with no file open).
    int ReadAt(int64_t offset, void* out, int count) const;

private:
    static constexpr intptr_t kNoFile = -1;
    intptr_t m_hFile = kNoFile;  // the system's handle (a descriptor, a HANDLE)
};
