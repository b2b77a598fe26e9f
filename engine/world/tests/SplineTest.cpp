// Splines: open and closed curves against a B-spline evaluated here from the
// spline's control points, through the given points at the knots, the
// parameter's wrapping and easing, frames along the curve, errors, and the
// spline chunk through memory and files.
#include <cmath>
#include <cstdio>

#include "WorldPluginsFixture.h"

namespace {

using namespace wt;

// The reference curve is worked out in doubles, so its own rounding stays small beside the
// tolerances given to the spline's RwReal results.
struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must have a length above zero, since the code divides by it without a check.
V Unit(V a) { return (1 / std::sqrt(Dot(a, a))) * a; }
V Of(const RwVector3 &v) { return {v.x, v.y, v.z}; }

// The tolerance is absolute and applies to each component by itself; 0 demands equal values.
void ExpectNear(V got, V want, double tolerance, const std::string &what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The points are the same on every run, and x grows by 2 from one to the next, so no two coincide.
// The sine and cosine keep them off a line and out of a plane, which gives the curve bends to
// compare.
std::vector<RwVector3> Points(int n)
{
    std::vector<RwVector3> p;
    for (int i = 0; i < n; ++i)
        p.push_back(RwVector3{(RwReal)(2 * i), (RwReal)(3 * std::sin(i)), (RwReal)(2 * std::cos(1.7 * i) + 0.5 * i)});
    return p;
}

// The curve's parameter as the spline takes it: wrapped, then eased.
double Parameter(const RpSpline *s, RwInt32 path, double t)
{
    // A negative parameter is mirrored, not wrapped from the end: -0.25 becomes 0.25, not 0.75.
    t = std::fabs(t);
    // An open curve keeps exactly 1, since that is its end point, and wraps only beyond it: 1.25
    // becomes 0.25. A closed curve takes 1 to 0, where it began.
    if (s->nSplineType == rpSPLINETYPECLOSEDLOOPBSPLINE || t > 1) t -= std::trunc(t);
    // Easing comes after wrapping because the formula holds for 0 to 1 only. It maps 0.25 to 0.125
    // and 0.75 to 0.875; the two halves meet at 0.5 with the same slope, and the slope falls to
    // zero at both ends.
    if (path == rpSPLINEPATHNICEENDS) t = t <= 0.5 ? 2 * t * t : -2 * t * t + 4 * t - 1;
    return t;
}

// Value (d = 0), first (1) or second (2) derivative of the uniform cubic
// B-spline over the spline's own control points.
V Curve(const RpSpline *s, RwInt32 path, double t, int d)
{
    const auto *E = (const RwVector3 *)(const void *)(s + 1); // the control points follow the header
    t = Parameter(s, path, t);
    // Each segment blends four consecutive control points, so there are three fewer segments than
    // points.
    const int segments = (int)s->numCtrlPoints - 3;
    // With 5 segments, t = 0.5 gives 2.5: segment 2, halfway along at u = 0.5.
    int seg = (int)(segments * t);
    double u = segments * t - seg;
    // At t = 1 the segment would be one past the last and its four control points would run off
    // the array. The same place on the curve is the last segment at u = 1.
    if (seg >= segments) {
        seg = segments - 1;
        u = 1;
    }
    const double w = 1 - u;
    // Row d holds the four blending weights for that derivative. At u = 0 the first row is 1/6,
    // 4/6, 1/6, 0. The value weights add up to 1 and those of each derivative to 0. Derivatives
    // are taken by u within a segment, not by t, so neither the segment count nor the easing
    // scales them.
    const double b[3][4] = {
        {w * w * w / 6, (3 * u * u * u - 6 * u * u + 4) / 6, (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, u * u * u / 6},
        {-w * w / 2, (3 * u * u - 4 * u) / 2, (-3 * u * u + 2 * u + 1) / 2, u * u / 2},
        {w, 3 * u - 2, 1 - 3 * u, u},
    };
    V sum{0, 0, 0};
    for (int j = 0; j < 4; ++j) sum = sum + b[d][j] * Of(E[seg + j]);
    return sum;
}

class Spline : public WorldPluginsEngine {};

TEST_F(Spline, CurvesPassThroughTheirPointsAndMatchTheirBSpline)
{
    // The smallest counts that creation accepts are here, 4 for an open curve and 1 for a closed
    // one. Ten points is the last count held to the tight tolerance; 17 and 23 lie beyond it.
    const struct {
        RwUInt32 type;
        int n;
        double atKnots; // how close the curve comes to the points (beyond 10 the stencil approximates)
    } cases[] = {
        {rpSPLINETYPEOPENLOOPBSPLINE, 4, 1e-4},    {rpSPLINETYPEOPENLOOPBSPLINE, 7, 1e-4},
        {rpSPLINETYPEOPENLOOPBSPLINE, 10, 1e-4},   {rpSPLINETYPEOPENLOOPBSPLINE, 23, 0.05},
        {rpSPLINETYPECLOSEDLOOPBSPLINE, 1, 1e-4},  {rpSPLINETYPECLOSEDLOOPBSPLINE, 2, 1e-4},
        {rpSPLINETYPECLOSEDLOOPBSPLINE, 3, 1e-4},  {rpSPLINETYPECLOSEDLOOPBSPLINE, 6, 1e-4},
        {rpSPLINETYPECLOSEDLOOPBSPLINE, 10, 1e-4}, {rpSPLINETYPECLOSEDLOOPBSPLINE, 17, 0.05},
    };
    for (const auto &c : cases) {
        const std::string what = (c.type == 1 ? "open " : "closed ") + std::to_string(c.n);
        const std::vector<RwVector3> p = Points(c.n);
        RpSpline *s = RpSplineCreate(c.n, (RwInt32)c.type, p.data());
        ASSERT_NE(s, nullptr) << what;
        EXPECT_EQ(RpSplineGetNumControlPoints(s), c.n);
        // An open curve of n points has n - 1 spans and a closed one n, the last leading back to
        // the first point. Point i therefore lies at i / segments, which reaches 1 only on the
        // open curve.
        const int segments = c.type == rpSPLINETYPEOPENLOOPBSPLINE ? c.n - 1 : c.n;
        for (int i = 0; i < c.n; ++i) {
            RwVector3 at;
            ASSERT_NE(RpSplineEvaluate(s, rpSPLINEPATHSMOOTH, (RwReal)i / segments, &at, nullptr), nullptr);
            ExpectNear(Of(at), Of(p[i]), c.atKnots, what + " knot " + std::to_string(i));
        }
        for (int k = 0; k <= 40; ++k) {
            // The shift of 0, 0.0037 or 0.0074 moves samples off the even steps of 1/40. The last
            // one, k = 40, becomes 1.0037 and so tests wrapping too.
            const RwReal t = k / 40.0f + (k % 3) * 0.0037f;
            for (RwInt32 path : {rpSPLINEPATHSMOOTH, rpSPLINEPATHNICEENDS}) {
                RwVector3 at, tangent;
                ASSERT_EQ(RpSplineEvaluate(s, path, t, &at, &tangent), &at);
                const std::string where = what + " t " + std::to_string(t) + " path " + std::to_string(path);
                ExpectNear(Of(at), Curve(s, path, t, 0), 2e-4, where);
                const V d = Curve(s, path, t, 1);
                // Where the derivative is shorter than 0.1 its direction is too unsteady to
                // compare, and Unit could divide by zero. At the eased ends the check still works,
                // because Curve differentiates by u and does not see the easing's zero slope.
                if (Dot(d, d) > 1e-2) ExpectNear(Of(tangent), Unit(d), 2e-3, where + " tangent");
            }
        }
        RpSplineDestroy(s);
    }
}

TEST_F(Spline, ParametersWrapAndEase)
{
    const std::vector<RwVector3> p = Points(6);
    RpSpline *open = RpSplineCreate(6, rpSPLINETYPEOPENLOOPBSPLINE, p.data());
    RpSpline *closed = RpSplineCreate(6, rpSPLINETYPECLOSEDLOOPBSPLINE, p.data());
    auto at = [](const RpSpline *s, RwInt32 path, RwReal t) {
        RwVector3 v{};
        RpSplineEvaluate(s, path, t, &v, nullptr);
        return Of(v);
    };
    // Each row states that the spline at t on one path gives the same point as at `same` on the
    // other. The eased rows follow from the formula in Parameter, and a parameter that is not a
    // number is taken as the start of the curve.
    const struct {
        const RpSpline *spline;
        RwInt32 path;
        RwReal t, same;
        RwInt32 samePath;
    } cases[] = {
        {open, rpSPLINEPATHSMOOTH, 1.25f, 0.25f, rpSPLINEPATHSMOOTH},
        {open, rpSPLINEPATHSMOOTH, -0.25f, 0.25f, rpSPLINEPATHSMOOTH},
        {closed, rpSPLINEPATHSMOOTH, 1.0f, 0.0f, rpSPLINEPATHSMOOTH},
        {closed, rpSPLINEPATHSMOOTH, 2.75f, 0.75f, rpSPLINEPATHSMOOTH},
        {open, rpSPLINEPATHNICEENDS, 0.25f, 0.125f, rpSPLINEPATHSMOOTH},
        {open, rpSPLINEPATHNICEENDS, 0.75f, 0.875f, rpSPLINEPATHSMOOTH},
        {open, rpSPLINEPATHSMOOTH, NAN, 0.0f, rpSPLINEPATHSMOOTH},
    };
    for (const auto &c : cases) {
        const V a = at(c.spline, c.path, c.t), b = at(c.spline, c.samePath, c.same);
        // Equality can be exact because the parameters and the steps between them, such as 2 *
        // 0.25 * 0.25 = 0.125, have no rounding in binary floating point.
        EXPECT_EQ(a.x, b.x) << c.t;
        EXPECT_EQ(a.y, b.y) << c.t;
        EXPECT_EQ(a.z, b.z) << c.t;
    }
    // The end of an open curve is its last point; its midpoint lies on the middle segment.
    ExpectNear(at(open, rpSPLINEPATHSMOOTH, 1.0f), Of(p[5]), 1e-4, "end");
    RpSplineDestroy(open);
    RpSplineDestroy(closed);
}

TEST_F(Spline, FramesAlongTheCurve)
{
    const std::vector<RwVector3> p = Points(8);
    RpSpline *s = RpSplineCreate(8, rpSPLINETYPECLOSEDLOOPBSPLINE, p.data());
    for (RwReal t : {0.05f, 0.3f, 0.61f, 0.9f}) {
        const V tangent = Unit(Curve(s, rpSPLINEPATHSMOOTH, t, 1)), accel = Curve(s, rpSPLINEPATHSMOOTH, t, 2);
        // The tangent has unit length, so the length of this product is the part of the second
        // derivative that lies across the curve. Its direction serves as up when the caller gives
        // none.
        const V bend = Cross(accel, tangent);
        RwMatrix m;
        const RwReal measure = RpSplineFindMatrix(s, rpSPLINEPATHSMOOTH, t, nullptr, &m);
        const std::string what = "t " + std::to_string(t);
        // The returned measure is in the same per-segment units as Curve. The tolerance is 0.2
        // percent of the value plus a small constant, which keeps it usable where the curve is
        // nearly straight.
        EXPECT_NEAR(measure, std::sqrt(Dot(bend, bend)), 2e-3 * std::sqrt(Dot(bend, bend)) + 1e-3) << what;
        ExpectNear(Of(m.pos), Curve(s, rpSPLINEPATHSMOOTH, t, 0), 2e-4, what);
        ExpectNear(Of(m.at), tangent, 2e-3, what);
        ExpectNear(Of(m.up), Unit(bend), 2e-3, what);
        ExpectNear(Of(m.right), Unit(Cross(Unit(bend), tangent)), 3e-3, what);

        // The given up has length 2, while the expected axes are built from a unit vector, so its
        // length must make no difference.
        const RwVector3 up{0, 0, 2};
        RpSplineFindMatrix(s, rpSPLINEPATHSMOOTH, t, &up, &m);
        const V right = Unit(Cross({0, 0, 1}, tangent));
        ExpectNear(Of(m.at), tangent, 2e-3, what + " up given");
        ExpectNear(Of(m.right), right, 3e-3, what + " up given");
        // The matrix's up is worked out again from the tangent and right, which keeps it
        // perpendicular to the curve even where the given up leans along it.
        ExpectNear(Of(m.up), Unit(Cross(tangent, right)), 3e-3, what + " up given");
    }
    RpSplineDestroy(s);
}

TEST_F(Spline, ControlPointsCanBeMovedAndClonesFollowTheSameCurve)
{
    const std::vector<RwVector3> p = Points(5);
    RpSpline *s = RpSplineCreate(5, rpSPLINETYPEOPENLOOPBSPLINE, p.data());
    const RwVector3 moved{1, 20, -3};
    ASSERT_EQ(RpSplineSetControlPoint(s, 2, &moved), s);
    RwVector3 got, at;
    ASSERT_EQ(RpSplineGetControlPoint(s, 2, &got), &got);
    ExpectNear(Of(got), Of(moved), 0, "stored");
    // Point 2 of 5 on an open curve sits at 2/4, so evaluating at 0.5 must land on the new
    // position.
    RpSplineEvaluate(s, rpSPLINEPATHSMOOTH, 0.5f, &at, nullptr);
    ExpectNear(Of(at), Of(moved), 1e-4, "through the moved point");
    std::snprintf(s->name, sizeof s->name, "jumper");
    RpSpline *clone = RpSplineClone(s);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->name, "jumper");
    RwVector3 again;
    // 0.37 falls between the knots at 0.25 and 0.5, so the comparison covers the shape of the
    // curve and not just a given point.
    RpSplineEvaluate(clone, rpSPLINEPATHSMOOTH, 0.37f, &again, nullptr);
    RpSplineEvaluate(s, rpSPLINEPATHSMOOTH, 0.37f, &at, nullptr);
    ExpectNear(Of(again), Of(at), 0, "clone");
    RpSplineDestroy(s);
    RpSplineDestroy(clone);
}

TEST_F(Spline, ErrorsOfTheModule)
{
    const std::vector<RwVector3> p = Points(4);
    // Too few points is reported as a general error with plugin 0, an unknown kind as one of the
    // spline plugin's own. Three points is one short of the least an open curve takes.
    const struct {
        const char *what;
        RwInt32 n, type;
        RwUInt32 plugin;
        RwInt32 code;
    } cases[] = {
        {"open of 3 points", 3, rpSPLINETYPEOPENLOOPBSPLINE, 0, E_RW_NULLP},
        {"closed of none", 0, rpSPLINETYPECLOSEDLOOPBSPLINE, 0, E_RW_NULLP},
        {"another kind", 4, 3, rwID_SPLINEPLUGIN, E_RP_SPLINE_BADTYPE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RpSplineCreate(c.n, c.type, p.data()), nullptr) << c.what;
        const RwError e = TakeError();
        EXPECT_EQ(e.pluginID, c.plugin) << c.what;
        EXPECT_EQ(e.errorCode, c.code) << c.what;
    }
    RpSpline *s = RpSplineCreate(4, rpSPLINETYPEOPENLOOPBSPLINE, p.data());
    RwVector3 v;
    // Four points have indices 0 to 3, so 4 here and -1 below are the nearest indices outside the
    // range.
    EXPECT_EQ(RpSplineGetControlPoint(s, 4, &v), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(RpSplineSetControlPoint(s, -1, &v), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(RpSplineEvaluate(s, 12, 0.5f, &v, nullptr), nullptr);
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, (RwUInt32)rwID_SPLINEPLUGIN);
    EXPECT_EQ(e.errorCode, E_RP_SPLINE_BADTYPE);
    RwMatrix m;
    // On success the result is a length and cannot be negative, so -1 is free to signal failure.
    EXPECT_EQ(RpSplineFindMatrix(s, 9, 0.5f, nullptr, &m), -1.0f);
    EXPECT_EQ(TakeError().errorCode, E_RP_SPLINE_BADTYPE);
    RpSplineDestroy(s);
}

class SplineStream : public Spline {
protected:
    // Null comes back both when no spline chunk is found and when its contents are refused, so a
    // caller cannot tell the two apart.
    static RpSpline *ReadBytes(const Bytes &bytes)
    {
        Reader reader(bytes, rwID_SPLINE);
        return reader.found() ? RpSplineStreamRead(*reader) : nullptr;
    }
};

TEST_F(SplineStream, OpenAndClosedSplinesReadBackAndRewriteByteForByte)
{
    for (RwInt32 type : {rpSPLINETYPEOPENLOOPBSPLINE, rpSPLINETYPECLOSEDLOOPBSPLINE}) {
        const std::vector<RwVector3> p = Points(12);
        RpSpline *s = RpSplineCreate(12, type, p.data());
        std::snprintf(s->name, sizeof s->name, "path%d", type);
        const Bytes bytes = Written([&](RwStream *st) { RpSplineStreamWrite(s, st); });
        // The chunk is a 12-byte header, a 40-byte fixed part and 12 points of 12 bytes, 196 in
        // all. RpSplineStreamGetSize leaves the header out and gives 184.
        ASSERT_EQ(bytes.size(), 12u + 40 + 12 * 12);
        EXPECT_EQ(RpSplineStreamGetSize(s), 40u + 12 * 12);
        EXPECT_EQ(Get32(bytes, 0), (RwUInt32)rwID_SPLINE);
        EXPECT_EQ(Get32(bytes, 8), (RwUInt32)rwLIBRARYVERSION);
        // Inside the fixed part the point count is at 32 and the kind at 36; the damaged chunks of
        // the next test are made at these offsets.
        EXPECT_EQ(Get32(bytes, 12 + 32), 12u);
        EXPECT_EQ(Get32(bytes, 12 + 36), (RwUInt32)type);
        RpSpline *read = ReadBytes(bytes);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->name, s->name);
        RwVector3 a, b;
        RpSplineEvaluate(read, rpSPLINEPATHSMOOTH, 0.42f, &a, nullptr);
        RpSplineEvaluate(s, rpSPLINEPATHSMOOTH, 0.42f, &b, nullptr);
        ExpectNear(Of(a), Of(b), 0, "read");
        EXPECT_EQ(Written([&](RwStream *st) { RpSplineStreamWrite(read, st); }), bytes);
        RpSplineDestroy(read);
        RpSplineDestroy(s);
    }
}

TEST_F(SplineStream, FilesSaveAndLoadAndBadChunksAreRefused)
{
    const std::vector<RwVector3> p = Points(5);
    RpSpline *s = RpSplineCreate(5, rpSPLINETYPEOPENLOOPBSPLINE, p.data());
    const std::string path = ::testing::TempDir() + "kv_spline_test.spl";
    ASSERT_TRUE(RpSplineSave(s, path.c_str()));
    RpSpline *loaded = RpSplineLoad(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RpSplineGetNumControlPoints(loaded), 5);
    RpSplineDestroy(loaded);
    const Bytes bytes = Written([&](RwStream *st) { RpSplineStreamWrite(s, st); });
    RpSplineDestroy(s);

    Bytes newer = bytes;
    // Offset 8 is the version word of the chunk header; the rest of the bytes stay good, so only
    // the version can cause the refusal.
    Set32(newer, 8, 0x311);
    // The file saved earlier is overwritten. If it cannot be opened, the good one stays, the load
    // succeeds and the next check fails, so the problem does not pass unnoticed.
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(newer.data(), 1, newer.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(RpSplineLoad(path.c_str()), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADVERSION);
    std::remove(path.c_str());

    // Offsets count from the start of the chunk, header included. Five points fill a body of 40 +
    // 60 = 100 bytes, so a count of 6 needs 112 and overruns by exactly one point.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {"count overrunning the chunk", 12 + 32, 0xFFFFFFFFu},
        {"one point too many", 12 + 32, 6},
        {"closed of no points", 12 + 32, 0},
        {"another kind", 12 + 36, 7},
    };
    for (const auto &c : cases) {
        Bytes b = bytes;
        Set32(b, c.at, c.value);
        // The sample is an open spline, which no points would also break for being under its
        // minimum. Changing the kind as well makes this the closed spline the case describes.
        if (c.value == 0) Set32(b, 12 + 36, rpSPLINETYPECLOSEDLOOPBSPLINE);
        EXPECT_EQ(ReadBytes(b), nullptr) << c.what;
    }
    // Forty bytes hold the header and only 28 of the 40 bytes of the fixed part, so the read ends
    // before the point count.
    EXPECT_EQ(ReadBytes(Bytes(bytes.begin(), bytes.begin() + 40)), nullptr) << "short head";
    TakeError();
}

}  // namespace
