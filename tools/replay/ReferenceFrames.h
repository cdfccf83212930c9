// Replayed frames judged against reference pictures (frames another device
// drew of the same trace, e.g. a recording host's own captures under
// Windows), by the rule of tools/framerule/FrameRule.h.
//
// The folder holds a picture (PNG or binary PPM) per frame to judge:
// <name>.png or <name>.ppm, where frame N's name is what the folder's
// frames.txt gives it (lines "N name"), or else frame-NNNNN as --png names
// frames. The allowances file, if any, names its entries by these names.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "FrameRule.h"

class ReferenceFrames {
public:
    // False with `error` set when the folder's index or the allowances file
    // cannot be read.
    bool Open(const std::string& folder, const std::string& allowancesFile, std::string& error);

    // Judges replayed frame `frame` (null pixels: none presented) when the
    // folder has a picture for it; prints a row of the table and any
    // findings. With `diffPath`, a frame with findings is drawn there (the
    // reference dimmed, pixels within 1 in blue, others in red).
    void Judge(uint32_t frame, const uint32_t* pixels, int width, int height, int pitch, const std::string& diffPath);

    // Prints what was judged; true when every judged frame passed, at least
    // one was judged, and every scene the allowances file names was judged.
    bool Finish();
    uint32_t Failed() const { return m_failed; }

private:
    std::string Name(uint32_t frame) const;
    bool Load(const std::string& name, RgbPicture& picture) const;

    std::string m_folder;
    std::map<uint32_t, std::string> m_names;
    FrameAllowances m_allowances;
    std::map<std::string, bool> m_judged;  // name -> passed
    uint32_t m_failed = 0;
    bool m_header = false;
};
