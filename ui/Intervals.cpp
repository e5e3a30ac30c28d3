/*
 * Resolves the intervals that tests may shorten: a value set through
 * setLoadMainPageTimeoutForTesting wins, then a positive environment variable, then the built-in
 * constant.
 */
#include "ui/Intervals.h"

#include <QtGlobal>

#include <atomic>

namespace intervals {
namespace {
std::atomic<int> testTimeout{0};

int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // A missing, non-numeric, zero or negative value keeps the fallback.
    return ok && value > 0 ? value : fallback;
}
} // namespace

int loadMainPageTimeoutMs()
{
    if (testTimeout > 0)
        return testTimeout;
    return fromEnvironment("LAUNCHER_TEST_LOAD_TIMEOUT_MS", LoadMainPageTimeoutMs);
}

void setLoadMainPageTimeoutForTesting(int ms)
{
    testTimeout = ms > 0 ? ms : 0;
}

int loginCheckTimeoutMs()
{
    return fromEnvironment("LAUNCHER_TEST_LOGIN_CHECK_TIMEOUT_MS", LoginCheckTimeoutMs);
}

} // namespace intervals
