#pragma once

// Fixed intervals of the windows. Tests may shorten the storefront load timeout with the environment
// variable LAUNCHER_TEST_LOAD_TIMEOUT_MS or setLoadMainPageTimeoutForTesting(), and the wait for the login
// check at start with LAUNCHER_TEST_LOGIN_CHECK_TIMEOUT_MS; nothing else changes them.
namespace intervals {

constexpr int LoadMainPageTimeoutMs = 30000;
constexpr int WaitAnimationFrameMs = 150;
constexpr int TaskIconTickMs = 400;
constexpr int StartTimeoutMs = 1000;
constexpr int MainWindowFadeInMs = 400;
// How long start-up waits for the operator's login check before it goes on offline.
constexpr int LoginCheckTimeoutMs = 5000;

// LoadMainPageTimeoutMs unless a test shortened it.
int loadMainPageTimeoutMs();
// A positive value replaces the timeout for this process; 0 restores it.
void setLoadMainPageTimeoutForTesting(int ms);
// LoginCheckTimeoutMs unless a test shortened it.
int loginCheckTimeoutMs();

} // namespace intervals
