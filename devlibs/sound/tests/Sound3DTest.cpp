// 3D sound: the listener, 3D instances heard around it, 3D emulated on 2D
// buffers, and EAX reverb.
#include "SoundFixture.h"

namespace {

using namespace soundtest;

class Sound3D : public SoundTest {
protected:
    // Plays the tone looping at a place; the settled levels of both sides.
    std::pair<double, double> LevelsAt(float x, float y, float z, float minDistance = 1.0f, float maxDistance = 1e9f)
    {
        Sound3DParams p;
        EXPECT_TRUE(sm.Init3DParams(&p));
        EXPECT_TRUE(sm.Set3DPosition(&p, x, y, z));
        EXPECT_TRUE(sm.Set3DMinDistance(&p, minDistance));
        EXPECT_TRUE(sm.Set3DMaxDistance(&p, maxDistance));
        int32_t i;
        EXPECT_TRUE(sm.Create3DInstance(sample, &p, SOUND_PLAY_LOOP, &i)) << sm.GetLastErrorString();
        const std::vector<float> out = Settled();
        EXPECT_TRUE(sm.StopInstance(i));
        EXPECT_TRUE(sm.ReleaseInstance(i));
        return {Rms(out, 0), Rms(out, 1)};
    }

    // The reverb tail after a 3D tone stops.
    double TailAfterTone(float mix = -1.0f)
    {
        Sound3DParams p;
        EXPECT_TRUE(sm.Init3DParams(&p));
        EXPECT_TRUE(sm.Set3DPosition(&p, 0, 0, 1));
        int32_t i;
        EXPECT_TRUE(sm.Create3DInstance(sample, &p, SOUND_PLAY_LOOP, &i));
        if (mix >= 0.0f) {
            EXPECT_TRUE(sm.SetInstanceReverbMix(i, mix));
            RenderFrames(8);  // the mixer fades a change over one render call: keep it short
        }
        RenderFrames(4410);
        EXPECT_TRUE(sm.StopInstance(i));
        EXPECT_TRUE(sm.ReleaseInstance(i));
        const double tail = Rms(RenderFrames(4410), 0, 512);
        RenderFrames(3 * kRate);  // the reverb dies away before the next measure
        return tail;
    }

    void SetUp() override
    {
        SoundTest::SetUp();
        sample = Load(source);
    }

