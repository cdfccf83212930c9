// display-fontc: builds a font bitmap file for the display module from fonts
// FreeType can open. Single-byte glyphs (0x20-0x7E) sit in the left half of
// their cell; double-byte glyphs fill the cell; every source is placed on its
// own explicit baseline so mixed text lines up. Each glyph comes from the
// first source of its chain that has it with ink (a blank glyph for anything
// but a space counts as missing); the codes no source had are listed, and so
// are glyphs whose visible ink falls outside their cell.
#include <algorithm>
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
    "                     [--missing FILE] [--report FILE] [--quiet]\n"
    "\n"
    "  --output FILE    the font bitmap file to write\n"
    "  --size N         cell side in pixels\n"
    "  --grid NAME      double-byte layout: gbk (lead 81-FE, trail 40-FE) or gb2312 (A1-FE, A1-FE)\n"
    "  --bits N         1: ink or not; 4: 16 levels of anti-aliased coverage\n"
    "  --double SOURCE  a source for double-byte codes, tried in the order given\n"
    "  --ascii SOURCE   a source for the single-byte codes 20-7E, drawn half width\n"
    "                   (default: the --double sources)\n"
    "  --missing FILE   also write the codes no source had, one per line (GBK hex and U+)\n"
    "  --report FILE    also write the sources and, per code, the source it came from and\n"
    "                   the visible ink that fell outside its cell\n"
    "  --quiet          no progress and no summary\n"
    "\n"
    "SOURCE is PATH[,face=FAMILY][,index=N][,render=strike|mono|gray][,hinting=on|off][,baseline=ROW]\n"
    "          [,size=PX]:\n"
    "  render=strike uses the face's bitmap strike of the cell size; mono and gray render outlines.\n"
    "  baseline is the cell row the baseline sits on (default: the face's ascender).\n"
    "  size renders outlines at PX pixels per em instead of the cell size.\n";

struct Options {
    std::string output;
    std::string missing;
    std::string report;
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
        } else if (arg == "--report") {
            options.report = value;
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

// Characters that are meant to be blank.
bool IsSpace(uint32_t cp) {
    return cp == 0x20 || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Renders `cp` from the first source that has it with ink in the cell (any
// glyph will do for a space); the index of that source, or -1 with the canvas
// empty. `inked` is the coverage from which the file keeps a pixel.
int RenderFromChain(SourceChain& chain, uint32_t cp, int width, int size, int inked, GlyphCanvas& canvas) {
    for (size_t i = 0; i < chain.size(); ++i) {
        canvas.Reset(width, size, size);
        if (chain[i]->Render(cp, canvas) && (IsSpace(cp) || canvas.InkInside(inked) > 0)) {
            return static_cast<int>(i);
        }
    }
    canvas.Reset(width, size, size);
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
    std::vector<long> fromDouble(doubles.size(), 0);
    std::vector<long> fromAscii(asciis.size(), 0);
    std::vector<std::string> missing;
    long clipped = 0;
    long mapped = 0;
    char line[64];
    // A 1-bit file keeps coverage from 128; a 4-bit file rounds to 16 levels.
    const int inked = options.bits == 1 ? 128 : 9;
    GlyphCanvas canvas;
    std::vector<uint8_t> glyph;
    std::vector<uint8_t> cell(static_cast<size_t>(size) * static_cast<size_t>(size));
    std::string report;
    auto describe = [&](const char* kind, const SourceChain& chain, const std::vector<SourceSettings>& settings) {
        for (size_t i = 0; i < chain.size(); ++i) {
            report += std::string("source ") + kind + " " + std::to_string(i) + " " + settings[i].text + "\n";
        }
    };
    describe("ascii", asciis, options.asciis);
    describe("double", doubles, options.doubles);
    long cutGlyphs = 0;
    // Notes where a glyph came from, and any visible ink it lost at the cell's edges.
    auto record = [&](unsigned code, uint32_t cp, const char* kind, int from) {
        const int lost = canvas.InkOutside(kVisibleInk);
        clipped += canvas.InkOutside(1);
        cutGlyphs += lost > 0 ? 1 : 0;
        std::snprintf(line, sizeof line, "glyph %X U+%04X %s %d cut %d\n", code, cp, kind, from, lost);
        report += line;
    };

    // Single-byte codes: printable ASCII, half width. Control codes, 0x7F and
    // 0x80-0xFF stay empty (the module reads bytes from 0x81 as lead bytes).
    int asciiMissing = 0;
    for (unsigned code = 0x20; code <= 0x7E; ++code) {
        const int from = RenderFromChain(asciis, code, size / 2, size, inked, canvas);
        if (from < 0) {
            ++asciiMissing;
            std::snprintf(line, sizeof line, "%02X U+%04X", code, code);
            missing.push_back(line);
            continue;
        }
        ++fromAscii[static_cast<size_t>(from)];
        record(code, code, "ascii", from);
        canvas.CopyCell(glyph);
        std::fill(cell.begin(), cell.end(), 0);
        for (int r = 0; r < size; ++r) {
            std::copy_n(&glyph[static_cast<size_t>(r * (size / 2))], size / 2, &cell[static_cast<size_t>(r * size)]);
        }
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
            const int from = RenderFromChain(doubles, cp, size, size, inked, canvas);
            if (from < 0) {
                std::snprintf(line, sizeof line, "%02X%02X U+%04X", lead, trail, cp);
                missing.push_back(line);
                continue;
            }
            ++fromDouble[static_cast<size_t>(from)];
            record(static_cast<unsigned>(lead << 8 | trail), cp, "double", from);
            canvas.CopyCell(cell);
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
    if (!options.report.empty()) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(options.report.c_str(), "w"), &std::fclose);
        if (!file || std::fputs(report.c_str(), file.get()) < 0) {
            return Fail(options.report + ": " + std::strerror(errno));
        }
    }
    if (!options.quiet) {
        std::printf("display-fontc: %s: %dx%d, %d-bit, %d px cells; ASCII %d/95, double-byte %ld/%ld",
                    options.output.c_str(), width, height, options.bits, size, 95 - asciiMissing,
                    mapped - static_cast<long>(missing.size() - static_cast<size_t>(asciiMissing)), mapped);
        std::printf("; %ld clipped ink pixels, %ld glyphs lose visible ink\n", clipped, cutGlyphs);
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
