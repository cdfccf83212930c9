// Compares the frames the Windows DLL drew under Wine with the Linux build's
// frames of the same host sequences (FrameHost.cpp). Two Direct3D 8 devices
// may differ in blending by 1 per channel; every other differing pixel must
// be listed, with its reason, in the allowances file, or the comparison fails.
//   frame-compare LINUX-FOLDER WINDOWS-FOLDER ALLOWANCES [DIFF-FOLDER]
// Allowance file, one entry a line ('#' starts a comment):
//   scene <name>                                   a frame to compare
//   <scene> run <x> <y> <dx> <dy> <count> <reason>  count pixels from (x, y) in steps of (dx, dy)
//   <scene> area <x0> <y0> <x1> <y1> <max> <reason> pixels in [x0, x1] x [y0, y1] differing by at most max
// Every differing pixel beyond 1 per channel that no entry covers is a finding.
// With DIFF-FOLDER, each frame that differs is also written there as a PPM:
// the Linux frame dimmed, pixels within 1 in blue, others in red.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPpm(const std::string& path, Image& image) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(file >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255) {
        return false;
    }
    file.get();
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(image.rgb.data()),
                                       static_cast<std::streamsize>(image.rgb.size())));
}

void WritePpm(const std::string& path, const Image& image) {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << image.width << " " << image.height << "\n255\n";
    file.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: frame-compare LINUX-FOLDER WINDOWS-FOLDER ALLOWANCES [DIFF-FOLDER]\n");
        return 2;
    }
    const std::string linux = argv[1], windows = argv[2];
    const std::string diffs = argc == 5 ? argv[4] : "";

    struct Area {
        int x0, y0, x1, y1, max;
        std::string reason;
    };
    std::map<std::string, std::map<std::pair<int, int>, std::string>> allowed;
    std::map<std::string, std::vector<Area>> areas;
    std::vector<std::string> scenes;
    {
        std::ifstream file(argv[3]);
        if (!file) {
            std::fprintf(stderr, "frame-compare: cannot read %s\n", argv[3]);
            return 2;
        }
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream fields(line);
            std::string scene, kind, reason;
            if (fields >> scene) {
                if (scene == "scene" && fields >> scene) {
                    scenes.push_back(scene);
                    continue;
                }
                int x = 0, y = 0, dx = 0, dy = 0, count = 0;
                if (fields >> kind && kind == "run" && fields >> x >> y >> dx >> dy >> count) {
                    std::getline(fields, reason);
                    for (int k = 0; k < count; ++k) {
                        allowed[scene][{x + k * dx, y + k * dy}] = reason;
                    }
                    continue;
                }
                Area area{};
                if (kind == "area" && fields >> area.x0 >> area.y0 >> area.x1 >> area.y1 >> area.max) {
                    std::getline(fields, area.reason);
                    areas[scene].push_back(area);
                    continue;
                }
            }
            std::fprintf(stderr, "frame-compare: bad line: %s\n", line.c_str());
            return 2;
        }
    }

    int failures = 0;
    std::printf("| frame | pixels | identical | within 1 (blending) | allowed (listed) | findings |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const std::string& scene : scenes) {
        Image a, b;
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
        Image diff = a;
        int within = 0, listed = 0;
        std::vector<std::string> findings;
        std::set<std::pair<int, int>> seen;
        const auto& sceneAllowed = allowed[scene];
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
                int worst = 0;
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
                }
                for (int c = 0; c < 3; ++c) {
                    diff.rgb[i + c] = static_cast<uint8_t>(a.rgb[i + c] / 4);
                }
                if (worst == 0) {
                    continue;
                }
                if (worst <= 1) {
                    ++within;
                    diff.rgb[i + 2] = 255;
                    continue;
                }
                diff.rgb[i] = 255;
                if (sceneAllowed.count({x, y}) != 0) {
                    ++listed;
                    seen.insert({x, y});
                    continue;
                }
                bool inArea = false;
                for (const Area& area : areas[scene]) {
                    if (x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1 && worst <= area.max) {
                        inArea = true;
                        break;
                    }
                }
                if (inArea) {
                    ++listed;
                    continue;
                }
                char text[160];
                std::snprintf(text, sizeof text, "(%d,%d) linux %02x%02x%02x windows %02x%02x%02x", x, y,
                              a.rgb[i], a.rgb[i + 1], a.rgb[i + 2], b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]);
                findings.push_back(text);
            }
        }
        const int total = a.width * a.height;
        const int differing = within + listed + static_cast<int>(findings.size());
        std::printf("| %s | %d | %d | %d | %d | %zu |\n", scene.c_str(), total, total - differing, within, listed,
                    findings.size());
        for (size_t k = 0; k < findings.size() && k < 20; ++k) {
            std::fprintf(stderr, "  %s: %s\n", scene.c_str(), findings[k].c_str());
        }
        if (findings.size() > 20) {
            std::fprintf(stderr, "  %s: ... %zu more\n", scene.c_str(), findings.size() - 20);
        }
        size_t unused = 0;
        for (const auto& entry : sceneAllowed) {
            unused += seen.count(entry.first) == 0 ? 1 : 0;
        }
        if (unused != 0) {
            std::fprintf(stderr, "  %s: %zu allowed pixels do not differ\n", scene.c_str(), unused);
        }
        if (!findings.empty()) {
            ++failures;
        }
        if (!diffs.empty() && differing != 0) {
            WritePpm(diffs + "/" + scene + ".ppm", diff);
            std::ofstream list(diffs + "/" + scene + ".findings.txt");
            for (const std::string& finding : findings) {
                list << finding << "\n";
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
