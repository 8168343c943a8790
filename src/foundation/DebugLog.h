// Trace points and the system log.
//
// DebugLog(format, ...) marks the entry and exit of long operations ("MakeAligned Entry",
// "TimeMod Entry"). It prints nothing and compiles to nothing: its arguments are not even
// evaluated, so a trace point can never change a result or cost time.
//
// SystemLog(format, ...) writes one line (printf-style, newline added) to the system log,
// which on this platform is stderr. It is used for failures that are reported but not
// returned, such as a failed rename or a failed time-stamp change.
#pragma once

#define DebugLog(...) ((void)0)

#if defined(__GNUC__)
void SystemLog(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
#else
void SystemLog(const char* pFormat, ...);
#endif
