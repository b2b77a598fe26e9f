#include "game/engine/WorldHeightGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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
constexpr double kHugeD = std::numeric_limits<double>::infinity();
// How far, relative to the coordinates, a float's cell may stray.
constexpr double kCellRounding = 1e-5;
// A band's height in steps: at most this many steps, each at least this high.
constexpr double kMostSteps = 32000;
constexpr double kFinestStep = 1e-3;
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

// Where the triangle's part over the rectangle low..high (x, z) lies in
// height; false when no part of it is over the rectangle. Clipped in
// doubles, whose rounding the bands' slack covers many times over.
bool HeightsWithin(const Vec3d (&corners)[3], const double low[2], const double high[2], double *lowY, double *highY)
{
    // Each clip adds at most one corner to the three.
    Vec3d polygon[7], clipped[7];
    int count = 3;
    for (int k = 0; k < 3; ++k) polygon[k] = corners[k];
    for (int side = 0; side < 4; ++side) {
        const bool onZ = side >= 2, below = side % 2 == 0;
        const double bound = below ? low[onZ] : high[onZ];
        auto inside = [&](const Vec3d &p) { return below ? (onZ ? p.z : p.x) >= bound : (onZ ? p.z : p.x) <= bound; };
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const Vec3d &p = polygon[k], &q = polygon[(k + 1) % count];
            const bool pIn = inside(p), qIn = inside(q);
            if (pIn) clipped[kept++] = p;
            if (pIn != qIn) {
                const double pc = onZ ? p.z : p.x, qc = onZ ? q.z : q.x;
                clipped[kept++] = Plus(p, Scaled(Minus(q, p), (bound - pc) / (qc - pc)));
            }
        }
        count = kept;
        if (count == 0) return false;
        std::copy(clipped, clipped + count, polygon);
    }
    *lowY = *highY = polygon[0].y;
    for (int k = 1; k < count; ++k) *lowY = std::min(*lowY, polygon[k].y), *highY = std::max(*highY, polygon[k].y);
    return true;
}

