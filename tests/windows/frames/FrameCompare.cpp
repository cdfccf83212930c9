// Compares the frames the Windows DLL drew under Wine with the Linux build's
// frames of the same host sequences (FrameHost.cpp), by the rule in
// tools/framerule/FrameRule.h: blending may differ by 1 per channel; every
// other differing pixel must be listed, with its reason, in the allowances
// file, or the comparison fails.
//   frame-compare LINUX-FOLDER WINDOWS-FOLDER ALLOWANCES [DIFF-FOLDER]
// With DIFF-FOLDER, each frame that differs is also written there as a PPM:
// the Linux frame dimmed, pixels within 1 in blue, others in red.
#include <cstdio>
#include <fstream>
#include <string>

#include "FrameRule.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: frame-compare LINUX-FOLDER WINDOWS-FOLDER ALLOWANCES [DIFF-FOLDER]\n");
        return 2;
    }
    const std::string linux = argv[1], windows = argv[2];
    const std::string diffs = argc == 5 ? argv[4] : "";
    FrameAllowances allowances;
    std::string error;
    if (!allowances.Load(argv[3], error)) {
        std::fprintf(stderr, "frame-compare: %s\n", error.c_str());
        return 2;
    }

    int failures = 0;
    std::printf("| frame | pixels | identical | within 1 (blending) | allowed (listed) | findings |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const std::string& scene : allowances.Scenes()) {
        RgbPicture a, b;
        if (!ReadPpm(linux + "/" + scene + ".ppm", a) || !ReadPpm(windows + "/" + scene + ".ppm", b)) {
            std::printf("| %s | missing frame | | | | |\n", scene.c_str());
            ++failures;
            continue;
        }
        if (a.width != b.width || a.height != b.height) {
            std::printf("| %s | %dx%d against %dx%d | | | | |\n", scene.c_str(), a.width, a.height, b.width,
                        b.height);
            ++failures;
            continue;
        }
        const FrameVerdict v = JudgeFrame(allowances, scene, a, b, "linux", "windows", !diffs.empty());
        std::printf("| %s | %d | %d | %d | %d | %zu |\n", scene.c_str(), v.pixels, v.identical, v.within, v.listed,
                    v.findings.size());
        for (size_t k = 0; k < v.findings.size() && k < 20; ++k) {
            std::fprintf(stderr, "  %s: %s\n", scene.c_str(), v.findings[k].c_str());
        }
        if (v.findings.size() > 20) {
            std::fprintf(stderr, "  %s: ... %zu more\n", scene.c_str(), v.findings.size() - 20);
        }
        if (v.unusedListed != 0) {
            std::fprintf(stderr, "  %s: %zu allowed pixels do not differ\n", scene.c_str(), v.unusedListed);
        }
        if (!v.findings.empty()) {
            ++failures;
        }
        if (!diffs.empty() && v.identical != v.pixels) {
            WritePpm(diffs + "/" + scene + ".ppm", v.diff);
            std::ofstream list(diffs + "/" + scene + ".findings.txt");
            for (const std::string& finding : v.findings) {
                list << finding << "\n";
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
