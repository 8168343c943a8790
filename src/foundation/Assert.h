// Assertions for programming errors (an index outside an array, a wrong payload size, a
// file already open). They stay active in every build type: ordinary input never reaches
// them, and a silent out-of-range write is worse than a stopped program. Bad input must
// return a status instead.
#pragma once

// Prints "Assertion failed: <condition>, function <function>, file <file>, line <line>."
// to stderr and aborts.
[[noreturn]] void MirrinAssertFailed(const char* pCondition, const char* pFunction,
                                     const char* pFile, int nLine);

#define MIRRIN_ASSERT(condition)                                                                   \
    do {                                                                                           \
        if (!(condition))                                                                          \
            MirrinAssertFailed(#condition, __func__, __FILE__, __LINE__);                          \
    } while (0)
