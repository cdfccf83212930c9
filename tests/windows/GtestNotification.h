// googletest under the toolchain's win32 thread model, which has no
// std::mutex: the one class of googletest that needs it, the notification its
// own thread tests wait on, in a form that needs none. Included before
// googletest's headers (-include); our tests run on one thread.
#pragma once
#include <atomic>

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { m_notified.store(true); }
    void WaitForNotification() {
        while (!m_notified.load()) {
        }
    }

private:
    std::atomic<bool> m_notified{false};
};

}  // namespace testing::internal
