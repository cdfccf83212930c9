// Resource lookup: current directory, the module's folder (and the data
// folder of the tree it is installed in), then the configured data folder.
#include "text/ResourcePath.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/os/OsModuleFolder.h"
#include "platform/os/OsPaths.h"

namespace {

// Longest path tried, with its terminating zero.
constexpr size_t kPathBytes = 4096;

// One folder searched: `base` followed by `sub`, each possibly empty (the
// current directory).
struct SearchFolder {
    const char* base;
    const char* sub;
};

// The folders a relative name is looked up in, in order. `module` holds the
// module's folder (or is empty when unknown). Returns how many were written.
int SearchFolders(const char* module, SearchFolder (&folders)[kMaxResourceFolders]) {
    int count = 0;
    folders[count++] = {"", ""};
    if (module[0] != '\0') {
        folders[count++] = {module, ""};
        for (const char* sub : kOsDataBesideModule) {
            if (count < kMaxResourceFolders) {
                folders[count++] = {module, sub};
            }
        }
    }
    if (kOsDataFolder != nullptr && count < kMaxResourceFolders) {
        folders[count++] = {kOsDataFolder, ""};
    }
    return count;
}

// The resource's name with the system's separator for '\\' and '/'; false
// when it does not fit.
bool RelativeName(const char* name, char (&relative)[kPathBytes]) {
    const size_t length = std::strlen(name);
    if (length >= sizeof relative) {
        return false;
    }
    for (size_t i = 0; i <= length; ++i) {
        relative[i] = name[i] == '\\' || name[i] == '/' ? kOsSeparator : name[i];
    }
    return true;
}

// Tries each folder in turn. The paths are made in fixed buffers, so running
// short of memory never makes a font look missing for the life of a screen.
bool OpenResourceIn(const char* name, COsFile& file) {
    char relative[kPathBytes];
    if (!RelativeName(name, relative)) {
        return false;
    }
    if (OsIsAbsolutePath(relative)) {
        return file.Open(relative);
    }
    char module[kPathBytes];
    if (OsModuleFolder(module, sizeof module) == 0) {
        module[0] = '\0';
    }
    SearchFolder folders[kMaxResourceFolders];
    const int count = SearchFolders(module, folders);
    for (int i = 0; i < count; ++i) {
        char path[kPathBytes];
        const int written = std::snprintf(path, sizeof path, "%s%s%s", folders[i].base, folders[i].sub, relative);
        if (written > 0 && static_cast<size_t>(written) < sizeof path && file.Open(path)) {
            return true;
        }
    }
    return false;
}

std::string DescribeSearch(const char* name) {
    char relative[kPathBytes];
    if (!RelativeName(name, relative)) {
        return {};
    }
    if (OsIsAbsolutePath(relative)) {
        return relative;
    }
    char module[kPathBytes];
    if (OsModuleFolder(module, sizeof module) == 0) {
        module[0] = '\0';
    }
    SearchFolder folders[kMaxResourceFolders];
    const int count = SearchFolders(module, folders);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "" : ", ";
        const std::string folder = std::string(folders[i].base) + folders[i].sub;
        text += folder.empty() ? std::string(".") + kOsSeparator : folder;
    }
    return std::string(relative) + " in " + text;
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
