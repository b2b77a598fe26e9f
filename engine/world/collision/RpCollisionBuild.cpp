// Building collision trees: each region of triangles is split along one axis
// at a vertex coordinate chosen by a cost estimate (triangles that cross the
// plane go whole to one side, whose bound widens to cover them) until
// regions are small or deep; the temporary tree is then packed into one
// block of nodes and leaves, and the triangles' order into the map.
//
// Equal sort keys are ordered by vertex index, so a build gives the same
// tree on every run and every platform.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "CollisionInternal.h"

namespace {

struct VertexRecord {
    const RwVector3 *vertex;
    RwUInt32 flags; // use count
    RwReal key;
};

enum TriangleSide : RwUInt8 { kLeft = 1, kRight = 2 };

// The triangle records, a field to an array: a triangle's least and greatest
// coordinate on each axis say on which side of a plane its corners lie, so
// classifying a region runs through one axis's bounds in order.
struct TriangleRecords {
    const RpGeometryTriangle **triangle;
    RwReal *low[3], *high[3];
    RwUInt8 *side;

    static size_t Bytes(size_t n) { return n * (sizeof(void *) + 6 * sizeof(RwReal) + 1); }
    void LayOut(void *block, size_t n)
    {
        auto *p = (RwUInt8 *)block;
        triangle = (const RpGeometryTriangle **)(void *)p;
        p += n * sizeof(void *);
        for (int a = 0; a < 3; ++a) {
            low[a] = (RwReal *)(void *)p;
            high[a] = low[a] + n;
            p += 2 * n * sizeof(RwReal);
        }
        side = p;
    }
    void Swap(RwInt32 i, RwInt32 j)
    {
        std::swap(triangle[i], triangle[j]);
        for (int a = 0; a < 3; ++a) std::swap(low[a][i], low[a][j]), std::swap(high[a][i], high[a][j]);
        std::swap(side[i], side[j]);
    }
};

// One per build; each level of the recursion works on a copy whose region
// fields it changes, sharing the arrays.
struct Context {
    const RwVector3 *vertices;
    VertexRecord *vertexRecords;
    TriangleRecords triangles;
    RwUInt32 depth;
    RwBBox box;
    RwInt32 numTriangles;
    RwInt32 firstTriangle;
    RwInt32 numActive;
    VertexRecord **active;
};

// The temporary tree: a branch, or a leaf marked by axis -1.
struct TempNode {
    RwInt32 axis;
    TempNode *left;
    TempNode *right;
    RwReal leftMax;
    RwReal rightMin;
    RwUInt16 count;
    RwUInt16 first;
};

constexpr RwUInt32 kMaxDepth = rpCOLLISIONMAXDEPTH;
constexpr RwInt32 kMinSplitTriangles = 4;
constexpr int kCandidatesPerAxis = 50;

const RwUInt32 kAxes[3] = {rpCOLLISIONAXISX, rpCOLLISIONAXISY, rpCOLLISIONAXISZ};

void FreeTemp(TempNode *node)
{
    if (node == nullptr) return;
    if (node->axis >= 0) {
        FreeTemp(node->left);
        FreeTemp(node->right);
    }
    RwFree(node);
}

RwInt32 VertexIndex(const Context &c, const VertexRecord *r) { return (RwInt32)(r->vertex - c.vertices); }

// Sorts active records [from, to) by key, equal keys by vertex index; keys
// that are not numbers (from a file) sort last, so the order stays total.
void SortActive(const Context &c, RwInt32 from, RwInt32 to)
{
    std::sort(c.active + from, c.active + to, [&c](const VertexRecord *a, const VertexRecord *b) {
        const bool aNaN = std::isnan(a->key), bNaN = std::isnan(b->key);
        if (aNaN != bNaN) return bNaN;
        if (!aNaN && a->key != b->key) return a->key < b->key;
        return VertexIndex(c, a) < VertexIndex(c, b);
    });
}

// Gathers the vertices the region's triangles use.
void CollectActive(Context &c)
{
    const RpGeometryTriangle *const *t = c.triangles.triangle + c.firstTriangle;
    for (RwInt32 i = 0; i < c.numTriangles; ++i)
        for (RwUInt16 v : t[i]->vertIndex) c.vertexRecords[v].flags = 0;
    c.numActive = 0;
    for (RwInt32 i = 0; i < c.numTriangles; ++i) {
        for (RwUInt16 v : t[i]->vertIndex) {
            VertexRecord &r = c.vertexRecords[v];
            if (r.flags++ == 0) c.active[c.numActive++] = &r;
        }
    }
}

struct Split {
    RwInt32 numLeft = 0, numRight = 0;
    double leftWidening = 0.0, rightWidening = 0.0;
};

// Classifies the region's triangles against the plane axis = s: wholly
// below (at least one corner below, none above) goes left; none below goes
// right, also when all three lie in the plane; a triangle crossing the plane
// goes to the side it reaches less far into, left when even, and widens that
// side. With `assign` each triangle record keeps its side.
template <bool Assign> Split Classify(Context &c, RwUInt32 axis, double s)
{
    const int a = (int)axis >> 2;
    const RwReal *low = c.triangles.low[a] + c.firstTriangle, *high = c.triangles.high[a] + c.firstTriangle;
    RwUInt8 *side = c.triangles.side + c.firstTriangle;
    Split split;
    for (RwInt32 i = 0; i < c.numTriangles; ++i) {
        const double l = low[i], h = high[i];
        bool left;
        if (l >= s) {
            left = false;
        } else if (h <= s) {
            left = true;
        } else if (h - s <= s - l) {
            left = true;
            split.leftWidening = std::max(split.leftWidening, h - s);
        } else {
            left = false;
            split.rightWidening = std::max(split.rightWidening, s - l);
        }
        split.numLeft += left;
        if (Assign) side[i] = left ? kLeft : kRight;
    }
    split.numRight = c.numTriangles - split.numLeft;
    return split;
}

// The average leaf depth of a balanced tree with n leaves.
double AverageDepth(RwInt32 n)
{
    int k = 0;
    while ((2 << k) <= n) ++k;
    return (k + 2) - (double)(2 << k) / n;
}

// The bucket of a candidate coordinate; huge or undefined products (a region
// flat on every axis has an infinite scale) fall into the outermost buckets.
int64_t Bucket(double v, double scale)
{
    const double p = v * scale;
    if (p != p) return 0;
    return (int64_t)std::clamp(p, -9.0e18, 9.0e18);
}

// Chooses the split axis and value of a region, or answers false.
bool ChooseSplit(Context &c, RwUInt32 &bestAxis, double &bestValue)
{
    const RwBBox &box = c.box;
    const double extent[3] = {(double)box.sup.x - box.inf.x, (double)box.sup.y - box.inf.y,
                              (double)box.sup.z - box.inf.z};
    int longest = 0;
    for (int a = 1; a < 3; ++a)
        if (extent[a] > extent[longest]) longest = a;
    double bestScore = FLT_MAX;
    bestValue = 0.0;
    bestAxis = rpCOLLISIONAXISX;
    const RwInt32 n = c.numActive;
    for (int a = 0; a < 3; ++a) {
        const RwUInt32 axis = kAxes[a];
        const double ratio = extent[a] / extent[longest];
        const double weight = ratio <= 0.5 ? 1.0 / (ratio + 0.5) : 1.0;
        for (RwInt32 i = 0; i < n; ++i) c.active[i]->key = rpCollisionCoord(*c.active[i]->vertex, axis);
        SortActive(c, 0, n);
        const RwInt32 q1 = n >> 2, mid = n >> 1, q3 = mid + q1;
        const double spread = (double)c.active[q3]->key - c.active[q1]->key;
        RwInt32 from = mid, to = mid;
        double scale = 0.0;
        if (!(0.0001 * extent[longest] > spread)) {
            // The candidates lie between the quartiles, nearest the median first.
            from = q1, to = q3;
            scale = 50.0 / spread;
            const RwReal median = c.active[mid]->key;
            for (RwInt32 i = q1; i <= q3; ++i) c.active[i]->key = std::fabs(median - c.active[i]->key);
            SortActive(c, q1, q3 + 1);
        }
        const double lo = rpCollisionCoord(box.inf, axis), hi = rpCollisionCoord(box.sup, axis);
        int evaluated = 0;
        int64_t previous = -1;
        for (RwInt32 i = from; i <= to && evaluated < kCandidatesPerAxis; ++i) {
            const double v = rpCollisionCoord(*c.active[i]->vertex, axis);
            const int64_t bucket = Bucket(v, scale);
            if (bucket == previous) continue;
            previous = bucket;
            ++evaluated;
            const Split s = Classify<false>(c, axis, v);
            if (s.numLeft == 0 || s.numRight == 0) continue;
            const double score = ((v + s.leftWidening - lo) * AverageDepth(s.numLeft) +
                                  (hi - (v - s.rightWidening)) * AverageDepth(s.numRight)) /
                                 (hi - lo) * weight;
            if (score < bestScore) {
                bestScore = score;
                bestValue = v;
                bestAxis = axis;
            }
        }
    }
    return bestScore != FLT_MAX;
}

TempNode *NewNode()
{
    return (TempNode *)RwMalloc(sizeof(TempNode));
}

TempNode *Subdivide(Context c)
{
    CollectActive(c);
    RwUInt32 axis = 0;
    double s = 0.0;
    if (c.depth >= kMaxDepth || c.numTriangles < kMinSplitTriangles || !ChooseSplit(c, axis, s)) {
        TempNode *leaf = NewNode();
        if (leaf == nullptr) return nullptr;
        *leaf = TempNode{-1, nullptr, nullptr, 0.0f, 0.0f, (RwUInt16)c.numTriangles, (RwUInt16)c.firstTriangle};
        return leaf;
    }
    ++c.depth;
    const Split split = Classify<true>(c, axis, s);
    const RwReal leftMax = (RwReal)(s + split.leftWidening), rightMin = (RwReal)(s - split.rightWidening);
    for (RwInt32 i = 0, next = 0; i < c.numTriangles; ++i)
        if (c.triangles.side[c.firstTriangle + i] == kLeft) c.triangles.Swap(c.firstTriangle + i, c.firstTriangle + next++);
    TempNode *branch = NewNode();
    if (branch == nullptr) return nullptr;
    *branch = TempNode{(RwInt32)axis, nullptr, nullptr, leftMax, rightMin, 0, 0};
    Context left = c;
    left.numTriangles = split.numLeft;
    rpCollisionCoord(left.box.sup, axis) = leftMax;
    branch->left = Subdivide(left);
    if (branch->left == nullptr) {
        RwFree(branch);
        return nullptr;
    }
    Context right = c;
    right.numTriangles = split.numRight;
    right.firstTriangle = c.firstTriangle + split.numLeft;
    rpCollisionCoord(right.box.inf, axis) = rightMin;
    branch->right = Subdivide(right);
    if (branch->right == nullptr) {
        FreeTemp(branch);
        return nullptr;
    }
    return branch;
}

RwUInt32 CountLeaves(const TempNode *node)
{
    return node->axis < 0 ? 1 : CountLeaves(node->left) + CountLeaves(node->right);
}

// Packs the temporary tree depth-first, left before right: nodes and leaves
// are numbered in the order they are reached.
struct Packer {
    RpCollisionTree *tree;
    RwUInt32 nextNode = 0, nextLeaf = 0;

