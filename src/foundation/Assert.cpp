/*
 * Prints the failed condition with its function, file and line to stderr, flushes, then aborts the
 * process.
 */
#include "foundation/Assert.h"

#include <cstdio>
#include <cstdlib>

void MirrinAssertFailed(const char* pCondition, const char* pFunction, const char* pFile, int nLine)
{
    std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d.\n", pCondition,
                 pFunction, pFile, nLine);
    std::fflush(stderr);
    std::abort();
}
