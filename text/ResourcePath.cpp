// Resource lookup: current directory, the module's folder (and the data
// folder of the tree it is installed in), then the configured data folder.
#include "text/ResourcePath.h"

#include <dlfcn.h>
#include <string>

#ifndef DISPLAY_DATADIR
#define DISPLAY_DATADIR "/usr/local/share/display"
#endif

namespace {

// The folder of the file this code was loaded from (libdisplay.so, or the
// program it is linked into), with a trailing '/'; empty when unknown.
std::string ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OpenResource), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

}  // namespace

FILE* OpenResource(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (FILE* file = std::fopen(relative.c_str(), "rb")) {
        return file;
    }
    if (relative[0] == '/') {
        return nullptr;
    }
    const std::string folder = ModuleFolder();
    if (!folder.empty()) {
        if (FILE* file = std::fopen((folder + relative).c_str(), "rb")) {
            return file;
        }
        // An installed tree moved as a whole: <prefix>/lib/ holds the module,
        // <prefix>/share/display/ its data.
        for (const char* data : {"../share/display/", "../../share/display/"}) {
            if (FILE* file = std::fopen((folder + data + relative).c_str(), "rb")) {
                return file;
            }
        }
    }
    return std::fopen((std::string(DISPLAY_DATADIR "/") + relative).c_str(), "rb");
}
