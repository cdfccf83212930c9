// The font file's reader on Windows (platform/os/win32/OsFile.cpp), under
// Wine: reads at offsets, short at the end, and a file cut short or deleted
// while open is read as it is now, without a fault. Exits 0 when all hold.
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "platform/os/OsFile.h"

namespace {

int g_Failures = 0;

void Expect(long long got, long long wanted, const char* what) {
    if (got != wanted) {
        std::printf("FAILED: %s: got %lld, wanted %lld\n", what, got, wanted);
        ++g_Failures;
    }
}

}  // namespace

int main() {
    const char* path = "osfile-test.bin";
    unsigned char bytes[100];
    for (int i = 0; i < 100; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr || std::fwrite(bytes, 1, sizeof bytes, out) != sizeof bytes || std::fclose(out) != 0) {
        std::printf("FAILED: cannot write %s\n", path);
        return 1;
    }

    COsFile file;
    Expect(file.Open("no-such-file.bin"), 0, "Open of a missing file");
    Expect(file.Open("."), 0, "Open of a folder");
    Expect(file.Open(path), 1, "Open");
    Expect(file.Size(), 100, "Size");
    unsigned char read[32] = {};
    Expect(file.ReadAt(10, read, 5), 5, "ReadAt inside");
    Expect(read[0] == 10 && read[4] == 14, 1, "ReadAt reads the bytes at its offset");
    Expect(file.ReadAt(90, read, 20), 10, "ReadAt across the end");
    Expect(read[9], 99, "the last byte");
    Expect(file.ReadAt(100, read, 4), 0, "ReadAt at the end");
    Expect(file.ReadAt(5000, read, 4), 0, "ReadAt past the end");
    Expect(file.ReadAt(-1, read, 4), -1, "ReadAt at a negative offset");

    // The host cuts the file short while it is open.
    HANDLE writer = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Expect(writer != INVALID_HANDLE_VALUE, 1, "opening the open file for writing");
    LARGE_INTEGER at{};
    at.QuadPart = 50;
    SetFilePointerEx(writer, at, nullptr, FILE_BEGIN);
    Expect(SetEndOfFile(writer) != 0, 1, "cutting the open file short");
    CloseHandle(writer);
    Expect(file.Size(), 50, "Size after the file was cut short");
    Expect(file.ReadAt(40, read, 20), 10, "ReadAt across the new end");
    Expect(file.ReadAt(60, read, 10), 0, "ReadAt past the new end");

    // ... and deletes it: the open handle still reads what is left.
    Expect(DeleteFileA(path) != 0, 1, "deleting the open file");
    Expect(file.ReadAt(0, read, 8), 8, "ReadAt of a deleted, still open file");
    file.Close();
    Expect(file.ReadAt(0, read, 8), -1, "ReadAt after Close");

    if (g_Failures != 0) {
        std::printf("%d checks failed\n", g_Failures);
        return 1;
    }
    std::printf("the reader held\n");
    return 0;
}
