// Paths: chains of sub-paths built from moveto, lineto, curveto and close or
// from shapes, with per-point normals, mitres and running lengths for the
// stroker, and the flattening of cubic Bezier segments within the curve
// tolerance. Operations that must grow a point array return NULL when it
// cannot grow.
#include <cstring>

#include "Rt2dState.h"

namespace {

Rt2dState &S = Rt2dGlobals;

// A mitre whose dot product with the incoming normal falls to this is taken
// for two opposite segments: it would be infinitely long (or, with the
// table-driven square roots, merely enormous).
constexpr RwReal kMinMitreDot = 1.0e-3f;

// The Bezier quarter-circle constant.
constexpr RwReal kKappa = 0.5522847771644592f;

// Each level halves the curve, so a segment ends as at most 2^7 = 128 lines.
constexpr RwInt32 kFlattenDepth = 7;

struct Vec {
    RwReal x, y;
};

// The mitre of incoming normal a and outgoing normal b: (a + b) / (a . (a + b)),
// whose dot product with either unit normal is 1. Where none exists, the
// outgoing normal (or, when that is zero, the incoming one).
Vec Mitre(Vec a, Vec b)
{
    // With a = (0, -1) and b = (-1, 0), s is (-1, -1) and dot is 1, so the mitre is (-1, -1):
    // longer than a unit normal, because a corner lies further out than an edge. Opposite normals
    // give dot 0 and fall through to b. A zero a also gives dot 0, which is how a point that has
    // no normal yet takes over its neighbour's.
    const Vec s = {a.x + b.x, a.y + b.y};
    const RwReal dot = a.x * s.x + a.y * s.y;
    if (dot > kMinMitreDot) return {s.x / dot, s.y / dot};
    return b.x != 0.0f || b.y != 0.0f ? b : a;
}

Vec NormalOf(const Rt2dPathPoint &p) { return {p.nx, p.ny}; }

void SetNormal(Rt2dPathPoint &p, Vec n)
{
    p.nx = n.x;
    p.ny = n.y;
}

// Fills a new point that follows `prev` with the unit normal of the segment
// from prev to it (right of travel) and its running length. A zero-length
// segment keeps the previous normal.
void FillSegmentPoint(Rt2dPathPoint &point, const Rt2dPathPoint &prev, RwUInt32 kind, RwReal x, RwReal y)
{
    // A step of (3, 4) gives q = 25, the normal (0.8, -0.6) and 5 more units of running length.
    const RwReal dx = x - prev.x, dy = y - prev.y;
    const RwReal q = dx * dx + dy * dy;
    point.kind = kind;
    point.x = x;
    point.y = y;
    // The test keeps a zero q away from the inverse square root. A repeated point then adds
    // nothing to the length, and its inherited normal lets the next joint be mitred as if the
    // point were not there.
    if (q > 0.0f) {
        const RwReal r = RwInvSqrt(q);
        point.nx = dy * r;
        point.ny = -dx * r;
    } else {
        point.nx = prev.nx;
        point.ny = prev.ny;
    }
    point.length = prev.length + RwSqrt(q);
}

// The zero normal is provisional: a single point has no direction, and the first line added after
// it supplies one.
Rt2dPath *AppendMoveto(Rt2dPath *subPath, RwReal x, RwReal y)
{
    Rt2dPathPoint *p = (Rt2dPathPoint *)RwArrayAddEntry(subPath->points);
    if (p == nullptr) return nullptr;
    *p = Rt2dPathPoint{rt2dPATHMOVETO, x, y, 0.0f, 0.0f, 0.0f};
    return subPath;
}

// Stores the two control points and the end point as three consecutive curveto points. Their
// normals and lengths follow the control polygon, and no joint is mitred here; flattening works
// out new ones for the lines that replace the curve.
Rt2dPath *AppendCurve(Rt2dPath *subPath, const Vec (&c)[3])
{
    // An empty sub-path starts at the first control point, so that the curve has a start and the
    // index n - 4 below stays at 0 or more.
    if (Rt2dPathCount(subPath) == 0 && !AppendMoveto(subPath, c[0].x, c[0].y)) return nullptr;
    if (RwArrayAddEntries(subPath->points, 3) == nullptr) return nullptr;
    // Fetched after the entries are added, so it stays right if growing moves the array.
    Rt2dPathPoint *pts = Rt2dPathPoints(subPath);
    const RwInt32 n = Rt2dPathCount(subPath);
    // Ascending order matters: each point takes its direction, length and fallback normal from the
    // one filled just before it.
    for (RwInt32 i = 0; i < 3; ++i) FillSegmentPoint(pts[n - 3 + i], pts[n - 4 + i], rt2dPATHCURVETO, c[i].x, c[i].y);
    subPath->flat = 0;
    return subPath;
}

// Drops the scratch path's own points for a flattening. Its chained records
// (only a caller that built a path in it has any) stay until it is next
// emptied, so a chain being drawn from it is never freed under the walk.
void ResetScratch()
{
    Rt2dPath *scratch = S.scratchPath;
    RwArrayEmpty(scratch->points);
    scratch->closed = 0;
    scratch->flat = 1;
}

struct Bezier {
    Vec p[4];
};

// Appends lines from the end of destination to b.p[3]. The start b.p[0] is not written, so it must
// already be the last point there. The tolerance is a squared distance.
bool FlattenBezier(Rt2dPath *destination, const Bezier &b, RwInt32 depth, RwReal tolerance)
{
    // Out of halvings: the remaining piece becomes one line, however curved it still is.
    if (depth - 1 < 0) return Rt2dSubPathLineto(destination, b.p[3].x, b.p[3].y) != nullptr;
    const Vec c = {b.p[3].x - b.p[0].x, b.p[3].y - b.p[0].y};
    const RwReal cc = c.x * c.x + c.y * c.y;
    bool near = true;
    for (RwInt32 i = 1; i <= 2 && near; ++i) {
        const Vec d = {b.p[i].x - b.p[0].x, b.p[i].y - b.p[0].y};
        const RwReal dc = d.x * c.x + d.y * c.y;
        // Compares the control point's squared distance from the chord with the tolerance,
        // multiplied through by cc to avoid a division. For chord (10, 0), d = (3, 2) and
        // tolerance 5, (13 - 5) * 100 = 800 is below 30 * 30 = 900, so the point is near; with
        // tolerance 1 it is 1200 and the curve is split. A chord of zero length compares 0 < 0 and
        // is split, which keeps loops from collapsing.
        near = (d.x * d.x + d.y * d.y - tolerance) * cc < dc * dc;
    }
    if (near) return Rt2dSubPathLineto(destination, b.p[3].x, b.p[3].y) != nullptr;
    auto mid = [](Vec a, Vec e) { return Vec{0.5f * (a.x + e.x), 0.5f * (a.y + e.y)}; };
    const Vec l1 = mid(b.p[0], b.p[1]), h = mid(b.p[1], b.p[2]), r2 = mid(b.p[2], b.p[3]);
    const Vec l2 = mid(l1, h), r1 = mid(h, r2);
    const Vec m = mid(l2, r1);
    // De Casteljau halves meeting at m. The first must be written before the second, since each
    // line starts at the last point written; a failure in the first skips the second.
    return FlattenBezier(destination, Bezier{{b.p[0], l1, l2, m}}, depth - 1, tolerance) &&
           FlattenBezier(destination, Bezier{{m, r1, r2, b.p[3]}}, depth - 1, tolerance);
}

// The box is min x, min y, max x, max y and must already hold a point or a valid range. Because of
// the else, a point that lowers a minimum is not tried against the maximum, so an inverted
// starting box would come out wrong.
void Widen(RwReal box[4], const Rt2dPathPoint &p)
{
    if (p.x < box[0])
        box[0] = p.x;
    else if (p.x > box[2])
        box[2] = p.x;
    if (p.y < box[1])
        box[1] = p.y;
    else if (p.y > box[3])
        box[3] = p.y;
}

// Replaces the points alone; flags and links are left to the caller. A failed add leaves the
// destination emptied.
Rt2dPath *CopyPoints(Rt2dPath *destination, const Rt2dPath *source)
{
    const RwInt32 n = Rt2dPathCount(source);
    RwArrayEmpty(destination->points);
    if (n > 0) {
        void *to = RwArrayAddEntries(destination->points, n);
        if (to == nullptr) return nullptr;
        std::memcpy(to, Rt2dPathPoints(source), sizeof(Rt2dPathPoint) * (size_t)n);
    }
    return destination;
}

}  // namespace

