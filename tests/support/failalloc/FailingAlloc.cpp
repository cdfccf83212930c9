// The replaced global allocation functions behind failalloc (FailingAlloc.h).
// Every form of operator new and delete is defined here, so that none of the
// runtime's own (a sanitizer's, for example) is linked beside them.
#include "FailingAlloc.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_armed = false;
thread_local bool t_persistent = false;
thread_local bool t_fired = false;
thread_local long t_target = 0;
thread_local long t_count = 0;
thread_local bool t_suspended = false;

// Whether this allocation is the one (or one of those) chosen to fail.
bool ShouldFail() {
    if (!t_armed || t_suspended) {
        return false;
    }
    ++t_count;
    if (t_count == t_target || (t_persistent && t_count > t_target)) {
        t_fired = true;
        return true;
    }
    return false;
}

void* Allocate(std::size_t size) {
    if (ShouldFail()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (ShouldFail()) {
        return nullptr;
    }
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*)) {
        align = sizeof(void*);
    }
    void* p = nullptr;
    return posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

}  // namespace

namespace failalloc {

void Arm(long n, bool persistent) {
    t_count = 0;
    t_target = n;
    t_persistent = persistent;
    t_fired = false;
    t_armed = n > 0;
}

void Disarm() {
    t_armed = false;
}

long Count() {
    return t_count;
}

bool Fired() {
    return t_fired;
}

Suspend::Suspend() : m_wasSuspended(t_suspended) {
    t_suspended = true;
}

Suspend::~Suspend() {
    t_suspended = m_wasSuspended;
}

}  // namespace failalloc

void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* p = AllocateAligned(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return ::operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
