// The recorder's lock. Recursive: a present callback may call back into the
// module while the recorder holds it. The Windows tool chain's C++ library
// (its win32 thread model) has no std::recursive_mutex; a critical section
// stands in there.
#pragma once
#include <mutex>

#if defined(_WIN32)
#include "platform/win32/trace/CriticalSection.h"
namespace trace {
using RecorderLock = CriticalSection;
}
#else
namespace trace {
using RecorderLock = std::recursive_mutex;
}
#endif
