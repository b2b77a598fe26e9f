// Queries against the triangles of one geometry: in its own space, or as an
// atomic shows it in the world, brought into the atomic's space through the
// inverse of its frame's matrix and with its morph targets interpolated.
#include <initializer_list>

#include "CollisionInternal.h"

namespace {

// Records the query type error itself, so a caller only has to return null when this answers
// false.
bool TypeIsOneOf(const RpCollisionQuery *query, std::initializer_list<RwInt32> types)
{
    for (RwInt32 t : types)
        if (query->type == t) return true;
    rpCollisionReport(E_RP_COLLISION_QUERYTYPE);
    return false;
}

// Every triangle of the geometry in index order, on the given vertices.
template <class Test, class Report>
RpCollisionWalk EveryTriangle(const Test &test, const RpGeometry *g, RwVector3 *vertices, Report &&report)
{
    for (RwInt32 i = 0; i < g->numTriangles; ++i) {
        const RwUInt16 *v = g->triangles[i].vertIndex;
        // A miss answers true as well, so only a report that answers false ends the loop early.
        if (!rpCollisionTestTriangle(test, i, &vertices[v[0]], &vertices[v[1]], &vertices[v[2]], report))
            return RpCollisionWalk::stopped;
    }
    return RpCollisionWalk::done;
}

// Pairs each query shape with its triangle test and the tree walk that suits it, and leaves the
// choice between tree and plain loop to Run. The report is held by reference, so it must outlive
// the search.
template <class Report> struct GeometrySearch {
    RpGeometry *geometry;
    Report &report;

    // Every triangle of morph target 0 in index order, or the leaves the
    // walk reaches when the geometry has a tree.
    template <class Test, class Walk> RpCollisionWalk Run(const Test &test, Walk &&walk)
    {
        // RpCollisionGeometryBuildData builds the tree on morph target 0, so the leaf regions hold
        // for these vertices only. Interpolated vertices go through MorphedTriangles instead.
        RwVector3 *vertices = geometry->morphTarget[0].verts;
        if (const RpCollisionData *data = rpCollisionGeometryData(geometry)) {
            // A leaf names a range of the map, not of the triangles. Hits still carry the
            // geometry's own triangle index, but arrive in the order the leaves are reached.
            return walk(data->tree, [&](RwInt32 count, RwInt32 first) {
                return rpCollisionTestLeaf(test, data, count, first, geometry->triangles, vertices, report);
            });
        }
        return EveryTriangle(test, geometry, vertices, report);
    }

    RpCollisionWalk Line(const RpCollisionLine &line)
    {
        // The slopes are computed once because every piece the walk clips off lies on the same
        // line. The test keeps the whole line, so a hit's distance is a fraction of the full
        // length even in a leaf reached by a short piece.
        RpCollisionLineSlopes slopes;
        RpCollisionLineSlopesCompute(&slopes, &line.start, &line.end);
        const RpCollisionLineTest test(line);
        return Run(test, [&](const RpCollisionTree *tree, auto &&leaf) {
            return rpCollisionWalkLine(tree, line, slopes, leaf);
        });
    }

    RpCollisionWalk Sphere(const RwSphere &sphere)
    {
        // The box only selects leaves and may reach some that the sphere misses near its corners;
        // the sphere test decides each hit.
        const RwBBox box = rpCollisionSphereBox(sphere);
        const RpCollisionSphereTest test{sphere, 1.0f / sphere.radius};
        return Run(test, [&](const RpCollisionTree *tree, auto &&leaf) { return rpCollisionWalkBox(tree, box, leaf); });
    }

    RpCollisionWalk Box(const RwBBox &box)
    {
        const RpCollisionBoxTest test{box};
        return Run(test, [&](const RpCollisionTree *tree, auto &&leaf) { return rpCollisionWalkBox(tree, box, leaf); });
    }
};

// Every triangle in index order on the vertices the atomic shows: its start
// and end morph targets interpolated, or its start target when they are the
// same, or target 0 when either index is not one of the geometry's targets.
template <class Test, class Report> RpCollisionWalk MorphedTriangles(RpAtomic *atomic, const Test &test, Report &&report)
{
    const RpGeometry *g = atomic->geometry;
    const RpMorphInterpolation &interp = atomic->interpolator;
    const RwInt32 s = interp.startMorphTarget, e = interp.endMorphTarget, n = g->numMorphTargets;
    const bool valid = s >= 0 && s < n && e >= 0 && e < n;
    RwVector3 *from = g->morphTarget[valid ? s : 0].verts;
    if (!valid || s == e) return EveryTriangle(test, g, from, report);
    const RwVector3 *to = g->morphTarget[e].verts;
    // The fraction of the way from start to end target: position 0.25 with recipTime 2 gives 0.5,
    // so a coordinate going from 2 to 6 is tested at 4.
    const RwReal f = interp.position * interp.recipTime;
    for (RwInt32 i = 0; i < g->numTriangles; ++i) {
        // The hit's vertex pointers lead to this array, which lasts for one triangle only, so a
        // callback must copy any corner it wants to keep. On the other paths they point into the
        // morph target's own vertices.
        RwVector3 p[3];
        for (int k = 0; k < 3; ++k) {
            const RwVector3 &a = from[g->triangles[i].vertIndex[k]], &b = to[g->triangles[i].vertIndex[k]];
            p[k] = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
        }
        if (!rpCollisionTestTriangle(test, i, &p[0], &p[1], &p[2], report)) return RpCollisionWalk::stopped;
    }
    return RpCollisionWalk::done;
}

}  // namespace

