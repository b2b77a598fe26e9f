// Particle fountains drawn on the recording back end: the quads written for
// chosen clocks against the closed form of the seeded random sequence, the
// batches of a large fountain, the two-stream layout, regeneration, and the
// bounding sphere over a whole period.
#include <cmath>

#include "MatFXFixture.h"

namespace {

using namespace mfx;
using namespace wt;

// The atomic's plugin slot holds a pointer to the record, not the record itself, hence the extra
// dereference.
RpParticlesData *Record(const RpAtomic *atomic)
{
    return *(RpParticlesData **)(void *)((RwUInt8 *)atomic + RpAtomicGetPluginOffset(rwID_PARTICLESPLUGIN));
}

// The geometry's slot likewise holds a pointer, to the buffer with the generated particles.
RpParticlesBuffer *Buffer(const RpGeometry *geometry)
{
    return *(RpParticlesBuffer **)(void *)((RwUInt8 *)geometry + RpGeometryGetPluginOffset(rwID_PARTICLESPLUGIN));
}

// The factor is 2^-31, which brings a 31-bit random number into the range 0 to 1. Each call uses
// up one number, so the order of calls decides which value goes where.
RwReal Unit() { return (RwReal)RpRandomNext() * 4.656612873077392578125e-10f; }

// The particles' start data as the seeded sequence gives it: every start
// point, then every velocity, then every start time.
std::vector<RpParticle> Expected(RwUInt32 seed, const RpParticlesData &d, RwUInt32 n)
{
    // Seeding resets the shared generator, so this disturbs any sequence in progress. Three
    // separate passes are needed: one loop filling whole particles would hand out the same numbers
    // in another order.
    RpRandomSetSeed(seed);
    std::vector<RpParticle> p(n);
    for (RpParticle &q : p) {
        // Centred on the emitter: with a width of 2, a random value of 0.75 gives 1.5 - 1 = 0.5.
        const RwReal x = Unit() * d.emitterWidth - 0.5f * d.emitterWidth;
        const RwReal y = Unit() * d.emitterLength - 0.5f * d.emitterLength;
        q.startPosition = {x, y, 0};
    }
    for (RpParticle &q : p) {
        // Drawn in named steps, because the order of calls inside one expression is not fixed by
        // the language.
        const RwReal a = Unit(), b = Unit(), c = Unit();
        const RwReal A = 2 * a - 1, B = 2 * b - 1, sx = d.spread * A, sy = d.spread * B;
        // A and B cover a square, so the sum of squares reaches 2 in its corners; the clamp keeps
        // the edge factor at 1 there.
        const RwReal e = std::min(A * A + B * B, 1.0f);
        // The random part runs from speedMean - speedHalfRange / 2 to speedMean + speedHalfRange /
        // 2. The last factor is 1 in the middle of the spray and 1 + negEdge at its edge.
        const RwReal speed = (c * d.speedHalfRange + (d.speedMean - 0.5f * d.speedHalfRange)) * (1 + d.negEdge * e);
        q.velocity = {sx * speed, sy * speed, (1 - (sx * sx + sy * sy)) * speed};
    }
    for (RpParticle &q : p) q.startTime = Unit() * d.startTimeRange;
    return p;
}

// Common form for a computed particle and one read back from the vertex buffer, so the two can be
// compared field by field.
struct Drawn {
    RwVector3 centre;
    RwUInt32 colour;
    RwReal width, height;
};

// A particle's place, colour and size at `clock`.
Drawn At(const RpParticle &p, const RpParticlesData &d, RwReal clock)
{
    RwReal t = p.startTime + clock;
    // Wraps once, which is enough while start time and clock are each at most one life. With a
    // life of 2, a start time of 1.5 and a clock of 1.9, t is 3.4 and becomes 1.4.
    if (t > d.lifeTime) t -= d.lifeTime;
    // Multiplying by the reciprocal can round differently from t / lifeTime, and the colours
    // derived from it are compared exactly.
    const RwReal a = (1 / d.lifeTime) * t;
    RwUInt32 c[4];
    // The fraction is cut off, not rounded: halfway from 255 to 0 gives 127.5 and so 127.
    for (int k = 0; k < 4; ++k) c[k] = (RwUInt32)(RwInt32)(d.startColor[k] * (1 - a) + d.endColor[k] * a) & 0xFF;
    // The final 0.5 halves the size. With a growth of 2, g runs from 0.5 at birth to 1 at the end
    // of life.
    const RwReal g = (a * (d.growth - 1) + 1) * 0.5f;
    // halfForce already contains the factor one half of the motion formula, so it is multiplied by
    // t squared alone.
    return Drawn{{p.startPosition.x + p.velocity.x * t + d.halfForce.x * t * t,
                  p.startPosition.y + p.velocity.y * t + d.halfForce.y * t * t,
                  p.startPosition.z + p.velocity.z * t + d.halfForce.z * t * t},
                 c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2], g * d.width, d.height * g};
}

