// Particle atomics: creation and what a failed creation leaves, the
// parameters and their getters, the clock, the bounding sphere's life time,
// copies of atomics and geometries, and the atomic's stream data.
#include <cmath>
#include <cstdlib>

#include "MatFXFixture.h"

namespace {

using namespace mfx;
using namespace wt;

// Checks particle atomics both through their getters and by reading plugin memory directly. Record
// and Buffer follow the pointers that the particle plugin keeps inside an atomic and a geometry,
// so a test can inspect or alter stored values the public functions hide. Atomics made with the
// fixture's Create are destroyed in TearDown, so a test that gives one away must first take it off
// the list. The memory test stands outside the fixture because it starts the engine itself with
// counting memory functions.
RpParticlesData *Record(const RpAtomic *atomic)
{
    return *(RpParticlesData **)(void *)((RwUInt8 *)atomic + RpAtomicGetPluginOffset(rwID_PARTICLESPLUGIN));
}

// The same plugin id is registered on atomics and on geometries with separate offsets, so the
// offset here has to come from the geometry's registry. The result points at the geometry's own
// buffer, and writes through it change that geometry.
RpParticlesBuffer *Buffer(const RpGeometry *geometry)
{
    return *(RpParticlesBuffer **)(void *)((RwUInt8 *)geometry + RpGeometryGetPluginOffset(rwID_PARTICLESPLUGIN));
}

// Holds one material that the created atomics share, and the list of atomics still to be
// destroyed. The base fixture's TearDown runs last, after the objects made here are gone.
class Particles : public Recorded {
protected:
    void SetUp() override
    {
        Start();
        material = RpMaterialCreate();
    }
    void TearDown() override
    {
        for (RpAtomic *a : atomics) Destroy(a);
        if (material != nullptr) RpMaterialDestroy(material);
        Recorded::TearDown();
    }
    RpAtomic *Create(RwInt32 count)
    {
        RpAtomic *a = RpParticlesAtomicCreate(count, material);
        // A failed creation is not listed, so Destroy never has to read the frame of a null
        // atomic.
        if (a != nullptr) atomics.push_back(a);
        return a;
    }
    static void Destroy(RpAtomic *a)
    {
        // The frame is fetched while the atomic still exists. RpAtomicDestroy leaves the frame
        // alone, so it would leak without the separate RwFrameDestroy.
        RwFrame *frame = RpAtomicGetFrame(a);
        RpAtomicDestroy(a);
        if (frame != nullptr) RwFrameDestroy(frame);
    }
    RpMaterial *material = nullptr;
    std::vector<RpAtomic *> atomics;
};

TEST_F(Particles, CreationMakesAOneTriangleGeometryOnTheParticlePipelines)
{
    RpAtomic *a = Create(40);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(RpParticlesAtomicHasData(a));
    EXPECT_EQ(RpParticlesAtomicGetCount(a), 40);
    const RpParticlesData *d = Record(a);
    EXPECT_EQ(d->lifeTime, 0.0f);
    EXPECT_EQ(d->clock, 0.0f);
    EXPECT_EQ(d->reserved, 0.12345679f);
    // A new record starts with the same flag value that the size, speed and life time setters
    // leave, so it counts as changed before its first use.
    EXPECT_EQ(d->flags, 3u);
    const RpGeometry *g = a->geometry;
    // The geometry stays at one vertex and one triangle whatever the count; the 40 particles are
    // held in the plugin's buffer.
    EXPECT_EQ(g->numVertices, 1);
    EXPECT_EQ(g->numTriangles, 1);
    // The mask keeps the low flag bits and drops the higher ones, where RenderWare stores such
    // things as the number of texture coordinate sets.
    EXPECT_EQ(RpGeometryGetFlags(g) & 0xFF, (RwUInt32)rpGEOMETRYPRELIT);
    EXPECT_EQ(Buffer(g)->numParticles, 40u);
    EXPECT_EQ(RpParticlesAtomicGetMaterial(a), material);
    ASSERT_NE(a->pipeline, nullptr);
    EXPECT_STREQ(a->pipeline->nodes[0].nodeDef->name, "ParticleSystemInstance.csl");
    ASSERT_NE(material->pipeline, nullptr);
    EXPECT_STREQ(material->pipeline->nodes[0].nodeDef->name, "FountainParametric.csl");
    EXPECT_NE(RpAtomicGetFrame(a), nullptr);

    // A textured material makes a textured geometry; a new material moves
    // onto the particle pipeline too.
    RwTexture *t = Solid("spark", 0xFFFFFFFF);
    // The material takes a reference of its own, so the local one can be dropped at once. The
    // texture has to be in place before the next Create, because the geometry's flags are chosen
    // at creation.
    RpMaterialSetTexture(material, t);
    RwTextureDestroy(t);
    EXPECT_EQ(RpGeometryGetFlags(Create(1)->geometry) & 0xFF, (RwUInt32)(rpGEOMETRYPRELIT | rpGEOMETRYTEXTURED));
    RpMaterial *other = RpMaterialCreate();
    ASSERT_EQ(RpParticlesAtomicSetMaterial(a, other), a);
    EXPECT_EQ(RpParticlesAtomicGetMaterial(a), other);
    EXPECT_EQ(other->pipeline, material->pipeline);
    // Only the test's reference goes here; the atomic still holds the material.
    RpMaterialDestroy(other);

    // Counts whose buffers cannot be sized, and no material, make nothing.
    EXPECT_EQ(RpParticlesAtomicCreate(-1, material), nullptr);
    EXPECT_EQ(RpParticlesAtomicCreate(rpPARTICLESMAXCOUNT + 1, material), nullptr);
    EXPECT_EQ(RpParticlesAtomicCreate(4, nullptr), nullptr);

    // Removal leaves the atomic itself alive, and TearDown destroys it later. From here on the
    // count reads 0 and the setters answer null instead of the atomic.
    ASSERT_EQ(RpParticlesAtomicRemoveData(a), a);
    EXPECT_FALSE(RpParticlesAtomicHasData(a));
    EXPECT_EQ(RpParticlesAtomicGetCount(a), 0);
    EXPECT_EQ(RpParticlesAtomicSetLifeTime(a, 1.0f), nullptr);
    EXPECT_EQ(RpParticlesAtomicAdvanceTime(a, 1.0f), nullptr);
    EXPECT_FALSE(RpParticlesAtomicHasData(nullptr));
}

TEST_F(Particles, ParametersAreStoredAsTheFountainUsesThemAndGivenBack)
{
    RpAtomic *a = Create(8);
    RpParticlesData *d = Record(a);
    RwReal x = 0, y = 0, z = 0;
    // One row per setter: the call to make, and the exact flag value it must leave in a record
    // whose flags were 0.
    struct Setter {
        const char *name;
        std::function<RpAtomic *()> set;
        RwUInt32 dirty;
    };
    const RwVector3 force{2, 4, -6};
    const RwRGBA start{10, 20, 30, 40}, end{250, 128, 0, 255};
    // Colours leave 1 where the other setters leave 3, since a colour cannot move or resize a
    // particle and so cannot make the bounding sphere stale.
    const Setter setters[] = {
        {"emitter size", [&] { return RpParticlesAtomicSetEmitterSize(a, 3, 4); }, 3},
        {"emitter angle", [&] { return RpParticlesAtomicSetEmitterAngle(a, 45); }, 3},
        {"particle size", [&] { return RpParticlesAtomicSetParticleSize(a, 2, 3, 0.5f); }, 3},
        {"speed", [&] { return RpParticlesAtomicSetSpeed(a, 2, 6, 0.5f); }, 3},
        {"life time", [&] { return RpParticlesAtomicSetLifeTime(a, 1.5f); }, 3},
        {"force", [&] { return RpParticlesAtomicSetForce(a, &force); }, 3},
        {"colours", [&] { return RpParticlesAtomicSetColors(a, &start, &end); }, 1},
    };
    for (const Setter &s : setters) {
        // Cleared on each pass, otherwise bits left by creation or by the previous setter would
        // satisfy the check.
        d->flags = 0;
        EXPECT_EQ(s.set(), a) << s.name;
        EXPECT_EQ(d->flags, s.dirty) << s.name;
    }
    EXPECT_EQ(d->emitterWidth, 3.0f);
    EXPECT_EQ(d->emitterLength, 4.0f);
    // An angle of 45 is stored as a spread of 0.5 and converted back by the getter, hence the
    // float tolerance on both.
    EXPECT_FLOAT_EQ(d->spread, 0.5f);
    EXPECT_FLOAT_EQ(RpParticlesAtomicGetEmitterAngle(a), 45.0f);
    EXPECT_EQ(d->height, 2.0f);
    EXPECT_EQ(d->growth, 3.0f);
    // Width is the first size times the third argument, 2 * 0.5 = 1, yet the getter must still
    // answer 0.5.
    EXPECT_EQ(d->width, 1.0f);
    RpParticlesAtomicGetParticleSize(a, &x, &y, &z);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 3.0f);
    EXPECT_EQ(z, 0.5f);
    // Speeds 2 to 6 are kept as mean (2 + 6) / 2 = 4 and half range (6 - 2) / 2 = 2, and the third
    // argument is stored negated. The getter rebuilds the limits as 4 - 2 and 4 + 2.
    EXPECT_EQ(d->speedMean, 4.0f);
    EXPECT_EQ(d->speedHalfRange, 2.0f);
    EXPECT_EQ(d->negEdge, -0.5f);
    RpParticlesAtomicGetSpeed(a, &x, &y, &z);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(z, 0.5f);
    EXPECT_EQ(d->lifeTime, 1.5f);
    // The life time is written to two fields, which have to stay equal.
    EXPECT_EQ(d->startTimeRange, 1.5f);
    EXPECT_EQ(RpParticlesAtomicGetLifeTime(a), 1.5f);
    // Half the force is stored, so z = -6 becomes -3 and the getter doubles it again.
    EXPECT_EQ(d->halfForce.z, -3.0f);
    RwVector3 back;
    RpParticlesAtomicGetForce(a, &back);
    EXPECT_EQ(back.x, 2.0f);
    EXPECT_EQ(back.z, -6.0f);
    RpParticlesAtomicGetEmitterSize(a, &x, &y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(d->startColor[2], 30.0f);
    EXPECT_EQ(d->endColor[0], 250.0f);
    RwRGBA got;
    RpParticlesAtomicGetColor(a, 0, &got);
    EXPECT_EQ(got.alpha, 40);
    RpParticlesAtomicGetColor(a, 1, &got);
    EXPECT_EQ(got.green, 128);
    // Stored colours round to the nearest byte on the way out.
    d->endColor[1] = 99.6f;
    RpParticlesAtomicGetColor(a, 1, &got);
    EXPECT_EQ(got.green, 100);
}

TEST_F(Particles, TheClockWrapsAtTheLifeTime)
{
    RpAtomic *a = Create(4);
    RpParticlesData *d = Record(a);
    RpParticlesAtomicSetLifeTime(a, 2.0f);
    // The clock stays above 0 and at or below the life time. Four steps of 0.5 reach 2.0, which is
    // kept and not turned into 0; the fifth makes 2.5 and wraps to 0.5.
    for (RwReal want : {0.5f, 1.0f, 1.5f, 2.0f, 0.5f}) {
        ASSERT_EQ(RpParticlesAtomicAdvanceTime(a, 0.5f), a);
        EXPECT_FLOAT_EQ(d->clock, want);
    }
    // Nothing or less than nothing leaves the clock but still brings a stale
    // bounding sphere up to date.
    RpParticlesAtomicSetEmitterSize(a, 10, 10);
    ASSERT_EQ(RpParticlesAtomicAdvanceTime(a, -1.0f), a);
    EXPECT_FLOAT_EQ(d->clock, 0.5f);
    EXPECT_EQ(d->flags & rpPARTICLESDIRTYBOUND, 0u);
    // Half of a 10 by 10 emitter reaches sqrt(25 + 25) = 7.07 from its centre, so a radius above 7
    // shows that the new size was used.
    EXPECT_GT(a->geometry->morphTarget[0].boundingSphere.radius, 7.0f);
    RpParticlesAtomicAdvanceTime(a, 0.0f);
    EXPECT_FLOAT_EQ(d->clock, 0.5f);
    // A whole number of periods lands on the end; a huge advance on a tiny
    // life time wraps at once.
    RpParticlesAtomicAdvanceTime(a, 3.5f);
    // 0.5 + 3.5 = 4.0 is two whole periods, which gives 2.0 and not 0.
    EXPECT_FLOAT_EQ(d->clock, 2.0f);
    RpParticlesAtomicSetLifeTime(a, 1e-6f);
    // Taking off one period at a time could never finish: near 1e6 a float cannot represent a
    // change of 1e-6. Only the range of the result is checked, not its exact value.
    RpParticlesAtomicAdvanceTime(a, 1e6f);
    EXPECT_GT(d->clock, 0.0f);
    EXPECT_LE(d->clock, 1e-6f);
    // Without a life time the clock runs on.
    RpParticlesAtomicSetLifeTime(a, 0.0f);
    RpParticlesAtomicAdvanceTime(a, 5.0f);
    // The comparison is strict because the clock carries on from what the last advance left
    // instead of starting again at 0.
    EXPECT_GT(d->clock, 5.0f);
}

TEST_F(Particles, WithoutAUsableLifeTimeTheBoundsAreTheEmitterAndTheParticleSize)
{
    RpAtomic *a = Create(4);
    RpParticlesAtomicSetEmitterSize(a, 4, 2);
    RpParticlesAtomicSetSpeed(a, 10, 20, 0);
    RpParticlesAtomicSetParticleSize(a, 2, 5, 1);
    for (RwReal life : {0.0f, -1.0f, INFINITY, NAN}) {
        RpParticlesAtomicSetLifeTime(a, life);
        // Setting the life time only marks the sphere stale; the advance is what recomputes it.
        RpParticlesAtomicAdvanceTime(a, 0.1f);
        // The farthest corner of the box is (2, 1 + 1, 1), at a distance of sqrt(4 + 4 + 1) = 3,
        // and the factor 1.001 is a small margin. The speeds and the second size, 5, must not
        // enter the result.
        const RwSphere &s = a->geometry->morphTarget[0].boundingSphere;
        // Particles stay at their start: x +-2, y +-1 with the half width +-1,
        // z the half height +-1.
        EXPECT_FLOAT_EQ(s.radius, 3.0f * 1.001f) << life;
        EXPECT_EQ(s.center.x, 0.0f);
    }
}

TEST_F(Particles, CopiesKeepEveryWordAndGeometriesTheirOwnBuffers)
{
    RpAtomic *a = Create(6);
    RpParticlesAtomicSetLifeTime(a, 3.0f);
    // Gives the record a clock and a life time other than 0, so the byte comparison below would
    // notice a clone that started afresh.
    RpParticlesAtomicAdvanceTime(a, 1.25f);
    RpAtomic *clone = RpAtomicClone(a);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(RpParticlesAtomicHasData(clone));
    EXPECT_EQ(std::memcmp(Record(clone), Record(a), sizeof(RpParticlesData)), 0);
    EXPECT_NE(Record(clone), Record(a));
    EXPECT_EQ(clone->pipeline, a->pipeline);
    RpAtomicDestroy(clone);
    RpAtomic *plain = RpAtomicCreate();
    RpAtomic *plainClone = RpAtomicClone(plain);
    EXPECT_FALSE(RpParticlesAtomicHasData(plainClone));
    RpAtomicDestroy(plainClone);
    RpAtomicDestroy(plain);

    // No world operation copies a geometry; the plugin's copy still gives the
    // copy a buffer of its own.
    const RwPluginRegistryEntry *entry = RpGeometryGetPluginList();
    while (entry != nullptr && entry->pluginID != rwID_PARTICLESPLUGIN) entry = entry->nextRegEntry;
    ASSERT_NE(entry, nullptr);
    RpGeometry *copy = RpGeometryCreate(1, 0, 0);
    // Marks the last of the 6 particles, so a copy that stops short of the array's end is caught.
    Buffer(a->geometry)->particles[5].startTime = 7.0f;
    // Calls the callback with the offset and size from its own registry entry, the way the plugin
    // registry would.
    entry->copyCB(copy, a->geometry, entry->offset, entry->size);
    ASSERT_NE(Buffer(copy), nullptr);
    EXPECT_NE(Buffer(copy), Buffer(a->geometry));
    EXPECT_NE(Buffer(copy)->particles, Buffer(a->geometry)->particles);
    EXPECT_EQ(Buffer(copy)->numParticles, 6u);
    EXPECT_EQ(Buffer(copy)->particles[5].startTime, 7.0f);
    RpGeometryDestroy(copy);
}

TEST_F(Particles, ParticleAtomicsReadBackAndRewriteByteForByte)
{
    RpAtomic *a = Create(12);
    RpParticlesAtomicSetEmitterSize(a, 1, 2);
    RpParticlesAtomicSetLifeTime(a, 4.0f);
    const RwRGBA s{1, 2, 3, 4}, e{5, 6, 7, 8};
    RpParticlesAtomicSetColors(a, &s, &e);
    RpClump *clump = RpClumpCreate();
    RwFrame *root = RpAtomicGetFrame(a);
    const RwVector3 away{1, 2, 3};
    RwFrameTranslate(root, &away, rwCOMBINEREPLACE);
    // The atomic's own frame becomes the clump's root, so destroying the clump later takes both
    // the atomic and the frame.
    RpClumpSetFrame(clump, root);
    RpClumpAddAtomic(clump, a);
    const Bytes bytes = Written([clump](RwStream *s) { RpClumpStreamWrite(clump, s); });
    const size_t at = FindHeader(bytes, rwID_PARTICLESPLUGIN);
    ASSERT_NE(at, SIZE_MAX);
    // A chunk header is 12 bytes, with the length at +4, so the body begins at +12. Its 108 bytes
    // are the flag 1, the count 12 and 100 more bytes.
    EXPECT_EQ(Get32(bytes, at + 4), 108u);
    EXPECT_EQ(Get32(bytes, at + 12), 1u);
    EXPECT_EQ(Get32(bytes, at + 16), 12u);

    Reader in(bytes, rwID_CLUMP);
    RpClump *read = RpClumpReadFromStream(*in);
    ASSERT_NE(read, nullptr);
    RpAtomic *particles = nullptr;
    RpClumpForEachAtomic(
        read,
        [](RpAtomic *atomic, void *d) {
            if (RpParticlesAtomicHasData(atomic)) *(RpAtomic **)d = atomic;
            // Returning the atomic keeps the iteration going; null would end it.
            return atomic;
        },
        &particles);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(std::memcmp(Record(particles), Record(a), sizeof(RpParticlesData)), 0);
    EXPECT_EQ(Buffer(particles->geometry)->numParticles, 12u);
    EXPECT_EQ(particles->pipeline, a->pipeline);
    EXPECT_EQ(RpParticlesAtomicGetMaterial(particles)->pipeline, material->pipeline);
    EXPECT_TRUE(SameBytes(Written([read](RwStream *s) { RpClumpStreamWrite(read, s); }), bytes));
    RpClumpDestroy(read);

    // A stored count no buffer can hold, or more than an effect file can ask
    // for, fails the read; the largest such count reads.
    for (const RwUInt32 count : {0x7FFFFFFFu, 0x10000u, 0xFFFFu}) {
        SCOPED_TRACE(count);
        // A fresh copy per pass keeps the good bytes intact for the next count.
        Bytes bad = bytes;
        Set32(bad, at + 16, count);
        Reader badIn(bad, rwID_CLUMP);
        RpClump *back = RpClumpReadFromStream(*badIn);
        EXPECT_EQ(back != nullptr, count == 0xFFFFu);
        if (back != nullptr) RpClumpDestroy(back);
        else TakeError();
    }

    // The clump owns the atomic now; left in the list, it would be destroyed a second time in
    // TearDown.
    atomics.clear();
    RpClumpDestroy(clump);

    // An atomic without particle data still carries the flag, 0.
    RpAtomic *plain = RpAtomicCreate();
    RpGeometry *quad = Quad(material, 0);
    RpAtomicSetGeometry(plain, quad, 0);
    RpGeometryDestroy(quad);
    const Bytes plainBytes = Written([plain](RwStream *s) { RpAtomicStreamWrite(plain, s); });
    const size_t flag = FindHeader(plainBytes, rwID_PARTICLESPLUGIN);
    ASSERT_NE(flag, SIZE_MAX);
    // The body is the flag alone, with no count or record after it.
    EXPECT_EQ(Get32(plainBytes, flag + 4), 4u);
    EXPECT_EQ(Get32(plainBytes, flag + 12), 0u);
    RpAtomicDestroy(plain);
}

// Memory functions that count live blocks and refuse one size on request.
struct CountingMemory {
    // Blocks handed out and not yet freed. Being static, it is never reset, so only differences
    // between two readings mean anything.
    static inline int live = 0;
    // The exact request size that Malloc turns down. At 0 no request for actual bytes is refused.
    static inline size_t refuse = 0;
    static void *Malloc(size_t size)
    {
        if (size == refuse) return nullptr;
        void *p = std::malloc(size);
        if (p != nullptr) ++live;
        return p;
    }
    static void Free(void *p)
    {
        if (p != nullptr) --live;
        std::free(p);
    }
    static void *Realloc(void *p, size_t size)
    {
        // A null pointer goes through Malloc, so it is counted and can be refused. Resizing an
        // existing block leaves the number of live blocks as it was.
        if (p == nullptr) return Malloc(size);
        return std::realloc(p, size);
    }
    // Counts its blocks like Malloc but takes no notice of the refused size.
    static void *Calloc(size_t count, size_t size)
    {
        void *p = std::calloc(count, size);
        if (p != nullptr) ++live;
        return p;
    }
};

TEST(ParticlesMemory, AFailedCreationGivesBackWhatItMade)
{
    static const RwMemoryFunctions memory = {CountingMemory::Malloc, CountingMemory::Free, CountingMemory::Realloc,
                                             CountingMemory::Calloc};
    static int window = 0;
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    RwEngineOpenParams params{&window};
    // The order matters: plugins can be attached only between RwEngineInit and RwEngineOpen, and
    // the chain stops at the first step that fails.
    ASSERT_TRUE(RwEngineInit(&memory, 0) && RpWorldPluginAttach() && AttachEffects() && RwEngineOpen(&params) &&
                RwEngineStart());
    RpMaterial *material = RpMaterialCreate();
    RpAtomic *warm = RpParticlesAtomicCreate(3, material); // free lists grown once
    // Read after the first creation, since blocks that the free lists keep would otherwise look
    // like a leak.
    const int before = CountingMemory::live;
    // The particle array of 7 particles is the last thing creation allocates.
    CountingMemory::refuse = 7 * sizeof(RpParticle);
    // The first atomic has 3 particles, so its array has another size. Refusing the last
    // allocation leaves the most to undo, as whatever was made before it must be released.
    EXPECT_EQ(RpParticlesAtomicCreate(7, material), nullptr);
    CountingMemory::refuse = 0;
    EXPECT_EQ(CountingMemory::live, before);
    RwFrame *frame = RpAtomicGetFrame(warm);
    RpAtomicDestroy(warm);
    RwFrameDestroy(frame);
    RpMaterialDestroy(material);
    StopWorldEngine();
}

}  // namespace
