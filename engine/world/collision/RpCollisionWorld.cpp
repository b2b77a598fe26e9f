// Queries against a world: a walk of the sector tree reaches the atomic
// sectors a primitive concerns, and each sector is searched through its
// collision tree, else its compact collision block, or through the atomics
// tied to it.
#include <algorithm>
#include <type_traits>

#include "CollisionInternal.h"
#include "RpWorldObject.h"

namespace {

// The sector walks keep 64 pending entries of which the first is never used.
constexpr int kSectorStack = 63;
constexpr int kBlockNodes = rpWORLDSECTORCOLLISIONBLOCKSIZE / 3;
// Branches that have children lie at nodes 1 to 63, six levels, so no walk of
// a block ever has more than six nodes pending.
constexpr int kBlockStack = 15;

// A query's primitive in the forms the walks and tests use.
struct Shape {
    RwInt32 type;
    RpCollisionLine line;
    RpCollisionLineSlopes slopes;
    RwVector3 unit;  // along the line, with its length and that length's reciprocal
    RwReal length, recipLength;
    RwSphere sphere; // sphere and atomic queries
    RwBBox box;      // box and point queries, and the sphere's box
    RpAtomic *atomic;
};

// Fills the shape of a query whose type has been checked; false (with the
// error recorded) for an atomic query without its atomic.
bool MakeShape(const RpCollisionQuery *query, Shape &s)
{
    s = Shape{};
    s.type = query->type;
    switch (query->type) {
    case rpCOLLISIONQUERYLINE: {
        s.line = query->t.line;
        RpCollisionLineSlopesCompute(&s.slopes, &s.line.start, &s.line.end);
        const RwVector3 d{s.line.end.x - s.line.start.x, s.line.end.y - s.line.start.y, s.line.end.z - s.line.start.z};
        const RwReal lengthSq = d.x * d.x + d.y * d.y + d.z * d.z, recip = RwInvSqrt(lengthSq);
        s.unit = {d.x * recip, d.y * recip, d.z * recip};
        s.length = RwSqrt(lengthSq);
        s.recipLength = 1.0f / s.length;
        break;
    }
    case rpCOLLISIONQUERYPOINT:
        s.box = {query->t.point, query->t.point};
        break;
    case rpCOLLISIONQUERYSPHERE:
        s.sphere = query->t.sphere;
        s.box = rpCollisionSphereBox(s.sphere);
        break;
    case rpCOLLISIONQUERYBOX:
        s.box = query->t.box;
        break;
    case rpCOLLISIONQUERYATOMIC:
        if (query->t.atomic == nullptr) {
            rpCollisionReport(E_RW_NULLP);
            return false;
        }
        s.atomic = query->t.atomic;
        s.sphere = *RpAtomicGetWorldBoundingSphere(s.atomic);
        s.box = rpCollisionSphereBox(s.sphere);
        break;
    }
    return true;
}

bool IsPlane(const RpSector *s) { return s->type >= 0; }

// Box walk of the sector tree: step(sector, segment) for every atomic sector
// whose region overlaps the box.
template <class Step> RpCollisionWalk WalkSectorsBox(RpSector *root, const RwBBox &box, const RpCollisionLine &line,
                                                     Step &&step)
{
    RpSector *stack[kSectorStack];
    int top = 0;
    RpSector *s = root;
    for (;;) {
        if (s != nullptr && IsPlane(s)) {
            const auto *p = (const RpPlaneSector *)s;
            if (p->leftValue <= rpCollisionCoord(box.inf, (RwUInt32)p->type)) {
                s = p->rightSubTree;
            } else if (rpCollisionCoord(box.sup, (RwUInt32)p->type) < p->rightValue) {
                s = p->leftSubTree;
            } else {
                if (top == kSectorStack) return RpCollisionWalk::tooDeep;
                stack[top++] = p->rightSubTree;
                s = p->leftSubTree;
            }
            continue;
        }
        if (s != nullptr && s->type == rpWORLDSECTORATOMIC) {
            const RpCollisionWalk w = step((RpWorldSector *)s, line);
            if (w != RpCollisionWalk::done) return w;
        }
        if (top == 0) return RpCollisionWalk::done;
        s = stack[--top];
    }
}

// Line walk of the sector tree: sectors in order from the line's start, each
// with the part of the line inside its region.
template <class Step>
RpCollisionWalk WalkSectorsLine(RpSector *root, const RpCollisionLine &line, const RpCollisionLineSlopes &slopes,
                                Step &&step)
{
    struct Pending {
        RpSector *sector;
        RpCollisionLine segment;
    } stack[kSectorStack];
    int top = 0;
    RpSector *s = root;
    RpCollisionLine seg = line;
    for (;;) {
        if (s != nullptr && IsPlane(s)) {
            const auto *p = (const RpPlaneSector *)s;
            const RpCollisionLineStep c = rpCollisionClipLine((RwUInt32)p->type, p->leftValue, p->rightValue, seg, slopes);
            if (c.count == 2) {
                if (top == kSectorStack) return RpCollisionWalk::tooDeep;
                stack[top++] = {c.right[1] ? p->rightSubTree : p->leftSubTree, c.segment[1]};
            }
            s = c.right[0] ? p->rightSubTree : p->leftSubTree;
            seg = c.segment[0];
            continue;
        }
        if (s != nullptr && s->type == rpWORLDSECTORATOMIC) {
            const RpCollisionWalk w = step((RpWorldSector *)s, seg);
            if (w != RpCollisionWalk::done) return w;
        }
        if (top == 0) return RpCollisionWalk::done;
        --top;
        s = stack[top].sector, seg = stack[top].segment;
    }
}

RwReal SquaredDistanceToBox(const RwVector3 &c, const RwBBox &box)
{
    RwReal sum = 0.0f;
    for (RwUInt32 axis = 0; axis <= 8; axis += 4) {
        const RwReal v = rpCollisionCoord(c, axis), lo = rpCollisionCoord(box.inf, axis),
                     hi = rpCollisionCoord(box.sup, axis);
        const RwReal d = v < lo ? lo - v : v > hi ? v - hi : 0.0f;
        sum += d * d;
    }
    return sum;
}

// Sphere walk of the sector tree: each pending branch carries its region's
// box, the world's box at the root.
template <class Step>
RpCollisionWalk WalkSectorsSphere(const RpWorld *world, const RwSphere &sphere, const RpCollisionLine &line,
                                  Step &&step)
{
    struct Pending {
        RpSector *sector;
        RwBBox box;
    } stack[kSectorStack];
    int top = 0;
    RpSector *s = world->rootSector;
    RwBBox box = world->boundingBox;
    const RwReal rr = sphere.radius * sphere.radius;
    for (;;) {
        if (s != nullptr && SquaredDistanceToBox(sphere.center, box) <= rr) {
            if (IsPlane(s)) {
                const auto *p = (const RpPlaneSector *)s;
                const RwUInt32 axis = (RwUInt32)p->type;
                if (top == kSectorStack) return RpCollisionWalk::tooDeep;
                stack[top] = {p->rightSubTree, box};
                rpCollisionCoord(stack[top].box.inf, axis) = p->rightValue;
                ++top;
                rpCollisionCoord(box.sup, axis) = p->leftValue;
                s = p->leftSubTree;
                continue;
            }
            if (s->type == rpWORLDSECTORATOMIC) {
                const RpCollisionWalk w = step((RpWorldSector *)s, line);
                if (w != RpCollisionWalk::done) return w;
            }
        }
        if (top == 0) return RpCollisionWalk::done;
        --top;
        s = stack[top].sector, box = stack[top].box;
    }
}

// The sectors an atomic is tied to, in the order of its tie list.
template <class Step> RpCollisionWalk WalkTiedSectors(RpAtomic *atomic, const RpCollisionLine &line, Step &&step)
{
    using StepType = std::remove_reference_t<Step>;
    struct Walk {
        StepType *step;
        const RpCollisionLine *line;
        RpCollisionWalk result;
    } walk{&step, &line, RpCollisionWalk::done};
    RpAtomicForEachWorldSector(
        atomic,
        [](RpWorldSector *sector, void *data) -> RpWorldSector * {
            auto *w = (Walk *)data;
            w->result = (*w->step)(sector, *w->line);
            return w->result == RpCollisionWalk::done ? sector : nullptr;
        },
        &walk);
    return walk.result;
}

// The sectors a query visits; spheres take the sphere walk or, with
// `sphereAsBox`, the box walk over the sphere's box.
template <class Step> RpCollisionWalk VisitSectors(RpWorld *world, const Shape &s, bool sphereAsBox, Step &&step)
{
    switch (s.type) {
    case rpCOLLISIONQUERYLINE:
        return WalkSectorsLine(world->rootSector, s.line, s.slopes, step);
    case rpCOLLISIONQUERYSPHERE:
        if (!sphereAsBox) return WalkSectorsSphere(world, s.sphere, s.line, step);
        break;
    case rpCOLLISIONQUERYATOMIC:
        return WalkTiedSectors(s.atomic, s.line, step);
    default:
        break;
    }
    return WalkSectorsBox(world->rootSector, s.box, s.line, step);
}

// Walks of a compact collision block: node(first, count) for every node
// reached, branch or leaf, after the next node has been chosen. A branch
// whose split vertex lies outside the sector leads to both children, as does
// a box lying flat in a split plane.
struct BlockNode {
    int index;
    RwUInt32 axis;
    bool hasChildren, splitKnown;
    RwReal split;
    RwInt32 first, count;
};

BlockNode ReadBlockNode(const RpWorldSector *sector, int index)
{
    const RwUInt8 *n = sector->colSectorRoot + 3 * index;
    BlockNode b{index, 0, false, false, 0.0f, n[2], 0};
    if (n[0] & 0x80) {
        b.count = n[0] & 0x1F;
        b.axis = (RwUInt32)(n[0] >> 3) & 0x0C;
        b.hasChildren = 2 * index + 1 < kBlockNodes;
        b.splitKnown = n[1] < sector->numVertices;
        if (b.splitKnown) b.split = rpCollisionCoord(sector->vertices[n[1]], b.axis);
    } else {
        b.count = n[0] & 0x7F;
    }
    return b;
}

template <class Node> RpCollisionWalk WalkBlockBox(const RpWorldSector *sector, const RwBBox &box, Node &&node)
{
    int stack[kBlockStack];
    int top = 0, index = 1;
    for (;;) {
        const BlockNode b = ReadBlockNode(sector, index);
        int next = 0;
        if (b.hasChildren) {
            const bool below = !b.splitKnown || std::signbit(rpCollisionCoord(box.inf, b.axis) - b.split);
            const bool above = !b.splitKnown || std::signbit(b.split - rpCollisionCoord(box.sup, b.axis));
            if (below == above) {
                stack[top++] = 2 * index + 1;
                next = 2 * index;
            } else {
                next = below ? 2 * index : 2 * index + 1;
            }
        }
        if (!node(b.first, b.count)) return RpCollisionWalk::stopped;
        if (next != 0) {
            index = next;
            continue;
        }
        if (top == 0) return RpCollisionWalk::done;
        index = stack[--top];
    }
}

template <class Node>
RpCollisionWalk WalkBlockLine(const RpWorldSector *sector, const RpCollisionLine &segment,
                              const RpCollisionLineSlopes &slopes, Node &&node)
{
    struct Pending {
        int index;
        RpCollisionLine segment;
    } stack[kBlockStack];
    int top = 0, index = 1;
    RpCollisionLine seg = segment;
    for (;;) {
        const BlockNode b = ReadBlockNode(sector, index);
        int next = 0;
        if (b.hasChildren && !b.splitKnown) {
            stack[top++] = {2 * index + 1, seg};
            next = 2 * index;
        } else if (b.hasChildren) {
            const bool sNeg = std::signbit(rpCollisionCoord(seg.start, b.axis) - b.split);
            const bool eNeg = std::signbit(rpCollisionCoord(seg.end, b.axis) - b.split);
            if (sNeg != eNeg) {
                const RwVector3 P = rpCollisionLineCross(seg.start, b.axis, b.split, slopes);
                stack[top++] = {sNeg ? 2 * index + 1 : 2 * index, {P, seg.end}};
                next = sNeg ? 2 * index : 2 * index + 1;
                seg.end = P;
            } else {
                next = sNeg ? 2 * index : 2 * index + 1;
            }
        }
        if (!node(b.first, b.count)) return RpCollisionWalk::stopped;
        if (next != 0) {
            index = next;
            continue;
        }
        if (top == 0) return RpCollisionWalk::done;
        --top;
        index = stack[top].index, seg = stack[top].segment;
    }
}

// Tests a run of a sector's polygons, the part inside its polygon array.
template <class Test, class Report>
bool TestPolygons(const Test &test, RpWorldSector *sector, RwInt32 first, RwInt32 count, Report &&report)
{
    const RwInt32 end = std::min<RwInt32>(first + count, sector->numPolygons);
    for (RwInt32 i = first; i < end; ++i) {
        const RwUInt16 *v = sector->polygons[i].vertIndex;
        RwVector3 *p = sector->vertices;
        if (!rpCollisionTestTriangle(test, i, &p[v[0]], &p[v[1]], &p[v[2]], report)) return false;
    }
    return true;
}

// Searches one sector's polygons with a triangle test.
template <class Test, class Report>
RpCollisionWalk SectorTriangles(const Shape &s, const Test &test, RpWorldSector *sector, const RpCollisionLine &segment,
                                Report &&report)
{
    if (const RpCollisionData *data = rpCollisionSectorData(sector)) {
        auto leaf = [&](RwInt32 count, RwInt32 first) {
            return rpCollisionTestLeaf(test, data, count, first, sector->polygons, sector->vertices, report);
        };
        if (s.type == rpCOLLISIONQUERYLINE) return rpCollisionWalkLine(data->tree, segment, s.slopes, leaf);
        return rpCollisionWalkBox(data->tree, s.box, leaf);
    }
    if (sector->colSectorRoot != nullptr) {
        auto node = [&](RwInt32 first, RwInt32 count) { return TestPolygons(test, sector, first, count, report); };
        if (s.type == rpCOLLISIONQUERYLINE) return WalkBlockLine(sector, segment, s.slopes, node);
        return WalkBlockBox(sector, s.box, node);
    }
    return RpCollisionWalk::done;
}

bool TypeIn(const RpCollisionQuery *query, RwInt32 low, RwInt32 high, RwInt32 except = 0)
{
    if (query->type >= low && query->type <= high && query->type != except) return true;
    rpCollisionReport(E_RP_COLLISION_QUERYTYPE);
    return false;
}

// Whether an atomic's world bounding sphere meets the primitive, and where.
bool AtomicMeets(const Shape &s, const RwSphere &bound, RwReal &distance)
{
    const RwVector3 &c = bound.center;
    const RwReal r = bound.radius;
    switch (s.type) {
    case rpCOLLISIONQUERYLINE: {
        const RwVector3 &S = s.line.start, &u = s.unit;
        const RwVector3 v{c.x - S.x, c.y - S.y, c.z - S.z};
        const RwReal distSq = v.x * v.x + v.y * v.y + v.z * v.z, proj = v.x * u.x + v.y * u.y + v.z * u.z;
        // The closest approach along the line, also when the start is inside.
        distance = proj * s.recipLength;
        if (distSq < r * r) return true;
        const RwReal hSq = r * r - (distSq - proj * proj), len = s.length;
        return proj > 0.0f && hSq >= 0.0f && (proj < len || (proj - len) * (proj - len) < hSq);
    }
    case rpCOLLISIONQUERYBOX:
        distance = 0.0f;
        return SquaredDistanceToBox(c, s.box) < r * r;
    default: {
        // Points count as spheres of radius 0.
        const RwVector3 q = s.type == rpCOLLISIONQUERYPOINT ? s.box.sup : s.sphere.center;
        const RwReal rq = s.type == rpCOLLISIONQUERYPOINT ? 0.0f : s.sphere.radius;
        const RwVector3 v{c.x - q.x, c.y - q.y, c.z - q.z};
        const RwReal dSq = v.x * v.x + v.y * v.y + v.z * v.z, reach = (r + rq) * (r + rq);
        if (!(dSq < reach)) return false;
        distance = RwSqrt(dSq / reach);
        return true;
    }
    }
}

}  // namespace