// Combines the recorded device calls with the vertex data itself: the calls show how the quads
// were submitted, the captured buffers what was written into them.
class ParticlesRender : public Recorded {
protected:
    void TearDown() override
    {
        if (atomic != nullptr) {
            // The frame has to be fetched while the atomic still exists; destroying the atomic
            // does not destroy its frame.
            RwFrame *frame = RpAtomicGetFrame(atomic);
            RpAtomicDestroy(atomic);
            RwFrameDestroy(frame);
        }
        if (material != nullptr) RpMaterialDestroy(material);
        Recorded::TearDown();
    }
    // A fountain spraying up (+z) against a pull down, with colours and
    // sizes that change over the life.
    void MakeFountain(RwInt32 count)
    {
        material = RpMaterialCreate();
        atomic = RpParticlesAtomicCreate(count, material);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(atomic, nullptr);
        RpParticlesAtomicSetEmitterSize(atomic, 2.0f, 1.0f);
        RpParticlesAtomicSetEmitterAngle(atomic, 30.0f);
        RpParticlesAtomicSetSpeed(atomic, 1.0f, 3.0f, 0.2f);
        RpParticlesAtomicSetParticleSize(atomic, 0.5f, 2.0f, 1.5f);
        RpParticlesAtomicSetLifeTime(atomic, 2.0f);
        const RwVector3 pull{0.5f, 0, -2.0f};
        RpParticlesAtomicSetForce(atomic, &pull);
        const RwRGBA start{255, 0, 10, 255}, end{0, 60, 250, 128};
        RpParticlesAtomicSetColors(atomic, &start, &end);
    }
    // Hands the particle vertex buffer (and with two streams the coordinate
    // buffer) to the test: the pool gives a freed buffer back to the next
    // request of its format and size.
    void CaptureBuffers(bool twoStreams)
    {
        // The order matters. The node gives up its buffers first, the test then asks for ones of
        // the same format and size and returns them, and the new node picks them up from the pool.
        RpParticlesSubmitNodeTerm(nullptr);
        // The sizes hold 2500 quads of 4 vertices: 10000 x 24 = 240000 bytes, or 10000 x 16 =
        // 160000 when the coordinates have their own stream with 10000 x 8 = 80000. Format 0x142
        // is position, diffuse colour and one coordinate set; 0x42 lacks the coordinates.
        ASSERT_TRUE(RwD3D8CreateVertexBuffer(twoStreams ? 0x42 : 0x142, twoStreams ? 160000 : 240000, &quads));
        if (twoStreams) {
            ASSERT_TRUE(RwD3D8CreateVertexBuffer(0, 80000, &corners));
        }
        RwD3D8DestroyVertexBuffer(quads);
        if (corners != nullptr) RwD3D8DestroyVertexBuffer(corners);
        ASSERT_TRUE(RpParticlesSubmitNodeInit(nullptr));
    }
    void Draw()
    {
        // Clearing first makes later counts cover this one frame only.
        d3d8rec::clearCalls();
        ASSERT_EQ(RwCameraBeginUpdate(rig.camera), rig.camera);
        EXPECT_EQ(atomic->renderCallBack(atomic), atomic);
        RwCameraEndUpdate(rig.camera);
    }
    // The quad of particle i among those written from vertex `first`.
    Drawn Quad(RwUInt32 first, RwUInt32 i, RwUInt32 stride = 24)
    {
        BYTE *bytes = nullptr;
        quads->Lock(0, 0, &bytes, D3DLOCK_READONLY);
        RwVector3 c[4];
        RwUInt32 colour = 0;
        for (int k = 0; k < 4; ++k) {
            // A vertex is 12 bytes of position and 4 of colour, followed by 8 of coordinates when
            // the stride is 24. With a stride of 16 the coordinate check is skipped.
            const BYTE *v = bytes + (size_t)(first + 4 * i + k) * stride;
            std::memcpy(&c[k], v, 12);
            std::memcpy(&colour, v + 12, 4);
            if (stride == 24) {
                RwReal uv[2];
                std::memcpy(uv, v + 16, 8);
                static constexpr RwReal kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
                EXPECT_EQ(uv[0], kCorner[k][0]);
                EXPECT_EQ(uv[1], kCorner[k][1]);
            }
        }
        quads->Unlock();
        // Corners 0 and 2 are opposite each other, so their midpoint is the particle's place.
        const RwVector3 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, (c[0].z + c[2].z) / 2};
        // Corner 0 lies half the width along the camera's right (+x) and half
        // the height along its up (+y) from the centre.
        return Drawn{centre, colour, 2 * (c[0].x - centre.x), 2 * (c[0].y - centre.y)};
    }
    void ExpectDrawn(const Drawn &got, const Drawn &want, const char *what)
    {
        EXPECT_NEAR(got.centre.x, want.centre.x, 1e-4f) << what;
        EXPECT_NEAR(got.centre.y, want.centre.y, 1e-4f) << what;
        EXPECT_NEAR(got.centre.z, want.centre.z, 1e-4f) << what;
        // Colours must match exactly, whereas positions and sizes are allowed float rounding.
        EXPECT_EQ(got.colour, want.colour) << what;
        EXPECT_NEAR(got.width, want.width, 1e-5f) << what;
        EXPECT_NEAR(got.height, want.height, 1e-5f) << what;
    }
    RpMaterial *material = nullptr;
    RpAtomic *atomic = nullptr;
    // Used only to look into the buffers; the test has already given them back, so it must not
    // release them again.
    IDirect3DVertexBuffer8 *quads = nullptr, *corners = nullptr;
};

