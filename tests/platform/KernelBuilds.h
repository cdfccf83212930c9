// The span kernel builds a test can compare, each with the set that names it
// (the CPU may run only some of them: ask spans before running one).
#pragma once
#include "platform/d3d8/Spans.h"

struct KernelBuild {
    spans::KernelSet set;
    const spans::Kernels& (*get)();
    const char* name;
};

inline const KernelBuild kKernelBuilds[] = {{spans::KernelSet::Sse2, spans::Sse2Kernels, "sse2"},
                                            {spans::KernelSet::Avx2, spans::Avx2Kernels, "avx2"},
                                            {spans::KernelSet::Avx512, spans::Avx512Kernels, "avx512"}};
