#include "platform/ThreadPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool runThisThreadInTheBackground()
{
    constexpr int backgroundNice = 10;
    // On Linux a nice value belongs to a thread, named by its thread id.
    const auto thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current >= backgroundNice)
        return true; // already as low: never raised
    return ::setpriority(PRIO_PROCESS, thread, backgroundNice) == 0;
}

} // namespace platform