TEST_F(ParticlesRender, QuadsAtChosenClocksFollowTheClosedFormOfTheSeededSequence)
{
    Start();
    CaptureBuffers(false);
    MakeFountain(5);
    // Seeded after the parameters are set and before the first advance and draw, so that
    // generating the particles starts at the beginning of the sequence.
    RpRandomSetSeed(77);
    RpParticlesAtomicAdvanceTime(atomic, 0.0f);
    Draw();
    // A copy, so the parameters stay as they were at generation; the clock is read again from the
    // live record below.
    const RpParticlesData d = *Record(atomic);
    const std::vector<RpParticle> want = Expected(77, d, 5);
    const RpParticle *made = Buffer(atomic->geometry)->particles;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(made[i].startTime, want[i].startTime) << i;
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 1u);
    // Confirms that the capture worked. Otherwise the reads below would look at a buffer the
    // fountain never wrote.
    EXPECT_TRUE(d3d8rec::callsOf("SetStreamSource")[0].args[1] == D3D8RecordingId(quads));

    RwUInt32 first = 0;
    // The steps add up to clocks of 0, 0.7 and 1.9. The draw for clock 0 has already happened, so
    // the first round does not draw again.
    for (RwReal step : {0.0f, 0.7f, 1.2f}) {
        RpParticlesAtomicAdvanceTime(atomic, step);
        if (step > 0) Draw();
        const RwReal clock = Record(atomic)->clock;
        for (RwUInt32 i = 0; i < 5; ++i) {
            const std::string what = "clock " + std::to_string(clock) + " particle " + std::to_string(i);
            ExpectDrawn(Quad(first, i), At(want[i], d, clock), what.c_str());
        }
        // Each draw appends its 5 quads of 4 vertices after the previous ones.
        first += 20;
    }
    // The fountain puts back the states it borrowed.
    RwUInt32 lighting = 1, cull = 0;
    RwD3D8GetRenderState(D3DRS_CULLMODE, &cull);
    RwD3D8GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(cull, (RwUInt32)D3DCULL_CW);
    EXPECT_EQ(lighting, 0u);
    RwInt32 zWrite = 0;
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    EXPECT_EQ(zWrite, 1);
}

