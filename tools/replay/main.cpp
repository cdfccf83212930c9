// display-replay: plays a trace recorded by libdisplay_trace back through the
// module, headless, on offscreen windows of the recorded sizes.
//
//   display-replay TRACE [--png DIR [--frames A-B | --every N]] [--check]
//                  [--module PATH] [--diff PATH] [--compare DIR [--allow FILE]] [--stats] [--quiet]
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FramePictures.h"
#include "ReferenceFrames.h"
#include "Replayer.h"
#include "trace/FrameHash.h"
#include "trace/TraceFormat.h"
#include "trace/TraceReader.h"

namespace {

constexpr int kDiffPictures = 3;  // difference pictures written, of the first differing frames

struct Options {
    std::string trace;
    std::string pngDir;
    uint32_t first = 1, last = UINT32_MAX, every = 0;
    bool framesGiven = false;
    bool check = false;
    bool stats = false;
    bool quiet = false;
    std::string module;
    std::string diffModule;
    std::string compareDir;
    std::string allowances;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: display-replay TRACE [options]\n"
                 "  --png DIR       write frames as DIR/frame-NNNNN.png (all, or those --frames/--every choose)\n"
                 "  --frames A-B    frames A to B, counted from 1 (A alone: that frame)\n"
                 "  --every N       every N-th frame\n"
                 "  --check         compare each frame with the recorded hash; name the first that differs\n"
                 "  --module PATH   replay against this build of the module (default: libdisplay.so beside\n"
                 "                  this program)\n"
                 "  --diff PATH     replay against a second build too; count differing pixels per frame and\n"
                 "                  write difference pictures of the first differing frames (into the --png\n"
                 "                  folder, or the current one)\n"
                 "  --compare DIR   judge frames against the reference pictures in DIR (frame-NNNNN.png or\n"
                 "                  .ppm, or the names DIR/frames.txt gives): identical but for blending\n"
                 "                  within 1 per channel and what --allow lists; write difference pictures\n"
                 "                  of the first frames that fail (into the --png folder, or the current one)\n"
                 "  --allow FILE    allowed differences for --compare, by picture name (see the guide)\n"
                 "  --stats         print the operations and the replay time of each frame\n"
                 "  --quiet         no progress\n"
                 "exit status: 0 as recorded, 1 differences found (--check, --diff, --compare),\n"
                 "             2 usage or trace error\n");
}

bool ParseCount(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > UINT32_MAX) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool ParseRange(const std::string& text, uint32_t& first, uint32_t& last) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseCount(text.c_str(), first)) return false;
        last = first;
        return true;
    }
    return ParseCount(text.substr(0, dash).c_str(), first) && ParseCount(text.substr(dash + 1).c_str(), last) &&
           first <= last;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--png" && hasValue) {
            o.pngDir = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            if (!ParseRange(argv[++i], o.first, o.last)) return false;
            o.framesGiven = true;
        } else if (arg == "--every" && hasValue) {
            if (!ParseCount(argv[++i], o.every)) return false;
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--module" && hasValue) {
            o.module = argv[++i];
        } else if (arg == "--diff" && hasValue) {
            o.diffModule = argv[++i];
        } else if (arg == "--compare" && hasValue) {
            o.compareDir = argv[++i];
        } else if (arg == "--allow" && hasValue) {
            o.allowances = argv[++i];
        } else if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (!arg.empty() && arg[0] != '-' && o.trace.empty()) {
            o.trace = arg;
        } else {
            return false;
        }
    }
    if (o.trace.empty() || (o.framesGiven && o.every != 0)) return false;
    if ((o.framesGiven || o.every != 0) && o.pngDir.empty()) return false;
    if (!o.allowances.empty() && o.compareDir.empty()) return false;
    return true;
}

// The module beside this program (a build tree), then in ../lib (an installed tree).
std::string DefaultModule() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        std::string folder(path);
        folder = folder.substr(0, folder.rfind('/'));
        for (const char* candidate : {"/libdisplay.so", "/../lib/libdisplay.so.1",
                                      "/../lib/" DISPLAY_LIBDIR_MULTIARCH "/libdisplay.so.1"}) {
            const std::string file = folder + candidate;
            if (access(file.c_str(), R_OK) == 0) return file;
        }
    }
    return "libdisplay.so.1";
}

struct Build {
    std::string path;
    void* handle = nullptr;
    trace::ModuleExports exports;
    std::unique_ptr<Replayer> replayer;
};

void* Lookup(void* handle, const char* name) { return dlsym(handle, name); }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A private copy of a module file: the loader would hand out the instance
// already loaded, and two replays must not share the module's state.
std::string PrivateCopy(const std::string& path) {
    const std::string copy = "/tmp/display-replay-" + std::to_string(static_cast<long>(getpid())) + ".so";
    FILE* in = std::fopen(path.c_str(), "rb");
    FILE* out = in != nullptr ? std::fopen(copy.c_str(), "wb") : nullptr;
    bool ok = out != nullptr;
    char chunk[65536];
    size_t n = 0;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = std::fwrite(chunk, 1, n, out) == n;
    if (in != nullptr) std::fclose(in);
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    return ok ? copy : path;
}