RpGeometry *RpCollisionGeometryForEachLocalIntersection(RpGeometry *geometry, RpCollisionQuery *query,
                                                        RpCollisionGeometryCallBack callBack, void *data)
{
    if (!TypeIsOneOf(query, {rpCOLLISIONQUERYLINE, rpCOLLISIONQUERYSPHERE, rpCOLLISIONQUERYBOX, rpCOLLISIONQUERYATOMIC}))
        return nullptr;
    // Checked before the search because the atomic's bounding sphere is read below.
    if (query->type == rpCOLLISIONQUERYATOMIC && query->t.atomic == nullptr) {
        rpCollisionReport(E_RW_NULLP);
        return nullptr;
    }
    auto report = [&](RpCollisionTriangleHit *hit, RwReal distance) {
        return callBack(query, hit, distance, data) != nullptr;
    };
    GeometrySearch<decltype(report)> search{geometry, report};
    RpCollisionWalk walk;
    switch (query->type) {
    case rpCOLLISIONQUERYLINE:
        walk = search.Line(query->t.line);
        break;
    case rpCOLLISIONQUERYSPHERE:
        walk = search.Sphere(query->t.sphere);
        break;
    case rpCOLLISIONQUERYBOX:
        walk = search.Box(query->t.box);
        break;
    default:
        // The sphere is used as it comes, so its centre and radius are read as values in the
        // geometry's space.
        walk = search.Sphere(*RpAtomicGetWorldBoundingSphere(query->t.atomic));
        break;
    }
    // A callback that stops the search still yields the geometry; null here means the tree was too
    // deep, and hits found before that have already been reported.
    return rpCollisionWalkResult(walk, geometry);
}

RpAtomic *RpCollisionGeometryForEachIntersection(RpAtomic *atomic, RpCollisionQuery *query,
                                                 RpCollisionGeometryCallBack callBack, void *data)
{
    // Boxes are not accepted here: turned by a frame's matrix, a box would in general no longer
    // lie along the axes, as the box walk needs.
    if (!TypeIsOneOf(query, {rpCOLLISIONQUERYLINE, rpCOLLISIONQUERYSPHERE, rpCOLLISIONQUERYATOMIC})) return nullptr;
    if (query->type == rpCOLLISIONQUERYATOMIC && query->t.atomic == nullptr) {
        rpCollisionReport(E_RW_NULLP);
        return nullptr;
    }
    RpGeometry *geometry = atomic->geometry;
    // Without a geometry there is nothing to hit, which counts as success with no callbacks.
    if (geometry == nullptr) return atomic;
    // An atomic without a frame stands at the world's origin.
    RwMatrix inverse;
    RwMatrixSetIdentity(&inverse);
    if (RwFrame *frame = RpAtomicGetFrame(atomic)) RwMatrixInvert(&inverse, RwFrameGetWorldMatrix(frame));
    // The callback gets the caller's query, still in world space, while the hit's point, normal
    // and vertices are in the atomic's space.
    auto report = [&](RpCollisionTriangleHit *hit, RwReal distance) {
        return callBack(query, hit, distance, data) != nullptr;
    };
    GeometrySearch<decltype(report)> search{geometry, report};
    // The tree can serve only when target 0 is the sole shape; otherwise each triangle is tested
    // on the vertices the atomic shows.
    const bool oneTarget = geometry->numMorphTargets == 1;
    RpCollisionWalk walk;
    if (query->type == rpCOLLISIONQUERYLINE) {
        RwVector3 ends[2];
        // Both ends go through the same matrix, which keeps ratios along a line, so a distance of
        // 0.25 means a quarter of the world line too.
        RwVector3TransformPoints(ends, &query->t.line.start, 1, &inverse);
        RwVector3TransformPoints(ends + 1, &query->t.line.end, 1, &inverse);
        const RpCollisionLine line{ends[0], ends[1]};
        if (oneTarget) {
            walk = search.Line(line);
        } else {
            walk = MorphedTriangles(atomic, RpCollisionLineTest(line), report);
        }
    } else {
        const RwSphere world =
            query->type == rpCOLLISIONQUERYSPHERE ? query->t.sphere : *RpAtomicGetWorldBoundingSphere(query->t.atomic);
        RwSphere local;
        RwVector3TransformPoints(&local.center, &world.center, 1, &inverse);
        const RwVector3 &at = inverse.at;
        // The length of one axis of the inverse gives the scale into the atomic's space, which
        // presumes a frame that scales all axes alike. A frame twice the size has an inverse axis
        // of length 0.5, so a radius of 3 becomes 1.5.
        local.radius = world.radius * RwSqrt(at.x * at.x + at.y * at.y + at.z * at.z);
        if (oneTarget) {
            walk = search.Sphere(local);
        } else {
            walk = MorphedTriangles(atomic, RpCollisionSphereTest{local, 1.0f / local.radius}, report);
        }
    }
    return rpCollisionWalkResult(walk, atomic);
}