RwBool Rt2dPathModuleOpen(void)
{
    // The free list has to exist before the scratch path, which is allocated from it like other
    // path records.
    S.pathFreeList = RwFreeListCreate((RwInt32)sizeof(Rt2dPath), 20, 0);
    S.scratchPath = S.pathFreeList != nullptr ? Rt2dPathCreate() : nullptr;
    return TRUE;
}

void Rt2dPathModuleClose(void)
{
    // The scratch path hands its record back to the free list, so it must go before the list does.
    if (S.scratchPath != nullptr) Rt2dPathDestroy(S.scratchPath);
    S.scratchPath = nullptr;
    if (S.pathFreeList != nullptr) RwFreeListDestroy(S.pathFreeList);
    S.pathFreeList = nullptr;
}

// The new record is a chain of one and its own current sub-path. It counts as flat until a curve
// is appended.
Rt2dPath *Rt2dPathCreate(void)
{
    Rt2dPath *path = (Rt2dPath *)RwFreeListAllocEntry(S.pathFreeList);
    if (path == nullptr) return nullptr;
    path->points = RwArrayCreate((RwInt32)sizeof(Rt2dPathPoint));
    if (path->points == nullptr) {
        // Without its point array the record is useless, so it goes back to the list instead of
        // leaking.
        RwFreeListFreeEntry(S.pathFreeList, path);
        return nullptr;
    }
    path->closed = 0;
    path->flat = 1;
    path->inset = 0.0f;
    path->next = nullptr;
    path->current = path;
    return path;
}