    void Place(const TempNode *t, RwUInt8 &kind, RwUInt16 &index)
    {
        if (t->axis < 0) {
            kind = rpCOLLISIONLEAF;
            index = (RwUInt16)nextLeaf;
            tree->leaves[nextLeaf++] = {t->count, t->first};
            return;
        }
        kind = rpCOLLISIONNODE;
        index = (RwUInt16)nextNode;
        RpCollisionTreeNode &n = tree->nodes[nextNode++];
        n.axis = (RwUInt16)t->axis;
        n.leftMax = t->leftMax;
        n.rightMin = t->rightMin;
        Place(t->left, n.leftKind, n.leftIndex);
        Place(t->right, n.rightKind, n.rightIndex);
    }
};

}  // namespace

RpCollisionTree *RpCollisionTreeBuild(RwInt32 numVertices, const RwVector3 *vertices, RwInt32 numTriangles,
                                      const RpGeometryTriangle *triangles, RwUInt16 *map)
{
    // Map entries and leaf fields are 16-bit; at most this many triangles
    // keeps every leaf count, first entry and leaf index in range.
    if (numTriangles < 0 || numTriangles > rpCOLLISIONMAXTRIANGLES) {
        rpCollisionReport(E_RP_COLLISION_TOOMANY);
        return nullptr;
    }
    const size_t v = numVertices > 0 ? (size_t)numVertices : 1, t = numTriangles > 0 ? (size_t)numTriangles : 1;
    Context c{};
    c.vertices = vertices;
    c.vertexRecords = (VertexRecord *)RwMalloc(v * sizeof(VertexRecord));
    c.active = (VertexRecord **)RwMalloc(v * sizeof(VertexRecord *));
    void *triangleBlock = RwMalloc(TriangleRecords::Bytes(t));
    if (triangleBlock != nullptr) c.triangles.LayOut(triangleBlock, t);
    RpCollisionTree *tree = nullptr;
    if (c.vertexRecords != nullptr && c.active != nullptr && triangleBlock != nullptr) {
        for (RwInt32 i = 0; i < numVertices; ++i) c.vertexRecords[i] = {&vertices[i], 0, 0.0f};
        for (RwInt32 i = 0; i < numTriangles; ++i) {
            const RwUInt16 *v = triangles[i].vertIndex;
            c.triangles.triangle[i] = &triangles[i];
            for (int a = 0; a < 3; ++a) {
                const RwUInt32 axis = kAxes[a];
                const RwReal p = rpCollisionCoord(vertices[v[0]], axis), q = rpCollisionCoord(vertices[v[1]], axis),
                             w = rpCollisionCoord(vertices[v[2]], axis);
                c.triangles.low[a][i] = std::min({p, q, w});
                c.triangles.high[a][i] = std::max({p, q, w});
            }
        }
        c.numTriangles = numTriangles;
        if (numVertices > 0) RwBBoxCalculate(&c.box, vertices, numVertices);
        TempNode *root = Subdivide(c);
        if (root != nullptr) {
            const RwUInt32 leaves = CountLeaves(root);
            tree = RpCollisionTreeAlloc(leaves);
            if (tree != nullptr) {
                Packer packer{tree};
                RwUInt8 kind;
                RwUInt16 index;
                packer.Place(root, kind, index);
                for (RwInt32 i = 0; i < numTriangles; ++i) map[i] = (RwUInt16)(c.triangles.triangle[i] - triangles);
            }
            FreeTemp(root);
        }
    }
    RwFree(triangleBlock);
    RwFree(c.active);
    RwFree(c.vertexRecords);
    return tree;
}

