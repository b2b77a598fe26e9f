#pragma once
// Whole runs of 32-bit little-endian words read from and written to the
// animation and skin streams, and those streams saved as files. A read that delivers fewer bytes than asked
// fails (the stream's own typed reads accept a short one).
#include "rwcore.h"

// `count` stored words, put in the machine's form by `convert`.
inline bool rpReadConverted(RwStream *stream, void *out, RwUInt32 count, void *(*convert)(void *, RwUInt32))
{
    const RwUInt32 bytes = 4 * count;
    if (RwStreamRead(stream, out, bytes) != bytes) {
        RwErrorReport(E_RW_READ);
        return false;
    }
    convert(out, bytes);
    return true;
}

inline bool rpReadWords(RwStream *stream, void *out, RwUInt32 count)
{
    return rpReadConverted(stream, out, count, RwMemNative32);
}

inline bool rpReadReals(RwStream *stream, RwReal *out, RwUInt32 count)
{
    return rpReadConverted(stream, out, count, RwMemFloat32ToReal);
}

inline bool rpWriteWords(RwStream *stream, const void *words, RwUInt32 count)
{
    return RwStreamWriteInt32(stream, (const RwInt32 *)words, 4 * count) != nullptr;
}

inline bool rpWriteReals(RwStream *stream, const RwReal *reals, RwUInt32 count)
{
    return RwStreamWriteReal(stream, reals, 4 * count) != nullptr;
}

// Writes a file through `write`; the write and the file's close must both succeed.
template <class Write> RwBool rpWriteFile(const RwChar *fileName, Write write)
{
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, fileName);
    if (stream == nullptr) return FALSE;
    const RwBool written = write(stream);
    const RwBool closed = RwStreamClose(stream, nullptr);
    return written && closed;
}
