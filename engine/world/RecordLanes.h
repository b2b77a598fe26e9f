#pragma once
// The bound checks of loaded triangles and sector polygons: records of four
// 16-bit lanes, 8 bytes each. A reader takes each run of records from where it
// lies in a memory stream (or from where it was read) and copies it into place
// while it checks it, in one pass; the loop is written so that the compiler
// keeps it in whole vectors, with two sets of accumulators so that no step
// waits for the one before.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "rwcore.h"

// Copies `count` records from `from` to `to` (the same place or apart), each
// 32-bit word turned by 16 bits when `turn`, and gives the highest value in
// each lane of the copies, where lane k is taken plus bias[k] (wrapping in 16
// bits, which lets a signed lane be checked as an unsigned one).
inline void rpCopyRecords(const RwUInt8 *from, RwUInt8 *to, size_t count, bool turn, const RwUInt16 bias[4],
                          RwUInt16 highest[4])
{
    typedef RwUInt16 Lanes __attribute__((vector_size(16))); // two records
    typedef RwUInt32 Words __attribute__((vector_size(16)));
    const Lanes add = {bias[0], bias[1], bias[2], bias[3], bias[0], bias[1], bias[2], bias[3]};
    const auto step = [turn, &add](const RwUInt8 *in, RwUInt8 *out, Lanes &top) {
        Words w;
        std::memcpy(&w, in, sizeof w);
        if (turn) w = w << 16 | w >> 16;
        std::memcpy(out, &w, sizeof w);
        const Lanes x = (Lanes)w + add;
        top = top > x ? top : x;
    };
    Lanes a = {}, b = {};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        step(from + 8 * i, to + 8 * i, a);
        step(from + 8 * i + 16, to + 8 * i + 16, b);
    }
    for (int k = 0; k < 4; ++k) highest[k] = std::max({a[k], a[k + 4], b[k], b[k + 4]});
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