RpWorld *RpCollisionWorldForEachIntersection(RpWorld *world, RpCollisionQuery *query, RpCollisionWorldCallBack callBack,
                                             void *data)
{
    if (!TypeIn(query, rpCOLLISIONQUERYLINE, rpCOLLISIONQUERYATOMIC, rpCOLLISIONQUERYPOINT)) return nullptr;
    Shape s;
    if (!MakeShape(query, s)) return nullptr;
    RpWorldSector *current = nullptr;
    auto report = [&](RpCollisionTriangleHit *hit, RwReal distance) {
        return callBack(query, current, hit, distance, data) != nullptr;
    };
    const RpCollisionLineTest line(s.line);
    const RpCollisionSphereTest sphere{s.sphere, 1.0f / s.sphere.radius};
    const RpCollisionBoxTest box{s.box};
    const RpCollisionWalk walk = VisitSectors(world, s, true, [&](RpWorldSector *sector, const RpCollisionLine &segment) {
        current = sector;
        switch (s.type) {
        case rpCOLLISIONQUERYLINE:
            return SectorTriangles(s, line, sector, segment, report);
        case rpCOLLISIONQUERYBOX:
            return SectorTriangles(s, box, sector, segment, report);
        default:
            return SectorTriangles(s, sphere, sector, segment, report);
        }
    });
    return rpCollisionWalkResult(walk, world);
}

