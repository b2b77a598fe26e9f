#pragma once
// Shared by the collision plugin's modules: where its data lives in sectors,
// geometries, atomics and the engine instance, its error reports, and the
// walks and triangle tests every query runs on. The walks keep their pending
// work on fixed stacks and never allocate; the hit record and any temporary
// triangle live on the walker's stack.
#include <cmath>

#include "RpCollision.h"

// Plugin data offsets, set by RpCollisionPluginAttach.
extern RwInt32 gCollisionSectorOffset;
extern RwInt32 gCollisionGeometryOffset;
extern RwInt32 gCollisionAtomicOffset;
extern RwInt32 gCollisionEngineOffset;

inline RpCollisionData *&rpCollisionSlot(const void *object, RwInt32 offset)
{
    return *(RpCollisionData **)(void *)((RwUInt8 *)const_cast<void *>(object) + offset);
}
inline RpCollisionData *&rpCollisionSectorData(const RpWorldSector *sector)
{
    return rpCollisionSlot(sector, gCollisionSectorOffset);
}
inline RpCollisionData *&rpCollisionGeometryData(const RpGeometry *geometry)
{
    return rpCollisionSlot(geometry, gCollisionGeometryOffset);
}
inline RwUInt32 &rpCollisionAtomicStamp(RpAtomic *atomic)
{
    return *(RwUInt32 *)(void *)((RwUInt8 *)atomic + gCollisionAtomicOffset);
}
inline RwUInt32 &rpCollisionQueryCounter() { return *RWENGINEMODULE(gCollisionEngineOffset, RwUInt32); }

// Records an error under the plugin's id (codes common to the engine are
// stored with id 0 by the error module).
template <class... Args> inline void rpCollisionReport(RwInt32 code, Args... args)
{
    RwError e{rwID_COLLISIONPLUGIN, RwErrorCode(code, args...)};
    RwErrorSet(&e);
}

// The coordinate of v on an axis given as a byte offset (0, 4 or 8).
inline RwReal rpCollisionCoord(const RwVector3 &v, RwUInt32 axis)
{
    return axis == 0 ? v.x : axis == 4 ? v.y : v.z;
}
inline RwReal &rpCollisionCoord(RwVector3 &v, RwUInt32 axis) { return axis == 0 ? v.x : axis == 4 ? v.y : v.z; }

// The box around a sphere.
inline RwBBox rpCollisionSphereBox(const RwSphere &s)
{
    const RwReal r = s.radius;
    return {{s.center.x + r, s.center.y + r, s.center.z + r}, {s.center.x - r, s.center.y - r, s.center.z - r}};
}

// ---------------------------------------------------------------------------
// Walks

enum class RpCollisionWalk { done, stopped, tooDeep };

// Where a segment meets the plane axis = c, from its start and the slopes.
inline RwVector3 rpCollisionLineCross(const RwVector3 &s, RwUInt32 axis, RwReal c, const RpCollisionLineSlopes &k)
{
    if (axis == 0) {
        const double t = (double)c - s.x;
        return {c, (RwReal)(s.y + t * k.dydx), (RwReal)(s.z + t * k.dzdx)};
    }
    if (axis == 4) {
        const double t = (double)c - s.y;
        return {(RwReal)(s.x + t * k.dxdy), c, (RwReal)(s.z + t * k.dzdy)};
    }
    const double t = (double)c - s.z;
    return {(RwReal)(s.x + t * k.dxdz), (RwReal)(s.y + t * k.dydz), c};
}

// The children a segment reaches below a split whose left side ends at
// `leftMax` and whose right side starts at `rightMin`, nearer one first, each
// with the part of the segment inside its region.
struct RpCollisionLineStep {
    int count;        // 1 or 2
    bool right[2];    // which child, first then afterwards
    RpCollisionLine segment[2];
};

