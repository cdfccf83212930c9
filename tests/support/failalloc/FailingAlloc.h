// A test control that makes one allocation fail: the program's global
// operator new is replaced (in FailingAlloc.cpp) by one that counts the
// allocations of the thread that armed it and throws std::bad_alloc (or
// answers null, for the nothrow forms) on the chosen one. Built with
// FAILALLOC_C_FUNCTIONS, the C library's malloc, calloc and realloc are
// replaced as well, counted and failed alike (answering null), wherever they
// are called from: the module's C functions, libpng, SDL. Other threads are
// never counted, so a sequence of calls fails at the same place every run.
#pragma once

namespace failalloc {

// The n-th allocation from now on this thread (1 = the next) fails; with
// `persistent`, every allocation after it fails too, until Disarm().
void Arm(long n, bool persistent = false);
// Every allocation of more than `bytes` on this thread fails until Disarm(),
// as in a process short of address space (ulimit -v); smaller ones succeed.
void ArmAbove(unsigned long bytes);
void Disarm();
// Whether malloc, calloc and realloc are counted and failed (true unless
// turned off: a library that does not survive its own failed allocations is
// swept through operator new alone).
void FailCFunctions(bool fail);
// Allocations this thread has made since the last Arm() (failed ones included).
long Count();
// Whether the armed failure has happened since the last Arm().
bool Fired();

// While one lives, this thread's allocations are neither counted nor failed
// (a harness's own bookkeeping between the calls it tests).
struct Suspend {
    Suspend();
    ~Suspend();
    Suspend(const Suspend&) = delete;
    Suspend& operator=(const Suspend&) = delete;

private:
    bool m_wasSuspended;
};

// Disarms when it goes out of scope.
struct ScopedArm {
    ScopedArm(long n, bool persistent = false) { Arm(n, persistent); }
    ~ScopedArm() { Disarm(); }
    ScopedArm(const ScopedArm&) = delete;
    ScopedArm& operator=(const ScopedArm&) = delete;
};

}  // namespace failalloc
