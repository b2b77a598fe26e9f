/*
 * Tests a point against an atomic's triangles, measures the box and sphere around a clump, and
 * draws either shape as yellow lines. The clump measurements pass a small struct through
 * RpClumpForEachAtomic, and the callbacks gather their result in it. The box is built from
 * untransformed vertices, while the sphere is built from centres moved to world space, so the two
 * are not in the same space once a frame moves the model. Drawing uses immediate mode, the box in
 * one call and the sphere facet by facet.
 */
#include "game/engine/BoundingHelpers.h"

#include <cfloat>
#include <cmath>

#include "RpCollision.h"
#include "game/engine/FrameHelpers.h"

namespace {

constexpr RwUInt32 kYellow = 0xFFFFFF00u;
constexpr RwReal kInsideReach = 10000.0f;

// The fraction starts far above the 0 to 1 range of a real hit, so the first hit always replaces
// it.
struct NearestHit {
    RwReal fraction = 1.0e6f;
    RwVector3 normal{0, 0, 0};
    bool reversed = false;
    bool found = false;
};

RpCollisionTriangleHit *KeepNearest(RpCollisionQuery *, RpCollisionTriangleHit *hit, RwReal distance, void *data)
{
    auto *nearest = (NearestHit *)data;
    // On the reversed line the distance is measured from the far end: a hit at 0.3 there lies at
    // 0.7 from the original start, which makes both passes comparable.
    const RwReal fraction = nearest->reversed ? 1.0f - distance : distance;
    if (fraction < nearest->fraction) {
        nearest->fraction = fraction;
        nearest->normal = hit->normal;
        nearest->found = true;
    }
    // Returning the hit keeps the search going; the first one reported need not be the nearest.
    return hit;
}

// The nearest triangle of the atomic's geometry on the line, in model space:
// the line is searched both ways so that a triangle is found from either side.
bool NearestLineHit(RpAtomic *atomic, const RpCollisionLine &line, NearestHit &nearest)
{
    RpCollisionQuery query{};
    query.type = rpCOLLISIONQUERYLINE;
    query.t.line = line;
    RpCollisionGeometryForEachIntersection(atomic, &query, KeepNearest, &nearest);
    query.t.line = RpCollisionLine{line.end, line.start};
    // Must be set between the two searches, as KeepNearest reads it to know which end the distance
    // counts from.
    nearest.reversed = true;
    RpCollisionGeometryForEachIntersection(atomic, &query, KeepNearest, &nearest);
    return nearest.found;
}

const RwMatrix *AtomicLTM(RpAtomic *atomic) { return GetFrameLTM(RpAtomicGetFrame(atomic)); }

// Every morph target must have vertices, which lets WidenBox read them without further checks.
bool HasVertices(const RpGeometry *g)
{
    if (g == nullptr || g->numMorphTargets < 1 || g->morphTarget == nullptr || g->numVertices < 1) return false;
    for (RwInt32 t = 0; t < g->numMorphTargets; ++t)
        if (g->morphTarget[t].verts == nullptr) return false;
    return true;
}

// Once started is set, the box holds real bounds that later points may only widen.
struct BoxWalk {
    RwBBox *box;
    bool started = false;
    bool failed = false;
};

RpAtomic *WidenBox(RpAtomic *atomic, void *data)
{
    auto *walk = (BoxWalk *)data;
    const RpGeometry *g = atomic->geometry;
    if (!HasVertices(g)) {
        // One atomic without vertices fails the whole walk, since a box of the others would not
        // enclose the clump.
        walk->failed = true;
        return nullptr;
    }
    for (RwInt32 t = 0; t < g->numMorphTargets; ++t) {
        const RwVector3 *verts = g->morphTarget[t].verts;
        RwInt32 first = 0;
        if (!walk->started) {
            // The very first target seeds the box from all its vertices, and setting first to
            // numVertices then makes the loop below skip them. Later targets and atomics add their
            // points one by one.
            RwBBoxCalculate(walk->box, verts, g->numVertices);
            walk->started = true;
            first = g->numVertices;
        }
        for (RwInt32 v = first; v < g->numVertices; ++v) RwBBoxAddPoint(walk->box, &verts[v]);
    }
    return atomic;
}

bool HasMorphTargets(const RpAtomic *atomic)
{
    return atomic->geometry != nullptr && atomic->geometry->numMorphTargets > 0 && atomic->geometry->morphTarget;
}

// The world-space centre of a morph target's bounding sphere.
RwVector3 TargetCentre(RpAtomic *atomic, RwInt32 target)
{
    RwVector3 c = atomic->geometry->morphTarget[target].boundingSphere.center;
    if (const RwMatrix *ltm = AtomicLTM(atomic)) RwVector3TransformPoints(&c, &c, 1, ltm);
    return c;
}

// Serves two walks in order: the first fills sum and count, then the centre is set, and the second
// grows the radius. The radius starts at -FLT_MAX so that the first sphere replaces it.
struct SphereWalk {
    RwVector3 sum{0, 0, 0};
    RwInt32 count = 0;
    RwVector3 centre{0, 0, 0};
    RwReal radius = -FLT_MAX;
};

RpAtomic *SumCentres(RpAtomic *atomic, void *data)
{
    auto *walk = (SphereWalk *)data;
    if (!HasMorphTargets(atomic)) return atomic;
    const RwInt32 n = atomic->geometry->numMorphTargets;
    RwVector3 mean{0, 0, 0};
    for (RwInt32 t = 0; t < n; ++t) {
        const RwVector3 c = TargetCentre(atomic, t);
        mean.x += c.x, mean.y += c.y, mean.z += c.z;
    }
    // Each atomic weighs the same however many morph targets it has. With targets at x 0 and 4 in
    // one atomic and a single one at 8 in another, the centre is (2 + 8) / 2 = 5, not 4.
    walk->sum.x += mean.x / (RwReal)n, walk->sum.y += mean.y / (RwReal)n, walk->sum.z += mean.z / (RwReal)n;
    ++walk->count;
    return atomic;
}

RpAtomic *WidenRadius(RpAtomic *atomic, void *data)
{
    auto *walk = (SphereWalk *)data;
    if (!HasMorphTargets(atomic)) return atomic;
    for (RwInt32 t = 0; t < atomic->geometry->numMorphTargets; ++t) {
        const RwVector3 c = TargetCentre(atomic, t);
        const RwVector3 d{c.x - walk->centre.x, c.y - walk->centre.y, c.z - walk->centre.z};
        // The far side of a target's sphere is its distance from the centre plus its own radius:
        // with the centre at 5, a target at 8 with radius 1 needs 4.
        const RwReal r = RwVector3Length(&d) + atomic->geometry->morphTarget[t].boundingSphere.radius;
        if (r > walk->radius) walk->radius = r;
    }
    return atomic;
}

// One facet of lines: its corners joined in order, the last to the first.
bool DrawFacet(RwImm3DVertex *corners, RwInt32 count, RwMatrix *matrix)
{
    // Two indices per line, so a facet may have at most four corners. Three corners give 0 1, 1 2,
    // 2 0.
    RxVertexIndex lines[8];
    for (RwInt32 i = 0; i < count; ++i) {
        lines[2 * i] = (RxVertexIndex)i;
        lines[2 * i + 1] = (RxVertexIndex)((i + 1) % count);
    }
    if (RwImm3DTransform(corners, (RwUInt32)count, matrix, 0) == nullptr) return false;
    RwImm3DRenderIndexedPrimitive(rwPRIMTYPELINELIST, lines, 2 * count);
    RwImm3DEnd();
    return true;
}

RwImm3DVertex Vertex(const RwVector3 &p) { return RwImm3DVertex{p, {0, 0, 0}, kYellow, 0, 0}; }

}  // namespace

