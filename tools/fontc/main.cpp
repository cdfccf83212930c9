// display-fontc: builds a font bitmap file for the display module from fonts
// FreeType can open. Single-byte glyphs (0x20-0x7E) sit in the left half of
// their cell; double-byte glyphs fill the cell; every source is placed on its
// own explicit baseline so mixed text lines up. Each glyph comes from the
// first source of its chain that has it; the codes no source had are listed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "CodeMap.h"
#include "FontBitmap.h"
#include "FontSource.h"
#include "text/FontTable.h"

namespace {

const char kUsage[] =
    "usage: display-fontc --output FILE --size 12|16|24 --grid gbk|gb2312 --bits 1|4\n"
    "                     --double SOURCE [--double SOURCE]... [--ascii SOURCE]...\n"
    "                     [--missing FILE] [--quiet]\n"
    "\n"
    "  --output FILE    the font bitmap file to write\n"
    "  --size N         cell side in pixels\n"
    "  --grid NAME      double-byte layout: gbk (lead 81-FE, trail 40-FE) or gb2312 (A1-FE, A1-FE)\n"
    "  --bits N         1: ink or not; 4: 16 levels of anti-aliased coverage\n"
    "  --double SOURCE  a source for double-byte codes, tried in the order given\n"
    "  --ascii SOURCE   a source for the single-byte codes 20-7E, drawn half width\n"
    "                   (default: the --double sources)\n"
    "  --missing FILE   also write the codes no source had, one per line (GBK hex and U+)\n"
    "  --quiet          no progress and no summary\n"
    "\n"
    "SOURCE is PATH[,face=FAMILY][,index=N][,render=strike|mono|gray][,hinting=on|off][,baseline=ROW]:\n"
    "  render=strike uses the face's bitmap strike of the cell size; mono and gray render outlines.\n"
    "  baseline is the cell row the baseline sits on (default: the face's ascender).\n";

struct Options {
    std::string output;
    std::string missing;
    int size = 0;
    int bits = 0;
    const CodeRange* range = nullptr;
    std::vector<SourceSettings> doubles;
    std::vector<SourceSettings> asciis;
    bool quiet = false;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "display-fontc: %s\n", message.c_str());
    return 1;
}