    MemorySource source = ToneSource();
    SoundSample* sample = nullptr;
};

TEST_F(Sound3D, SoundsArePlacedAroundTheListener)
{
    const auto left = LevelsAt(-2, 0, 0);
    EXPECT_GT(left.first, 2 * left.second);
    const auto right = LevelsAt(2, 0, 0);
    EXPECT_GT(right.second, 2 * right.first);

    // Rolled off with the inverse distance from the minimum distance on.
    const double near = LevelsAt(0, 0, 1).first;
    EXPECT_NEAR(LevelsAt(0, 0, 4).first / near, 0.25, 0.01);
    EXPECT_NEAR(LevelsAt(0, 0, 4, 2.0f).first / near, 0.5, 0.01);
    EXPECT_NEAR(LevelsAt(0, 0, 0.5f).first / near, 1.0, 0.01);
    // Beyond the maximum, held at its level there: the buffers the device
    // gives are hardware ones, which do not mute.
    EXPECT_NEAR(LevelsAt(0, 0, 8, 1.0f, 4.0f).first / near, 0.25, 0.01);

    // The listener turned round hears it on the other side.
    const D3DVECTOR back{0, 0, -1}, up{0, 1, 0};
    ASSERT_TRUE(sm.SetListenerOrientation(&back, &up));
    ASSERT_TRUE(sm.CommitListener());
    const auto turned = LevelsAt(-2, 0, 0);
    EXPECT_GT(turned.second, 2 * turned.first);
    ASSERT_TRUE(sm.SetListenerRolloffFactor(2.0f));  // sent with the next commit
    ASSERT_TRUE(sm.SetListenerPositionXYZ(0, 0, 0));
    EXPECT_NEAR(LevelsAt(0, 0, -4).first / near, 1.0 / 7.0, 0.01);
}

TEST_F(Sound3D, ParameterRecordsAndCoordinates)
{
    Sound3DParams p;
    ASSERT_TRUE(sm.Init3DParams(&p));
    EXPECT_EQ(p.size, 68u);
    EXPECT_EQ(p.ds3d.dwSize, 64u);
    EXPECT_EQ(p.ds3d.dwOutsideConeAngle, 360u);
    EXPECT_FLOAT_EQ(p.ds3d.flMaxDistance, 1e9f);
    ASSERT_TRUE(sm.Init3DParamsDirected(&p));
    EXPECT_EQ(p.ds3d.dwInsideConeAngle, 0u);
    EXPECT_FLOAT_EQ(p.ds3d.vConeOrientation.x, 1.0f);
    ASSERT_TRUE(sm.Set3DConeOutsideVolumePercent(&p, 50));
    EXPECT_EQ(p.ds3d.lConeOutsideVolume, -602);

    ASSERT_TRUE(sm.SetCoordinateSystem(2, nullptr));
    ASSERT_TRUE(sm.Set3DPosition(&p, 1, 2, 3));
    EXPECT_FLOAT_EQ(p.ds3d.vPosition.y, -2.0f);
    ASSERT_TRUE(sm.SetCoordinateSystem(4, [](D3DVECTOR* v) { std::swap(v->x, v->z); }));
    ASSERT_TRUE(sm.Set3DVelocity(&p, 1, 2, 3));
    EXPECT_FLOAT_EQ(p.ds3d.vVelocity.x, 3.0f);
    EXPECT_FLOAT_EQ(p.ds3d.vVelocity.z, 1.0f);
    ASSERT_TRUE(sm.SetCoordinateSystem(9, nullptr));  // unknown: no conversion
    ASSERT_TRUE(sm.Set3DPosition(&p, 1, 2, 3));
    EXPECT_FLOAT_EQ(p.ds3d.vPosition.y, 2.0f);

    p.size = 0;
    EXPECT_FALSE(sm.Set3DMode(&p, DS3DMODE_HEADRELATIVE));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    int32_t i = 5;
    EXPECT_FALSE(sm.Create3DInstance(sample, &p, 0, &i));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    EXPECT_EQ(i, 5);  // checked before the out value is touched
}

TEST_F(Sound3D, EaxValuesWaitForTheFirst3DBuffer)
{
    EXPECT_EQ(sm.GetEAXLevel(), -1);
    ASSERT_TRUE(sm.SetEAXEnvironment(8));
    ASSERT_TRUE(sm.SetEAXVolume(1.0f));
    ASSERT_TRUE(sm.SetEAXDecayTime(2.9f));
    DSoundFailNext(DSoundOp::PropertySet, DSERR_GENERIC);
    EXPECT_TRUE(sm.CommitListener());  // no 3D buffer yet: nothing sent
    DSoundClearFaults();
    const double wet = TailAfterTone();  // the first 3D instance's commit sends them
    EXPECT_EQ(sm.GetEAXLevel(), 2);
    EXPECT_GT(wet, 0.005);
    EXPECT_LT(TailAfterTone(0.0f), wet / 20);  // a dry instance

    // Nothing is sent again until something changes.
    DSoundFailNext(DSoundOp::PropertySet, DSERR_GENERIC);
    EXPECT_TRUE(sm.CommitListener());
    ASSERT_TRUE(sm.SetEAXDamping(0.5f));
    EXPECT_FALSE(sm.CommitListener());
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PROPERTY_SET);
    EXPECT_TRUE(sm.CommitListener());  // still pending: sent now

    const EAX_REVERBPROPERTIES off{0, 0.0f, 1.0f, 1.0f};
    ASSERT_TRUE(sm.SetEAXListener(&off));
    ASSERT_TRUE(sm.CommitListener());
    EXPECT_LT(TailAfterTone(), wet / 20);
}

TEST_F(Sound3D, WithoutEaxTheReverbOperationsDoNothing)
{
    DSoundFailNext(DSoundOp::QueryPropertySet, E_NOINTERFACE);
    int32_t i;
    Sound3DParams p;
    ASSERT_TRUE(sm.Init3DParams(&p));
    ASSERT_TRUE(sm.Create3DInstance(sample, &p, 0, &i));
    EXPECT_EQ(sm.GetEAXLevel(), 0);
    EXPECT_FALSE(sm.SetInstanceReverbMix(i, 0.5f));
    EXPECT_EQ(sm.GetLastError(), 0);
    EXPECT_TRUE(sm.CommitListener());
}

class Sound2DOnly : public SoundTest {
protected:
    Sound2DOnly() : SoundTest(SOUND_OPEN_2D | SOUND_OPEN_KEEP_INSTANCES) {}
};

