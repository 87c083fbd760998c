#pragma once

// Looking for two-byte marks ("f=" of "href=", "<b" of "<base", "-8" of "utf-8") in a page,
// 32 bytes at a time where the processor has AVX2 (nearly every one of the last ten years),
// else 16 at a time with SSE2, which every x86-64 has. Pages have an "=", "<" or "-" every few
// bytes; most are not followed or preceded by the byte that matters, and looking at both at
// once skips them without a call each.

#include <QtGlobal>

#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TRAWL_AVX2_PATH 1
#endif

namespace trawl {

// A byte, then the byte after it; a fold of 0x20 takes that byte in any letter case.
struct BytePair
{
    char first;
    char second;
    char foldFirst = 0;
    char foldSecond = 0;
};

namespace bytepairs {

// The first position from + k, for the set bits k of a compare mask in order, that check
// accepts; -1 when it accepts none.
template<typename Check> inline qsizetype firstAccepted(unsigned mask, qsizetype from, Check &check)
{
    while (mask) {
        const qsizetype at = from + __builtin_ctz(mask);
        if (check(at))
            return at;
        mask &= mask - 1;
    }
    return -1;
}

#if defined(TRAWL_AVX2_PATH)
inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The 32-byte walk; i moves on to where it stopped.
template<typename Check>
__attribute__((target("avx2"))) qsizetype findAvx2(const char *data, qsizetype &i, qsizetype n,
                                                   std::initializer_list<BytePair> pairs,
                                                   Check &check)
{
    for (; i + 33 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 1));
        __m256i hits = _mm256_setzero_si256();
        for (const BytePair &pair : pairs) {
            const __m256i first = _mm256_cmpeq_epi8(
                _mm256_or_si256(a, _mm256_set1_epi8(pair.foldFirst)), _mm256_set1_epi8(pair.first));
            const __m256i second =
                _mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_set1_epi8(pair.foldSecond)),
                                  _mm256_set1_epi8(pair.second));
            hits = _mm256_or_si256(hits, _mm256_and_si256(first, second));
        }
        if (const qsizetype at = firstAccepted(unsigned(_mm256_movemask_epi8(hits)), i, check);
            at >= 0)
            return at;
    }
    return -1;
}
#endif

} // namespace bytepairs

// The first position at or after from, with a byte after it before n, where one of pairs
// starts and check accepts; -1 for none. check decides alone for positions past the last
// whole vector, so it tests the pair itself too.
template<typename Check>
qsizetype findBytePair(const char *data, qsizetype from, qsizetype n,
                       std::initializer_list<BytePair> pairs, Check check)
{
    qsizetype i = from;
#if defined(TRAWL_AVX2_PATH)
    if (bytepairs::hasAvx2()) {
        if (const qsizetype at = bytepairs::findAvx2(data, i, n, pairs, check); at >= 0)
            return at;
    }
#endif
#if defined(__SSE2__)
    for (; i + 17 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
        __m128i hits = _mm_setzero_si128();
        for (const BytePair &pair : pairs) {
            const __m128i first = _mm_cmpeq_epi8(_mm_or_si128(a, _mm_set1_epi8(pair.foldFirst)),
                                                 _mm_set1_epi8(pair.first));
            const __m128i second = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(pair.foldSecond)),
                                                  _mm_set1_epi8(pair.second));
            hits = _mm_or_si128(hits, _mm_and_si128(first, second));
        }
        if (const qsizetype at =
                bytepairs::firstAccepted(unsigned(_mm_movemask_epi8(hits)), i, check);
            at >= 0)
            return at;
    }
#endif
    for (; i + 1 < n; ++i) {
        if (check(i))
            return i;
    }
    return -1;
}

} // namespace trawl
