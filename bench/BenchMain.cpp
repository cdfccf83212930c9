// The benchmark's entry point: Google Benchmark's own flags, plus
// --kernels=sse2|avx2|avx512 to measure one build of the span kernels
// (the best one the CPU runs by default).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8_testing.h"

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--kernels=", 10) == 0) {
            const char* name = arg + 10;
            const d3d8test::KernelSet set = std::strcmp(name, "sse2") == 0     ? d3d8test::KernelSet::Sse2
                                            : std::strcmp(name, "avx2") == 0   ? d3d8test::KernelSet::Avx2
                                            : std::strcmp(name, "avx512") == 0 ? d3d8test::KernelSet::Avx512
                                                                               : d3d8test::KernelSet::Best;
            d3d8test::UseKernelSet(set);
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
