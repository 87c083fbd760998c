#pragma once

// The byte scans assume SSE2, which every x86-64 has, and take a 32-byte path where the
// processor has AVX2 (nearly every one of the last ten years): functions marked
// TRAWL_TARGET_AVX2 are built for it and called only when hasAvx2() says so.

#include <QtGlobal>

namespace trawl {

// The first position from + k, for the set bits k of a vector compare's mask in order, that
// check accepts; -1 when it accepts none.
template<typename Check>
inline qsizetype firstAccepted(unsigned mask, qsizetype from, Check &&check)
{
    while (mask) {
        const qsizetype at = from + __builtin_ctz(mask);
        if (check(at))
            return at;
        mask &= mask - 1;
    }
    return -1;
}

} // namespace trawl

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TRAWL_AVX2_PATH 1
#define TRAWL_TARGET_AVX2 __attribute__((target("avx2")))

namespace trawl {

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace trawl
#endif
