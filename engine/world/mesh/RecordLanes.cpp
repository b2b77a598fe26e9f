// The loops are written so that the compiler keeps them in whole vectors,
// the records' with two sets of accumulators so that no step waits for the one
// before. On x86-64 each is also built for AVX2 (wider vectors and an unsigned
// 16-bit maximum of its own), taken when the processor has it.
#include "RecordLanes.h"

#include <algorithm>
#include <cstring>

namespace {

inline __attribute__((always_inline)) void CopyRecords(const RwUInt8 *from, RwUInt8 *to, size_t count, bool turn,
                                                       const RwUInt16 bias[4], RwUInt16 highest[4])
{
    typedef RwUInt16 Lanes __attribute__((vector_size(32))); // four records
    typedef RwUInt32 Words __attribute__((vector_size(32)));
    const Lanes add = {bias[0], bias[1], bias[2], bias[3], bias[0], bias[1], bias[2], bias[3],
                       bias[0], bias[1], bias[2], bias[3], bias[0], bias[1], bias[2], bias[3]};
    Lanes a = {}, b = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Words v, w;
        std::memcpy(&v, from + 8 * i, sizeof v);
        std::memcpy(&w, from + 8 * i + 32, sizeof w);
        if (turn) {
            v = v << 16 | v >> 16;
            w = w << 16 | w >> 16;
        }
        std::memcpy(to + 8 * i, &v, sizeof v);
        std::memcpy(to + 8 * i + 32, &w, sizeof w);
        const Lanes x = (Lanes)v + add, y = (Lanes)w + add;
        a = a > x ? a : x;
        b = b > y ? b : y;
    }
    for (int k = 0; k < 4; ++k)
        highest[k] = std::max({a[k], a[k + 4], a[k + 8], a[k + 12], b[k], b[k + 4], b[k + 8], b[k + 12]});
    for (; i < count; ++i) {
        RwUInt32 w[2];
        std::memcpy(w, from + 8 * i, sizeof w);
        for (RwUInt32 &x : w) x = turn ? x << 16 | x >> 16 : x;
        std::memcpy(to + 8 * i, w, sizeof w);
        RwUInt16 x[4];
        std::memcpy(x, w, sizeof x);
        for (int k = 0; k < 4; ++k) highest[k] = std::max(highest[k], (RwUInt16)(x[k] + bias[k]));
    }
}

inline __attribute__((always_inline)) bool NarrowIndices(const RwUInt8 *from, RwUInt16 *to, size_t count,
                                                         RwUInt32 vertices)
{
    // The words are merged to see the high halves; the low halves are
    // narrowed and their highest found.
    RwUInt32 merged = 0;
    RwUInt16 highest = 0;
    for (size_t k = 0; k < count; ++k) {
        RwUInt32 x;
        std::memcpy(&x, from + 4 * k, 4);
        merged |= x;
        to[k] = (RwUInt16)x;
        highest = std::max(highest, (RwUInt16)x);
    }
    return merged >> 16 == 0 && (count == 0 || highest < vertices);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void CopyRecordsAvx2(const RwUInt8 *from, RwUInt8 *to, size_t count, bool turn,
                                                     const RwUInt16 bias[4], RwUInt16 highest[4])
{
    CopyRecords(from, to, count, turn, bias, highest);
}

__attribute__((target("avx2"))) bool NarrowIndicesAvx2(const RwUInt8 *from, RwUInt16 *to, size_t count,
                                                       RwUInt32 vertices)
{
    return NarrowIndices(from, to, count, vertices);
}

bool HasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#else
constexpr bool HasAvx2() { return false; }
#define CopyRecordsAvx2 CopyRecords
#define NarrowIndicesAvx2 NarrowIndices
#endif

}  // namespace

void rpCopyRecords(const RwUInt8 *from, RwUInt8 *to, size_t count, bool turn, const RwUInt16 bias[4],
                   RwUInt16 highest[4])
{
    if (HasAvx2()) CopyRecordsAvx2(from, to, count, turn, bias, highest);
    else CopyRecords(from, to, count, turn, bias, highest);
}

bool rpNarrowIndices(const RwUInt8 *from, RwUInt16 *to, size_t count, RwUInt32 vertices)
{
    return HasAvx2() ? NarrowIndicesAvx2(from, to, count, vertices) : NarrowIndices(from, to, count, vertices);
}
