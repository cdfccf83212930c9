// The replaced global allocation functions behind failalloc (FailingAlloc.h).
// Every form of operator new and delete is defined here, so that none of the
// runtime's own (a sanitizer's, for example) is linked beside them. With
// FAILALLOC_C_FUNCTIONS malloc, calloc, realloc and free are defined here too
// and pass on to the next definition in the process (the C library's, or a
// sanitizer's that keeps its own checks).
#include "FailingAlloc.h"

#include <cstdlib>
#include <new>

#ifdef FAILALLOC_C_FUNCTIONS
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#endif

namespace {

thread_local bool t_armed = false;
thread_local bool t_persistent = false;
thread_local bool t_fired = false;
thread_local long t_target = 0;
thread_local long t_count = 0;
thread_local bool t_suspended = false;
thread_local std::size_t t_above = 0;  // nonzero: allocations larger than this fail
thread_local bool t_cFunctions = true;  // malloc and its kin are counted too

// Whether this allocation is the one (or one of those) chosen to fail.
bool ShouldFail(std::size_t size) {
    if (!t_armed || t_suspended) {
        return false;
    }
    ++t_count;
    if (t_above != 0) {
        t_fired = t_fired || size > t_above;
        return size > t_above;
    }
    if (t_count == t_target || (t_persistent && t_count > t_target)) {
        t_fired = true;
        return true;
    }
    return false;
}

#ifdef FAILALLOC_C_FUNCTIONS
// The C library's allocation functions (or a sanitizer's), found once. While
// they are being looked up, the lookup's own allocations come from a small
// fixed store that is never freed.
struct RealFunctions {
    void* (*malloc)(std::size_t) = nullptr;
    void* (*calloc)(std::size_t, std::size_t) = nullptr;
    void* (*realloc)(void*, std::size_t) = nullptr;
    void (*free)(void*) = nullptr;
};
RealFunctions g_real;
bool g_resolving = false;
alignas(std::max_align_t) unsigned char g_bootstrap[16384];
std::size_t g_bootstrapUsed = 0;

bool FromBootstrap(const void* p) {
    return p >= static_cast<const void*>(g_bootstrap) && p < static_cast<const void*>(g_bootstrap + sizeof g_bootstrap);
}

void* BootstrapAllocate(std::size_t size) {
    const std::size_t aligned = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    if (aligned > sizeof g_bootstrap - g_bootstrapUsed) {
        return nullptr;
    }
    void* p = g_bootstrap + g_bootstrapUsed;
    g_bootstrapUsed += aligned;
    return p;  // zeroed: static storage never handed out twice
}

const RealFunctions& Real() {
    if (g_real.free == nullptr && !g_resolving) {
        g_resolving = true;
        RealFunctions found;
        found.malloc = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "malloc"));
        found.calloc = reinterpret_cast<void* (*)(std::size_t, std::size_t)>(dlsym(RTLD_NEXT, "calloc"));
        found.realloc = reinterpret_cast<void* (*)(void*, std::size_t)>(dlsym(RTLD_NEXT, "realloc"));
        found.free = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_NEXT, "free"));
        if (found.malloc == nullptr || found.calloc == nullptr || found.realloc == nullptr || found.free == nullptr) {
            std::abort();
        }
        g_real = found;
        g_resolving = false;
    }
    return g_real;
}

void* RealMalloc(std::size_t size) {
    const RealFunctions& real = Real();
    return real.malloc != nullptr ? real.malloc(size) : BootstrapAllocate(size);
}
#else
void* RealMalloc(std::size_t size) {
    return std::malloc(size);
}
#endif

void* Allocate(std::size_t size) {
    if (ShouldFail(size)) {
        return nullptr;
    }
    return RealMalloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (ShouldFail(size)) {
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
    t_above = 0;
    t_armed = n > 0;
}

void ArmAbove(unsigned long bytes) {
    Arm(1);
    t_above = bytes;
}

void Disarm() {
    t_armed = false;
    t_above = 0;
}

void FailCFunctions(bool fail) {
    t_cFunctions = fail;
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

#ifdef FAILALLOC_C_FUNCTIONS
extern "C" {

void* malloc(std::size_t size) {
    if (t_cFunctions && ShouldFail(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return RealMalloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    if (t_cFunctions && ShouldFail(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    const RealFunctions& real = Real();
    return real.calloc != nullptr ? real.calloc(count, size)
                                  : (size != 0 && count > static_cast<std::size_t>(-1) / size
                                         ? nullptr
                                         : BootstrapAllocate(count * size));
}

void* realloc(void* p, std::size_t size) {
    if (FromBootstrap(p)) {
        // Moved out of the fixed store (its old size is not known: at most
        // what is left of the store after it).
        void* moved = RealMalloc(size);
        if (moved != nullptr) {
            const std::size_t left = static_cast<std::size_t>(g_bootstrap + sizeof g_bootstrap - static_cast<unsigned char*>(p));
            std::memcpy(moved, p, size < left ? size : left);
        }
        return moved;
    }
    if (size != 0 && t_cFunctions && ShouldFail(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return Real().realloc(p, size);
}

void free(void* p) {
    if (p == nullptr || FromBootstrap(p)) {
        return;
    }
    Real().free(p);
}

// The leak checker leaves the dynamic loader's own allocations alone by
// looking at who called malloc; through this malloc that is no longer the
// loader, so what a library loaded at run time keeps (SDL's) is named here.
const char* __lsan_default_suppressions() {
    return "leak:_dl_map_object_deps\nleak:dl_open_worker\n";
}

}  // extern "C"
#endif