inline RpCollisionLineStep rpCollisionClipLine(RwUInt32 axis, RwReal leftMax, RwReal rightMin, const RpCollisionLine &seg,
                                               const RpCollisionLineSlopes &slopes)
{
    const RwVector3 &S = seg.start, &E = seg.end;
    const RwReal sa = rpCollisionCoord(S, axis), ea = rpCollisionCoord(E, axis);
    // A value counts as negative when its sign bit is set.
    const bool sL = std::signbit(sa - leftMax), eL = std::signbit(ea - leftMax);
    const bool sR = std::signbit(sa - rightMin), eR = std::signbit(ea - rightMin);
    if (sR && eR) return {1, {false, false}, {seg, seg}};
    if (!sL && !eL) return {1, {true, true}, {seg, seg}};
    if (sL == eL && sR == eR) {
        const bool leftFirst = sa - rightMin < ea - rightMin;
        return {2, {!leftFirst, leftFirst}, {seg, seg}};
    }
    if (sL != eL && !sR && !eR) {
        const RwVector3 P = rpCollisionLineCross(S, axis, leftMax, slopes);
        if (!sL) return {2, {true, false}, {seg, {P, E}}};
        return {2, {false, true}, {{S, P}, seg}};
    }
    if (sR != eR && sL && eL) {
        const RwVector3 Q = rpCollisionLineCross(S, axis, rightMin, slopes);
        if (!sR) return {2, {true, false}, {{S, Q}, seg}};
        return {2, {false, true}, {seg, {Q, E}}};
    }
    const RwVector3 Q = rpCollisionLineCross(S, axis, rightMin, slopes);
    const RwVector3 P = rpCollisionLineCross(S, axis, leftMax, slopes);
    if (!sL) return {2, {true, false}, {{S, Q}, {P, E}}};
    return {2, {false, true}, {{S, P}, {Q, E}}};
}

// Calls leaf(count, first) for the leaves whose regions overlap the box,
// left subtree before right; leaf answers false to stop.
template <class Leaf> RpCollisionWalk rpCollisionWalkBox(const RpCollisionTree *tree, const RwBBox &box, Leaf &&leaf)
{
    struct Pending {
        RwUInt8 kind;
        RwUInt16 index;
    } stack[rpCOLLISIONMAXDEPTH];
    int top = 0;
    RwUInt8 kind = tree->numLeaves < 2 ? rpCOLLISIONLEAF : rpCOLLISIONNODE;
    RwUInt16 index = 0;
    for (;;) {
        if (kind != rpCOLLISIONLEAF) {
            const RpCollisionTreeNode &n = tree->nodes[index];
            if (n.leftMax <= rpCollisionCoord(box.inf, n.axis)) {
                kind = n.rightKind, index = n.rightIndex;
            } else if (rpCollisionCoord(box.sup, n.axis) < n.rightMin) {
                kind = n.leftKind, index = n.leftIndex;
            } else {
                if (top == rpCOLLISIONMAXDEPTH) return RpCollisionWalk::tooDeep;
                stack[top++] = {n.rightKind, n.rightIndex};
                kind = n.leftKind, index = n.leftIndex;
            }
            continue;
        }
        const RpCollisionTreeLeaf &l = tree->leaves[index];
        if (!leaf((RwInt32)l.count, (RwInt32)l.first)) return RpCollisionWalk::stopped;
        if (top == 0) return RpCollisionWalk::done;
        --top;
        kind = stack[top].kind, index = stack[top].index;
    }
}

