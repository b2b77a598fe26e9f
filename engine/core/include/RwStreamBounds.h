#pragma once
// Sizes read from a stream are checked against what the stream can still
// supply before anything that large is allocated. Only a memory stream knows
// its end; other streams fail later, at the short read.
#include "RwStream.h"

inline RwBool RwStreamCanSupply(const RwStream *stream, uint64_t bytes)
{
    if (stream->type != rwSTREAMMEMORY) return TRUE;
    const RwStreamMemory &m = stream->Type.memory;
    return bytes <= (uint64_t)(m.nSize - m.position);
}
