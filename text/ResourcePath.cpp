// Resource lookup: current directory, the module's folder (and the data
// folder of the tree it is installed in), then the configured data folder.
#include "text/ResourcePath.h"

#include <new>
#include <string>

#include "platform/os/OsModuleFolder.h"

#ifndef DISPLAY_DATADIR
#define DISPLAY_DATADIR "/usr/local/share/display"
#endif

namespace {

// The folder of the file this code was loaded from (libdisplay.so, or the
// program it is linked into), with a trailing separator; empty when unknown.
std::string ModuleFolder() {
    char folder[4096];
    return OsModuleFolder(folder, sizeof folder) > 0 ? std::string(folder) : std::string{};
}

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Whether a name (with the system's separators) is absolute.
bool IsAbsolute(const std::string& name) {
#if defined(_WIN32)
    return name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':');
#else
    return name[0] == '/';
#endif
}

}  // namespace

namespace {

// The resource's name with the system's separator for '\\' and '/'.
std::string RelativeName(const char* name) {
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\' || c == '/') {
            c = kSeparator;
        }
    }
    return relative;
}

// The folders a relative name is looked up in, in order, each empty (the
// current directory) or ending in '/'. Returns how many were written.
int SearchFolders(std::string (&folders)[kMaxResourceFolders]) {
    int count = 0;
    folders[count++] = std::string{};
    const std::string module = ModuleFolder();
    if (!module.empty()) {
        folders[count++] = module;
#if defined(_WIN32)
        // An installed tree: <prefix>/bin/ holds the DLL, <prefix>/res/ the fonts.
        folders[count++] = module + "..\\";
    }
#else
        // An installed tree moved as a whole: <prefix>/lib/ holds the module,
        // <prefix>/share/display/ its data.
        folders[count++] = module + "../share/display/";
        folders[count++] = module + "../../share/display/";
    }
    folders[count++] = DISPLAY_DATADIR "/";
#endif
    return count;
}

// Tries each folder in turn; may throw std::bad_alloc building the paths.
bool OpenResourceIn(const char* name, COsFile& file) {
    const std::string relative = RelativeName(name);
    if (IsAbsolute(relative)) {
        return file.Open(relative.c_str());
    }
    std::string folders[kMaxResourceFolders];
    const int count = SearchFolders(folders);
    for (int i = 0; i < count; ++i) {
        if (file.Open((folders[i] + relative).c_str())) {
            return true;
        }
    }
    return false;
}

std::string DescribeSearch(const char* name) {
    const std::string relative = RelativeName(name);
    if (IsAbsolute(relative)) {
        return relative;
    }
    std::string folders[kMaxResourceFolders];
    const int count = SearchFolders(folders);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "" : ", ";
        text += folders[i].empty() ? std::string("./") : folders[i];
    }
    return relative + " in " + text;
}

}  // namespace

bool OpenResource(const char* name, COsFile& file) {
    file.Close();
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    try {
        return OpenResourceIn(name, file);
    } catch (const std::bad_alloc&) {
        return false;  // no memory for the paths: as if not found
    }
}

std::string ResourceSearchDescription(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return {};
    }
    try {
        return DescribeSearch(name);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
