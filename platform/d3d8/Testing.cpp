// The test controls: adapter profile, fault injection, the lost-device
// sequence, call recording, state read-back and live-object counts.
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/d3d8/Controls.h"
#include "platform/d3d8/Device.h"
#include "platform/d3d8/Direct3D8.h"
#include "platform/d3d8/Spans.h"
#include "platform/d3d8/Texture.h"

namespace {

// Whether frames are rastered in bands on two threads unless a test says otherwise.
constexpr bool kBandsByDefault = true;

int DefaultRenderThreads() {
    return kBandsByDefault && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

struct Controls {
    d3d8test::AdapterProfile profile;
    int faults[static_cast<int>(d3d8test::Fault::Count)] = {};
    std::vector<d3d8test::Call> calls;
    int live[4] = {};
};

Controls& State() {
    static Controls controls;
    return controls;
}

Device* AsDevice(IDirect3DDevice8* device) {
    return static_cast<Device*>(device);
}

template <typename Vertex>
std::vector<Vertex> ReadVertices(const d3d8test::Call& call) {
    std::vector<Vertex> out;
    const size_t stride = call.arg[2] != 0 ? call.arg[2] : sizeof(Vertex);
    for (size_t offset = 0; offset + sizeof(Vertex) <= call.vertices.size(); offset += stride) {
        Vertex vertex;
        std::memcpy(&vertex, call.vertices.data() + offset, sizeof vertex);
        out.push_back(vertex);
    }
    return out;
}

}  // namespace

namespace d3d8internal {

const d3d8test::AdapterProfile& Profile() {
    return State().profile;
}

bool ShouldFail(d3d8test::Fault fault) {
    int& shots = State().faults[static_cast<int>(fault)];
    if (shots == 0) {
        return false;
    }
    if (shots > 0) {
        --shots;
    }
    return true;
}

bool g_recording = false;
bool g_forceGeneral = false;
int g_renderThreads = DefaultRenderThreads();
bool g_threadsByChoice = true;

void Record(d3d8test::Call&& call) {
    if (g_recording) {
        State().calls.push_back(std::move(call));
    }
}

void CountCreated(Kind kind) {
    ++State().live[static_cast<int>(kind)];
}
void CountDestroyed(Kind kind) {
    --State().live[static_cast<int>(kind)];
}

}  // namespace d3d8internal

namespace d3d8test {

void SetAdapterProfile(const AdapterProfile& profile) {
    State().profile = profile;
}
AdapterProfile GetAdapterProfile() {
    return State().profile;
}

void InjectFault(Fault fault, int times) {
    if (fault != Fault::Count) {
        State().faults[static_cast<int>(fault)] = times;
    }
}

void ClearFaults() {
    for (int& shots : State().faults) {
        shots = 0;
    }
}

void LoseDevice(IDirect3DDevice8* device, int lostAnswers) {
    if (device != nullptr) {
        AsDevice(device)->Lose(lostAnswers);
    }
}

void Reset() {
    Controls& c = State();
    c.profile = AdapterProfile{};
    ClearFaults();
    d3d8internal::g_recording = false;
    c.calls.clear();
    d3d8internal::g_forceGeneral = false;
    d3d8internal::g_renderThreads = DefaultRenderThreads();
    d3d8internal::g_threadsByChoice = true;
    spans::UseKernelSet(spans::KernelSet::Best);
}

void ForceGeneralPath(bool force) {
    d3d8internal::g_forceGeneral = force;
}
void SetRenderThreads(int threads) {
    d3d8internal::g_threadsByChoice = threads <= 0;
    d3d8internal::g_renderThreads = threads <= 0 ? DefaultRenderThreads() : std::clamp(threads, 1, 2);
}
int GetRenderThreads() {
    return d3d8internal::g_threadsByChoice ? 0 : d3d8internal::g_renderThreads;
}

std::vector<KernelSet> KernelSetsAvailable() {
    std::vector<KernelSet> sets;
    for (const KernelSet set : {KernelSet::Sse2, KernelSet::Avx2, KernelSet::Avx512}) {
        if (spans::CpuRuns(static_cast<spans::KernelSet>(set))) {
            sets.push_back(set);
        }
    }
    return sets;
}

void UseKernelSet(KernelSet set) {
    spans::UseKernelSet(static_cast<spans::KernelSet>(set));
}

void ForceBaselineKernels(bool force) {
    spans::UseKernelSet(force ? spans::KernelSet::Sse2 : spans::KernelSet::Best);
}

void StartRecording() {
    d3d8internal::g_recording = true;
}
void StopRecording() {
    d3d8internal::g_recording = false;
}
const std::vector<Call>& Calls() {
    return State().calls;
}
void ClearCalls() {
    State().calls.clear();
}

std::vector<ColorVertexData> ColorVertices(const Call& call) {
    return ReadVertices<ColorVertexData>(call);
}
std::vector<TexVertexData> TexVertices(const Call& call) {
    return ReadVertices<TexVertexData>(call);
}

DWORD GetRenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state) {
    return AsDevice(device)->RenderState(state);
}
DWORD GetTextureStageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    return AsDevice(device)->StageState(stage, type);
}
IDirect3DTexture8* GetTexture(IDirect3DDevice8* device, DWORD stage) {
    return AsDevice(device)->BoundTexture(stage);
}
DWORD GetVertexShader(IDirect3DDevice8* device) {
    return AsDevice(device)->VertexShader();
}
D3DPRESENT_PARAMETERS GetPresentParameters(IDirect3DDevice8* device) {
    return AsDevice(device)->PresentParameters();
}
DWORD GetBehaviorFlags(IDirect3DDevice8* device) {
    return AsDevice(device)->BehaviorFlags();
}
bool InScene(IDirect3DDevice8* device) {
    return AsDevice(device)->InScene();
}
ULONG RefCount(IDirect3D8* d3d) {
    return static_cast<Direct3D8*>(d3d)->RefCount();
}
ULONG RefCount(IDirect3DDevice8* device) {
    return AsDevice(device)->RefCount();
}
ULONG RefCount(IDirect3DTexture8* texture) {
    return static_cast<Texture*>(texture)->RefCount();
}
int LiveDirect3DObjects() {
    return State().live[static_cast<int>(d3d8internal::Kind::Direct3D)];
}
int LiveDevices() {
    return State().live[static_cast<int>(d3d8internal::Kind::Device)];
}
int LiveTextures() {
    return State().live[static_cast<int>(d3d8internal::Kind::Texture)];
}
int LiveRenderWorkers() {
    return State().live[static_cast<int>(d3d8internal::Kind::RenderWorker)];
}

uint64_t DrawFinishes(IDirect3DDevice8* device) {
    return device != nullptr ? AsDevice(device)->DrawSerial() : 0;
}

uint32_t* BackBuffer(IDirect3DDevice8* device, int* width, int* height, int* pitch) {
    if (device == nullptr) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        if (pitch)
            *pitch = 0;
        return nullptr;
    }
    Device* d = AsDevice(device);
    if (width)
        *width = d->Width();
    if (height)
        *height = d->Height();
    if (pitch)
        *pitch = d->Width() * 4;
    return d->BackBuffer();
}

TextureInfo GetTextureInfo(IDirect3DTexture8* texture) {
    TextureInfo info;
    if (texture == nullptr) {
        return info;
    }
    const Texture* t = static_cast<Texture*>(texture);
    info.format = t->Format();
    info.width = t->Width();
    info.height = t->Height();
    info.pool = t->Pool();
    info.bits = t->Bits();
    info.pitch = t->Pitch();
    info.locked = t->Locked();
    return info;
}

}  // namespace d3d8test
