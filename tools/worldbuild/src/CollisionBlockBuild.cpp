/*
 * Builds a sector's collision block by recursive splitting, then commits it. The builder only
 * reads the sector: it fills a local block and a list of polygon indices, a node's own polygons
 * before those of its children. The sector's polygons are reordered and its old block freed only
 * once the whole tree fits and the new block is allocated, so a failure before that changes
 * nothing.
 */
#include "CollisionBlockBuild.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kNodes = rpWORLDSECTORCOLLISIONBLOCKSIZE / 3;
constexpr size_t kLeafPolygons = 6;
constexpr size_t kBranchPolygons = 31;
constexpr size_t kMaxLeafPolygons = 127;
constexpr int kSplitVertices = 256;

struct Builder {
    const RpWorldSector *sector;
    RwUInt8 block[rpWORLDSECTORCOLLISIONBLOCKSIZE] = {};
    std::vector<RwUInt16> order; // polygons in node order

    RwReal Coord(RwUInt16 vertex, int axis) const
    {
        const RwVector3 &v = sector->vertices[vertex];
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
    }
    RwReal Lowest(RwUInt16 polygon, int axis) const
    {
        const RwUInt16 *v = sector->polygons[polygon].vertIndex;
        return std::min({Coord(v[0], axis), Coord(v[1], axis), Coord(v[2], axis)});
    }
    RwReal Highest(RwUInt16 polygon, int axis) const
    {
        const RwUInt16 *v = sector->polygons[polygon].vertIndex;
        return std::max({Coord(v[0], axis), Coord(v[1], axis), Coord(v[2], axis)});
    }

    // Appends the node's polygons and stores where they start.
    bool Place(int node, const std::vector<RwUInt16> &polygons)
    {
        // The start is stored in one byte, so a run must begin at 255 or lower, though it may
        // extend past that. An empty node needs no start and stores 0.
        if (!polygons.empty() && order.size() > 255) return false;
        block[3 * node + 2] = polygons.empty() ? 0 : (RwUInt8)order.size();
        order.insert(order.end(), polygons.begin(), polygons.end());
        return true;
    }

    bool Leaf(int node, const std::vector<RwUInt16> &polygons)
    {
        // Counts up to 127 leave the top bit clear, which tells a leaf from a branch.
        if (polygons.size() > kMaxLeafPolygons) return false;
        block[3 * node] = (RwUInt8)polygons.size();
        return Place(node, polygons);
    }

    bool Node(int node, const std::vector<RwUInt16> &polygons)
    {
        // With 128 nodes, node 63 can still have children 126 and 127, but node 64 would need 128
        // and 129, so it becomes a leaf whatever its count.
        if (polygons.size() <= kLeafPolygons || 2 * node + 1 >= kNodes) return Leaf(node, polygons);
        // The longest axis of the polygons' box, split near the median of
        // the usable vertices' coordinates, the nearest workable one first.
        RwReal lo[3], hi[3];
        std::vector<RwUInt16> vertices;
        for (int a = 0; a < 3; ++a) lo[a] = 3.0e38f, hi[a] = -3.0e38f;
        for (RwUInt16 p : polygons) {
            for (RwUInt16 v : sector->polygons[p].vertIndex) {
                // A branch names its split vertex in one byte, so only vertices 0 to 255 qualify.
                if (v < kSplitVertices) vertices.push_back(v);
                for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], Coord(v, a)), hi[a] = std::max(hi[a], Coord(v, a));
            }
        }
        const int axis = hi[0] - lo[0] >= hi[1] - lo[1] && hi[0] - lo[0] >= hi[2] - lo[2] ? 0
                         : hi[1] - lo[1] >= hi[2] - lo[2]                                 ? 1
                                                                                          : 2;
        // Ties are broken by index, which brings repeats of a vertex together for unique to drop.
        std::sort(vertices.begin(), vertices.end(),
                  [&](RwUInt16 a, RwUInt16 b) { return Coord(a, axis) < Coord(b, axis) || (Coord(a, axis) == Coord(b, axis) && a < b); });
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
        const size_t mid = vertices.size() / 2;
        for (size_t step = 0; step <= mid; ++step) {
            // Works outwards from the median: 10 candidates are tried as 5, 5, 4, 6, 3, 7 and so
            // on, and index 10 in the last step is skipped.
            for (size_t k : {mid - step, mid + step}) {
                if (k >= vertices.size()) continue;
                const RwReal s = Coord(vertices[k], axis);
                std::vector<RwUInt16> below, at, above;
                // Both comparisons are strict, so with a split at 5 a polygon spanning 2 to 4 goes
                // below, while one spanning 2 to 5 stays at the branch.
                for (RwUInt16 p : polygons)
                    (Highest(p, axis) < s ? below : Lowest(p, axis) > s ? above : at).push_back(p);
                // The branch's count has five bits, and neither side may be empty, so each child
                // gets fewer polygons than its parent.
                if (at.size() > kBranchPolygons || below.empty() || above.empty()) continue;
                // Top bit for a branch, two bits of axis, five of count: axis 2 with 3 polygons
                // gives 0x80 | 0x40 | 3 = 0xC3.
                block[3 * node] = (RwUInt8)(0x80 | axis << 5 | (int)at.size());
                block[3 * node + 1] = (RwUInt8)vertices[k];
                // The first workable split is final: if a child does not fit, the whole build
                // fails and no other split is tried.
                return Place(node, at) && Node(2 * node, below) && Node(2 * node + 1, above);
            }
        }
        return Leaf(node, polygons);
    }
};

}  // namespace

bool WorldBuildSectorCollisionBlock(RpWorldSector *sector)
{
    if (sector->numPolygons == 0) return true;
    Builder b{sector, {}, {}};
    std::vector<RwUInt16> all(sector->numPolygons);
    for (size_t i = 0; i < all.size(); ++i) all[i] = (RwUInt16)i;
    if (!b.Node(1, all)) return false;
    auto *block = (RwUInt8 *)RwMalloc(rpWORLDSECTORCOLLISIONBLOCKSIZE);
    if (block == nullptr) return false;
    std::memcpy(block, b.block, sizeof b.block);
    // The copy is the source of the reordering, since writing in place would overwrite polygons
    // still to be moved.
    std::vector<RpSectorPolygon> polygons(sector->polygons, sector->polygons + sector->numPolygons);
    for (size_t i = 0; i < b.order.size(); ++i) sector->polygons[i] = polygons[b.order[i]];
    if (sector->colSectorRoot != nullptr) RwFree(sector->colSectorRoot);
    sector->colSectorRoot = block;
    return true;
}

bool WorldBuildCollisionBlocks(RpWorld *world)
{
    bool ok = true;
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *ok) {
            // A failed sector only clears the flag; returning the sector keeps the walk going, so
            // the remaining ones still get their blocks.
            if (!WorldBuildSectorCollisionBlock(sector)) *(bool *)ok = false;
            return sector;
        },
        &ok);
    return ok;
}
