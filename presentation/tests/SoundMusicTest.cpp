// Musics streamed from APC files: their levels, fades, loops, pause and
// continue, the music switch, and streaming beside the main thread's reads.
#include <algorithm>
#include <chrono>

#include "SoundManagerFixture.h"
#include "StreamSource.h"
#include "bfzpack/BfzWriter.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Timer.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace {

using namespace soundtest;
using Clock = std::chrono::steady_clock;

class SoundMusic : public SoundManagerTest {
protected:
    TMusique* Music(const char* name)
    {
        TKeyListNode* n = sm->musics.Find(NameKey(0, name));
        return n ? static_cast<TMusique*>(n->value) : nullptr;
    }
    // Renders a chunk of the stream at a time, each followed by the refill it
    // calls for, so that the mix holds exactly what the music's reader decoded.
    std::vector<float> Stream(SoundStream* s, int chunks, void (*meanwhile)() = nullptr)
    {
        std::vector<float> out;
        for (int i = 0; i < chunks; ++i) {
            const int32_t before = s->readBytes;
            const std::vector<float> part = RenderFrames(DWORD(s->chunkBytes / 2));
            out.insert(out.end(), part.begin(), part.end());
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (s->readBytes == before && Clock::now() < until) {
                if (meanwhile) meanwhile();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (s->readBytes == before) {
                ADD_FAILURE() << "no refill after chunk " << i;
                break;
            }
        }
        return out;
    }
};

TEST_F(SoundMusic, AFadeInRisesLinearlyOverItsTime)
{
    Write("MUSIQUES/m.apc", ApcFile(ToneSamples(441, 3 * kRate)));
    NewManager();
    ASSERT_EQ(sm->PlayStreamMusic("m", 200, 1), 1);
    TMusique* m = Music("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fadeInLength, 2000u);

    // Every 100 ms: the update, the fade's time read just before and just
    // after it (the update sets the level somewhere between the two, however
    // long a loaded machine keeps the test from running), and the level of
    // the 100 ms that follow. The mix still carries some of the level the
    // update before set: the lower bound is that one's.
    struct Window {
        uint32_t from, to;
        double rms;
    };
    const auto fadeTime = [m] { return std::min(m->fadeInLength ? m->fadeInClock.Elapsed() : 2000u, 2000u); };
    std::vector<Window> windows;
    for (int i = 0; i < 24; ++i) {
        const auto start = Clock::now();
        const uint32_t from = fadeTime();
        sm->Update();
        const uint32_t to = fadeTime();
        windows.push_back({from, to, Rms(RenderFrames(2205), 0, 220)});
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100));
    }
    EXPECT_EQ(m->fadeInLength, 0u);
    const double full = windows.back().rms;
    EXPECT_NEAR(full, SineRms(0.5), 0.02);
    uint32_t previous = 0;
    for (const Window& w : windows) {
        EXPECT_GE(w.rms, full * (previous / 2000.0 - 0.05)) << "at " << w.from << "-" << w.to << " ms";
        EXPECT_LE(w.rms, full * (w.to / 2000.0 + 0.05)) << "at " << w.from << "-" << w.to << " ms";
        previous = w.from;
    }
}

