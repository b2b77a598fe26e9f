// 3D instances on entities heard from the camera, the listener's choice of
// camera, and a pod engine's pitch following the pod's speed.
#include "SoundManagerFixture.h"

namespace {

using namespace soundtest;
using soundworld::Pose;

constexpr double kHz = 441.0;

class Sound3D : public SoundManagerTest {
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        // The camera looks along +z; its right axis is +x, which the engine
        // draws on the left of the screen.
        soundworld::gRaceCamera = soundworld::AddCamera(Pose({0, 0, 0}));
        soundworld::gInterfaceCamera = soundworld::AddCamera(Pose({0, 0, -50}));
    }
    // Left and right levels of what is heard now.
    std::pair<double, double> Levels()
    {
        const std::vector<float> out = Settled();
        return {Rms(out, 0), Rms(out, 1)};
    }
};

TEST_F(Sound3D, ASoundOnTheCamerasLeftIsLouderOnTheLeftAndFollowsItsEntity)
{
    Sample("hum", ToneSamples(kHz, 4410), "Min_distance 1\r\nMax_distance 100\r\n");
    NewManager();
    ASSERT_EQ(sm->SetCameraAsListener(), 1);
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, Pose({3, 0, 0}));
    ASSERT_NE(sm->Play3DSound("hum", nullptr, pod, nullptr, 1, -1), nullptr);
    auto [left, right] = Levels();
    EXPECT_GT(left, 2 * right) << left << " " << right;

    soundworld::Place(soundworld::FrameOf(pod), Pose({-3, 0, 0}));
    sm->Update();
    std::tie(left, right) = Levels();
    EXPECT_GT(right, 2 * left) << left << " " << right;

    // Farther away it fades; an entity that never moves is not followed.
    const double near = right;
    soundworld::Place(soundworld::FrameOf(pod), Pose({-30, 0, 0}));
    sm->Update();
    std::tie(left, right) = Levels();
    EXPECT_LT(right, near / 4);
    pod->staticMark = 1;
    soundworld::Place(soundworld::FrameOf(pod), Pose({3, 0, 0}));
    sm->Update();
    std::tie(left, right) = Levels();
    EXPECT_GT(right, left);
    EXPECT_LT(right, near / 4);
}

TEST_F(Sound3D, TheListenerFollowsACameraTurnedOrMovedAndAnEntity)
{
    Sample("hum", ToneSamples(kHz, 4410));
    NewManager();
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, Pose({0, 0, 5}));
    ASSERT_EQ(sm->SetCameraAsListener(), 1);
    ASSERT_NE(sm->Play3DSound("hum", nullptr, pod, nullptr, 1, -1), nullptr);
    // Straight ahead: both sides alike, but for the reverb's spread.
    auto [aheadLeft, aheadRight] = Levels();
    EXPECT_LT(aheadLeft, 1.5 * aheadRight);
    EXPECT_LT(aheadRight, 1.5 * aheadLeft);

    // Turned a quarter to face -x: its right axis, drawn on the left, points at the pod.
    soundworld::Place(soundworld::FrameOf(soundworld::gRaceCamera), Pose({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}));
    sm->Update();
    auto [left, right] = Levels();
    EXPECT_GT(left, 2 * right) << "the pod lies along the camera's right axis";

    // An entity as the listener: heard from the pod itself, the sound is centred.
    TEntity* ear = soundworld::AddEntity("ear", kSoundEntityPod, Pose({0, 0, 5}));
    ASSERT_EQ(sm->SetEntityAsListener(ear), 1);
    EXPECT_EQ(sm->listenerCamera, nullptr);
    soundworld::Place(soundworld::FrameOf(ear), Pose({-3, 0, 5}));
    sm->Update();
    std::tie(left, right) = Levels();
    EXPECT_GT(left, 2 * right) << "the pod lies along the entity's right axis";
    EXPECT_EQ(sm->SetEntityAsListener(nullptr), 0);
}

TEST_F(Sound3D, TheCameraHeardIsTheMenusOneOutsideRaces)
{
    NewManager();
    TCamera* race = soundworld::gRaceCamera;
    TCamera* menus = soundworld::gInterfaceCamera;
    struct Case {
        uint8_t state;
        bool raceCamera;
        TCamera* heard;
    };
    for (const Case c : {Case{1, true, menus}, Case{2, true, race}, Case{3, false, menus}}) {
        gGameState = c.state;
        soundworld::gRaceCamera = c.raceCamera ? race : nullptr;
        ASSERT_EQ(sm->SetCameraAsListener(), 1);
        EXPECT_EQ(sm->listenerCamera, c.heard) << int(c.state);
    }
    soundworld::gRaceCamera = soundworld::gInterfaceCamera = nullptr;
    EXPECT_EQ(sm->SetCameraAsListener(), 0);
}

TEST_F(Sound3D, APodEnginesPitchFollowsItsSpeed)
{
    // A 441 Hz tone recorded at 22050 Hz: played at 11025 Hz it sounds at 220.5 Hz.
    Sample("PodEngine", ToneSamples(kHz, kRate), "Min_freq 11025\r\nMax_freq 44100\r\n");
    NewManager();
    ASSERT_EQ(sm->SetCameraAsListener(), 1);
    TPhyObject physics;
    physics.baseTopSpeed = 400.0f;
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, Pose({0, 0, 0.5f}));
    pod->physics = &physics;
    ASSERT_NE(sm->Play3DSound("PodEngine", nullptr, pod, nullptr, 1, -1), nullptr);
    EXPECT_NEAR(CrossingRate(Settled(), 0) / 2, kHz / 2, kHz * 0.01);  // starts at Min_freq

    struct Case {
        float speed;
        float top;
        double rate;
    };
    const Case cases[] = {
        {0, 400, 11025}, {200, 400, 27562.5}, {400, 400, 44100}, {600, 400, 60637.5},
        {300, 0, 11025},  // a pod that cannot move keeps the lowest pitch
    };
    for (const Case& c : cases) {
        physics.speedKmh = c.speed;
        physics.baseTopSpeed = c.top;
        sm->Update();
        const double expected = kHz * c.rate / kRate;
        EXPECT_NEAR(CrossingRate(Settled(8820), 0) / 2, expected, expected * 0.02) << c.speed << " of " << c.top;
    }

    // A 2D instance keeps its frequency; a sound on an entity that is not a pod too.
    TEntity* box = soundworld::AddEntity("box", 0, Pose({0, 0, 0.5f}));
    box->physics = &physics;
    sm->StopSound(sm->GetSoundInst("PodEngine", "pod"));
    ASSERT_NE(sm->Play3DSound("PodEngine", nullptr, box, nullptr, 1, -1), nullptr);
    EXPECT_EQ(sm->Update(), 0);
    EXPECT_NEAR(CrossingRate(Settled(), 0) / 2, kHz / 2, kHz * 0.01);
}

}  // namespace
