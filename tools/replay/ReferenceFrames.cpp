#include "ReferenceFrames.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <vector>

#include "FramePictures.h"
#include "platform/image/ImageCodec.h"

bool ReferenceFrames::Open(const std::string& folder, const std::string& allowancesFile, std::string& error) {
    m_folder = folder;
    std::ifstream index(folder + "/frames.txt");
    std::string line;
    for (int number = 1; std::getline(index, line); ++number) {
        std::istringstream fields(line);
        uint32_t frame = 0;
        std::string name;
        if (line.empty() || line[0] == '#') continue;
        if (!(fields >> frame >> name) || frame == 0) {
            error = folder + "/frames.txt: bad line " + std::to_string(number) + ": " + line;
            return false;
        }
        m_names[frame] = name;
    }
    return allowancesFile.empty() || m_allowances.Load(allowancesFile, error);
}

std::string ReferenceFrames::Name(uint32_t frame) const {
    if (!m_names.empty()) {
        const auto it = m_names.find(frame);
        return it != m_names.end() ? it->second : std::string();
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05u", frame);
    return name;
}

bool ReferenceFrames::Load(const std::string& name, RgbPicture& picture) const {
    if (ReadPpm(m_folder + "/" + name + ".ppm", picture)) return true;
    std::ifstream file(m_folder + "/" + name + ".png", std::ios::binary);
    if (!file) return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DecodedImage image;
    std::string error;
    try {
        if (!DecodeImage(bytes.data(), bytes.size(), image, error)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    picture = RgbFromPixels(image.pixels.data(), image.width, image.height, image.width * 4);
    return true;
}

void ReferenceFrames::Judge(uint32_t frame, const uint32_t* pixels, int width, int height, int pitch,
                            const std::string& diffPath) {
    const std::string name = Name(frame);
    RgbPicture reference;
    if (name.empty() || !Load(name, reference)) return;
    if (!m_header) {
        std::printf("| frame | picture | pixels | identical | within 1 (blending) | allowed (listed) | findings |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        m_header = true;
    }
    bool passed = false;
    if (pixels == nullptr) {
        std::printf("| %u | %s | no frame presented | | | | |\n", frame, name.c_str());
    } else if (width != reference.width || height != reference.height) {
        std::printf("| %u | %s | %dx%d against %dx%d | | | | |\n", frame, name.c_str(), width, height,
                    reference.width, reference.height);
    } else {
        const RgbPicture replayed = RgbFromPixels(pixels, width, height, pitch);
        const FrameVerdict v =
            JudgeFrame(m_allowances, name, reference, replayed, "reference", "replay", !diffPath.empty());
        std::printf("| %u | %s | %d | %d | %d | %d | %zu |\n", frame, name.c_str(), v.pixels, v.identical, v.within,
                    v.listed, v.findings.size());
        for (size_t k = 0; k < v.findings.size() && k < 20; ++k) {
            std::printf("  %s: %s\n", name.c_str(), v.findings[k].c_str());
        }
        if (v.findings.size() > 20) std::printf("  %s: ... %zu more\n", name.c_str(), v.findings.size() - 20);
        passed = v.findings.empty();
        if (!passed && !diffPath.empty()) {
            std::vector<uint32_t> diff(static_cast<size_t>(width) * height);
            for (size_t i = 0; i < diff.size(); ++i) {
                diff[i] = 0xFF000000u | static_cast<uint32_t>(v.diff.rgb[i * 3]) << 16 |
                          static_cast<uint32_t>(v.diff.rgb[i * 3 + 1]) << 8 | v.diff.rgb[i * 3 + 2];
            }
            std::string error;
            if (WriteFramePng(diffPath, diff.data(), width, height, width * 4, error)) {
                std::printf("  difference picture: %s\n", diffPath.c_str());
            }
        }
    }
    if (!passed) ++m_failed;
    m_judged[name] = passed;
}

bool ReferenceFrames::Finish() {
    bool ok = m_failed == 0;
    for (const std::string& scene : m_allowances.Scenes()) {
        if (m_judged.count(scene) == 0) {
            std::printf("compare: %s is named in the allowances but no replayed frame had it\n", scene.c_str());
            ok = false;
        }
    }
    if (m_judged.empty()) {
        std::printf("compare: no replayed frame had a reference picture in %s\n", m_folder.c_str());
        return false;
    }
    if (m_failed == 0) {
        std::printf("compare: %zu frames within the rule of the reference pictures\n", m_judged.size());
    } else {
        std::printf("compare: %u of %zu frames differ from the reference pictures beyond the rule\n", m_failed,
                    m_judged.size());
    }
    return ok;
}
