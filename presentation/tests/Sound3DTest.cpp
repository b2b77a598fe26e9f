// 3D instances on entities heard from the camera, the listener's choice of
// camera, and a pod engine's pitch following the pod's speed; a lone sound on
// the listener's left as the player's sound device plays it.
#include <sys/stat.h>

#include <filesystem>

#include "SessionAudio.h"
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

// Not the tests' loopback but a device opened as the game opens the
// player's: OpenAL Soft's wave-file output, with the settings it gives any
// device (its stereo panning, no HRTF for a device that is not headphones).
// A lone looping tone 3 m to the listener's left, a quarter turn from where
// it looks, is far louder on the left. The device plays in real time, so
// what is judged is counted in the samples written from the moment the tone
// plays where it stands, whenever that comes: not the file's end, which
// holds whatever the device mixed while the process closed it.
TEST_F(Sound3D, ALoneSoundAQuarterTurnToTheLeftIsLouderOnTheLeftOfTheSoundDevice)
{
    Sample("hum", ToneSamples(kHz, 4410), "Min_distance 1\r\nMax_distance 100\r\n");
    // The death test's process runs this test again in a folder of its own:
    // the wave's path reaches it through the environment. Beside the wave it
    // leaves the file's length when the tone was placed and playing.
    const char* given = std::getenv("KV_TEST_LEFT_WAVE");
    const std::string file = given ? given : std::filesystem::absolute("left.wav").string();
    const std::string placedAt = file + ".placed";
    setenv("KV_TEST_LEFT_WAVE", file.c_str(), 1);
    const auto bytes = [&file] {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0 ? size_t(st.st_size) : size_t(0);
    };
    // A quarter second for the gains to settle and for what the file's writer
    // held back when the tone was placed (a few kilobytes), then the quarter
    // second judged.
    constexpr size_t kSettle = kRate / 4, kJudged = kRate / 4;
    {
        e2e::WaveOutput device(file);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                DSoundUseLoopback(nullptr);
                NewManager();
                sm->SetCameraAsListener();
                TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, Pose({3, 0, 0}));
                // Placed on return: every mix from then on has it where it stands.
                const bool placed = sm->Play3DSound("hum", nullptr, pod, nullptr, 1, -1) != nullptr;
                const TSoundInstance* inst = placed ? sm->GetSoundInst("hum", "pod") : nullptr;
                const bool playing = inst && sm->soundManager->IsInstancePlaying(inst->index);
                const size_t from = bytes();
                TestDir::Write(placedAt, std::to_string(from));
                const size_t until = from + (kSettle + kJudged) * 4;
                for (int look = 0; playing && look < 3000 && bytes() < until; ++look) SleepMs(10);
                const bool heard = bytes() >= until;
                delete sm;
                sm = nullptr;
                std::exit(playing && heard ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    unsetenv("KV_TEST_LEFT_WAVE");
    const e2e::Wave wave = e2e::ReadWave(file);
    ASSERT_EQ(wave.rate, kRate);
    const std::string placed = TestDir::Read(placedAt);
    ASSERT_FALSE(placed.empty());
    // The samples run to the file's end: the header is what comes before them.
    const size_t header = std::filesystem::file_size(file) - wave.samples.size() * 2;
    const size_t from = std::stoul(placed), first = (from > header ? (from - header) / 4 : 0) + kSettle;
    const size_t frames = wave.samples.size() / 2;
    ASSERT_GE(frames, first + kJudged);
    double left = 0, right = 0;
    for (size_t i = first; i < first + kJudged; ++i) {
        left += double(wave.samples[2 * i]) * wave.samples[2 * i];
        right += double(wave.samples[2 * i + 1]) * wave.samples[2 * i + 1];
    }
    ASSERT_GT(left, 0);
    const double db = 10 * std::log10(left / std::max(right, 1.0));
    std::printf("  left over right: %.1f dB\n", db);
    EXPECT_GE(db, 6.0);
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

TEST_F(Sound3D, APodOnTheRightOfThePictureIsHeardOnTheRightHoweverTheCameraTurns)
{
    // The picture's right is the camera's right axis negated. A race camera
    // looks down at its pod, and rolls with it through a tube or a loop.
    Sample("hum", ToneSamples(kHz, 4410), "Min_distance 1\r\nMax_distance 100\r\n");
    NewManager();
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, Pose({0, 0, 5}));
    struct Case {
        const char* view;
        float pitch, roll;  // degrees: down, and clockwise as the player sees it
    };
    for (const Case c : {Case{"level", 0, 0}, Case{"looking down", 30, 0}, Case{"rolled a quarter", 0, 90},
                         Case{"rolled and looking down", 25, 45}, Case{"upside down", 0, 180}}) {
        const float p = c.pitch * float(M_PI) / 180, r = c.roll * float(M_PI) / 180;
        // Level: right axis +x, up +y, at +z; pitched down about the right
        // axis, then rolled about the view's axis.
        const RwVector3 at{0, -std::sin(p), std::cos(p)}, up0{0, std::cos(p), std::sin(p)}, right0{1, 0, 0};
        const RwVector3 up{up0.x * std::cos(r) - right0.x * std::sin(r), up0.y * std::cos(r) - right0.y * std::sin(r),
                           up0.z * std::cos(r) - right0.z * std::sin(r)};
        const RwVector3 right{right0.x * std::cos(r) + up0.x * std::sin(r),
                              right0.y * std::cos(r) + up0.y * std::sin(r),
                              right0.z * std::cos(r) + up0.z * std::sin(r)};
        const RwVector3 eye{2, 7, -4};
        soundworld::Place(soundworld::FrameOf(soundworld::gRaceCamera), Pose(eye, right, up, at));
        ASSERT_EQ(sm->SetCameraAsListener(), 1);
        for (const float side : {1.0f, -1.0f}) {  // 1: on the picture's right
            const RwVector3 place{eye.x + 5 * at.x - 3 * side * right.x, eye.y + 5 * at.y - 3 * side * right.y,
                                  eye.z + 5 * at.z - 3 * side * right.z};
            soundworld::Place(soundworld::FrameOf(pod), Pose(place));
            sm->StopSound(sm->GetSoundInst("hum", "pod"));
            ASSERT_NE(sm->Play3DSound("hum", nullptr, pod, nullptr, 1, -1), nullptr);
            const auto [left, heardRight] = Levels();
            if (side > 0)
                EXPECT_GT(heardRight, 2 * left) << c.view << ": on the picture's right";
            else
                EXPECT_GT(left, 2 * heardRight) << c.view << ": on the picture's left";
        }
    }
}

TEST_F(Sound3D, ASoundBeyondItsMaximumDistanceStaysAtItsLevelThere)
{
    Sample("hum", ToneSamples(kHz, 4410), "Min_distance 2\r\nMax_distance 10\r\n");
    NewManager();
    ASSERT_EQ(sm->SetCameraAsListener(), 1);
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, Pose({0, 0, 1}));
    ASSERT_NE(sm->Play3DSound("hum", nullptr, pod, nullptr, 1, -1), nullptr);
    auto level = [&](float distance) {
        soundworld::Place(soundworld::FrameOf(pod), Pose({0, 0, distance}));
        sm->Update();
        const auto [left, right] = Levels();
        return left + right;
    };
    const double near = level(1);
    ASSERT_GT(near, 0.05);
    EXPECT_NEAR(level(5) / near, 2.0 / 5.0, 0.03);
    const double atMaximum = level(10);
    EXPECT_NEAR(atMaximum / near, 2.0 / 10.0, 0.02);
    // A far engine or impact stays quiet instead of cutting out.
    for (const float far : {10.5f, 40.0f, 400.0f}) EXPECT_NEAR(level(far) / atMaximum, 1.0, 0.05) << far;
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
