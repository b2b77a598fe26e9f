#pragma once
// What a writer puts in a memory stream, for the tests, benchmarks and seed
// makers that build their fixtures with the engine's own writers.
#include <vector>

#include "rwcore.h"

template <class F> std::vector<RwUInt8> Written(F write)
{
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    write(s);
    RwMemory m{};
    RwStreamClose(s, &m);
    std::vector<RwUInt8> bytes(m.start, m.start + m.length);
    RwFree(m.start);
    return bytes;
}