bool Finite(const RwVector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Near(const RwVector3 &v)
{
    return std::fabs(v.x) <= kFarthest && std::fabs(v.y) <= kFarthest && std::fabs(v.z) <= kFarthest;
}

// The cell holding coordinate c along an axis of n cells from `origin`, held
// to -1 .. n so that far coordinates convert safely. Between 0 and n the
// conversion's truncation is the floor, without floor's library call.
int CellOf(RwReal c, RwReal origin, RwReal inverseCell, int n)
{
    const RwReal f = (c - origin) * inverseCell;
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
    const size_t cells = size_t(nx_) * size_t(nz_);
    // The bands in metres, stored in steps once all are known.
    std::vector<std::pair<RwReal, RwReal>> heights(cells, {kHuge, -kHuge});
    // A point's cell, as CellOf finds it in floats, may lie this much beyond
    // the cell's own bounds.
    const double farthest = std::max({std::fabs(double(x0_)), std::fabs(double(z0_)),
                                      std::fabs(double(x0_) + double(nx_) * cell_),
                                      std::fabs(double(z0_) + double(nz_) * cell_)});
    const double rounding = double(cell_) / 64 + kCellRounding * farthest;

    // Each triangle goes into the cells its box reaches into where the
    // triangle itself does, its edges widened, and widens their bands by
    // the heights of its part above each: a large sloping or slanting
    // triangle no longer fills the bands of every cell around it with its
    // whole height.
    size_t cover = kMostCoverPerCell * cells;
    std::vector<std::pair<uint32_t, uint32_t>> reaches;  // (cell, triangle)
    uint32_t index = 0;
    for (const RpWorldSector *s : sectors)
        for (RwInt32 p = 0; p < s->numPolygons; ++p, ++index) {
            const RwUInt16 *v = s->polygons[p].vertIndex;
            const RwVector3 &a = s->vertices[v[0]], &b = s->vertices[v[1]], &c = s->vertices[v[2]];
            const Cells box = CellsOf(a, b, c);
            const size_t reached = size_t(box.i1 - box.i0 + 1) * size_t(box.j1 - box.j0 + 1);
            if (reached > cover) {
                *this = WorldHeightGrid();
                return;
            }
            cover -= reached;
            Box triangleBox;
            triangles_.push_back(Describe(a, b, c, &triangleBox));
            boxes_.push_back(triangleBox);
            const Vec3d corners[3] = {ToDouble(a), ToDouble(b), ToDouble(c)};
            const double widen = double(box.slack) + rounding;
            for (int j = box.j0; j <= box.j1; ++j)
                for (int i = box.i0; i <= box.i1; ++i) {
                    // The cells on the grid's rim hold everything beyond it.
                    const double low[2] = {i == 0 ? -kHugeD : double(x0_) + double(i) * cell_ - widen,
                                           j == 0 ? -kHugeD : double(z0_) + double(j) * cell_ - widen};
                    const double high[2] = {i == nx_ - 1 ? kHugeD : double(x0_) + double(i + 1) * cell_ + widen,
                                            j == nz_ - 1 ? kHugeD : double(z0_) + double(j + 1) * cell_ + widen};
                    double lowY, highY;
                    if (!HeightsWithin(corners, low, high, &lowY, &highY)) continue;
                    const size_t k = size_t(j) * size_t(nx_) + size_t(i);
                    auto &[bandLow, bandHigh] = heights[k];
                    bandLow = std::min(bandLow, RwReal(lowY) - box.slack);
                    bandHigh = std::max(bandHigh, RwReal(highY) + box.slack);
                    reaches.push_back({uint32_t(k), index});
                }
        }

    // Each cell's triangles, cell after cell, in the order of the world's.
    std::vector<uint32_t> first(cells + 1, 0);
    for (const auto &r : reaches) ++first[r.first + 1];
    for (size_t k = 1; k <= cells; ++k) first[k] += first[k - 1];
    cellTriangles_.resize(reaches.size());
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (const auto &r : reaches) cellTriangles_[next[r.first]++] = r.second;

    // The bands in steps of at least a millimetre over the heights they
    // span, which fit a 16-bit step count with room for the rounding.
    double lowest = kHugeD, highest = -kHugeD;
    for (const auto &[low, high] : heights)
        if (low <= high) lowest = std::min(lowest, double(low)), highest = std::max(highest, double(high));
    const double step = std::max(kFinestStep, (highest - lowest) / kMostSteps);
    base_ = lowest;
    inverseStep_ = 1 / step;
    bands_.assign(cells + 1, Band{std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::min(), 0});
    for (size_t k = 0; k < cells; ++k) {
        const auto &[low, high] = heights[k];
        if (low <= high) {
            bands_[k].low = int16_t(std::floor((low - base_) * inverseStep_) - 1);
            bands_[k].high = int16_t(std::ceil((high - base_) * inverseStep_) + 1);
        }
        bands_[k].first = first[k];
    }
    bands_[cells].first = first[cells];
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

int WorldHeightGrid::Step(RwReal y, int away) const
{
    // Held to the range first, the conversion's truncation gives the
    // floor or ceiling without their library calls.
    constexpr double kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
    const double steps = std::clamp((double(y) - base_) * inverseStep_, kLow, kHigh);
    const int whole = int(steps);
    const int rounded = away < 0 ? whole - (whole > steps) - 1 : whole + (whole < steps) + 1;
    return std::clamp(rounded, int(kLow), int(kHigh));
}

bool WorldHeightGrid::Clear(const RwVector3 &start, const RwVector3 &end) const
{
    if (!usable_ || !Finite(start) || !Finite(end)) return false;
    if (bands_.empty()) return true;
    const RwVector3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    const RwReal across = std::sqrt(d.x * d.x + d.z * d.z);
    const RwReal length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const RwReal cellsAcross = across * inverseCell_;
    if (!(cellsAcross < RwReal(kMostPieces))) return false;
    // The ceiling, by the conversion's truncation, without its library call.
    const int whole = int(cellsAcross);
    const int pieces = std::max(1, whole + (RwReal(whole) < cellsAcross));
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
        const int lowY = Step(std::min(a.y, b.y) - slack, -1), highY = Step(std::max(a.y, b.y) + slack, 1);
        const int i0 = std::max(0, CellOf(std::min(a.x, b.x) - slack, x0_, inverseCell_, nx_));
        const int i1 = std::min(nx_ - 1, CellOf(std::max(a.x, b.x) + slack, x0_, inverseCell_, nx_));
        const int j0 = std::max(0, CellOf(std::min(a.z, b.z) - slack, z0_, inverseCell_, nz_));
        const int j1 = std::min(nz_ - 1, CellOf(std::max(a.z, b.z) + slack, z0_, inverseCell_, nz_));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const size_t cell = size_t(j) * size_t(nx_) + size_t(i);
                const Band &band = bands_[cell];
                if (!(band.low <= highY && band.high >= lowY)) continue;
                for (uint32_t k = band.first, last = bands_[cell + 1].first; k < last; ++k) {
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
