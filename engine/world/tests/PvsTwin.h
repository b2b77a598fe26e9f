#pragma once
// Stored worlds with visibility tables rewritten chunk by chunk: the PVS
// sub-chunks edited, every length around them following; and the format-2
// twin of a world stored with a format-3 table, laid out byte by byte.
#include <algorithm>
#include <functional>
#include <vector>

#include "RpPVS.h"

namespace pvstwin {

using Bytes = std::vector<RwUInt8>;

inline RwUInt32 Get32(const Bytes &b, size_t at)
{
    return (RwUInt32)b[at] | (RwUInt32)b[at + 1] << 8 | (RwUInt32)b[at + 2] << 16 | (RwUInt32)b[at + 3] << 24;
}
inline void Put32(Bytes &b, RwUInt32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back((RwUInt8)(v >> (8 * i)));
}
inline void PutHeader(Bytes &b, RwUInt32 type, RwUInt32 length)
{
    Put32(b, type);
    Put32(b, length);
    Put32(b, rwLIBRARYVERSION);
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rebuilds the chunk at `at` of a world's tree with every PVS sub-chunk body
// replaced by what `edit` makes of it (given the type of the chunk whose
// extension holds it), the lengths around it following.
using Edit = std::function<Bytes(RwUInt32 owner, const Bytes &body)>;
inline Bytes Rebuild(const Bytes &in, size_t &at, RwUInt32 owner, const Edit &edit)
{
    const RwUInt32 type = Get32(in, at), length = Get32(in, at + 4);
    const size_t begin = at + 12, end = begin + length;
    at = end;
    Bytes body;
    if (type == rwID_WORLD || type == rwID_PLANESECT || type == rwID_ATOMICSECT) {
        for (size_t p = begin; p < end;) body = body + Rebuild(in, p, type, edit);
    } else if (type == rwCHUNKEXTENSION) {
        for (size_t p = begin; p < end;) {
            const RwUInt32 id = Get32(in, p), size = Get32(in, p + 4);
            Bytes sub(in.begin() + (long)p + 12, in.begin() + (long)(p + 12 + size));
            if (id == rwID_PVSPLUGIN) sub = edit(owner, sub);
            PutHeader(body, id, (RwUInt32)sub.size());
            body = body + sub;
            p += 12 + size;
        }
    } else {
        body.assign(in.begin() + (long)begin, in.begin() + (long)end);
    }
    Bytes out;
    PutHeader(out, type, (RwUInt32)body.size());
    return out + body;
}

inline Bytes Rebuild(const Bytes &world, const Edit &edit)
{
    size_t at = 0;
    return Rebuild(world, at, 0, edit);
}

// The format-2 twin of a world stored with a format-3 table: each sector's
// cells move into a block of its own; the world keeps a header. Blocks are
// all of the largest sector's size; `blockCountLess` takes blocks off the
// header's count and the block of sector `shortBlock` is one byte short.
inline Bytes ToFormat2(const Bytes &world, RwUInt32 blockCountLess = 0, RwInt32 shortBlock = -1)
{
    Bytes table;
    Rebuild(world, [&](RwUInt32 owner, const Bytes &body) {
        if (owner == rwID_WORLD) table = body;
        return body;
    });
    const RwUInt32 words = Get32(table, 8), cellBytes = 4 * words;
    RwUInt32 sectors = 0, blockSize = 0;
    Rebuild(world, [&](RwUInt32 owner, const Bytes &body) {
        if (owner == rwID_ATOMICSECT) {
            ++sectors;
            blockSize = std::max(blockSize, 7 + (RwUInt32)body[4] * body[5] * body[6] * cellBytes);
        }
        return body;
    });
    size_t running = 16;
    RwInt32 sector = 0;
    return Rebuild(world, [&](RwUInt32 owner, const Bytes &body) {
        Bytes out;
        if (owner == rwID_WORLD) {
            for (RwUInt32 v : {2u, sectors - blockCountLess, cellBytes, blockSize}) Put32(out, v);
            return out;
        }
        out.assign(body.begin(), body.begin() + 7); // index and counts
        const size_t cells = (size_t)body[4] * body[5] * body[6] * cellBytes;
        out = out + Bytes(table.begin() + (long)running, table.begin() + (long)(running + cells));
        running += cells;
        out.resize(sector++ == shortBlock ? blockSize - 1 : blockSize, 0);
        return out;
    });
}

}  // namespace pvstwin