// Frees this record and those chained after it, so it should be given the head of a chain. The
// link is read before the record is released.
RwBool Rt2dPathDestroy(Rt2dPath *path)
{
    if (path == nullptr) return FALSE;
    while (path != nullptr) {
        Rt2dPath *next = path->next;
        RwArrayDestroy(path->points);
        RwFreeListFreeEntry(S.pathFreeList, path);
        path = next;
    }
    return TRUE;
}

// The head record and its array object survive, so pointers to the path stay valid while pointers
// to later sub-paths do not.
Rt2dPath *Rt2dPathEmpty(Rt2dPath *path)
{
    if (path->next != nullptr) Rt2dPathDestroy(path->next);
    path->next = nullptr;
    RwArrayEmpty(path->points);
    path->closed = 0;
    path->current = path;
    path->flat = 1;
    return path;
}

Rt2dPath *Rt2dPathMoveto(Rt2dPath *path, RwReal x, RwReal y)
{
    Rt2dPath *current = path->current;
    // A current sub-path without points is reused, so a fresh path does not begin with an empty
    // record. Otherwise a new record is linked behind it and made current.
    if (Rt2dPathCount(current) > 0) {
        Rt2dPath *added = Rt2dPathCreate();
        if (added == nullptr) return nullptr;
        current->next = added;
        path->current = current = added;
    }
    return AppendMoveto(current, x, y) ? path : nullptr;
}

// The last point carries the plain unit normal of its incoming segment until another line arrives
// and turns it into a mitre. That is why a joint is finished one call late.
Rt2dPath *Rt2dSubPathLineto(Rt2dPath *subPath, RwReal x, RwReal y)
{
    // A sub-path without points starts where the line would end.
    if (Rt2dPathCount(subPath) == 0) return AppendMoveto(subPath, x, y);
    if (RwArrayAddEntry(subPath->points) == nullptr) return nullptr;
    Rt2dPathPoint *pts = Rt2dPathPoints(subPath);
    const RwInt32 n = Rt2dPathCount(subPath);
    Rt2dPathPoint &prev = pts[n - 2], &point = pts[n - 1];
    // The new point is filled before the previous normal is changed: a zero-length segment copies
    // that normal and needs the unit one, not the mitre.
    FillSegmentPoint(point, prev, rt2dPATHLINETO, x, y);
    // The first segment gives the moveto its normal; later ones mitre the joint.
    SetNormal(prev, n < 3 ? NormalOf(point) : Mitre(NormalOf(prev), NormalOf(point)));
    return subPath;
}

Rt2dPath *Rt2dPathLineto(Rt2dPath *path, RwReal x, RwReal y)
{
    return Rt2dSubPathLineto(path->current, x, y) ? path : nullptr;
}

// With no points yet the offset counts from the origin, and the line only starts the sub-path
// there.
Rt2dPath *Rt2dPathLinetoRelative(Rt2dPath *path, RwReal dx, RwReal dy)
{
    const Rt2dPath *current = path->current;
    const RwInt32 n = Rt2dPathCount(current);
    const Vec last = n > 0 ? Vec{Rt2dPathPoints(current)[n - 1].x, Rt2dPathPoints(current)[n - 1].y} : Vec{0, 0};
    return Rt2dPathLineto(path, last.x + dx, last.y + dy);
}

