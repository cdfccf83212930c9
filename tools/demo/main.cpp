// The demo host: loads libdisplay.so as a game would, draws the demo scene
// and writes the presented frame as a PNG.
//
//   display-demo [--out FILE] [--frames N] [--size CODE] [--library PATH]
//   display-demo --window [--scale N] [--fullscreen] [--integer] [--linear] [--frames N] [--ready FILE]
//                [--window-size WxH] [--any-video-driver] [--size CODE] [--library PATH]
//   display-demo --help
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ModuleApi.h"
#include "Pictures.h"
#include "Scene.h"
#include "WindowHost.h"

namespace {

struct Options {
    std::string out = "demo.png";
    std::string library;
    int frames = 1;
    int sizeCode = SCREEN_800x600;
    bool window = false;
    bool framesGiven = false;
    bool help = false;
    std::string picturesDir;
    std::string readyFile;
    WindowOptions windowOptions;
};

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: display-demo [--out FILE] [--frames N] [--size CODE] [--library PATH]\n"
                 "       display-demo --window [--scale N] [--fullscreen] [--integer] [--linear]\n"
                 "                    [--frames N] [--ready FILE] [--window-size WxH] [--any-video-driver]\n"
                 "                    [--size CODE] [--library PATH]\n"
                 "       display-demo --pictures DIR [--library PATH]\n"
                 "       display-demo --help\n"
                 "Without --window or --pictures it draws the demo scene headless and writes it as a PNG.\n"
                 "  --pictures DIR  render the pictures of the host's guide into DIR\n"
                 "  --window        show the scene animated in an SDL2 window (Escape quits, F11 fullscreen)\n"
                 "  --any-video-driver  with --window: run even where SDL finds no real display and would\n"
                 "                  draw into an offscreen driver that shows nothing (refused otherwise)\n"
                 "  --scale N       with --window: a window N times the frame's size (default 1)\n"
                 "  --window-size WxH  with --window: a window of W x H points instead\n"
                 "  --fullscreen    with --window: start fullscreen on the desktop\n"
                 "  --integer       with --window: scale by whole multiples only\n"
                 "  --linear        with --window: scale with linear filtering (default nearest)\n"
                 "  --ready FILE    with --window and --frames: create FILE after the last frame\n"
                 "                  and keep the window up until it is closed\n"
                 "  --out FILE      PNG written with the last frame (default demo.png)\n"
                 "  --frames N      frames to draw, animated (default 1)\n"
                 "  --size CODE     screen size code: 0 640x480, 1 800x600, 2 1024x768 (default 1)\n"
                 "  --library PATH  the module to load (default: libdisplay.so beside this program)\n"
                 "  --help          this text\n");
}

bool ParseInt(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 100000) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (arg == "--library" && hasValue) {
            options.library = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            if (!ParseInt(argv[++i], options.frames) || options.frames < 1) return false;
            options.framesGiven = true;
        } else if (arg == "--pictures" && hasValue) {
            options.picturesDir = argv[++i];
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--any-video-driver") {
            options.windowOptions.anyVideoDriver = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--scale" && hasValue) {
            if (!ParseInt(argv[++i], options.windowOptions.scale) || options.windowOptions.scale < 1 ||
                options.windowOptions.scale > 16) {
                return false;
            }
        } else if (arg == "--window-size" && hasValue) {
            WindowOptions& w = options.windowOptions;
            if (std::sscanf(argv[++i], "%dx%d", &w.windowWidth, &w.windowHeight) != 2 || w.windowWidth < 1 ||
                w.windowHeight < 1 || w.windowWidth > 16384 || w.windowHeight > 16384) {
                return false;
            }
        } else if (arg == "--fullscreen") {
            options.windowOptions.fullscreen = true;
        } else if (arg == "--integer") {
            options.windowOptions.integerScale = true;
        } else if (arg == "--linear") {
            options.windowOptions.linear = true;
        } else if (arg == "--ready" && hasValue) {
            options.readyFile = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!ParseInt(argv[++i], options.sizeCode)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The module beside this program (a build tree), then in ../lib beside it (an
// installed tree), then wherever the dynamic loader finds it.
std::string DefaultLibrary() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        std::string folder(path);
        folder = folder.substr(0, folder.rfind('/'));
        for (const char* candidate : {"/libdisplay.so", "/../lib/libdisplay.so.1",
                                      "/../lib/" DISPLAY_LIBDIR_MULTIARCH "/libdisplay.so.1"}) {
            const std::string file = folder + candidate;
            if (access(file.c_str(), R_OK) == 0) {
                return file;
            }
        }
    }
    return "libdisplay.so.1";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        Usage(stderr);
        return 2;
    }
    if (options.help) {
        Usage(stdout);
        return 0;
    }
    if (options.library.empty()) {
        options.library = DefaultLibrary();
    }
    ModuleApi api;
    std::string error;
    if (!api.Load(options.library, error)) {
        std::fprintf(stderr, "display-demo: cannot load %s: %s\n", options.library.c_str(), error.c_str());
        return 1;
    }
    if (!options.window && !api.LoadImageLibrary(options.library, error)) {
        std::fprintf(stderr, "display-demo: %s\n", error.c_str());
        return 1;
    }
    if (!options.picturesDir.empty()) {
        int count = 0;
        const char* const* names = PictureNames(&count);
        int status = 0;
        for (int i = 0; i < count; ++i) {
            const std::string path = options.picturesDir + "/" + names[i] + ".png";
            if (!RenderPicture(api, names[i], path, error)) {
                std::fprintf(stderr, "display-demo: picture %s: %s\n", names[i], error.c_str());
                status = 1;
            }
        }
        api.Unload();
        return status;
    }
    if (options.window) {
        WindowOptions windowOptions = options.windowOptions;
        windowOptions.frames = options.framesGiven ? options.frames : 0;
        windowOptions.sizeCode = options.sizeCode;
        windowOptions.readyFile = options.readyFile;
        const int status = RunWindow(api, options.library, windowOptions);
        api.Unload();
        return status;
    }
    HWND window = api.CreateOffscreen(800, 600);
    IDisplay* display = api.CreateDisplay();
    if (window == nullptr || display == nullptr) {
        std::fprintf(stderr, "display-demo: cannot create the display\n");
        return 1;
    }
    const HRESULT opened = display->CreateScreen(window, options.sizeCode);
    if (opened != S_OK) {
        std::fprintf(stderr, "display-demo: CreateScreen failed (0x%08X)\n", static_cast<unsigned>(opened));
        return 1;
    }
    SpriteSceneSetup(*display, api);
    int status = 0;
    for (int frame = 0; frame < options.frames; ++frame) {
        const HRESULT ended = DemoFrameDraw(*display, frame);
        if (ended != S_OK) {
            std::fprintf(stderr, "display-demo: EndScreen failed (0x%08X)\n", static_cast<unsigned>(ended));
            status = 1;
        }
    }
    int width = 0, height = 0;
    api.Pixels(window, &width, &height, nullptr);
    if (!api.SaveFrame(window, width, height, options.out, error)) {
        std::fprintf(stderr, "display-demo: %s\n", error.c_str());
        status = 1;
    } else {
        std::printf("display-demo: %d frame(s) of %dx%d drawn, last written to %s\n", options.frames, width, height,
                    options.out.c_str());
    }
    SpriteSceneTeardown(*display);
    display->CloseScreen();
    api.DestroyDisplay(display);
    api.DestroyWindow(window);
    api.Unload();
    return status;
}
