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

// A triangle thinner than this, as its area to its longest edge squared,
// clears no segment.
constexpr double kThinnest = 1e-6;

struct Vec3d {
    double x, y, z;
};
Vec3d ToDouble(const RwVector3 &v) { return {v.x, v.y, v.z}; }
Vec3d Minus(const Vec3d &a, const Vec3d &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d Plus(const Vec3d &a, const Vec3d &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d Scaled(const Vec3d &a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3d Cross(const Vec3d &a, const Vec3d &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3d &a, const Vec3d &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Dot(const double a[3], const Vec3d &b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }
double Length(const Vec3d &a) { return std::sqrt(Dot(a, a)); }
void Put(double out[3], const Vec3d &v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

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
    bands_.assign(size_t(nx_) * size_t(nz_), Band{kHuge, -kHuge, 0, 0});
    size_t cover = kMostCoverPerCell * bands_.size();
    size_t count = 0;
    for (const RpWorldSector *s : sectors)
        for (RwInt32 p = 0; p < s->numPolygons; ++p, ++count) {
            const RwUInt16 *v = s->polygons[p].vertIndex;
            if (!Mark(s->vertices[v[0]], s->vertices[v[1]], s->vertices[v[2]], &cover)) {
                usable_ = false;
                bands_ = {};
                return;
            }
        }

    // Each cell's triangles, counted first and then filled in, in the cells
    // the bands were widened over.
    triangles_.reserve(count);
    boxes_.reserve(count);
    std::vector<uint32_t> cellFirst(bands_.size() + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t index = 0;
        for (const RpWorldSector *s : sectors)
            for (RwInt32 p = 0; p < s->numPolygons; ++p, ++index) {
                const RwUInt16 *v = s->polygons[p].vertIndex;
                const RwVector3 &a = s->vertices[v[0]], &b = s->vertices[v[1]], &c = s->vertices[v[2]];
                if (pass == 1) {
                    Box box;
                    triangles_.push_back(Describe(a, b, c, &box));
                    boxes_.push_back(box);
                }
                const Cells cells = CellsOf(a, b, c);
                for (int j = cells.j0; j <= cells.j1; ++j)
                    for (int i = cells.i0; i <= cells.i1; ++i) {
                        const size_t k = size_t(j) * size_t(nx_) + size_t(i);
                        if (pass == 0)
                            ++cellFirst[k + 1];
                        else
                            cellTriangles_[cellFirst[k]++] = index;
                    }
            }
        if (pass == 0) {
            for (size_t k = 1; k < cellFirst.size(); ++k) cellFirst[k] += cellFirst[k - 1];
            cellTriangles_.resize(cellFirst.back());
        } else {
            // Filling moved each cell's start to the next cell's.
            for (size_t k = 0; k < bands_.size(); ++k) {
                bands_[k].first = k == 0 ? 0 : cellFirst[k - 1];
                bands_[k].end = cellFirst[k];
            }
        }
    }
}

WorldHeightGrid::Cells WorldHeightGrid::CellsOf(const RwVector3 &a, const RwVector3 &b, const RwVector3 &c) const
{
    const RwReal lowX = std::min({a.x, b.x, c.x}), highX = std::max({a.x, b.x, c.x});
    const RwReal lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
    const RwReal lowZ = std::min({a.z, b.z, c.z}), highZ = std::max({a.z, b.z, c.z});
    const RwReal slack = kSlack + kRelativeSlack * std::max({highX - lowX, highY - lowY, highZ - lowZ});
    return {std::max(0, CellOf(lowX - slack, x0_, inverseCell_, nx_)),
            std::min(nx_ - 1, CellOf(highX + slack, x0_, inverseCell_, nx_)),
            std::max(0, CellOf(lowZ - slack, z0_, inverseCell_, nz_)),
            std::min(nz_ - 1, CellOf(highZ + slack, z0_, inverseCell_, nz_)), slack};
}

bool WorldHeightGrid::Mark(const RwVector3 &a, const RwVector3 &b, const RwVector3 &c, size_t *cover)
{
    const RwReal lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
    const auto [i0, i1, j0, j1, slack] = CellsOf(a, b, c);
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
    if (++question_ == 0) {
        for (Box &box : boxes_) box.asked = 0;
        question_ = 1;
    }
    const double low[3] = {std::min(start.x, end.x) - double(slack), std::min(start.y, end.y) - double(slack),
                           std::min(start.z, end.z) - double(slack)};
    const double high[3] = {std::max(start.x, end.x) + double(slack), std::max(start.y, end.y) + double(slack),
                            std::max(start.z, end.z) + double(slack)};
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
                const size_t cell = size_t(j) * size_t(nx_) + size_t(i);
                const Band &band = bands_[cell];
                if (!(band.low <= highY && band.high >= lowY)) continue;
                for (uint32_t k = band.first; k < band.end; ++k) {
                    const uint32_t t = cellTriangles_[k];
                    Box &box = boxes_[t];
                    if (box.asked == question_) continue;
                    box.asked = question_;
                    bool apart = false;
                    for (int axis = 0; axis < 3; ++axis)
                        apart = apart || box.low[axis] - double(box.slack) > high[axis] ||
                                box.high[axis] + double(box.slack) < low[axis];
                    if (!apart && MayMeet(triangles_[t], box.slack, start, end, slack)) return false;
                }
            }
        a = b;
    }
    return true;
}

WorldHeightGrid::Triangle WorldHeightGrid::Describe(const RwVector3 &a, const RwVector3 &b, const RwVector3 &c,
                                                    Box *box)
{
    const Vec3d p[3] = {ToDouble(a), ToDouble(b), ToDouble(c)};
    Triangle t{};
    double longest = 0;
    for (int k = 0; k < 3; ++k) longest = std::max(longest, Length(Minus(p[(k + 1) % 3], p[k])));
    *box = {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
            {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})},
            RwReal(kSlack + kRelativeSlack * longest), 0};
    const Vec3d n = Cross(Minus(p[1], p[0]), Minus(p[2], p[0]));
    const double area = Length(n);
    // A sliver's plane and edge directions are too rough to clear anything by.
    t.always = !(area > kThinnest * longest * longest);
    if (t.always) return t;
    const Vec3d unit = Scaled(n, 1 / area);
    Put(t.normal, unit);
    t.offset = Dot(unit, p[0]);
    for (int k = 0; k < 3; ++k) {
        const Vec3d inward = Cross(unit, Minus(p[(k + 1) % 3], p[k]));
        const Vec3d e = Scaled(inward, 1 / Length(inward));
        Put(t.edgeNormal[k], e);
        t.edgeOffset[k] = Dot(e, p[k]);
    }
    return t;
}