Rt2dPath *Rt2dPathCurveto(Rt2dPath *path, RwReal x1, RwReal y1, RwReal x2, RwReal y2, RwReal x3, RwReal y3)
{
    const Vec c[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    return AppendCurve(path->current, c) ? path : nullptr;
}

// The three offsets are all measured from the last point before the curve, not from one another.
Rt2dPath *Rt2dPathCurvetoRelative(Rt2dPath *path, RwReal dx1, RwReal dy1, RwReal dx2, RwReal dy2, RwReal dx3,
                                  RwReal dy3)
{
    const Rt2dPath *current = path->current;
    const RwInt32 n = Rt2dPathCount(current);
    const Vec last = n > 0 ? Vec{Rt2dPathPoints(current)[n - 1].x, Rt2dPathPoints(current)[n - 1].y} : Vec{0, 0};
    return Rt2dPathCurveto(path, last.x + dx1, last.y + dy1, last.x + dx2, last.y + dy2, last.x + dx3,
                           last.y + dy3);
}

Rt2dPath *Rt2dSubPathClose(Rt2dPath *subPath)
{
    RwInt32 n = Rt2dPathCount(subPath);
    if (n == 0) return subPath;
    // Both ends are copied by value because the line added below may move the array.
    const Rt2dPathPoint first = Rt2dPathPoints(subPath)[0];
    const Rt2dPathPoint last = Rt2dPathPoints(subPath)[n - 1];
    // A closing line is added only when the ends differ, which avoids a zero-length segment. The
    // comparison is exact, so the shapes below repeat their starting expressions when they return
    // to the start.
    if (first.y - last.y != 0.0f || last.x - first.x != 0.0f) {
        if (!Rt2dSubPathLineto(subPath, first.x, first.y)) return nullptr;
        ++n;
    }
    Rt2dPathPoint *pts = Rt2dPathPoints(subPath);
    // Both ends share the closing mitre.
    const Vec m = Mitre(NormalOf(pts[0]), NormalOf(pts[n - 1]));
    SetNormal(pts[n - 1], m);
    SetNormal(pts[0], m);
    subPath->closed = 1;
    return subPath;
}

Rt2dPath *Rt2dPathClose(Rt2dPath *path)
{
    return Rt2dSubPathClose(path->current) ? path : nullptr;
}

// Runs from (x, y) along w first. With positive w and h the right-of-travel normals point out of
// the rectangle: the first edge has (0, -1). Closing adds the fourth edge, so five points are
// stored.
Rt2dPath *Rt2dPathAddRect(Rt2dPath *path, RwReal x, RwReal y, RwReal w, RwReal h)
{
    const bool ok = Rt2dPathMoveto(path, x, y) && Rt2dPathLineto(path, x + w, y) &&
                    Rt2dPathLineto(path, x + w, y + h) && Rt2dPathLineto(path, x, y + h) && Rt2dPathClose(path);
    return ok ? path : nullptr;
}

Rt2dPath *Rt2dPathAddRoundRect(Rt2dPath *path, RwReal x, RwReal y, RwReal w, RwReal h, RwReal radius)
{
    if (radius <= 0.0f) return Rt2dPathAddRect(path, x, y, w, h);
    // k is the control points' distance from the square corner. For r = 10 it is about 4.48, which
    // puts them 5.52 along the tangent from the arc's end.
    const RwReal r = radius, k = (1.0f - kKappa) * r;
    // Once the arcs use up a whole side there is no straight part left, and its line is dropped.
    const bool wide = 2.0f * r < w, tall = 2.0f * r < h;
    bool ok = Rt2dPathMoveto(path, x + r, y) != nullptr;
    ok = ok && (!wide || Rt2dPathLineto(path, x + w - r, y));
    ok = ok && Rt2dPathCurveto(path, x + w - k, y, x + w, y + k, x + w, y + r);
    ok = ok && (!tall || Rt2dPathLineto(path, x + w, y + h - r));
    ok = ok && Rt2dPathCurveto(path, x + w, y + h - k, x + w - k, y + h, x + w - r, y + h);
    ok = ok && (!wide || Rt2dPathLineto(path, x + r, y + h));
    ok = ok && Rt2dPathCurveto(path, x + k, y + h, x, y + h - k, x, y + h - r);
    ok = ok && (!tall || Rt2dPathLineto(path, x, y + r));
    // Ends exactly on the moveto point, so the close adds no line.
    ok = ok && Rt2dPathCurveto(path, x, y + k, x + k, y, x + r, y);
    ok = ok && Rt2dPathClose(path);
    return ok ? path : nullptr;
}

// Four quarter curves, each running between the middles of two neighbouring sides of the box, with
// the constant scaled by the half width and half height separately.
Rt2dPath *Rt2dPathAddOval(Rt2dPath *path, RwReal x, RwReal y, RwReal w, RwReal h)
{
    const RwReal cx = x + 0.5f * w, cy = y + 0.5f * h;
    const RwReal kx = 0.5f * w * kKappa, ky = 0.5f * h * kKappa;
    const bool ok = Rt2dPathMoveto(path, cx, y) &&
                    Rt2dPathCurveto(path, cx + kx, y, x + w, cy - ky, x + w, cy) &&
                    Rt2dPathCurveto(path, x + w, cy + ky, cx + kx, y + h, cx, y + h) &&
                    Rt2dPathCurveto(path, cx - kx, y + h, x, cy + ky, x, cy) &&
                    Rt2dPathCurveto(path, x, cy - ky, cx - kx, y, cx, y) && Rt2dPathClose(path);
    return ok ? path : nullptr;
}

// Takes the view's corners at the drawing depth back through the inverse mapping, so the rectangle
// fills the view under whatever transform is current. Without a camera the path is left untouched.
RwBool Rt2dPathSetScreenRect(Rt2dPath *path)
{
    if (!Rt2dRefreshMatrices()) return FALSE;
    const RwReal d = Rt2dEffectiveDepth();
    const RwReal a = 0.5f * S.viewWidth * d, b = 0.5f * S.viewHeight * d;
    RwVector3 corners[4] = {{-a, -b, 0.0f}, {-a, b, 0.0f}, {a, b, 0.0f}, {a, -b, 0.0f}};
    RwVector3TransformPoints(corners, corners, 4, &S.fromCamera);
    Rt2dPathEmpty(path);
    const bool ok = Rt2dPathMoveto(path, corners[0].x, corners[0].y) &&
                    Rt2dPathLineto(path, corners[1].x, corners[1].y) &&
                    Rt2dPathLineto(path, corners[2].x, corners[2].y) &&
                    Rt2dPathLineto(path, corners[3].x, corners[3].y) && Rt2dPathClose(path);
    return ok;
}

// Appends to destination rather than replacing its contents, so callers that want a plain copy
// empty it first. On failure the points written so far remain.
Rt2dPath *Rt2dPathFlattenInto(Rt2dPath *destination, Rt2dPath *source)
{
    if (destination == source) return destination;
    const RwReal tolerance = Rt2dGetDeviceTolerance();
    const RwInt32 n = Rt2dPathCount(source);
    for (RwInt32 i = 0; i < n; ++i) {
        const Rt2dPathPoint *pts = Rt2dPathPoints(source);
        // A curve needs the point before it and two more after it.
        if (pts[i].kind == rt2dPATHCURVETO && i > 0 && i + 2 < n) {
            const Bezier b = {{{pts[i - 1].x, pts[i - 1].y},
                               {pts[i].x, pts[i].y},
                               {pts[i + 1].x, pts[i + 1].y},
                               {pts[i + 2].x, pts[i + 2].y}}};
            if (!FlattenBezier(destination, b, kFlattenDepth, tolerance)) return nullptr;
            // Together with the loop's own step this passes the curve's three points.
            i += 2;
            continue;
        }
        Rt2dPathPoint *copy = (Rt2dPathPoint *)RwArrayAddEntry(destination->points);
        if (copy == nullptr) return nullptr;
        *copy = Rt2dPathPoints(source)[i];
    }
    // Closing again recomputes the end mitre from the flattened lines instead of the control
    // polygon.
    if (source->closed && !Rt2dSubPathClose(destination)) return nullptr;
    return destination;
}

// The result is borrowed: when it is the scratch path, the next flattening overwrites it, so it
// has to be used up before then.
Rt2dPath *Rt2dSubPathFlat(Rt2dPath *subPath)
{
    // The scratch path cannot be flattened into itself: it is used as it is.
    if (subPath->flat || subPath == S.scratchPath) return subPath;
    ResetScratch();
    return Rt2dPathFlattenInto(S.scratchPath, subPath);
}

Rt2dPath *Rt2dPathFlattenInPlace(Rt2dPath *path)
{
    for (Rt2dPath *record = path; record != nullptr; record = record->next) {
        if (record->flat || record == S.scratchPath) continue;
        ResetScratch();
        if (!Rt2dPathFlattenInto(S.scratchPath, record)) return nullptr;
        // Set before the copy so that a failed copy leaves a consistent record: empty, flat and
        // open.
        record->flat = 1;
        record->closed = 0;
        if (!CopyPoints(record, S.scratchPath)) return nullptr;
        if (S.scratchPath->closed) record->closed = 1;
    }
    return path;
}

// Measures the flattened lines, since control points can lie well outside the curve. If flattening
// fails the box is returned as it came.
RwReal *Rt2dPathExtendBox(Rt2dPath *subPath, RwReal box[4])
{
    const Rt2dPath *flat = Rt2dSubPathFlat(subPath);
    if (flat == nullptr) return box;
    const Rt2dPathPoint *pts = Rt2dPathPoints(flat);
    for (RwInt32 i = 0, n = Rt2dPathCount(flat); i < n; ++i) Widen(box, pts[i]);
    return box;
}

Rt2dPath *Rt2dPathGetBoundingBox(Rt2dPath *path, Rt2dBox *box)
{
    RwReal bounds[4] = {};
    bool any = false;
    for (Rt2dPath *record = path; record != nullptr; record = record->next) {
        // Each record is measured before the next is flattened, because they may share the scratch
        // path.
        const Rt2dPath *flat = Rt2dSubPathFlat(record);
        if (flat == nullptr || Rt2dPathCount(flat) == 0) continue;
        if (!any) {
            const Rt2dPathPoint &first = Rt2dPathPoints(flat)[0];
            bounds[0] = bounds[2] = first.x;
            bounds[1] = bounds[3] = first.y;
            any = true;
        }
        const Rt2dPathPoint *pts = Rt2dPathPoints(flat);
        for (RwInt32 i = 0, n = Rt2dPathCount(flat); i < n; ++i) Widen(bounds, pts[i]);
    }
    // A path without points has no box: the caller's is left as it was.
    if (any) *box = Rt2dBox{bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1]};
    return path;
}