TEST_F(Sound2DOnly, ListenerAnd3DOperationsAreRefused)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    Sound3DParams p{SOUND_3DPARAMS_SIZE, {}};
    const D3DVECTOR v{0, 0, 0};
    int32_t i2d, i3d;
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &i2d));
    const struct {
        const char* what;
        int result;
    } calls[] = {
        {"SetListenerPosition", sm.SetListenerPosition(&v)},
        {"SetListenerDistanceFactor", sm.SetListenerDistanceFactor(2)},
        {"CommitListener", sm.CommitListener()},
        {"Init3DParams", sm.Init3DParams(&p)},
        {"Set3DPosition", sm.Set3DPosition(&p, 1, 2, 3)},
        {"Create3DInstance", sm.Create3DInstance(s, &p, 0, &i3d)},
        {"Play3D", sm.Play3D(s, &p, 0)},
        {"Apply3DParams", sm.Apply3DParams(i2d, &p)},
    };
    for (const auto& c : calls) EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_NOT_3D);
    EXPECT_EQ(i3d, 0);
}

// 3D sounds on 2D buffers, panned and attenuated by the library.
class Sound3DEmulated : public SoundTest {
protected:
    Sound3DEmulated() : SoundTest(SOUND_OPEN_3D | SOUND_OPEN_EMULATE_3D | SOUND_OPEN_KEEP_INSTANCES) {}

    std::pair<double, double> LevelsAt(SoundSample* s, float x, float y, float z)
    {
        Sound3DParams p;
        EXPECT_TRUE(sm.Init3DParams(&p));
        EXPECT_TRUE(sm.Set3DMaxDistance(&p, 100.0f));
        EXPECT_TRUE(sm.Set3DPosition(&p, x, y, z));
        int32_t i;
        EXPECT_TRUE(sm.Create3DInstance(s, &p, SOUND_PLAY_LOOP, &i));
        const std::vector<float> out = Settled();
        EXPECT_TRUE(sm.StopInstance(i));
        EXPECT_TRUE(sm.ReleaseInstance(i));
        return {Rms(out, 0) / SineRms(kAmp), Rms(out, 1) / SineRms(kAmp)};
    }
};

TEST_F(Sound3DEmulated, PanAndVolumeComeFromThePlace)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    const double tenth = GainOf(SoundManager::VolumeToDb(0, 100, 10));
    const double nine = GainOf(SoundManager::VolumeToDb(0, 100, 9));
    const double sixty = GainOf(-795);  // pan 60 attenuates the left side
    const struct {
        float x, y, z;
        double left, right;
    } cases[] = {
        {10, 0, 0, 0, tenth},         // right: pan 100, volume 10
        {-10, 0, 0, tenth, 0},        // left
        {0, 0, -10, nine, nine},      // behind: pan 0, volume 10 x 0.95
        {0, 0, 10, tenth, tenth},     // ahead
        {0.3f, 0, 0.4f, sixty, 1.0},  // inside the minimum distance: full volume
        {0, 10, 0, tenth, tenth},     // height counts only in the distance
    };
    for (const auto& c : cases) {
        const auto levels = LevelsAt(s, c.x, c.y, c.z);
        EXPECT_NEAR(levels.first, c.left, 0.01) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(levels.second, c.right, 0.01) << c.x << "," << c.y << "," << c.z;
    }
    // Moving the listener re-pans every emulated buffer at the commit.
    Sound3DParams p;
    ASSERT_TRUE(sm.Init3DParams(&p));
    ASSERT_TRUE(sm.Set3DMaxDistance(&p, 100.0f));
    ASSERT_TRUE(sm.Set3DPosition(&p, 10, 0, 0));
    int32_t i;
    ASSERT_TRUE(sm.Create3DInstance(s, &p, SOUND_PLAY_LOOP, &i));
    ASSERT_TRUE(sm.SetListenerPositionXYZ(20, 0, 0));
    ASSERT_TRUE(sm.CommitListener());
    const std::vector<float> out = Settled();
    EXPECT_NEAR(Rms(out, 0) / SineRms(kAmp), tenth, 0.01);
    EXPECT_LT(Rms(out, 1), 1e-4);
    EXPECT_EQ(sm.GetEAXLevel(), -1);  // no 3D buffer, no EAX
}

}  // namespace
