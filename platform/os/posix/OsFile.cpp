// Files on POSIX systems: a descriptor read with pread.
#include "platform/os/OsFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool COsFile::Open(const char* path) {
    Close();
    if (path == nullptr) {
        return false;
    }
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_hFile = fd;
    return true;
}

void COsFile::Close() {
    if (m_hFile != kNoFile) {
        ::close(static_cast<int>(m_hFile));
        m_hFile = kNoFile;
    }
}

int64_t COsFile::Size() const {
    struct stat info {};
    if (m_hFile == kNoFile || ::fstat(static_cast<int>(m_hFile), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

int COsFile::ReadAt(int64_t offset, void* out, int count) const {
    if (m_hFile == kNoFile || offset < 0 || count < 0) {
        return -1;
    }
    int done = 0;
    while (done < count) {
        const ssize_t got = ::pread(static_cast<int>(m_hFile), static_cast<char*>(out) + done,
                                    static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;  // the end of the file
        }
        done += static_cast<int>(got);
    }
    return done;
}