RwBool IsPointInsideAtomic(RpAtomic *atomic, const RwVector3 *point)
{
    if (atomic == nullptr || point == nullptr) return 0;
    // The ray goes equally far along x, y and z, so its dot product with the normal is the sum of
    // the normal's components times 10000.
    const RpCollisionLine line{*point, {point->x + kInsideReach, point->y + kInsideReach, point->z + kInsideReach}};
    NearestHit nearest;
    if (!NearestLineHit(atomic, line, nearest)) return 0;
    RwVector3 n = nearest.normal;
    if (const RwMatrix *ltm = AtomicLTM(atomic)) RwVector3TransformVectors(&n, &n, 1, ltm);
    return (n.x + n.y + n.z) * kInsideReach <= 0.0f ? 1 : 0;
}

// Null when the clump has no atomics or one lacks vertices; the caller's box may already have been
// written by then.
RwBBox *ComputeClumpBBox(RpClump *clump, RwBBox *box)
{
    if (clump == nullptr || box == nullptr) return nullptr;
    BoxWalk walk{box};
    RpClumpForEachAtomic(clump, WidenBox, &walk);
    return walk.started && !walk.failed ? box : nullptr;
}

RwSphere *ComputeClumpBoundingSphere(RpClump *clump, RwSphere *sphere)
{
    if (clump == nullptr || sphere == nullptr) return nullptr;
    SphereWalk walk;
    RpClumpForEachAtomic(clump, SumCentres, &walk);
    // No atomic had a morph target: the caller's sphere is left untouched, and a division by zero
    // is avoided.
    if (walk.count == 0) return nullptr;
    const RwReal n = (RwReal)walk.count;
    walk.centre = RwVector3{walk.sum.x / n, walk.sum.y / n, walk.sum.z / n};
    RpClumpForEachAtomic(clump, WidenRadius, &walk);
    sphere->center = walk.centre;
    sphere->radius = walk.radius;
    return sphere;
}

