// Helpers of the trace tests: temporary files and running display-replay.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/display-trace-test-" +
           std::to_string(static_cast<long>(getpid())) + "-" + name;
}

struct ReplayRun {
    int status = -1;
    std::string output;  // stdout and stderr
};

// Runs display-replay on `trace` with `options` and collects what it says.
inline ReplayRun RunReplay(const std::string& trace, const std::string& options) {
    ReplayRun run;
    const std::string command =
        std::string("'") + DISPLAY_REPLAY_PATH + "' --quiet '" + trace + "' " + options + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
