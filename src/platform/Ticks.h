// The 1/60-second tick counter that paces cancel checks in long loops (the editing stage
// polls for a cancel at most every 30 ticks). It counts from a monotonic clock, so a
// change of the wall-clock time never makes a check fire early or stall.
#pragma once

enum { kTicksPerSecond = 60 };

// Ticks since the first call in this process (the first call returns 0). Never decreases.
unsigned long TickCount();
