/*
 * Microseconds since the first call become ticks: 1.5 s is 1500000 µs, times 60 over 1000000,
 * giving 90.
 */
#include "platform/Ticks.h"

#include <chrono>

unsigned long TickCount()
{
    typedef std::chrono::steady_clock Clock;
    static const Clock::time_point s_origin = Clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s_origin);
    return static_cast<unsigned long>(elapsed.count() * kTicksPerSecond / 1000000);
}