TEST_F(ParticlesRender, WithoutAUsableLifeTimeParticlesStayAtTheirStartInTheirStartColourAndHalfSize)
{
    Start();
    CaptureBuffers(false);
    MakeFountain(3);
    RpParticlesAtomicSetLifeTime(atomic, 0.0f);
    // The clock is moved on, so that any motion, fading or growth would show.
    RpParticlesAtomicAdvanceTime(atomic, 1.0f);
    Draw();
    const RpParticle *p = Buffer(atomic->geometry)->particles;
    for (RwUInt32 i = 0; i < 3; ++i) {
        const Drawn got = Quad(0, i);
        EXPECT_NEAR(got.centre.x, p[i].startPosition.x, 1e-5f);
        EXPECT_NEAR(got.centre.y, p[i].startPosition.y, 1e-5f);
        EXPECT_NEAR(got.centre.z, 0.0f, 1e-5f);
        // The start colour 255, 0, 10 with alpha 255, packed as alpha, red, green, blue.
        EXPECT_EQ(got.colour, 0xFFFF000Au);
        // Half the size of 0.5; the width below is that times the aspect of 1.5.
        EXPECT_NEAR(got.height, 0.25f, 1e-6f);
        EXPECT_NEAR(got.width, 0.375f, 1e-6f);
    }
}

TEST_F(ParticlesRender, ChangedParametersRegenerateEveryParticleAtTheNextDraw)
{
    Start();
    MakeFountain(4);
    Draw();
    // Copied out, because regenerating may overwrite the particles in place.
    const std::vector<RpParticle> before(Buffer(atomic->geometry)->particles, Buffer(atomic->geometry)->particles + 4);
    Draw();
    EXPECT_EQ(std::memcmp(before.data(), Buffer(atomic->geometry)->particles, 4 * sizeof(RpParticle)), 0);
    // The same values as before: setting them is enough to trigger regeneration. The generator is
    // not reseeded, so the new particles take later random numbers.
    RpParticlesAtomicSetEmitterSize(atomic, 2.0f, 1.0f);
    Draw();
    const RpParticle *after = Buffer(atomic->geometry)->particles;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(after[i].startPosition.x, before[(size_t)i].startPosition.x) << i;
        EXPECT_NE(after[i].startTime, before[(size_t)i].startTime) << i;
    }
}

TEST_F(ParticlesRender, SixThousandParticlesGoOutInBatchesOfTwoThousandFiveHundred)
{
    Start();
    MakeFountain(6000);
    Draw();
    const auto draws = d3d8rec::callsOf("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    // 2500, 2500 and 1000 quads with 4 vertices each; halving gives 5000, 5000 and 2000 triangles.
    const uint64_t vertices[3] = {10000, 10000, 4000};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(draws[(size_t)k].args[0], (uint64_t)D3DPT_TRIANGLELIST);
        EXPECT_EQ(draws[(size_t)k].args[2], vertices[k]);
        EXPECT_EQ(draws[(size_t)k].args[4], vertices[k] / 2) << "two triangles a quad";
    }
}

