/*
 * Writes one printf-style line to stderr, adding the newline and flushing at once.
 */
#include "foundation/DebugLog.h"

#include <cstdarg>
#include <cstdio>

void SystemLog(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::vfprintf(stderr, pFormat, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