RpCollisionData *RpCollisionDataCreate(RwInt32 numVertices, const RwVector3 *vertices, RwInt32 numTriangles,
                                       const RpGeometryTriangle *triangles)
{
    const size_t bytes = sizeof(RpCollisionData) + 2 * (size_t)std::max(numTriangles, 0);
    auto *data = (RpCollisionData *)RwMalloc(bytes);
    if (data == nullptr) {
        rpCollisionReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    data->flags = 0;
    data->numMapEntries = (RwUInt32)std::max(numTriangles, 0);
    data->map = (RwUInt16 *)(void *)(data + 1);
    data->tree = RpCollisionTreeBuild(numVertices, vertices, numTriangles, triangles, data->map);
    if (data->tree == nullptr) {
        RwFree(data);
        return nullptr;
    }
    return data;
}

RpWorldSector *RpCollisionWorldSectorBuildData(RpWorldSector *sector, RpCollisionBuildParam * /*param*/)
{
    RpCollisionWorldSectorDestroyData(sector);
    if (sector->numPolygons == 0 || sector->polygons == nullptr) return sector;
    const size_t bytes = sizeof(RpGeometryTriangle) * sector->numPolygons;
    auto *triangles = (RpGeometryTriangle *)RwMalloc(bytes);
    if (triangles == nullptr) {
        rpCollisionReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    for (RwUInt32 i = 0; i < sector->numPolygons; ++i) {
        const RpSectorPolygon &p = sector->polygons[i];
        triangles[i] = {{p.vertIndex[0], p.vertIndex[1], p.vertIndex[2]}, 0};
    }
    RpCollisionData *data = RpCollisionDataCreate(sector->numVertices, sector->vertices, sector->numPolygons, triangles);
    RwFree(triangles);
    rpCollisionSectorData(sector) = data;
    return data != nullptr ? sector : nullptr;
}

RpWorld *RpCollisionWorldBuildData(RpWorld *world, RpCollisionBuildParam *param)
{
    struct Walk {
        RpCollisionBuildParam *param;
        bool failed;
    } walk{param, false};
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *data) -> RpWorldSector * {
            auto *w = (Walk *)data;
            if (sector->numPolygons == 0) return sector;
            if (RpCollisionWorldSectorBuildData(sector, w->param) != nullptr) return sector;
            w->failed = true;
            return nullptr;
        },
        &walk);
    return walk.failed ? nullptr : world;
}

RpGeometry *RpCollisionGeometryBuildData(RpGeometry *geometry)
{
    RpCollisionDataDestroy(rpCollisionGeometryData(geometry));
    rpCollisionGeometryData(geometry) = nullptr;
    const RwVector3 *vertices = geometry->numMorphTargets > 0 ? geometry->morphTarget[0].verts : nullptr;
    RpCollisionData *data =
        RpCollisionDataCreate(geometry->numVertices, vertices, geometry->numTriangles, geometry->triangles);
    rpCollisionGeometryData(geometry) = data;
    return data != nullptr ? geometry : nullptr;
}
