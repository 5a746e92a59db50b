#pragma once
// Milliseconds of the steady clock since a moment, for tests that time what a user would wait for.

#include <chrono>

using TestClock = std::chrono::steady_clock;

inline long MsSince(TestClock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(TestClock::now() - since).count());
}
