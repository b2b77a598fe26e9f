#pragma once
// Shared by the collision fuzz targets: an engine with the world library and
// the random-number and collision plugins, on capped memory, and a set of
// line, sphere, box and point queries spread over a box, whose hits are read
// back so that a walk that strays outside what was read is caught.
#include <cstdlib>
#include <vector>

#include "FuzzEngine.h"
#include "RpCollision.h"
#include "RpRandom.h"
#include "rpworld.h"

namespace collisionfuzz {

inline bool Start()
{
    static const RwMemoryFunctions memory = {fuzzengine::CappedMalloc, std::free, fuzzengine::CappedRealloc,
                                             fuzzengine::CappedCalloc};
    static int window = 0;
    RwEngineOpenParams params{&window};
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    return RwEngineInit(&memory, 0) && RpWorldPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() &&
           RwEngineOpen(&params) && RwEngineStart();
}

// Queries over `box`: lines along its diagonals and through its centre on
// each axis, a sphere round it and a small one at its centre, the box itself
// and its lower half, and its centre as a point.
inline std::vector<RpCollisionQuery> QueriesOver(const RwBBox &box)
{
    const RwVector3 lo = box.inf, hi = box.sup;
    const RwVector3 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    const RwReal dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    std::vector<RpCollisionQuery> out;
    auto line = [&](RwVector3 a, RwVector3 b) {
        RpCollisionQuery q{};
        q.type = rpCOLLISIONQUERYLINE;
        q.t.line = {a, b};
        out.push_back(q);
    };
    line(lo, hi);
    line(hi, lo);
    line({lo.x, hi.y, lo.z}, {hi.x, lo.y, hi.z});
    line({hi.x, lo.y, hi.z}, {lo.x, hi.y, lo.z});
    line({lo.x - 1, mid.y, mid.z}, {hi.x + 1, mid.y, mid.z});
    line({mid.x, hi.y + 1, mid.z}, {mid.x, lo.y - 1, mid.z});
    line({mid.x, mid.y, lo.z - 1}, {mid.x, mid.y, hi.z + 1});
    for (RwReal r : {0.5f * RwSqrt(dx * dx + dy * dy + dz * dz), 0.1f * (dx + dy + dz)}) {
        RpCollisionQuery q{};
        q.type = rpCOLLISIONQUERYSPHERE;
        q.t.sphere = {mid, r};
        out.push_back(q);
    }
    RpCollisionQuery whole{}, half{}, point{};
    whole.type = half.type = rpCOLLISIONQUERYBOX;
    whole.t.box = box;
    half.t.box = {mid, lo};
    point.type = rpCOLLISIONQUERYPOINT;
    point.t.point = mid;
    out.insert(out.end(), {whole, half, point});
    return out;
}

// Reads every vertex a hit names; an index outside `count` is a fault.
inline void Touch(const RpCollisionTriangleHit *hit, RwInt32 count)
{
    if (hit->index < 0 || hit->index >= count) std::abort();
    volatile RwReal sum = 0.0f;
    for (const RwVector3 *v : hit->vertices) sum = sum + v->x + v->y + v->z;
}

}  // namespace collisionfuzz