// Calls leaf(count, first) for the leaves whose regions the segment passes
// through, nearer ones first.
template <class Leaf>
RpCollisionWalk rpCollisionWalkLine(const RpCollisionTree *tree, const RpCollisionLine &segment,
                                    const RpCollisionLineSlopes &slopes, Leaf &&leaf)
{
    struct Pending {
        RwUInt8 kind;
        RwUInt16 index;
        RpCollisionLine segment;
    } stack[rpCOLLISIONMAXDEPTH];
    int top = 0;
    RwUInt8 kind = tree->numLeaves < 2 ? rpCOLLISIONLEAF : rpCOLLISIONNODE;
    RwUInt16 index = 0;
    RpCollisionLine seg = segment;
    for (;;) {
        if (kind != rpCOLLISIONLEAF) {
            const RpCollisionTreeNode &n = tree->nodes[index];
            const RpCollisionLineStep step = rpCollisionClipLine(n.axis, n.leftMax, n.rightMin, seg, slopes);
            if (step.count == 2) {
                if (top == rpCOLLISIONMAXDEPTH) return RpCollisionWalk::tooDeep;
                stack[top++] = {step.right[1] ? n.rightKind : n.leftKind,
                                step.right[1] ? n.rightIndex : n.leftIndex, step.segment[1]};
            }
            kind = step.right[0] ? n.rightKind : n.leftKind;
            index = step.right[0] ? n.rightIndex : n.leftIndex;
            seg = step.segment[0];
            continue;
        }
        const RpCollisionTreeLeaf &l = tree->leaves[index];
        if (!leaf((RwInt32)l.count, (RwInt32)l.first)) return RpCollisionWalk::stopped;
        if (top == 0) return RpCollisionWalk::done;
        --top;
        kind = stack[top].kind, index = stack[top].index, seg = stack[top].segment;
    }
}

// ---------------------------------------------------------------------------
// Triangle tests: each answers whether the primitive meets the triangle
// P0, P1, P2 and gives the hit's normal and distance.

// One-sided: only triangles facing against the line are hit; the distance
// is the position along the line, 0 at its start and 1 at its end.
struct RpCollisionLineTest {
    RwVector3 start, delta;
    explicit RpCollisionLineTest(const RpCollisionLine &line)
        : start(line.start),
          delta{line.end.x - line.start.x, line.end.y - line.start.y, line.end.z - line.start.z}
    {
    }
    bool operator()(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2, RwVector3 &normal,
                    RwReal &distance) const;
};

// The distance is the centre's signed distance from the plane in radii.
struct RpCollisionSphereTest {
    RwSphere sphere;
    RwReal recipRadius;
    bool operator()(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2, RwVector3 &normal,
                    RwReal &distance) const;
};

struct RpCollisionBoxTest {
    RwBBox box;
    bool operator()(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2, RwVector3 &normal,
                    RwReal &distance) const;
};

// The unit normal of (p1 - p0) x (p2 - p0), in floats.
RwVector3 rpCollisionTriangleNormal(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2);

// Tests one triangle and reports a hit to report(hit, distance), which
// answers false to stop.
template <class Test, class Report>
bool rpCollisionTestTriangle(const Test &test, RwInt32 index, RwVector3 *p0, RwVector3 *p1, RwVector3 *p2,
                             Report &&report)
{
    RpCollisionTriangleHit hit;
    RwReal distance = 0.0f;
    if (!test(*p0, *p1, *p2, hit.normal, distance)) return true;
    hit.point = *p0;
    hit.index = index;
    hit.vertices[0] = p0, hit.vertices[1] = p1, hit.vertices[2] = p2;
    return report(&hit, distance);
}

// Tests the triangles a leaf names through the map; `triangles` are geometry
// triangles or sector polygons (both carry vertIndex[3]).
template <class Test, class Triangle, class Report>
bool rpCollisionTestLeaf(const Test &test, const RpCollisionData *data, RwInt32 count, RwInt32 first,
                         const Triangle *triangles, RwVector3 *vertices, Report &&report)
{
    for (RwInt32 i = first; i < first + count; ++i) {
        const RwUInt16 t = data->map[i];
        const RwUInt16 *v = triangles[t].vertIndex;
        if (!rpCollisionTestTriangle(test, t, &vertices[v[0]], &vertices[v[1]], &vertices[v[2]], report))
            return false;
    }
    return true;
}

// Reports a walk's outcome as a query result: the object, or null with an
// error when a tree was too deep for the walk.
template <class T> T *rpCollisionWalkResult(RpCollisionWalk walk, T *object)
{
    if (walk != RpCollisionWalk::tooDeep) return object;
    rpCollisionReport(E_RP_COLLISION_TOODEEP);
    return nullptr;
}