RpWorld *RpCollisionWorldForEachSectorIntersection(RpWorld *world, RpCollisionQuery *query,
                                                   RpCollisionSectorCallBack callBack, void *data)
{
    if (!TypeIn(query, rpCOLLISIONQUERYLINE, rpCOLLISIONQUERYATOMIC)) return nullptr;
    Shape s;
    if (!MakeShape(query, s)) return nullptr;
    const RpCollisionWalk walk = VisitSectors(world, s, false, [&](RpWorldSector *sector, const RpCollisionLine &) {
        return callBack(query, sector, data) != nullptr ? RpCollisionWalk::done : RpCollisionWalk::stopped;
    });
    return rpCollisionWalkResult(walk, world);
}

RpWorld *RpCollisionWorldForEachAtomicIntersection(RpWorld *world, RpCollisionQuery *query,
                                                   RpCollisionAtomicCallBack callBack, void *data)
{
    const RwUInt32 stamp = ++rpCollisionQueryCounter();
    if (!TypeIn(query, rpCOLLISIONQUERYLINE, rpCOLLISIONQUERYATOMIC)) return nullptr;
    Shape s;
    if (!MakeShape(query, s)) return nullptr;
    struct Visit {
        const Shape *shape;
        RpCollisionQuery *query;
        RpWorldSector *sector;
        RwUInt32 stamp;
        RpCollisionAtomicCallBack callBack;
        void *data;
        bool stopped;
    } visit{&s, query, nullptr, stamp, callBack, data, false};
    const RpCollisionWalk walk = VisitSectors(world, s, false, [&](RpWorldSector *sector, const RpCollisionLine &) {
        visit.sector = sector;
        // The sector's walk reads the next tie first, so a callback may
        // remove the current atomic from its sectors.
        RpWorldSectorForEachAtomic(
            sector,
            [](RpAtomic *atomic, void *data) -> RpAtomic * {
                auto *v = (Visit *)data;
                RwUInt32 &atomicStamp = rpCollisionAtomicStamp(atomic);
                if (atomicStamp == v->stamp || !(atomic->object.object.flags & rpATOMICCOLLISIONTEST) ||
                    atomic == v->shape->atomic)
                    return atomic;
                atomicStamp = v->stamp;
                RwReal distance = 0.0f;
                if (!AtomicMeets(*v->shape, *RpAtomicGetWorldBoundingSphere(atomic), distance)) return atomic;
                if (v->callBack(v->query, v->sector, atomic, distance, v->data) != nullptr) return atomic;
                v->stopped = true;
                return nullptr;
            },
            &visit);
        return visit.stopped ? RpCollisionWalk::stopped : RpCollisionWalk::done;
    });
    return rpCollisionWalkResult(walk, world);
}