RwBool DrawBBox(const RwBBox *box, RwMatrix *matrix)
{
    if (box == nullptr) return 0;
    RwImm3DVertex corners[8];
    // The bits of k choose the side: 1 for x, 2 for y, 4 for z. Corner 5 therefore has sup.x,
    // inf.y and sup.z.
    for (RwInt32 k = 0; k < 8; ++k)
        corners[k] = Vertex({k & 1 ? box->sup.x : box->inf.x, k & 2 ? box->sup.y : box->inf.y,
                             k & 4 ? box->sup.z : box->inf.z});
    // Twelve edges, each joining two corners whose numbers differ in one bit: four at inf.z, four
    // at sup.z, and four between them.
    RxVertexIndex edges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    if (RwImm3DTransform(corners, 8, matrix, 0) == nullptr) return 0;
    RwImm3DRenderIndexedPrimitive(rwPRIMTYPELINELIST, edges, 24);
    RwImm3DEnd();
    return 1;
}

// Returns 0 at the first facet that cannot be drawn; the facets before it stay on the picture.
RwBool DrawSphere(const RwSphere *sphere, RwInt32 bands, RwInt32 segments, RwMatrix *matrix)
{
    if (sphere == nullptr || matrix == nullptr || bands < 4 || segments < 4) return 0;
    const RwReal r = sphere->radius, slice = 2.0f * r / (RwReal)bands;
    const RwReal turn = 2.0f * (RwReal)M_PI / (RwReal)segments;
    const RwVector3 &c = sphere->center;
    // Ring 0 is the bottom pole, ring `bands` the top one; step `segments`
    // of a ring is its step 0 again.
    auto point = [&](RwInt32 ring, RwInt32 step) {
        const RwReal h = -r + slice * (RwReal)ring;
        // At the poles rounding can make the difference slightly negative, and fmax keeps the root
        // from giving not-a-number. With radius 1 and 4 bands, ring 1 has h = -0.5 and across =
        // 0.87.
        const RwReal across = std::sqrt(std::fmax(0.0f, r * r - h * h));
        const RwReal a = turn * (RwReal)(step % segments);
        return Vertex({c.x + across * std::cos(a), c.y + h, c.z + across * std::sin(a)});
    };
    for (RwInt32 ring = 0; ring < bands; ++ring) {
        for (RwInt32 step = 0; step < segments; ++step) {
            RwImm3DVertex facet[4];
            RwInt32 count = 0;
            if (ring == 0) { // bottom cap: a triangle from the pole
                facet[count++] = point(0, 0);
                facet[count++] = point(1, step);
                facet[count++] = point(1, step + 1);
            } else if (ring == bands - 1) { // top cap: a triangle to the pole
                facet[count++] = point(ring, step);
                facet[count++] = point(ring, step + 1);
                facet[count++] = point(bands, 0);
            } else {
                facet[count++] = point(ring, step);
                facet[count++] = point(ring, step + 1);
                facet[count++] = point(ring + 1, step + 1);
                facet[count++] = point(ring + 1, step);
            }
            if (!DrawFacet(facet, count, matrix)) return 0;
        }
    }
    return 1;
}
