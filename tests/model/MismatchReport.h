// Compares presented frames with the model and explains what differs: which
// draw a wrong pixel belongs to, what it shows instead (a neighbouring texel,
// the opposite edge of a block, white, the pixel behind), and which kind of
// fault that points to. Counts per fault, with the first frame of each.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SpriteModel.h"

namespace modelreport {

// One DrawImage call of a frame, with what the model needs to explain it.
struct DrawRecord {
    spritemodel::DrawCall call;
    std::shared_ptr<const spritemodel::Image> image;
    std::string imageName;
    int handle = 0;
    bool reuse = false;        // the image was created right after one of its size was released
    bool quarterTurn = false;  // a multiple of 90 degrees at a whole-pixel position and origin
};

enum class Fault {
    WhiteAfterReuse,
    QuarterTurn,
    ClippedQuad,
    RotatedOutsideClip,
    TileJoinPoint,
    TileJoinLinear,
    LinearOuterEdge,
    TexelDrift,
    Linear,
    KnockOn,
    Other,
    Count
};
const char* FaultName(Fault fault);

std::string DescribeCall(const DrawRecord& draw);

class MismatchReport {
public:
    explicit MismatchReport(uint32_t seed) : m_seed(seed) {}

    // Compares one presented frame (X8R8G8B8, pitch in pixels) with the model.
    // Returns the number of wrong pixels; details go to the report.
    long long CheckFrame(int frame, const spritemodel::Frame& model, const std::vector<DrawRecord>& draws,
                         const uint32_t* pixels, int pitchPixels);

    long long Checked() const { return m_checked; }
    long long Unchecked() const { return m_unchecked; }
    long long Wrong() const { return m_wrong; }
    long long WrongOf(Fault fault) const { return m_byFault[static_cast<int>(fault)].pixels; }
    // The per-draw details of the first wrong draws, then the counts per fault.
    std::string Text() const;

private:
    struct Tally {
        long long pixels = 0;
        int draws = 0;
        int firstFrame = -1;
        int firstDraw = -1;
    };
    uint32_t m_seed;
    long long m_checked = 0, m_unchecked = 0, m_wrong = 0;
    std::array<Tally, static_cast<int>(Fault::Count)> m_byFault{};
    std::vector<std::pair<std::string, long long>> m_kinds;  // what wrong pixels showed, counted
    std::string m_details;
    int m_detailedDraws = 0;
};

}  // namespace modelreport
