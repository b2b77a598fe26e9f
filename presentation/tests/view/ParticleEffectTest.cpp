// Particle systems read from descriptions the tests write under SFX\.
#include <cstdlib>
#include <filesystem>

#include "SFXFixture.h"
#include "presentation/effects/TSFX_ParticleSystem.h"

namespace {

// Each test starts from the complete key list, changes or drops a key, writes the result out as
// smoke.ini and constructs a system from it. The system hangs on a host entity that has an atomic
// called nozzle.
class ParticleEffectTest : public SFXTest {
protected:
    // Writes one line per pair in list order, key and value parted by a single space.
    static std::string Ini(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        std::string text;
        for (const auto& [key, value] : keys) text += key + " " + value + "\r\n";
        return text;
    }
    // The order matters as much as the values: tests overwrite entries by position, 0 for kind, 7
    // for loop and 11 for begin_size. A key inserted before these shifts them.
    static std::vector<std::pair<std::string, std::string>> Smoke()
    {
        return {{"kind", "1"},           {"emitter_width", "2"},     {"emitter_length", "3"}, {"emitter_angle", "30"},
                {"growth", "9"},         {"velocityK1", "4.5"},      {"render_mode", "additive"},
                {"loop", "0"},           {"max_particles", "40"},    {"duration", "50"},      {"dampening", "0.5"},
                {"begin_size", "1"},     {"end_size", "2"},          {"begin_color", "10,20,30,255"},
                {"end_color", "1,2,3,0"}, {"sprite", "spark"},       {"nb_sprites", "3"},     {"clipdist", "80"}};
    }
    // Overwrites the same smoke.ini on each call. The caller owns the result until Register
    // returns 1; after a 0 it still has to delete it.
    TSFX_ParticleSystem* Build(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        RaceData::File("SFX\\smoke.ini", Ini(keys));
        return new TSFX_ParticleSystem(&host->clump->object, "smoke.ini", "nozzle");
    }
    void SetUp() override
    {
        // The base must run first, since Entity needs the running engine and the entity manager.
        SFXTest::SetUp();
        host = Entity("host", {{"body"}, {"nozzle", {0, 1, 0}}});
        std::filesystem::create_directories("SFX/TEXTURES");
        // Gives spark00 to spark02, matching the sprite and nb_sprites keys.
        for (int i = 0; i < 3; ++i) {
            RwImage* image = RwImageCreate(2, 2, 32);
            RwImageAllocatePixels(image);
            // 2 x 2 pixels of 4 bytes are 16 bytes, all opaque white.
            std::memset(image->cpPixels, 255, 16);
            RtPNGImageWrite(image, ("SFX/TEXTURES/spark0" + std::to_string(i) + ".png").c_str());
            RwImageDestroy(image);
        }
    }
    // Owned by the fixture's entity list, which destroys it in TearDown.
    TEntity* host = nullptr;
};

TEST_F(ParticleEffectTest, TheDescriptionConfiguresTheParticleAtomic)
{
    TSFX_ParticleSystem* smoke = Build(Smoke());
    ASSERT_TRUE(smoke->valid);
    EXPECT_STREQ(smoke->GetName(), "nozzle_smoke.ini");
    // The sprites are already there after construction, while the particle atomic is read only
    // after Register.
    for (int i = 0; i < 3; ++i) ASSERT_NE(smoke->sprites[i], nullptr) << i;
    EXPECT_STREQ(smoke->sprites[2]->name, "spark02");
    ASSERT_EQ(gTSFXManager->Register(smoke->GetName(), smoke), 1);
    RpAtomic* atomic = smoke->particleAtomic;
    ASSERT_NE(atomic, nullptr);
    EXPECT_FLOAT_EQ(RpParticlesAtomicGetLifeTime(atomic), 1.0f);  // 50 x 20 ms
    RwReal size, growth, aspect, low, high, edge, width, length;
    RpParticlesAtomicGetParticleSize(atomic, &size, &growth, &aspect);
    EXPECT_EQ(size, 1.0f);
    EXPECT_EQ(growth, 2.0f);  // end over begin size, not the file's growth
    RpParticlesAtomicGetSpeed(atomic, &low, &high, &edge);
    // The single velocityK1 value sets both ends of the speed range.
    EXPECT_EQ(low, 4.5f);
    EXPECT_EQ(high, 4.5f);
    EXPECT_EQ(edge, 0.5f);
    RpParticlesAtomicGetEmitterSize(atomic, &width, &length);
    EXPECT_EQ(width, 2.0f);
    EXPECT_EQ(length, 3.0f);
    EXPECT_EQ(RpParticlesAtomicGetEmitterAngle(atomic), 30.0f);
    RwRGBA begin, end;
    RpParticlesAtomicGetColor(atomic, 0, &begin);
    RpParticlesAtomicGetColor(atomic, 1, &end);
    EXPECT_EQ(begin.green, 20);
    EXPECT_EQ(end.alpha, 0);
    EXPECT_EQ(RpParticlesAtomicGetCount(atomic), 40);
    EXPECT_EQ(smoke->clipDistance, 80.0f);
    EXPECT_EQ(RpAtomicGetExtInfos(atomic)->blendKind, 1);
    // It hangs on the named atomic of its parent.
    EXPECT_EQ(RwFrameGetParent(RpClumpGetFrame(smoke->GetClump())), RpAtomicGetFrame(Atomic(host->clump, "nozzle")));

    // It runs for its duration, unless its loop counter keeps it going.
    smoke->SetActive(1);
    EXPECT_EQ(smoke->Update(1), 1u);
    // Moving the start back by 1000 uses up the whole life of 50 x 20 ms without waiting.
    smoke->clock.start -= 1000;
    EXPECT_EQ(smoke->Update(1), 0u);
    // A count of 2 yields two more updates that return 1, and the third returns 0.
    smoke->SetLoop(2);
    EXPECT_EQ(smoke->Update(1), 1u);
    EXPECT_EQ(smoke->Update(1), 1u);
    EXPECT_EQ(smoke->Update(1), 0u);
}

// Every engine allocation counted, each frame one of its own.
class ParticleMemoryTest : public ParticleEffectTest {
protected:
    // Counts blocks, not bytes. It is static because the engine takes plain function pointers, so
    // only differences between two readings mean anything.
    static inline long live = 0;
    static void* Allocate(size_t size)
    {
        ++live;
        return std::malloc(size);
    }
    // Freeing null is legal and releases nothing, so it must not lower the count.
    static void Free(void* block)
    {
        if (block) --live;
        std::free(block);
    }
    // Growing a block that exists leaves the count alone; only a null block makes this a new
    // allocation.
    static void* Reallocate(void* block, size_t size)
    {
        if (!block) ++live;
        return std::realloc(block, size);
    }
    static void* AllocateZeroed(size_t count, size_t size)
    {
        ++live;
        return std::calloc(count, size);
    }
    // The table is static so that the returned pointer outlives the call.
    const RwMemoryFunctions* EngineMemory() const override
    {
        static const RwMemoryFunctions counting{Allocate, Free, Reallocate, AllocateZeroed};
        return &counting;
    }
    // With pooled objects a lost frame could sit inside a shared block and leave the count
    // unchanged.
    RwUInt32 EngineFlags() const override { return 1; }
};

TEST_F(ParticleMemoryTest, ASystemGivesBackEveryFrameItMade)
{
    // The first system loads the sprites the others share.
    long before = 0;
    for (int round = 0; round < 3; ++round) {
        // The baseline is taken after round 0, so rounds 1 and 2 must both return to it. One frame
        // lost per round would end at before + 2.
        if (round == 1) before = live;
        TSFX_ParticleSystem* smoke = Build(Smoke());
        ASSERT_EQ(gTSFXManager->Register(smoke->GetName(), smoke), 1);
        gTSFXManager->DeleteAll();
    }
    EXPECT_EQ(live, before);
}

TEST_F(ParticleEffectTest, LoopForeverNeverStops)
{
    auto keys = Smoke();
    keys[7].second = "-1";
    TSFX_ParticleSystem* smoke = Build(keys);
    ASSERT_EQ(gTSFXManager->Register(smoke->GetName(), smoke), 1);
    smoke->SetActive(1);
    // A hundred times the 1000 ms life has passed, so only the loop value can keep it running.
    smoke->clock.start -= 100000;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(smoke->Update(1), 1u);
}

TEST_F(ParticleEffectTest, IncompleteDescriptionsAreRefused)
{
    // Each key is removed on its own from an otherwise complete list, so a refusal points to that
    // key.
    const char* const dropped[] = {"kind", "velocityK1", "render_mode", "begin_color", "end_color", "sprite"};
    for (const char* key : dropped) {
        auto keys = Smoke();
        std::erase_if(keys, [key](const auto& entry) { return entry.first == key; });
        std::unique_ptr<TSFX_ParticleSystem> smoke(Build(keys));
        EXPECT_FALSE(smoke->valid) << key;
    }
    auto keys = Smoke();
    keys[0].second = "0";  // the old format
    EXPECT_FALSE(std::unique_ptr<TSFX_ParticleSystem>(Build(keys))->valid);
    keys = Smoke();
    keys[11].second = "0";  // no birth size
    EXPECT_FALSE(std::unique_ptr<TSFX_ParticleSystem>(Build(keys))->valid);
    EXPECT_FALSE(TSFX_ParticleSystem(&host->clump->object, "absent.ini", "nozzle").valid);
    // A parent without the named atomic leaves it out of the manager.
    RaceData::File("SFX\\smoke.ini", Ini(Smoke()));
    // The file was just rewritten because the last one had a zero begin_size. The description is
    // valid by itself; the missing atomic only shows at Register.
    auto* lost = new TSFX_ParticleSystem(&host->clump->object, "smoke.ini", "elsewhere");
    EXPECT_TRUE(lost->valid);
    EXPECT_EQ(gTSFXManager->Register(lost->GetName(), lost), 0);
    delete lost;
}

}  // namespace
