// The device side of the test controls: the adapter profile, injected
// faults, call recording, live-object counts and the general-path switch.
// Every device object consults these; Testing.cpp implements them.
#pragma once
#include <initializer_list>
#include <utility>

#include "platform/d3d8/d3d8_testing.h"

namespace d3d8internal {

const d3d8test::AdapterProfile& Profile();

// True when this call of `fault`'s operation is to fail (consumes one shot).
bool ShouldFail(d3d8test::Fault fault);

// The controls every draw reads, as plain variables so that reading one
// costs a load (Testing.cpp sets them).
extern bool g_recording;
extern bool g_forceGeneral;
extern int g_renderThreads;
extern bool g_threadsByChoice;

inline bool Recording() { return g_recording; }
// Appends a call when recording; the caller fills it only when Recording().
void Record(d3d8test::Call&& call);

inline bool GeneralPathForced() { return g_forceGeneral; }

// Threads that raster a frame: 1 draws each primitive at once.
inline int RenderThreads() { return g_renderThreads; }
// Whether a device with two threads chooses per frame between them and one
// (no test asked for a number).
inline bool ThreadsByChoice() { return g_threadsByChoice; }

enum class Kind { Direct3D, Device, Texture, RenderWorker };
void CountCreated(Kind kind);
void CountDestroyed(Kind kind);

}  // namespace d3d8internal

namespace d3d8internal {

// Records a call whose arguments are all integers (in signature order).
inline void RecordSimple(d3d8test::Op op, std::initializer_list<DWORD> args, HRESULT result,
                         const void* object = nullptr) {
    if (!Recording()) {
        return;
    }
    d3d8test::Call call{};
    call.op = op;
    int i = 0;
    for (DWORD arg : args) {
        if (i < 6) {
            call.arg[i++] = arg;
        }
    }
    call.result = result;
    call.object = object;
    Record(std::move(call));
}

}  // namespace d3d8internal