TEST_F(SoundMusic, AFadeOutStopsTheMusicWhichThenStartsAgainFromItsBeginning)
{
    const std::string apc = ApcFile(NoiseSamples(2 * kRate, 5));
    Write("MUSIQUES/n.apc", apc);
    NewManager();
    ASSERT_EQ(sm->PlayStreamMusic("n", 0, 0), 1);
    TMusique* n = Music("n");
    for (int i = 0; i < 4; ++i) {
        RenderFrames(1102);
        sm->Update();
        SleepMs(50);
    }
    const double before = Rms(RenderFrames(1102), 0);
    ASSERT_EQ(sm->StopStreamMusic("n", 100), 1);
    EXPECT_EQ(n->fadeOutLength, 1000u);
    // As the fade in: each update with the fade's time read around it, and
    // the level of the 50 ms that follow (the upper bound the update before's),
    // until the fade stops the music.
    const auto fadeTime = [n] { return std::min(n->fadeOutLength ? n->fadeOutClock.Elapsed() : 1000u, 1000u); };
    const auto start = Clock::now();
    uint32_t previous = 0;
    while (sm->soundManager->IsStreamPlaying(n->stream) && Clock::now() - start < std::chrono::seconds(3)) {
        const uint32_t from = fadeTime();
        sm->Update();
        const uint32_t to = fadeTime();
        const double level = Rms(RenderFrames(1102), 0, 110);
        EXPECT_LE(level, before * (1 - previous / 1000.0 + 0.05)) << "at " << from << "-" << to << " ms";
        EXPECT_GE(level, before * (1 - to / 1000.0 - 0.05)) << "at " << from << "-" << to << " ms";
        previous = from;
        SleepMs(50);
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(sm->soundManager->IsStreamPlaying(n->stream));
    EXPECT_EQ(Rms(RenderFrames(1102), 0), 0.0);
    EXPECT_EQ(sm->StopStreamMusic("n", 0), 1);  // already ended

    // The record stays, and plays from the start again at full level.
    ASSERT_EQ(Music("n"), n);
    ASSERT_EQ(sm->PlayStreamMusic("n", 0, 0), 1);
    EXPECT_LE(MaxError(RenderFrames(4000), Decoded(apc), 1), 1.0);
}

TEST_F(SoundMusic, ALoopingMusicStartsOverFromTheHeaderWithoutAClick)
{
    // An odd number of mono samples: the pass ends inside a code byte.
    const size_t length = 30001;
    const std::string apc = ApcFile(NoiseSamples(length, 9));
    Write("MUSIQUES/loop.apc", apc);
    NewManager();
    sm->soundManager->SetWorkerPeriod(1);
    ASSERT_EQ(sm->PlayStreamMusic("loop", 0, 1), 1);
    SoundStream* s = Music("loop")->stream;
    ASSERT_NE(s->buffer, nullptr);  // longer than the library's buffer: streamed

    const std::vector<float> out = Stream(s, 3 * int(length) / (s->chunkBytes / 2) + 2);
    const std::vector<int16_t> decoded = Decoded(apc);
    std::vector<int16_t> looped;
    while (looped.size() < out.size() / 2) looped.insert(looped.end(), decoded.begin(), decoded.end());
    EXPECT_LE(MaxError(out, looped, 1), 1.0);
    for (size_t loop = 1; loop * length < out.size() / 2; ++loop)
        EXPECT_EQ(BestLag(out, looped, 1, loop * length - 300, 600, loop * length - 300, 40), 0) << "loop " << loop;
}

TEST_F(SoundMusic, ParameterFilesGiveTheLevelPerTrack)
{
    NewManager();
    TTrack canyon{"Canyon"}, other{"Other"};
    struct Case {
        const char* own;      // MUSIQUES\m.ini, or none
        const char* fallback; // MUSIQUES\default.ini, or none
        TTrack* track;
        float volume;
        int result;
    };
    const Case cases[] = {
        {"Volume 50\r\nVolume_Canyon 20\r\n", nullptr, nullptr, 50, 1},
        {"Volume 50\r\nVolume_Canyon 20\r\n", nullptr, &canyon, 20, 1},
        {"Volume 50\r\nVolume_Canyon 20\r\n", nullptr, &other, 50, 1},
        {"Volume_Canyon 20\r\n", nullptr, &other, 100, 1},
        {"Volume 150\r\n", nullptr, nullptr, 100, 1},
        {"Volume loud\r\n", nullptr, nullptr, 100, 1},
        {nullptr, "Volume 70\r\n", nullptr, 70, 1},
        {nullptr, nullptr, nullptr, 100, 0},
    };
    for (const Case& c : cases) {
        std::remove("MUSIQUES/m.ini");
        std::remove("MUSIQUES/default.ini");
        if (c.own) Write("MUSIQUES/m.ini", c.own);
        if (c.fallback) Write("MUSIQUES/default.ini", c.fallback);
        gTrack = c.track;
        TMusique m("m");
        EXPECT_EQ(sm->ReadMusicIniFile(&m), c.result);
        EXPECT_EQ(m.volume, c.volume) << (c.own ? c.own : "-") << (c.track ? c.track->name : "");
    }
    gTrack = nullptr;
}

TEST_F(SoundMusic, PlayPauseContinueAndTheMusicSwitch)
{
    Write("MUSIQUES/m.apc", ApcFile(ToneSamples(441, 3 * kRate)));
    Write("MUSIQUES/m.ini", "Volume 50\r\n");
    NewManager();
    EXPECT_EQ(sm->PlayStreamMusic("none", 0, 1), 0);  // no file: no record
    EXPECT_EQ(sm->musics.count, 0u);
    EXPECT_EQ(sm->PauseStreamMusic("m"), 0);
    EXPECT_EQ(sm->StopStreamMusic("m", 0), 0);

    ASSERT_EQ(sm->PlayStreamMusic("m", 200, 1), 1);
    TMusique* m = Music("m");
    SoundStream* stream = m->stream;
    SleepMs(50);
    ASSERT_EQ(sm->PauseStreamMusic("m"), 1);
    EXPECT_EQ(m->paused, 1);
    const uint32_t heldAt = m->fadeInClock.Elapsed();
    SleepMs(100);
    EXPECT_EQ(m->fadeInClock.Elapsed(), heldAt);  // the fade waits
    EXPECT_EQ(sm->PauseStreamMusic("m"), 1);
    // Starting a paused music resumes it, fade and all (on by no more than
    // has run since); starting a playing one changes nothing.
    const auto resumedAt = uint32_t(GetTimeMs());
    ASSERT_EQ(sm->PlayStreamMusic("m", 0, 1), 1);
    EXPECT_EQ(m->paused, 0);
    const uint32_t resumed = m->fadeInClock.Elapsed();
    EXPECT_LE(resumed, heldAt + (uint32_t(GetTimeMs()) - resumedAt));
    EXPECT_EQ(sm->PlayStreamMusic("m", 0, 1), 1);
    EXPECT_EQ(m->stream, stream);
    EXPECT_EQ(m->fadeInLength, 2000u);
    EXPECT_EQ(sm->ContinueStreamMusic("m"), 1);

    // The music's level is half the player's.
    m->fadeInLength = 0;
    EXPECT_EQ(sm->SetMusicVolume(101), 0);
    EXPECT_EQ(sm->SetMusicVolume(80), 1);
    EXPECT_NEAR(Rms(Settled(2205), 0), SineRms(0.5) * 0.4, 0.02);

    // Switched off: requests succeed without acting, and the next frame stops it.
    EXPECT_EQ(sm->SetMusicOn(0), 0);
    EXPECT_EQ(sm->PlayStreamMusic("other", 0, 1), 1);
    EXPECT_EQ(sm->musics.count, 1u);
    sm->Update();
    EXPECT_FALSE(sm->soundManager->IsStreamPlaying(m->stream));
    EXPECT_EQ(sm->SetMusicOn(1), 1);
    sm->Update();
    EXPECT_FALSE(sm->soundManager->IsStreamPlaying(m->stream));  // not restarted
    EXPECT_EQ(sm->ClearAll(), 1);
    EXPECT_EQ(sm->musics.count, 0u);
}

TEST_F(SoundMusic, ALoopingMusicComesBackWithTheNextManager)
{
    Write("MUSIQUES/menu.apc", ApcFile(ToneSamples(441, 2 * kRate)));
    NewManager();
    ASSERT_EQ(sm->PlayStreamMusic("menu", 0, 1), 1);
    delete sm;
    NewManager();
    EXPECT_EQ(sm->musics.count, 0u);
    EXPECT_EQ(sm->ReplayRememberedMusic(), 1);
    ASSERT_NE(Music("menu"), nullptr);
    EXPECT_TRUE(sm->soundManager->IsStreamPlaying(Music("menu")->stream));
    EXPECT_EQ(sm->ReplayRememberedMusic(), 0);  // once
    // A music that does not loop is not remembered.
    ASSERT_EQ(sm->StopStreamMusic("menu", 0), 1);
    ASSERT_EQ(sm->PlayStreamMusic("menu", 0, 0), 1);
    delete sm;
    NewManager();
    EXPECT_EQ(sm->ReplayRememberedMusic(), 0);
}

// The main thread reads archive members and disk files while the music's
// reader reads its member on the library's timer thread.
void ReadFilesMeanwhile()
{
    TIniFile ini;
    EXPECT_EQ(ini.Load("TEXTES\\setup.ini"), 1);
    for (const char* path : {"MUSIQUES\\arch.apc", "loose.txt"}) {
        void* f = gFileInterface->open(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        char buffer[64];
        gFileInterface->read(buffer, 1, sizeof buffer, f);
        gFileInterface->seek(f, 0, SEEK_END);
        gFileInterface->tell(f);
        gFileInterface->close(f);
    }
}

TEST_F(SoundMusic, MusicStreamsFromAnArchiveBesideTheMainThreadsReads)
{
    const std::string apc = ApcFile(NoiseSamples(40000, 3));
    bfz::BfzWriter archive;
    archive.Add("MUSIQUES\\arch.apc", std::vector<uint8_t>(apc.begin(), apc.end()), bfz::Storage::Stored);
    archive.Add("TEXTES\\setup.ini", std::string_view("Key 1\r\nOther 2\r\n"));
    ASSERT_TRUE(archive.WriteFile("DATA.BFZ"));
    ASSERT_EQ(gTPackFileSystem->AddArchive("DATA.BFZ", 0), 1);
    Write("loose.txt", std::string(1000, 'x'));
    NewManager();
    sm->soundManager->SetWorkerPeriod(1);
    ASSERT_EQ(sm->PlayStreamMusic("arch", 0, 1), 1);
    const std::vector<float> out = Stream(Music("arch")->stream, 80, ReadFilesMeanwhile);
    const std::vector<int16_t> decoded = Decoded(apc);
    std::vector<int16_t> looped;
    while (looped.size() < out.size() / 2) looped.insert(looped.end(), decoded.begin(), decoded.end());
    EXPECT_LE(MaxError(out, looped, 1), 1.0);
}

}  // namespace
