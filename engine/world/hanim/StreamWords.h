#pragma once
// Whole runs of 32-bit little-endian words read from and written to the
// animation and skin streams. A read that delivers fewer bytes than asked
// fails (the stream's own typed reads accept a short one).
#include "rwcore.h"

inline bool rpReadWords(RwStream *stream, void *out, RwUInt32 count)
{
    const RwUInt32 bytes = 4 * count;
    if (RwStreamRead(stream, out, bytes) != bytes) {
        RwErrorReport(E_RW_READ);
        return false;
    }
    RwMemNative32(out, bytes);
    return true;
}

inline bool rpReadReals(RwStream *stream, RwReal *out, RwUInt32 count)
{
    const RwUInt32 bytes = 4 * count;
    if (RwStreamRead(stream, out, bytes) != bytes) {
        RwErrorReport(E_RW_READ);
        return false;
    }
    RwMemFloat32ToReal(out, bytes);
    return true;
}

inline bool rpWriteWords(RwStream *stream, const void *words, RwUInt32 count)
{
    return RwStreamWriteInt32(stream, (const RwInt32 *)words, 4 * count) != nullptr;
}

inline bool rpWriteReals(RwStream *stream, const RwReal *reals, RwUInt32 count)
{
    return RwStreamWriteReal(stream, reals, 4 * count) != nullptr;
}
