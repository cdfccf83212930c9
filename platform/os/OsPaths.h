// How paths are written on the system the module runs on, and where an
// installed tree keeps the module's data relative to the module's own folder.
#pragma once

#ifndef DISPLAY_DATADIR
#define DISPLAY_DATADIR "/usr/local/share/display"
#endif

#if defined(_WIN32)
inline constexpr char kOsSeparator = '\\';
inline bool OsIsAbsolutePath(const char* path) {
    return path[0] == '\\' || path[0] == '/' || (path[0] != '\0' && path[1] == ':');
}
// <prefix>\bin\ holds the DLL, <prefix>\res\ the fonts.
inline constexpr const char* kOsDataBesideModule[] = {"..\\"};
// No fixed data folder: a DLL's tree may be anywhere.
inline constexpr const char* kOsDataFolder = nullptr;
#else
inline constexpr char kOsSeparator = '/';
inline bool OsIsAbsolutePath(const char* path) { return path[0] == '/'; }
// An installed tree moved as a whole: <prefix>/lib/ holds the module,
// <prefix>/share/display/ its data.
inline constexpr const char* kOsDataBesideModule[] = {"../share/display/", "../../share/display/"};
inline constexpr const char* kOsDataFolder = DISPLAY_DATADIR "/";
#endif
