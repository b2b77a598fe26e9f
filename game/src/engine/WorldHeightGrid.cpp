#include "game/engine/WorldHeightGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The finest cell (metres) and the most cells along a side: a world over a
// kilometre wide takes larger cells (at most 514 x 514 bands of 8 bytes).
constexpr RwReal kFinestCell = 2.0f;
constexpr int kMostCells = 512;
// A segment is cut into pieces no longer than a cell; one needing more is walked.
constexpr int kMostPieces = 64;
// A triangle test accepts hits up to 1e-5 of a triangle's edges beyond them
// and of a segment's length beyond its ends: the bands and the pieces are
// widened by more than that.
constexpr RwReal kSlack = 0.01f;
constexpr RwReal kRelativeSlack = 1e-4f;
constexpr RwReal kHuge = std::numeric_limits<RwReal>::max();
// A world reaching beyond a thousand kilometres is always walked: its cells'
// arithmetic would lose the triangles.
constexpr RwReal kFarthest = 1e6f;
// A world whose triangles cover its cells more often than this on the whole
// (each large, across most of the grid) is always walked: a grid of it would
// cost seconds to build and tell little.
constexpr size_t kMostCoverPerCell = 32;

RpWorldSector *Collect(RpWorldSector *sector, void *data)
{
    static_cast<std::vector<RpWorldSector *> *>(data)->push_back(sector);
    return sector;
}

bool Finite(const RwVector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Near(const RwVector3 &v)
{
    return std::fabs(v.x) <= kFarthest && std::fabs(v.y) <= kFarthest && std::fabs(v.z) <= kFarthest;
}

// The cell holding coordinate c along an axis of n cells from `origin`, held
// to -1 .. n so that far coordinates convert safely.
int CellOf(RwReal c, RwReal origin, RwReal inverseCell, int n)
{
    const RwReal f = std::floor((c - origin) * inverseCell);
    return f < 0 ? -1 : f >= RwReal(n) ? n : int(f);
}

}  // namespace

WorldHeightGrid::WorldHeightGrid(const RpWorld *world)
{
    std::vector<RpWorldSector *> sectors;
    RpWorldForEachWorldSector(const_cast<RpWorld *>(world), Collect, &sectors);
    RwReal minX = kHuge, maxX = -kHuge, minZ = kHuge, maxZ = -kHuge;
    for (const RpWorldSector *s : sectors) {
        if (s->numPolygons > 0 && (!s->polygons || !s->vertices)) return;
        for (RwInt32 p = 0; p < s->numPolygons; ++p)
            for (const RwUInt16 index : s->polygons[p].vertIndex) {
                if (index >= s->numVertices) return;
                const RwVector3 &v = s->vertices[index];
                if (!Near(v)) return;
                minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
                minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
            }
    }
    usable_ = true;
    if (minX > maxX) return;  // no triangle: every segment is clear
    const double extent = std::max(double(maxX) - minX, double(maxZ) - minZ);
    cell_ = RwReal(std::max<double>(kFinestCell, extent / (kMostCells - 1)));
    inverseCell_ = 1 / cell_;
    // A cell to spare on each side holds the triangles' widened edges.
    x0_ = minX - cell_, z0_ = minZ - cell_;
    nx_ = int((double(maxX) - minX) / cell_) + 3, nz_ = int((double(maxZ) - minZ) / cell_) + 3;
    bands_.assign(size_t(nx_) * size_t(nz_), Band{kHuge, -kHuge});
    size_t cover = kMostCoverPerCell * bands_.size();
    for (const RpWorldSector *s : sectors)
        for (RwInt32 p = 0; p < s->numPolygons; ++p) {
            const RwUInt16 *v = s->polygons[p].vertIndex;
            if (!Mark(s->vertices[v[0]], s->vertices[v[1]], s->vertices[v[2]], &cover)) {
                usable_ = false;
                bands_ = {};
                return;
            }
        }
}

bool WorldHeightGrid::Mark(const RwVector3 &a, const RwVector3 &b, const RwVector3 &c, size_t *cover)
{
    const RwReal lowX = std::min({a.x, b.x, c.x}), highX = std::max({a.x, b.x, c.x});
    const RwReal lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
    const RwReal lowZ = std::min({a.z, b.z, c.z}), highZ = std::max({a.z, b.z, c.z});
    const RwReal slack = kSlack + kRelativeSlack * std::max({highX - lowX, highY - lowY, highZ - lowZ});
    const int i0 = std::max(0, CellOf(lowX - slack, x0_, inverseCell_, nx_));
    const int i1 = std::min(nx_ - 1, CellOf(highX + slack, x0_, inverseCell_, nx_));
    const int j0 = std::max(0, CellOf(lowZ - slack, z0_, inverseCell_, nz_));
    const int j1 = std::min(nz_ - 1, CellOf(highZ + slack, z0_, inverseCell_, nz_));
    const size_t cells = size_t(i1 - i0 + 1) * size_t(j1 - j0 + 1);
    if (cells > *cover) return false;
    *cover -= cells;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            Band &band = bands_[size_t(j) * size_t(nx_) + size_t(i)];
            band.low = std::min(band.low, lowY - slack);
            band.high = std::max(band.high, highY + slack);
        }
    return true;
}

bool WorldHeightGrid::Clear(const RwVector3 &start, const RwVector3 &end) const
{
    if (!usable_ || !Finite(start) || !Finite(end)) return false;
    if (bands_.empty()) return true;
    const RwVector3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    const RwReal across = std::sqrt(d.x * d.x + d.z * d.z);
    const RwReal length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(across * inverseCell_ < RwReal(kMostPieces))) return false;
    const int pieces = std::max(1, int(std::ceil(across * inverseCell_)));
    const RwReal slack = kSlack + kRelativeSlack * length;
    RwVector3 a = start;
    for (int k = 1; k <= pieces; ++k) {
        const RwReal t = RwReal(k) / RwReal(pieces);
        const RwVector3 b = k == pieces ? end : RwVector3{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
        const RwReal lowY = std::min(a.y, b.y) - slack, highY = std::max(a.y, b.y) + slack;
        const int i0 = std::max(0, CellOf(std::min(a.x, b.x) - slack, x0_, inverseCell_, nx_));
        const int i1 = std::min(nx_ - 1, CellOf(std::max(a.x, b.x) + slack, x0_, inverseCell_, nx_));
        const int j0 = std::max(0, CellOf(std::min(a.z, b.z) - slack, z0_, inverseCell_, nz_));
        const int j1 = std::min(nz_ - 1, CellOf(std::max(a.z, b.z) + slack, z0_, inverseCell_, nz_));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const Band &band = bands_[size_t(j) * size_t(nx_) + size_t(i)];
                if (band.low <= highY && band.high >= lowY) return false;
            }
        a = b;
    }
    return true;
}
