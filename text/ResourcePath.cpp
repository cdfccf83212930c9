// Resource lookup: current directory, the module's folder (and the data
// folder of the tree it is installed in), then the configured data folder.
#include "text/ResourcePath.h"

#include <cstdio>
#include <cstring>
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

}  // namespace

namespace {

// The resource's name with '/' for '\\'.
std::string RelativeName(const char* name) {
    std::string relative = name;
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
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
        // An installed tree moved as a whole: <prefix>/lib/ holds the module,
        // <prefix>/share/display/ its data.
        folders[count++] = module + "../share/display/";
        folders[count++] = module + "../../share/display/";
    }
    folders[count++] = DISPLAY_DATADIR "/";
    return count;
}

// Longest path tried, with its terminating zero.
constexpr size_t kPathBytes = 4096;

// Tries each folder in turn. The paths are made in fixed buffers, so running
// short of memory never makes a font look missing for the life of a screen.
bool OpenResourceIn(const char* name, COsFile& file) {
    char relative[kPathBytes];
    const size_t length = std::strlen(name);
    if (length >= sizeof relative) {
        return false;
    }
    for (size_t i = 0; i <= length; ++i) {
        relative[i] = name[i] == '\\' ? '/' : name[i];
    }
    if (relative[0] == '/') {
        return file.Open(relative);
    }
    char module[kPathBytes];
    const bool haveModule = OsModuleFolder(module, sizeof module) > 0;
    // The same folders, in the same order, as SearchFolders.
    const char* const folders[kMaxResourceFolders][2] = {
        {"", ""},
        {module, ""},
        {module, "../share/display/"},
        {module, "../../share/display/"},
        {DISPLAY_DATADIR "/", ""},
    };
    for (int i = 0; i < kMaxResourceFolders; ++i) {
        if (folders[i][0] == module && !haveModule) {
            continue;
        }
        char path[kPathBytes];
        const int written = std::snprintf(path, sizeof path, "%s%s%s", folders[i][0], folders[i][1], relative);
        if (written > 0 && static_cast<size_t>(written) < sizeof path && file.Open(path)) {
            return true;
        }
    }
    return false;
}

std::string DescribeSearch(const char* name) {
    const std::string relative = RelativeName(name);
    if (relative[0] == '/') {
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
    return OpenResourceIn(name, file);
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
