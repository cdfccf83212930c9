#include "FrameRule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

RgbPicture RgbFromPixels(const uint32_t* pixels, int width, int height, int pitch) {
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    uint8_t* out = picture.rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<uint8_t>(row[x] >> 16);
            *out++ = static_cast<uint8_t>(row[x] >> 8);
            *out++ = static_cast<uint8_t>(row[x]);
        }
    }
    return picture;
}

bool ReadPpm(const std::string& path, RgbPicture& picture) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(file >> magic >> picture.width >> picture.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        picture.width < 1 || picture.height < 1 || picture.width > 16384 || picture.height > 16384 ||
        int64_t{picture.width} * picture.height > (int64_t{1} << 26)) {
        return false;
    }
    file.get();
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    return static_cast<bool>(
        file.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size())));
}

bool WritePpm(const std::string& path, const RgbPicture& picture) {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    file.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<bool>(file);
}

bool FrameAllowances::Load(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string scene, kind, reason;
        if (fields >> scene) {
            if (scene == "scene" && fields >> scene) {
                m_scenes.push_back(scene);
                continue;
            }
            int x = 0, y = 0, dx = 0, dy = 0, count = 0;
            if (fields >> kind && kind == "run" && fields >> x >> y >> dx >> dy >> count && count >= 0) {
                std::getline(fields, reason);
                for (int k = 0; k < count; ++k) m_listed[scene][{x + k * dx, y + k * dy}] = reason;
                continue;
            }
            Area area{};
            if (kind == "area" && fields >> area.x0 >> area.y0 >> area.x1 >> area.y1 >> area.max) {
                std::getline(fields, area.reason);
                m_areas[scene].push_back(area);
                continue;
            }
        }
        error = path + ": bad line: " + line;
        return false;
    }
    return true;
}

const std::map<std::pair<int, int>, std::string>* FrameAllowances::Listed(const std::string& scene) const {
    const auto it = m_listed.find(scene);
    return it != m_listed.end() ? &it->second : nullptr;
}

const std::vector<FrameAllowances::Area>* FrameAllowances::Areas(const std::string& scene) const {
    const auto it = m_areas.find(scene);
    return it != m_areas.end() ? &it->second : nullptr;
}

FrameVerdict JudgeFrame(const FrameAllowances& allowances, const std::string& scene, const RgbPicture& a,
                        const RgbPicture& b, const char* nameA, const char* nameB, bool wantDiff) {
    FrameVerdict v;
    v.pixels = a.width * a.height;
    if (wantDiff) v.diff = a;
    const auto* listed = allowances.Listed(scene);
    const auto* areas = allowances.Areas(scene);
    std::set<std::pair<int, int>> seen;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
            if (wantDiff) {
                for (int c = 0; c < 3; ++c) v.diff.rgb[i + c] = static_cast<uint8_t>(a.rgb[i + c] / 4);
            }
            if (worst == 0) continue;
            if (worst <= 1) {
                ++v.within;
                if (wantDiff) v.diff.rgb[i + 2] = 255;
                continue;
            }
            if (wantDiff) v.diff.rgb[i] = 255;
            if (listed != nullptr && listed->count({x, y}) != 0) {
                ++v.listed;
                seen.insert({x, y});
                continue;
            }
            bool inArea = false;
            if (areas != nullptr) {
                for (const FrameAllowances::Area& area : *areas) {
                    if (x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1 && worst <= area.max) {
                        inArea = true;
                        break;
                    }
                }
            }
            if (inArea) {
                ++v.listed;
                continue;
            }
            char text[160];
            std::snprintf(text, sizeof text, "(%d,%d) %s %02x%02x%02x %s %02x%02x%02x", x, y, nameA, a.rgb[i],
                          a.rgb[i + 1], a.rgb[i + 2], nameB, b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]);
            v.findings.push_back(text);
        }
    }
    v.identical = v.pixels - v.within - v.listed - static_cast<int>(v.findings.size());
    if (listed != nullptr) {
        for (const auto& entry : *listed) v.unusedListed += seen.count(entry.first) == 0 ? 1 : 0;
    }
    return v;
}
