// Threads beside the frame loop, which interrupts never reach.
#pragma once

#include <functional>
#include <thread>

// A thread for work beside the frame loop (reading a child's output, say),
// started with SIGINT, SIGTERM and SIGHUP blocked, so that they never reach
// it, not even in its first moment: they must reach the thread that waits
// for the run's input.
std::thread start_helper_thread(std::function<void()> work);