TEST_F(ParticlesRender, WithTwoStreamsTheCornerCoordinatesComeFromAStaticBuffer)
{
    Start(Caps{false, false, 2, 4});
    const auto declared = d3d8rec::callsOf("CreateVertexShader");
    ASSERT_EQ(declared.size(), 1u);
    CaptureBuffers(true);
    // Capturing restarts the node, which declares its shader anew, so the handle has to come from
    // the latest call.
    const uint64_t shader = d3d8rec::callsOf("CreateVertexShader").back().args[3];
    BYTE *bytes = nullptr;
    corners->Lock(0, 0, &bytes, D3DLOCK_READONLY);
    // Two quads' worth of vertices, to show that the corner pattern repeats.
    for (int v = 0; v < 8; ++v) {
        RwReal uv[2];
        std::memcpy(uv, bytes + 8 * v, 8);
        static constexpr RwReal kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        EXPECT_EQ(uv[0], kCorner[v % 4][0]);
        EXPECT_EQ(uv[1], kCorner[v % 4][1]);
    }
    corners->Unlock();

    MakeFountain(3);
    RpRandomSetSeed(5);
    Draw();
    EXPECT_TRUE(d3d8rec::callsOf("SetVertexShader").size() >= 1);
    EXPECT_EQ(d3d8rec::callsOf("SetVertexShader").back().args[0], shader);
    const auto streams = d3d8rec::callsOf("SetStreamSource");
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0].args, (std::vector<uint64_t>{0, D3D8RecordingId(quads), 16, 0}));
    EXPECT_EQ(streams[1].args, (std::vector<uint64_t>{1, D3D8RecordingId(corners), 8, 0}));
    // Stream 1 is unbound again after the draw, so later draws do not inherit it.
    EXPECT_EQ(streams[2].args, (std::vector<uint64_t>{1, 0, 0, 0}));
    const RpParticlesData d = *Record(atomic);
    const std::vector<RpParticle> want = Expected(5, d, 3);
    for (RwUInt32 i = 0; i < 3; ++i) {
        const Drawn got = Quad(0, i, 16);
        EXPECT_NEAR(got.centre.y, At(want[i], d, 0).centre.y, 1e-4f);
        EXPECT_EQ(got.colour, At(want[i], d, 0).colour);
    }
}

TEST_F(ParticlesRender, TheBoundingSphereHoldsEveryParticleOverAPeriod)
{
    Start();
    MakeFountain(300);
    // The second round reuses the same atomic with new parameters, so the sphere has to follow the
    // change.
    for (bool narrow : {false, true}) {
        if (narrow) {
            // Thrown straight up and falling back below the emitter: the top
            // of the flight lies between the phases the sphere samples.
            RpParticlesAtomicSetEmitterSize(atomic, 0, 0);
            RpParticlesAtomicSetEmitterAngle(atomic, 0);
            // A particle leaving at speed 2 under this pull follows z = 2t - t * t: it peaks at 1
            // after one second and ends at -3 when its life of 3 is over.
            RpParticlesAtomicSetSpeed(atomic, 2, 2, 0);
            RpParticlesAtomicSetParticleSize(atomic, 0, 1, 1);
            RpParticlesAtomicSetLifeTime(atomic, 3.0f);
            const RwVector3 pull{0, 0, -2.0f};
            RpParticlesAtomicSetForce(atomic, &pull);
        }
        RpParticlesAtomicAdvanceTime(atomic, 0.0f);
        // Copied before the draw, so the particles are held against the sphere that was in place
        // when they were drawn.
        const RwSphere sphere = atomic->geometry->morphTarget[0].boundingSphere;
        Draw();
        const RpParticlesData &d = *Record(atomic);
        const RpParticlesBuffer *buffer = Buffer(atomic->geometry);
        RwReal farthest = 0;
        for (RwUInt32 i = 0; i < buffer->numParticles; ++i) {
            const RpParticle &p = buffer->particles[i];
            // 61 clocks over one full life carry each particle through every phase, whatever its
            // start time. Only centres are measured, not the corners of the quads.
            for (int step = 0; step <= 60; ++step) {
                const RwVector3 c = At(p, d, d.lifeTime * (RwReal)step / 60).centre;
                const RwVector3 v{c.x - sphere.center.x, c.y - sphere.center.y, c.z - sphere.center.z};
                farthest = std::max(farthest, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
            }
        }
        EXPECT_LE(farthest, sphere.radius) << (narrow ? "narrow" : "wide");
        // The upper bound alone would accept a sphere of any size, so the farthest particle must
        // also lie beyond half the radius.
        EXPECT_GT(farthest, sphere.radius * 0.5f) << "a sphere that holds them without being far too large";
    }
}

}  // namespace