Rt2dPath *Rt2dScratchPathGet(void)
{
    return Rt2dPathEmpty(S.scratchPath);
}

// The head itself may be freed, so the caller must go on with the returned pointer, which is NULL
// when no record is left. Records without points are kept.
Rt2dPath *Rt2dPathPruneSinglePoints(Rt2dPath *path)
{
    Rt2dPath *first = nullptr, *last = nullptr;
    for (Rt2dPath *record = path; record != nullptr;) {
        Rt2dPath *next = record->next;
        if (Rt2dPathCount(record) == 1) {
            RwArrayDestroy(record->points);
            RwFreeListFreeEntry(S.pathFreeList, record);
        } else {
            // The link is cut and rebuilt from the last record kept, so the chain does not lead
            // through a freed one.
            record->next = nullptr;
            if (last != nullptr)
                last->next = record;
            else
                first = record;
            last = record;
        }
        record = next;
    }
    // The current sub-path may have gone: the first record names the last one
    // kept, so that a later moveto links after the chain instead of into it.
    if (first != nullptr) first->current = last;
    return first;
}

Rt2dPath *Rt2dPathSetInset(Rt2dPath *path, RwReal inset)
{
    for (Rt2dPath *record = path; record != nullptr; record = record->next) record->inset = inset;
    return path;
}

Rt2dPath *Rt2dPathCopyFrom(Rt2dPath *destination, const Rt2dPath *source)
{
    if (destination == source) return destination;
    Rt2dPathEmpty(destination);
    Rt2dPath *target = destination;
    for (const Rt2dPath *record = source; record != nullptr; record = record->next) {
        if (record != source) {
            Rt2dPath *added = Rt2dPathCreate();
            if (added == nullptr) return nullptr;
            target->next = added;
            target = added;
        }
        if (!CopyPoints(target, record)) return nullptr;
        target->closed = record->closed;
        target->flat = record->flat;
    }
    // Later drawing calls continue at the end of the copied chain.
    destination->current = target;
    return destination;
}
