// The rule by which two devices' frames of one host sequence may differ:
// identical, except blending within 1 per channel and the pixels an
// allowances file lists with their reason (a line's end pixel, exact
// texel-edge ties, a device's own filter weights). Every other differing
// pixel is a finding. frame-compare (the Windows frames against the Linux
// build's) and display-replay --compare (a replay against reference
// pictures) both judge by it.
//
// Allowances file, one entry a line ('#' starts a comment):
//   scene <name>                                     a frame to compare
//   <scene> run <x> <y> <dx> <dy> <count> <reason>   count pixels from (x, y) in steps of (dx, dy)
//   <scene> area <x0> <y0> <x1> <y1> <max> <reason>  pixels in [x0, x1] x [y0, y1] differing by at most max
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A picture as 8-bit RGB, rows top first.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// X8R8G8B8 pixels (`pitch` bytes a row) as RGB.
RgbPicture RgbFromPixels(const uint32_t* pixels, int width, int height, int pitch);
// A binary PPM (P6, 255) file; false when it is not one.
bool ReadPpm(const std::string& path, RgbPicture& picture);
bool WritePpm(const std::string& path, const RgbPicture& picture);

class FrameAllowances {
public:
    // Reads an allowances file; false with `error` naming the bad line.
    bool Load(const std::string& path, std::string& error);
    // The scenes the file names, in its order.
    const std::vector<std::string>& Scenes() const { return m_scenes; }

    struct Area {
        int x0, y0, x1, y1, max;
        std::string reason;
    };
    // Pixels listed one by one for `scene` (null: none), and its areas.
    const std::map<std::pair<int, int>, std::string>* Listed(const std::string& scene) const;
    const std::vector<Area>* Areas(const std::string& scene) const;

private:
    std::vector<std::string> m_scenes;
    std::map<std::string, std::map<std::pair<int, int>, std::string>> m_listed;
    std::map<std::string, std::vector<Area>> m_areas;
};

struct FrameVerdict {
    int pixels = 0;
    int identical = 0;
    int within = 0;  // differing by at most 1 in every channel: blending
    int listed = 0;  // beyond that, covered by an allowance
    std::vector<std::string> findings;  // every other differing pixel, "(x,y) <a> rrggbb <b> rrggbb"
    size_t unusedListed = 0;            // pixels listed one by one that do not differ
    RgbPicture diff;  // with `wantDiff`: `a` dimmed, pixels within 1 in blue, others in red
};

// Judges frame `b` against frame `a` (same size) of `scene`; `nameA` and
// `nameB` label the two sides in findings.
FrameVerdict JudgeFrame(const FrameAllowances& allowances, const std::string& scene, const RgbPicture& a,
                        const RgbPicture& b, const char* nameA, const char* nameB, bool wantDiff);
