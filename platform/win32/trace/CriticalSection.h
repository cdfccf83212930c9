// A recursive lock over a Win32 critical section, with the members
// std::lock_guard needs (and try_lock, for the DLL's detach).
#pragma once
#include <windows.h>

namespace trace {

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    ~CriticalSection() { DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() { EnterCriticalSection(&m_section); }
    void unlock() { LeaveCriticalSection(&m_section); }
    bool try_lock() { return TryEnterCriticalSection(&m_section) != 0; }

private:
    CRITICAL_SECTION m_section;
};

}  // namespace trace
