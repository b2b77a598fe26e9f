// Splits a triangle soup into a sector tree: each plane sector cuts at the
// median of its triangles' centres on the longest axis of their box, keeping
// the extents each side's geometry reaches.
#include "WorldBuild.h"

#include <algorithm>
#include <cstring>

namespace {

// A depth cap that ends recursion regardless of triangle count. With maxSectorTriangles at 0, a
// lone triangle splits into none and one at each level, and only this limit stops it.
constexpr int kMaxDepth = 40;

struct Builder {
    const WorldBuildInput &in;
    RwInt32 sets;

    RwReal Coord(const RwVector3 &v, int axis) const { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
    RwReal Centre(const WorldBuildTriangle &t, int axis) const
    {
        return (Coord(in.positions[t.v[0]], axis) + Coord(in.positions[t.v[1]], axis) + Coord(in.positions[t.v[2]], axis)) /
               3.0f;
    }

    // Returns null for a zero count, so an empty leaf carries no arrays.
    template <class T> T *Array(size_t n)
    {
        return n != 0 ? (T *)RwCalloc(n, sizeof(T)) : nullptr;
    }

    RpWorldSector *Leaf(const std::vector<WorldBuildTriangle> &tris)
    {
        // The size comes from the plugin registry because plugins append their data to the sector;
        // sizeof would leave no room for it.
        auto *s = (RpWorldSector *)RwCalloc(1, (size_t)RpWorldSectorGetPluginRegistry()->sizeOfStruct);
        if (s == nullptr) return nullptr;
        s->type = rpWORLDSECTORATOMIC;
        RwLinkListInitialize(&s->collAtomicsInWorldSector);
        RwLinkListInitialize(&s->noCollAtomicsInWorldSector);
        RwLinkListInitialize(&s->lightsInWorldSector);
        RwPluginRegistryInitObject(RpWorldSectorGetPluginRegistry(), s);
        // Maps an input vertex index to its slot in this leaf, with -1 meaning not yet used.
        // Triangles (7,3,9) and (9,3,4) give used = 7,3,9,4 and polygons (0,1,2) and (2,1,3).
        std::vector<RwInt32> remap(in.positions.size(), -1);
        std::vector<RwUInt16> used;
        RwInt32 base = INT32_MAX;
        for (const WorldBuildTriangle &t : tris) {
            for (RwUInt16 v : t.v)
                if (remap[v] < 0) remap[v] = (RwInt32)used.size(), used.push_back(v);
            // Negative materials count as 0, here and when polygons are written. Polygons store
            // offsets from the lowest index: materials 5 and 7 give base 5 and offsets 0 and 2.
            base = std::min(base, std::max(t.material, 0));
        }
        s->numVertices = (RwUInt16)used.size();
        s->numPolygons = (RwUInt16)tris.size();
        s->matListWindowBase = (RwUInt16)(tris.empty() ? 0 : base);
        s->vertices = Array<RwVector3>(used.size());
        if (in.flags & rpWORLDNORMALS) s->normals = Array<RpVertexNormal>(used.size());
        if (in.flags & rpWORLDPRELIT) s->preLitLum = Array<RwRGBA>(used.size());
        for (RwInt32 k = 0; k < sets; ++k) s->texCoords[k] = Array<RwTexCoords>(used.size());
        s->polygons = Array<RpSectorPolygon>(tris.size());
        for (size_t i = 0; i < used.size(); ++i) {
            const RwVector3 &p = in.positions[used[i]];
            s->vertices[i] = p;
            // Seeding from the first vertex keeps the origin of the zeroed box out of the bounds.
            if (i == 0) RwBBoxInitialize(&s->boundingBox, &p);
            else RwBBoxAddPoint(&s->boundingBox, &p);
            if (s->normals) {
                const RwVector3 &n = in.normals[used[i]];
                // The clamp matters at +1.0, which scales to 128 and would wrap in a signed byte;
                // it becomes 127, while -1.0 fits as -128.
                auto pack = [](RwReal c) { return (RwInt8)std::clamp((int)(c * 128.0f), -128, 127); };
                s->normals[i] = RpVertexNormal{pack(n.x), pack(n.y), pack(n.z), 0};
            }
            if (s->preLitLum) s->preLitLum[i] = in.preLit[used[i]];
            for (RwInt32 k = 0; k < sets; ++k) s->texCoords[k][i] = in.texCoords[k][used[i]];
        }
        for (size_t i = 0; i < tris.size(); ++i) {
            const WorldBuildTriangle &t = tris[i];
            s->polygons[i] = RpSectorPolygon{(RwUInt16)(std::max(t.material, 0) - base),
                                             {(RwUInt16)remap[t.v[0]], (RwUInt16)remap[t.v[1]], (RwUInt16)remap[t.v[2]]}};
        }
        return s;
    }

    // Takes the list by value, so sorting never reorders the caller's triangles. Returns null if
    // any allocation it checks fails below it.
    RpSector *Node(std::vector<WorldBuildTriangle> tris, int depth)
    {
        if ((RwInt32)tris.size() <= in.maxSectorTriangles || depth >= kMaxDepth) return (RpSector *)Leaf(tris);
        RwBBox box;
        RwBBoxInitialize(&box, &in.positions[tris[0].v[0]]);
        for (const WorldBuildTriangle &t : tris)
            for (RwUInt16 v : t.v) RwBBoxAddPoint(&box, &in.positions[v]);
        const RwVector3 size{box.sup.x - box.inf.x, box.sup.y - box.inf.y, box.sup.z - box.inf.z};
        // Ties go to the earlier axis, x before y before z.
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        std::sort(tris.begin(), tris.end(),
                  [&](const WorldBuildTriangle &a, const WorldBuildTriangle &b) { return Centre(a, axis) < Centre(b, axis); });
        // Five triangles split into two and three, and the plane sits at the centre of the third,
        // the first on the right.
        const size_t half = tris.size() / 2;
        const RwReal value = Centre(tris[half], axis);
        std::vector<WorldBuildTriangle> left(tris.begin(), tris.begin() + (long)half), right(tris.begin() + (long)half, tris.end());
        // Triangles are not cut, so the sides may overlap. If the left spans 0 to 6 and the right
        // 4 to 10, leftValue is 6 and rightValue 4. An empty side keeps its starting value.
        RwReal leftValue = -3.0e38f, rightValue = 3.0e38f;
        for (const WorldBuildTriangle &t : left)
            for (RwUInt16 v : t.v) leftValue = std::max(leftValue, Coord(in.positions[v], axis));
        for (const WorldBuildTriangle &t : right)
            for (RwUInt16 v : t.v) rightValue = std::min(rightValue, Coord(in.positions[v], axis));
        auto *plane = (RpPlaneSector *)RwCalloc(1, sizeof(RpPlaneSector));
        if (plane == nullptr) return nullptr;
        *plane = RpPlaneSector{4 * axis, value, nullptr, nullptr, leftValue, rightValue};
        plane->leftSubTree = Node(std::move(left), depth + 1);
        plane->rightSubTree = Node(std::move(right), depth + 1);
        // One failed side discards the whole subtree, and the null travels up through each parent
        // to WorldBuildCreate.
        if (plane->leftSubTree == nullptr || plane->rightSubTree == nullptr) {
            RpWorldSectorTreeDestroy((RpSector *)plane);
            return nullptr;
        }
        return (RpSector *)plane;
    }
};

}  // namespace

RpWorld *WorldBuildCreate(const WorldBuildInput &input)
{
    RwBBox box{{0, 0, 0}, {0, 0, 0}};
    if (!input.positions.empty()) RwBBoxCalculate(&box, input.positions.data(), (RwInt32)input.positions.size());
    RpWorld *world = RpWorldCreate(&box);
    if (world == nullptr) return nullptr;
    // Two texture sets win when both flags are present. Leaves allocate the same number as the
    // world records.
    const RwInt32 sets = (input.flags & rpWORLDTEXTURED2) ? 2 : (input.flags & rpWORLDTEXTURED) ? 1 : 0;
    RpWorldSetFlags(world, input.flags);
    world->numTexCoordSets = sets;
    // Input order is kept, so a triangle's material index is also its index in the world's list.
    for (RpMaterial *m : input.materials) RpMaterialListAppendMaterial(&world->matList, m);
    Builder builder{input, sets};
    RpSector *root = builder.Node(input.triangles, 0);
    // The world still has its original root here, so the failed build leaves it whole for
    // destruction.
    if (root == nullptr) {
        RpWorldDestroy(world);
        return nullptr;
    }
    // The root made by RpWorldCreate must go before the pointer is overwritten, or it would leak.
    RpWorldSectorTreeDestroy(world->rootSector);
    world->rootSector = root;
    RpWorldComputeBoundingBox(world, &world->boundingBox);
    // Runs after the swap because meshes are built from the sectors in the new tree, which the
    // world now owns and destroys on failure.
    if (RpWorldBuildSectorMeshes(world) == nullptr) {
        RpWorldDestroy(world);
        return nullptr;
    }
    return world;
}