int BadArguments(const std::string& message) {
    std::fprintf(stderr, "display-fontc: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

// Parses the command line; returns 0 when it is good, else the exit status.
int ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (i + 1 >= argc) {
            return BadArguments(arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unexpected '" + arg + "'");
        }
        const std::string value = argv[++i];
        std::string error;
        if (arg == "--output") {
            options.output = value;
        } else if (arg == "--missing") {
            options.missing = value;
        } else if (arg == "--size") {
            if (value != "12" && value != "16" && value != "24") {
                return BadArguments("--size must be 12, 16 or 24, not '" + value + "'");
            }
            options.size = std::atoi(value.c_str());
        } else if (arg == "--bits") {
            if (value != "1" && value != "4") {
                return BadArguments("--bits must be 1 or 4, not '" + value + "'");
            }
            options.bits = std::atoi(value.c_str());
        } else if (arg == "--grid") {
            if (value == "gbk") {
                options.range = &g_RangeGBK;
            } else if (value == "gb2312") {
                options.range = &g_RangeGB2312;
            } else {
                return BadArguments("--grid must be gbk or gb2312, not '" + value + "'");
            }
        } else if (arg == "--double" || arg == "--ascii") {
            SourceSettings settings;
            if (!SourceSettings::Parse(value, settings, error)) {
                return BadArguments(arg + ": " + error);
            }
            (arg == "--double" ? options.doubles : options.asciis).push_back(settings);
        } else {
            return BadArguments("unknown option '" + arg + "'");
        }
    }
    if (options.output.empty()) {
        return BadArguments("--output is required");
    }
    if (options.size == 0 || options.bits == 0 || options.range == nullptr) {
        return BadArguments("--size, --grid and --bits are required");
    }
    if (options.doubles.empty()) {
        return BadArguments("at least one --double source is required");
    }
    if (options.asciis.empty()) {
        options.asciis = options.doubles;
    }
    return 0;
}

using SourceChain = std::vector<std::unique_ptr<FontSource>>;

bool OpenChain(FT_Library library, const std::vector<SourceSettings>& settingsList, int size, SourceChain& chain,
               std::string& error) {
    for (const SourceSettings& settings : settingsList) {
        std::unique_ptr<FontSource> source = FontSource::Open(library, settings, size, error);
        if (!source) {
            return false;
        }
        chain.push_back(std::move(source));
    }
    return true;
}

// Renders `cp` from the first source that has it; the index of that source, or -1.
int RenderFromChain(SourceChain& chain, uint32_t cp, int width, int size, std::vector<uint8_t>& cell,
                    long& clipped) {
    for (size_t i = 0; i < chain.size(); ++i) {
        std::fill(cell.begin(), cell.end(), 0);
        if (chain[i]->Render(cp, width, cell.data(), clipped)) {
            return static_cast<int>(i);
        }
    }
    std::fill(cell.begin(), cell.end(), 0);
    return -1;
}

struct FtLibrary {
    FT_Library library = nullptr;
    ~FtLibrary() {
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseArguments(argc, argv, options); status != 0) {
        return status;
    }
    const CodeRange& range = *options.range;
    const int size = options.size;
    const int columns = TrailCount(range);
    const int width = FontBitmap::PaddedWidth(columns * size, options.bits);
    const int height = GridRows(range) * size;

    FtLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0) {
        return Fail("FreeType does not start");
    }
    std::string error;
    SourceChain doubles;
    SourceChain asciis;
    if (!OpenChain(ft.library, options.doubles, size, doubles, error) ||
        !OpenChain(ft.library, options.asciis, size, asciis, error)) {
        return Fail(error);
    }
    CodeMap codeMap;
    if (!codeMap.Open(error)) {
        return Fail(error);
    }

    FontBitmap bitmap(width, height, options.bits);
    std::vector<uint8_t> cell(static_cast<size_t>(size) * static_cast<size_t>(size));
    std::vector<long> fromDouble(doubles.size(), 0);
    std::vector<long> fromAscii(asciis.size(), 0);
    std::vector<std::string> missing;
    long clipped = 0;
    long mapped = 0;
    char line[64];

    // Single-byte codes: printable ASCII, half width. Control codes, 0x7F and
    // 0x80-0xFF stay empty (the module reads bytes from 0x81 as lead bytes).
    int asciiMissing = 0;
    for (unsigned code = 0x20; code <= 0x7E; ++code) {
        const int from = RenderFromChain(asciis, code, size / 2, size, cell, clipped);
        if (from < 0) {
            ++asciiMissing;
            std::snprintf(line, sizeof line, "%02X U+%04X", code, code);
            missing.push_back(line);
            continue;
        }
        ++fromAscii[static_cast<size_t>(from)];
        int x = 0;
        int y = 0;
        CellOrigin(range, size, code, &x, &y);
        bitmap.PutCell(x, y, size, cell.data());
    }

    // Double-byte codes, one grid row per lead byte.
    const bool progress = !options.quiet && isatty(STDERR_FILENO) != 0;
    const int leads = range.lastLead - range.firstLead + 1;
    for (int lead = range.firstLead; lead <= range.lastLead; ++lead) {
        for (int trail = range.firstTrail; trail <= range.lastTrail; ++trail) {
            const uint32_t cp = codeMap.ToUnicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            if (cp == 0) {
                continue;  // unmapped or user-defined: the cell stays empty
            }
            ++mapped;
            const int from = RenderFromChain(doubles, cp, size, size, cell, clipped);
            if (from < 0) {
                std::snprintf(line, sizeof line, "%02X%02X U+%04X", lead, trail, cp);
                missing.push_back(line);
                continue;
            }
            ++fromDouble[static_cast<size_t>(from)];
            int x = 0;
            int y = 0;
            CellOrigin(range, size, static_cast<unsigned>(lead << 8 | trail), &x, &y);
            bitmap.PutCell(x, y, size, cell.data());
        }
        if (progress) {
            std::fprintf(stderr, "\rdisplay-fontc: %s: %3d%%", options.output.c_str(),
                         (lead - range.firstLead + 1) * 100 / leads);
        }
    }
    if (progress) {
        std::fputc('\n', stderr);
    }

    if (!bitmap.Write(options.output, error)) {
        return Fail(error);
    }
    if (!options.missing.empty()) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(options.missing.c_str(), "w"), &std::fclose);
        if (!file) {
            return Fail(options.missing + ": " + std::strerror(errno));
        }
        for (const std::string& code : missing) {
            std::fprintf(file.get(), "%s\n", code.c_str());
        }
    }
    if (!options.quiet) {
        std::printf("display-fontc: %s: %dx%d, %d-bit, %d px cells; ASCII %d/95, double-byte %ld/%ld",
                    options.output.c_str(), width, height, options.bits, size, 95 - asciiMissing,
                    mapped - static_cast<long>(missing.size() - static_cast<size_t>(asciiMissing)), mapped);
        std::printf("; %ld clipped ink pixels\n", clipped);
        for (size_t i = 0; i < asciis.size(); ++i) {
            std::printf("  ascii  %-50s %ld\n", asciis[i]->Name().c_str(), fromAscii[i]);
        }
        for (size_t i = 0; i < doubles.size(); ++i) {
            std::printf("  double %-50s %ld\n", doubles[i]->Name().c_str(), fromDouble[i]);
        }
        if (!missing.empty()) {
            std::printf("  missing %zu codes:", missing.size());
            for (size_t i = 0; i < missing.size() && i < 8; ++i) {
                std::printf(" %s;", missing[i].c_str());
            }
            std::printf("%s\n", missing.size() > 8 ? " ..." : "");
        }
    }
    return 0;
}
