// Spline records: made from points or read from the spline chunk, solved
// once for the control points that put the curve through the points, and
// evaluated from the basis tables.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "RwStreamBounds.h"
#include "SplineInternal.h"

namespace {

constexpr RwUInt32 kHeadBytes = 40; // name, count and kind of the chunk body

void Report(RwInt32 code)
{
    RwError e{rwID_SPLINEPLUGIN, RwErrorCode(code)};
    RwErrorSet(&e);
}

// The control points sit right behind the record in the same allocation, so freeing the record
// frees them too.
RwVector3 *Ctrl(const RpSpline *spline) { return (RwVector3 *)(void *)((RwUInt8 *)spline + sizeof(RpSpline)); }

// Control points beyond the given ones: two for an open curve, three for a closed one.
RwUInt32 Extra(RwUInt32 kind) { return kind == rpSPLINETYPEOPENLOOPBSPLINE ? 2 : kind == rpSPLINETYPECLOSEDLOOPBSPLINE ? 3 : 0; }

RwUInt32 NumPoints(const RpSpline *spline) { return spline->numCtrlPoints - Extra(spline->nSplineType); }

// A record for `n` points of the kind with the header set, or null.
RpSpline *Allocate(uint64_t n, RwUInt32 kind)
{
    if (Extra(kind) == 0) {
        Report(E_RP_SPLINE_BADTYPE);
        return nullptr;
    }
    // Counted in 64 bits because the extra points can carry a 32-bit count past its range:
    // 0xFFFFFFFE points of an open curve would need 0x100000000 control points, which is refused
    // as out of memory.
    const uint64_t count = n + Extra(kind);
    const uint64_t bytes = sizeof(RpSpline) + sizeof(RwVector3) * count;
    auto *spline = count <= UINT32_MAX && bytes <= SIZE_MAX ? (RpSpline *)RwMalloc((size_t)bytes) : nullptr;
    if (spline == nullptr) {
        Report(E_RW_NOMEM);
        return nullptr;
    }
    // Clears the header alone, which leaves points and reserved null. The control points hold
    // nothing usable until they are built or copied in.
    std::memset((void *)spline, 0, sizeof(RpSpline));
    spline->tType.type = rpSPLINE;
    spline->numCtrlPoints = (RwUInt32)count;
    spline->nSplineType = kind;
    return spline;
}

RwVector3 *CopyPoints(const RwVector3 *points, RwUInt32 n)
{
    // Room for one point even when n is 0, so that null can mean nothing but a failed allocation.
    auto *copy = (RwVector3 *)RwMalloc(sizeof(RwVector3) * (n > 0 ? n : 1));
    if (copy == nullptr) {
        Report(E_RW_NOMEM);
        return nullptr;
    }
    if (n > 0) std::memcpy(copy, points, sizeof(RwVector3) * n);
    return copy;
}

void Add(RwVector3 &sum, RwReal weight, const RwVector3 &p)
{
    sum.x += weight * p.x;
    sum.y += weight * p.y;
    sum.z += weight * p.z;
}

// Where on the curve a parameter lies: segment, table sample and fraction.
struct Place {
    RwUInt32 segment;
    int sample;
    RwReal fraction;
};

// Turns t into a segment, a table sample and the fraction towards the next sample. An open curve
// through 5 points has 7 control points and 4 segments: t = 0.3 gives x = 1.2, so segment 1, u =
// 0.2 x 256 = 51.2, sample 51 and fraction 0.2.
bool Locate(const RpSpline *spline, RwInt32 pathType, RwReal t, Place &at)
{
    if (pathType != rpSPLINEPATHSMOOTH && pathType != rpSPLINEPATHNICEENDS) {
        Report(E_RP_SPLINE_BADTYPE);
        return false;
    }
    if (!std::isfinite(t)) t = 0.0f; // no place on the curve
    t = std::fabs(t);
    // An open curve keeps t = 1 as its far end, while a closed one wraps it to 0, which is the
    // same point. Larger values lose their whole part on both, 1.25 becoming 0.25.
    if (spline->nSplineType == rpSPLINETYPECLOSEDLOOPBSPLINE || t > 1.0f) t -= std::trunc(t);
    // Two parabolas that meet at 0.5 and have zero slope at 0 and 1, so motion starts and stops
    // gently: 0.25 becomes 0.125 and 0.75 becomes 0.875.
    if (pathType == rpSPLINEPATHNICEENDS) t = t <= 0.5f ? 2 * t * t : -2 * t * t + 4 * t - 1;
    const RwUInt32 last = spline->numCtrlPoints - 4;
    // The end is given as sample 255 with fraction 1, because Combine also reads the next sample
    // and entry 256 is the last in a table.
    if (t == 1.0f) {
        at = Place{last, 255, 1.0f};
        return true;
    }
    const RwReal x = (RwReal)(spline->numCtrlPoints - 3) * t;
    at.segment = (RwUInt32)x;
    const RwReal u = (x - (RwReal)at.segment) * 256.0f;
    at.sample = (int)u;
    at.fraction = u - (RwReal)at.sample;
    // Rounding may carry a parameter just below 1 onto the end.
    if (at.segment > last) at = Place{last, 255, 1.0f};
    if (at.sample > 255) at = Place{at.segment, 255, u - 255.0f};
    return true;
}

// The curve (group 0), its first (1) or second (2) derivative at a place.
RwVector3 Combine(const RpSpline *spline, int group, const Place &at)
{
    // Four neighbouring control points shape a segment, hence the last segment being numCtrlPoints
    // - 4. Derivatives are taken by the position within the segment, and are not scaled by the
    // segment count or by the easing of the path type.
    const RwVector3 *E = Ctrl(spline) + at.segment;
    RwVector3 sum{0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        const RwReal *table = rpSplineBasis(4 * group + 3 - j); // B0 weighs E(s), B3 weighs E(s + 3)
        Add(sum, table[at.sample] + (table[at.sample + 1] - table[at.sample]) * at.fraction, E[j]);
    }
    return sum;
}

RwVector3 Cross(const RwVector3 &a, const RwVector3 &b)
{
    return RwVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

RwVector3 Unit(const RwVector3 &v, const RwVector3 &whenZero)
{
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return whenZero;
    RwVector3 u;
    RwVector3NormalizeUnchecked(&u, &v);
    return u;
}

// Reads a chunk body whose length is at most `limit`.
RpSpline *ReadBody(RwStream *stream, uint64_t limit)
{
    RwUInt8 head[kHeadBytes];
    if (limit < kHeadBytes || RwStreamRead(stream, head, kHeadBytes) != kHeadBytes) {
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    RwUInt32 n, kind;
    std::memcpy(&n, head + 32, 4);
    std::memcpy(&kind, head + 36, 4);
    RwMemNative32(&n, 4);
    RwMemNative32(&kind, 4);
    // The points must fit the chunk before anything is allocated for them.
    const uint64_t bytes = sizeof(RwVector3) * (uint64_t)n;
    // The header check above keeps limit - kHeadBytes from wrapping below zero.
    if (bytes > limit - kHeadBytes || !RwStreamCanSupply(stream, bytes)) {
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    RwVector3 *points = (RwVector3 *)RwMalloc(sizeof(RwVector3) * (n > 0 ? n : 1));
    if (points == nullptr) {
        Report(E_RW_NOMEM);
        return nullptr;
    }
    RpSpline *spline = nullptr;
    if (n == 0 || RwStreamReadReal(stream, &points[0].x, (RwUInt32)bytes)) spline = Allocate(n, kind);
    if (spline != nullptr && RpSplineBuildControlPoints(spline, points) == nullptr) {
        // The points are not attached to the record yet, so it is freed by itself here and the
        // points once, just below.
        RwFree(spline);
        spline = nullptr;
    }
    if (spline == nullptr) {
        RwFree(points);
        return nullptr;
    }
    spline->points = points; // the record keeps the block read
    RWSRCGLOBAL(stringFuncs).vecStrncpy(spline->name, (const RwChar *)head, rpSPLINENAMELENGTH);
    return spline;
}

}  // namespace

// Finds the control points E for which (E[i] + 4 E[i+1] + E[i+2]) / 6 equals points[i], the
// curve's value where a segment begins. The kind and count must already be set in the record. The
// points are read but not kept; storing them is left to the callers.
RpSpline *RpSplineBuildControlPoints(RpSpline *spline, const RwVector3 *points)
{
    const RwUInt32 n = NumPoints(spline);
    const bool open = spline->nSplineType == rpSPLINETYPEOPENLOOPBSPLINE;
    if (rpSplineBasis(0) == nullptr) {
        Report(E_RP_SPLINE_TABLES);
        return nullptr;
    }
    // An open curve needs M4 at least; a closed one at least a point.
    if ((open && n < rpSPLINEMINOPEN) || n == 0) {
        Report(E_RW_NULLP);
        return nullptr;
    }
    RwVector3 *E = Ctrl(spline);
    const RwUInt32 m = n < rpSPLINEMAXSTENCIL ? n : rpSPLINEMAXSTENCIL, h = m / 2;
    if (open) {
        const RwReal *M = rpSplineMatrix((int)m);
        for (RwUInt32 i = 0; i < n; ++i) {
            // Rows of M_m at the ends; beyond 10 points its middle row slides along.
            const RwUInt32 row = i < h ? i : i < n - h ? h : m - n + i;
            // With 20 points, m = 10 and h = 5: point 3 uses row 3 on points 0 to 9, point 12 uses
            // row 5 on points 7 to 16, and point 18 uses row 8 on points 10 to 19. With 10 points
            // or fewer, row i is applied to all of them.
            const RwUInt32 base = i < h ? 0 : i < n - h ? i - h : n - m;
            RwVector3 c{0, 0, 0};
            for (RwUInt32 j = 0; j < m; ++j) Add(c, M[row * m + j], points[base + j]);
            E[i + 1] = c;
        }
        // Mirrored ends are what the matrices were solved for: the first point becomes (4 E[1] + 2
        // E[2]) / 6. They also make the first derivative (E[2] - E[0]) / 2 zero at the start, and
        // likewise at the far end.
        E[0] = E[2];
        E[n + 1] = E[n - 1];
        return spline;
    }
    RwReal w[rpSPLINEMAXSTENCIL];
    rpSplineClosedWeights((int)m, w);
    const RwUInt32 g = (m + 1) / 2;
    for (RwUInt32 i = 0; i < n; ++i) {
        RwVector3 c{0, 0, 0};
        Add(c, w[0], points[i]);
        // The weights are symmetric, so one array serves both directions. For m = 10 this loop
        // takes 5 neighbours ahead and the next takes 4 behind, which with the point itself uses
        // 10 different points; an even m has its farthest neighbour counted once.
        for (RwUInt32 k = 1; k <= h; ++k) Add(c, w[k], points[(i + k) % n]);
        for (RwUInt32 k = 1; k < g; ++k) Add(c, w[k], points[(i + n - k % n) % n]);
        E[i + 1] = c;
    }
    E[0] = E[n];
    // Repeating the first control points joins the last segment smoothly to the first. This line
    // must precede the next: with a single point, E[2] is written here and read there.
    E[n + 1] = E[1];
    E[n + 2] = E[2];
    return spline;
}

RpSpline *RpSplineCreate(RwInt32 numPoints, RwInt32 type, const RwVector3 *points)
{
    if (numPoints < 0) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    RpSpline *spline = Allocate((uint64_t)numPoints, (RwUInt32)type);
    if (spline == nullptr) return nullptr;
    // Building comes first, so too few points or absent tables are refused before a copy is made.
    // On either failure the record owns no points, and freeing the record is enough.
    if (RpSplineBuildControlPoints(spline, points) == nullptr || (spline->points = CopyPoints(points, (RwUInt32)numPoints)) == nullptr) {
        RwFree(spline);
        return nullptr;
    }
    return spline;
}

RwBool RpSplineDestroy(RpSpline *spline)
{
    if (spline->points != nullptr) RwFree(spline->points);
    if (spline->reserved != nullptr) RwFree(spline->reserved);
    RwFree(spline);
    return TRUE;
}

// The clone takes the name too; the reserved pointer stays the original's
// alone (both would free it).
RpSpline *RpSplineClone(const RpSpline *spline)
{
    RpSpline *clone = Allocate(NumPoints(spline), spline->nSplineType);
    if (clone == nullptr) return nullptr;
    clone->points = CopyPoints(spline->points, NumPoints(spline));
    if (clone->points == nullptr) {
        RwFree(clone);
        return nullptr;
    }
    std::memcpy(clone->name, spline->name, rpSPLINENAMELENGTH);
    // The solved control points are copied, not built again, so cloning does not need the basis
    // tables.
    std::memcpy(Ctrl(clone), Ctrl(spline), sizeof(RwVector3) * spline->numCtrlPoints);
    return clone;
}

RwInt32 RpSplineGetNumControlPoints(const RpSpline *spline)
{
    // The count is of the points given, not of the stored control points: 5 for an open curve that
    // stores 7. A kind that is not known gives 0, which makes the index checks of the callers
    // below refuse every index.
    if (Extra(spline->nSplineType) == 0) {
        Report(E_RP_SPLINE_BADTYPE);
        return 0;
    }
    return (RwInt32)NumPoints(spline);
}

RwVector3 *RpSplineGetControlPoint(const RpSpline *spline, RwInt32 index, RwVector3 *point)
{
    if (index < 0 || index >= RpSplineGetNumControlPoints(spline)) {
        RwError e{rwID_SPLINEPLUGIN, RwErrorCode(E_RW_INVALIDPARAM, "control point out of range")};
        RwErrorSet(&e);
        return nullptr;
    }
    *point = spline->points[index];
    return point;
}

RpSpline *RpSplineSetControlPoint(RpSpline *spline, RwInt32 index, const RwVector3 *point)
{
    if (index < 0 || index >= RpSplineGetNumControlPoints(spline)) {
        RwError e{rwID_SPLINEPLUGIN, RwErrorCode(E_RW_INVALIDPARAM, "control point out of range")};
        RwErrorSet(&e);
        return nullptr;
    }
    spline->points[index] = *point;
    // A point influences control points on both sides of it, so the whole set is solved again from
    // the record's own points.
    return RpSplineBuildControlPoints(spline, spline->points);
}

RwVector3 *RpSplineEvaluate(const RpSpline *spline, RwInt32 pathType, RwReal t, RwVector3 *position,
                            RwVector3 *tangent)
{
    Place at;
    if (!Locate(spline, pathType, t, at)) return nullptr;
    *position = Combine(spline, 0, at);
    if (tangent != nullptr) *tangent = Unit(Combine(spline, 1, at), RwVector3{0, 1, 0});
    return position;
}

// Builds a frame that looks along the curve and returns the length of the part of the second
// derivative that is perpendicular to the forward direction. A length cannot be negative, so -1
// marks failure, and the matrix is then untouched.
RwReal RpSplineFindMatrix(const RpSpline *spline, RwInt32 pathType, RwReal t, const RwVector3 *up, RwMatrix *matrix)
{
    Place at;
    if (!Locate(spline, pathType, t, at)) return -1.0f;
    const RwVector3 position = Combine(spline, 0, at);
    const RwVector3 forward = Unit(Combine(spline, 1, at), RwVector3{0, 0, 1});
    const RwVector3 bend = Cross(Combine(spline, 2, at), forward);
    const RwReal curvature = RwVector3Length(&bend);
    RwVector3 upward = up != nullptr ? Unit(*up, RwVector3{0, 1, 0}) : Unit(bend, RwVector3{0, 1, 0});
    const RwVector3 right = Unit(Cross(upward, forward), RwVector3{1, 0, 0});
    // A given up vector may lean along the curve, so it is replaced by one square to both other
    // axes. The bend needs no such step, being a cross product with forward already. With forward
    // z and up y, right is x and up comes back as y.
    if (up != nullptr) upward = Unit(Cross(forward, right), RwVector3{0, 1, 0});
    matrix->right = right;
    matrix->up = upward;
    matrix->at = forward;
    matrix->pos = position;
    matrix->flags = 0;
    return curvature;
}

RwUInt32 RpSplineStreamGetSize(const RpSpline *spline)
{
    // The body alone, without the chunk header: 5 points give 40 + 60 = 100 bytes. It must match
    // what RpSplineStreamWrite puts after the header, since RpSplineLoad passes the stored length
    // to ReadBody as its limit.
    return kHeadBytes + (RwUInt32)sizeof(RwVector3) * (RwUInt32)RpSplineGetNumControlPoints(spline);
}

// Expects the stream to be past the chunk header already, although RpSplineStreamWrite writes one.
// The chunk's length is not known here, so the points are checked just against what the stream can
// supply.
RpSpline *RpSplineStreamRead(RwStream *stream) { return ReadBody(stream, UINT64_MAX); }

const RpSpline *RpSplineStreamWrite(const RpSpline *spline, RwStream *stream)
{
    const RwInt32 n = RpSplineGetNumControlPoints(spline); // 0 (with the error) for another kind
    RwUInt8 head[kHeadBytes];
    std::memcpy(head, spline->name, rpSPLINENAMELENGTH);
    RwUInt32 words[2] = {(RwUInt32)n, spline->nSplineType};
    // Swaps the words in place where the machine's byte order needs it, so the code below goes on
    // using n and not words[0].
    RwMemLittleEndian32(words, sizeof words);
    std::memcpy(head + 32, words, sizeof words);
    if (!RwStreamWriteChunkHeader(stream, rwID_SPLINE, RpSplineStreamGetSize(spline), rwLIBRARYVERSION) ||
        !RwStreamWrite(stream, head, kHeadBytes))
        return nullptr;
    if (n == 0) return Extra(spline->nSplineType) != 0 ? spline : nullptr;
    return RwStreamWriteReal(stream, &spline->points[0].x, (RwUInt32)sizeof(RwVector3) * (RwUInt32)n) ? spline : nullptr;
}

RpSpline *RpSplineLoad(const RwChar *fileName)
{
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, fileName);
    if (stream == nullptr) return nullptr;
    RwUInt32 length = 0;
    // The version is checked by the search: one outside 0x301..0x310 records E_RW_BADVERSION.
    RpSpline *spline = RwStreamFindChunk(stream, rwID_SPLINE, &length, nullptr) ? ReadBody(stream, length) : nullptr;
    RwStreamClose(stream, nullptr);
    return spline;
}

RwBool RpSplineSave(const RpSpline *spline, const RwChar *fileName)
{
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, fileName);
    if (stream == nullptr) return FALSE;
    const bool ok = RpSplineStreamWrite(spline, stream) != nullptr;
    RwStreamClose(stream, nullptr);
    return ok;
}