bool LoadBuild(const std::string& path, Build& build, const Build* other = nullptr) {
    build.path = path;
    const std::string file = other != nullptr && SameFile(path, other->path) ? PrivateCopy(path) : path;
    build.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (file != path) std::remove(file.c_str());
    if (build.handle == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "display-replay: cannot load %s: %s\n", path.c_str(), why != nullptr ? why : "?");
        return false;
    }
    const char* missing = nullptr;
    if (!trace::ResolveModuleExports(build.handle, &Lookup, build.exports, missing)) {
        std::fprintf(stderr, "display-replay: %s has no %s\n", path.c_str(), missing);
        return false;
    }
    if (build.exports.WindowOffscreen == nullptr || build.exports.WindowPixels == nullptr) {
        std::fprintf(stderr, "display-replay: %s has no offscreen windows to replay into\n", path.c_str());
        return false;
    }
    build.replayer = std::make_unique<Replayer>(build.exports);
    return true;
}

std::string Numbered(const std::string& dir, const char* stem, uint32_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%05u.png", stem, frame);
    return dir + name;
}

bool Chosen(const Options& o, uint32_t frame) {
    if (o.every != 0) return frame % o.every == 0;
    return frame >= o.first && frame <= o.last;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return 2;
    }
    if (!o.pngDir.empty()) mkdir(o.pngDir.c_str(), 0777);
    const std::string pictureDir = o.pngDir.empty() ? "." : o.pngDir;

    Build builds[2];
    if (!LoadBuild(o.module.empty() ? DefaultModule() : o.module, builds[0])) return 2;
    const bool diff = !o.diffModule.empty();
    if (diff && !LoadBuild(o.diffModule, builds[1], &builds[0])) return 2;
    const int buildCount = diff ? 2 : 1;

    ReferenceFrames references;
    const bool compare = !o.compareDir.empty();
    if (compare) {
        std::string why;
        if (!references.Open(o.compareDir, o.allowances, why)) {
            std::fprintf(stderr, "display-replay: %s\n", why.c_str());
            return 2;
        }
    }

    trace::TraceReader reader;
    if (!reader.OpenFile(o.trace)) {
        std::fprintf(stderr, "display-replay: %s\n", reader.Error().c_str());
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point frameStart = start, lastProgress = start;
    const bool tty = isatty(2) != 0;
    bool progressShown = false;

    uint64_t events = 0, frameOps = 0;
    uint32_t frames = 0, checked = 0, unhashed = 0, hashMismatches = 0, firstHashMismatch = 0, pngs = 0;
    uint32_t diffFrames = 0, diffPictures = 0;
    uint64_t diffPixels = 0;
    int status = 0;
    std::string error;
    trace::Event event;
    if (o.stats) std::printf("frame  ops  replay_ms\n");
    for (;;) {
        const trace::TraceReader::Status s = reader.Next(event);
        if (s != trace::TraceReader::kEvent) break;
        ++events;
        if (event.kind != trace::kFrame) {
            if (event.kind <= trace::kOpLast) ++frameOps;
            bool ok = true;
            for (int b = 0; b < buildCount && ok; ++b) ok = builds[b].replayer->Apply(event, error);
            if (!ok) {
                std::fprintf(stderr, "display-replay: %s: %s (frame %u): %s\n", o.trace.c_str(),
                             reader.Position().c_str(), frames + 1, error.c_str());
                status = 2;
                break;
            }
            continue;
        }
        // A frame ends: its picture, its hash, the builds compared.
        frames = event.v[0];
        const Replayer::Frame frame = builds[0].replayer->LastFrame();
        const bool recordedPresent = event.v[1] != 0, recordedHash = event.v[2] != 0;
        if (o.check && recordedPresent) {
            ++checked;
            // A frame the recorder could not read back (a Windows window) has
            // no hash: its answers are still checked, its pixels only by --compare.
            if (!recordedHash) ++unhashed;
            const bool same = recordedHash ? frame.pixels != nullptr &&
                                                 trace::FrameHash(frame.pixels, frame.width, frame.height,
                                                                  frame.pitch) == event.hash &&
                                                 frame.width == event.I(3) && frame.height == event.I(4)
                                           : true;
            if (!same && hashMismatches++ == 0) firstHashMismatch = frames;
        }
        if (!o.pngDir.empty() && frame.pixels != nullptr && Chosen(o, frames)) {
            if (!WriteFramePng(Numbered(o.pngDir, "frame", frames), frame.pixels, frame.width, frame.height,
                               frame.pitch, error)) {
                std::fprintf(stderr, "display-replay: %s\n", error.c_str());
                status = 2;
                break;
            }
            ++pngs;
        }
        if (compare) {
            references.Judge(frames, frame.pixels, frame.width, frame.height, frame.pitch,
                             references.Failed() < kDiffPictures ? Numbered(pictureDir, "compare", frames) : "");
        }
        if (diff) {
            const Replayer::Frame other = builds[1].replayer->LastFrame();
            uint64_t differing = 0;
            if ((frame.pixels == nullptr) != (other.pixels == nullptr) || frame.width != other.width ||
                frame.height != other.height) {
                differing = static_cast<uint64_t>(frame.width > other.width ? frame.width : other.width) *
                            static_cast<uint64_t>(frame.height > other.height ? frame.height : other.height);
                differing = differing == 0 ? 1 : differing;
            } else if (frame.pixels != nullptr) {
                differing = CountDifferences(frame.pixels, frame.pitch, other.pixels, other.pitch, frame.width,
                                             frame.height);
            }
            if (differing != 0) {
                ++diffFrames;
                diffPixels += differing;
                std::printf("frame %u: %" PRIu64 " pixels differ\n", frames, differing);
                if (diffPictures < kDiffPictures && frame.pixels != nullptr && other.pixels != nullptr &&
                    frame.width == other.width && frame.height == other.height) {
                    const std::string path = Numbered(pictureDir, "diff", frames);
                    if (WriteDifferencePng(path, frame.pixels, frame.pitch, other.pixels, other.pitch, frame.width,
                                           frame.height, error)) {
                        ++diffPictures;
                        std::printf("  difference picture: %s\n", path.c_str());
                    } else {
                        std::fprintf(stderr, "display-replay: %s\n", error.c_str());
                    }
                }
            }
        }
        for (int b = 0; b < buildCount; ++b) builds[b].replayer->NextFrame();
        const Clock::time_point now = Clock::now();
        if (o.stats) {
            std::printf("%5u %4" PRIu64 " %10.3f\n", frames, frameOps,
                        std::chrono::duration<double, std::milli>(now - frameStart).count());
        }
        frameOps = 0;
        frameStart = now;
        // Progress on a long replay: on a terminal in place, elsewhere every 10 seconds.
        const double sinceLast = std::chrono::duration<double>(now - lastProgress).count();
        if (!o.quiet && (tty ? sinceLast >= 0.5 : sinceLast >= 10.0) &&
            std::chrono::duration<double>(now - start).count() >= 1.0) {
            std::fprintf(stderr, tty ? "\rdisplay-replay: %3.0f%%, frame %u " : "display-replay: %3.0f%%, frame %u\n",
                         reader.Progress() * 100.0, frames);
            lastProgress = now;
            progressShown = true;
        }
    }
    if (progressShown && tty) std::fprintf(stderr, "\n");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status == 0 && !reader.Error().empty()) {
        std::fprintf(stderr, "display-replay: %s: %s\n", o.trace.c_str(), reader.Error().c_str());
        status = 2;
    }
    if (!reader.Warning().empty()) std::fprintf(stderr, "display-replay: note: %s\n", reader.Warning().c_str());

    std::printf("display-replay: %u frames, %" PRIu64 " events in %.2f s (%.2f ms a frame)", frames, events, seconds,
                frames != 0 ? seconds * 1000.0 / frames : 0.0);
    if (pngs != 0) std::printf(", %u PNG files in %s", pngs, o.pngDir.c_str());
    std::printf("\n");
    const Replayer& main = *builds[0].replayer;
    if (main.Mismatches() == 0) {
        std::printf("results: every operation answered as recorded\n");
    } else {
        std::printf("results: %" PRIu64 " answers differ from the recording; first:\n", main.Mismatches());
        for (const std::string& m : main.FirstMismatches()) std::printf("  %s\n", m.c_str());
    }
    if (o.check) {
        if (hashMismatches == 0) {
            std::printf("check: %u presented frames, all equal to the recording\n", checked);
            if (unhashed != 0) {
                std::printf("check: %u of them without a recorded picture (the recorder could not read the "
                            "window back): only their answers are checked\n",
                            unhashed);
            }
        } else {
            std::printf("check: frame %u is the first of %u that differ from the recording\n", firstHashMismatch,
                        hashMismatches);
        }
        if ((hashMismatches != 0 || main.Mismatches() != 0) && status == 0) status = 1;
    }
    if (diff) {
        if (diffFrames == 0) {
            std::printf("diff: %s and %s draw every frame alike\n", builds[0].path.c_str(), builds[1].path.c_str());
        } else {
            std::printf("diff: %u frames differ, %" PRIu64 " pixels in all\n", diffFrames, diffPixels);
            if (status == 0) status = 1;
        }
    }
    if (compare && !references.Finish() && status == 0) status = 1;
    // The replayers close what the trace left open before their modules go.
    for (Build& b : builds) b.replayer.reset();
    for (Build& b : builds) {
        if (b.handle != nullptr) dlclose(b.handle);
    }
    return status;
}
