// Collects what the module reports through its log hook while in scope.
#pragma once
#include <display/Log.h>

#include <string>
#include <vector>

struct LogCapture {
    std::vector<std::string> messages;

    LogCapture() { DisplaySetLogCallback(&LogCapture::Receive, this); }
    ~LogCapture() { DisplaySetLogCallback(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages that contain `text`.
    int Count(const std::string& text) const {
        int count = 0;
        for (const std::string& message : messages) {
            count += message.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    std::string All() const {
        std::string all;
        for (const std::string& message : messages) all += message + "\n";
        return all;
    }

private:
    static void Receive(void* user, const char* message) {
        static_cast<LogCapture*>(user)->messages.emplace_back(message);
    }
};