// The walk's test hits a triangle's plane at most 1e-5 of the segment's
// length beyond its ends, and the triangle at most 1e-5 of its longest edge
// beyond each edge; `slack` (the segment's) and the triangle's own are ten
// times that, and a centimetre more. A hit lies on the plane within the
// segment's slack of the segment: inside the slab of the plane the segment
// crosses, and there within both slacks of every edge (and so of the
// triangle's box).
bool WorldHeightGrid::MayMeet(const Triangle &t, RwReal triangleSlack, const RwVector3 &start, const RwVector3 &end,
                              RwReal slack)
{
    if (t.always) return true;
    const Vec3d s = ToDouble(start), e = ToDouble(end);
    const double d0 = Dot(t.normal, s) - t.offset, d1 = Dot(t.normal, e) - t.offset;
    const double m = slack;
    if ((d0 > m && d1 > m) || (d0 < -m && d1 < -m)) return false;
    // The part of the segment within the slab |d| <= m, as fractions of it.
    double f0 = 0, f1 = 1;
    if (d0 != d1) {
        const double a = (-m - d0) / (d1 - d0), b = (m - d0) / (d1 - d0);
        f0 = std::max(0.0, std::min(a, b));
        f1 = std::min(1.0, std::max(a, b));
    }
    const Vec3d span = Minus(e, s);
    const Vec3d p0 = Plus(s, Scaled(span, f0)), p1 = Plus(s, Scaled(span, f1));
    const double reach = double(slack) + double(triangleSlack);
    for (int k = 0; k < 3; ++k)
        if (Dot(t.edgeNormal[k], p0) - t.edgeOffset[k] < -reach && Dot(t.edgeNormal[k], p1) - t.edgeOffset[k] < -reach)
            return false;
    return true;
}
