#pragma once

namespace platform {

// Lowers the calling thread's scheduling priority for the rest of its life, so that on a busy machine
// the window, the network and the programs the user waits for go first. For threads of one background
// job that end with it; false when the system refused.
bool runThisThreadInTheBackground();

} // namespace platform
