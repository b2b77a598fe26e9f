// The layer on the loopback device: what the mix sounds like, measured in the
// rendered samples, and cursors that move only as the test renders.
#include "LoopbackFixture.h"

#include <AL/alc.h>
#include <AL/alext.h>

namespace {

using namespace soundtest;

// Plays sine tones through the DirectSound-shaped layer into a loopback device and checks the
// samples and byte cursors that come out. The fixture selects the loopback, creates the device and
// keeps every buffer and interface its helpers hand out until teardown, while its 3D variant adds
// a listener and measures left and right levels. Nothing is mixed until a test calls Render, so
// each expected cursor follows from the number of frames rendered. Settings therefore come first,
// often followed by a discarded render that lets gains settle, and then the measured one. The last
// test uses no fixture and checks that a foreign OpenAL context stays current.
constexpr double kTone = 441.0;      // 50 frames a period at 22050 Hz
constexpr DWORD kToneFrames = 2200;  // whole periods, so loops are seamless
constexpr double kAmp = 0.5;
constexpr size_t kSettle = 1024;     // frames left out while gains ramp

// GoogleTest builds a new fixture for each test, so device, buffers and cursors start fresh every
// time.
class DSoundLoopback : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_EXCLUSIVE), DS_OK);
    }
    // Runs even after a failed assertion in SetUp, hence the null check on ds. Buffers and
    // interfaces go before the device that made them.
    void TearDown() override
    {
        for (IUnknown* o : owned) o->Release();
        if (ds) ds->Release();
    }

    // Returns a buffer already filled with the tone, or null when creation fails. The caller must
    // not release it, because its one reference belongs to owned. The format is taken by value so
    // that the descriptor can point to a modifiable copy.
    IDirectSoundBuffer* ToneBuffer(DWORD flags, WAVEFORMATEX f = Pcm(kRate, 16, 1), DWORD frames = kToneFrames)
    {
        const std::vector<uint8_t> tone = Tone(f, kTone, frames, kAmp);
        DSBUFFERDESC desc{DSBUFFERDESC_BYTES, flags, static_cast<DWORD>(tone.size()), 0, &f, GUID{}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (!b) return nullptr;
        Write(b, 0, tone);
        owned.push_back(b);
        return b;
    }

    // Lock may split a range that runs past the end of the buffer into two parts, so the bytes are
    // copied in two steps and the second is skipped when its pointer is null. A failed assertion
    // here leaves only this helper, and the calling test goes on.
    static void Write(IDirectSoundBuffer* b, DWORD offset, const std::vector<uint8_t>& bytes)
    {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(offset, static_cast<DWORD>(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, bytes.data(), n1);
        if (p2) std::memcpy(p2, bytes.data() + n1, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    // QueryInterface hands out a new reference, which goes to owned, so callers use the result
    // without releasing it. The result is null if the interface is refused.
    template <typename I>
    I* Query(IUnknown* from, REFIID iid)
    {
        I* out = nullptr;
        EXPECT_EQ(from->QueryInterface(iid, reinterpret_cast<void**>(&out)), DS_OK);
        if (out) owned.push_back(out);
        return out;
    }

    // The play position in bytes, not frames: for 16-bit mono one frame is 2 bytes.
    DWORD Cursor(IDirectSoundBuffer* b)
    {
        DWORD play = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
        return play;
    }

    // Constructed before SetUp and destroyed after TearDown, so the loopback is selected before
    // DirectSoundCreate runs and stays so until the device is released.
    LoopbackScope loopback;
    IDirectSound* ds = nullptr;
    // Holds one reference per entry, released in order of insertion. A test that releases an
    // object itself must also remove its entry, or TearDown releases it twice.
    std::vector<IUnknown*> owned;
};

constexpr DWORD k2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

TEST_F(DSoundLoopback, VolumeAndPanScaleEachSideAsDirectSoundDoes)
{
    // Volume and pan are in hundredths of a decibel, so a value v scales by 10^(v/2000): -602
    // gives 0.5 and -2000 gives 0.1. Negative pan lowers the right side, positive pan the left.
    // They multiply: volume -602 with pan 602 gives 0.5 * 0.5 = 0.25 on the left and 0.5 on the
    // right.
    const struct {
        LONG volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},          {-602, 0, 0.5, 0.5},      {-2000, 0, 0.1, 0.1},
        {0, -602, 1.0, 0.5},       {0, 2000, 0.1, 1.0},      {0, DSBPAN_LEFT, 1.0, 0.0},
        {-602, 602, 0.25, 0.5},    {DSBVOLUME_MIN, 0, 0.0, 0.0},
    };
    // Tone writes the same samples to every channel, so a mono and a stereo buffer must meet the
    // same table.
    for (WORD channels : {1, 2}) {
        IDirectSoundBuffer* b = ToneBuffer(k2D, Pcm(kRate, 16, channels));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        for (const auto& c : cases) {
            ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
            ASSERT_EQ(b->SetPan(c.pan), DS_OK);
            Render(ds, 4096);  // the mixer ramps gains over a few updates
            const std::vector<float> out = Render(ds, 4096);
            // The tolerance is 1% of the full level plus a small absolute part. 4096 frames are
            // 81.92 periods, and the incomplete last one shifts the RMS by far less than that.
            EXPECT_NEAR(Rms(out, 0), SineRms(kAmp) * c.left, 0.01 * SineRms(kAmp) + 1e-4)
                << channels << " channels, volume " << c.volume << " pan " << c.pan;
            EXPECT_NEAR(Rms(out, 1), SineRms(kAmp) * c.right, 0.01 * SineRms(kAmp) + 1e-4)
                << channels << " channels, volume " << c.volume << " pan " << c.pan;
        }
        // Otherwise the mono tone would still be in the mix while the stereo buffer is measured.
        ASSERT_EQ(b->Stop(), DS_OK);
    }
}

TEST_F(DSoundLoopback, FrequencyChangesPitchAndCursorSpeed)
{
    IDirectSoundBuffer* b = ToneBuffer(k2D);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // A sine crosses zero twice per period, so 441 Hz gives 882 crossings a second. 8800 frames
    // are four full loops of the buffer, which also takes the loop point into the measurement.
    const double own = CrossingRate(Render(ds, 8800), 0);
    EXPECT_NEAR(own, 2 * kTone, 0.02 * 2 * kTone);
    // 33075 Hz plays the data 1.5 times as fast: 661.5 Hz, or 1323 crossings a second, which is 3
    // * kTone.
    ASSERT_EQ(b->SetFrequency(kRate * 3 / 2), DS_OK);
    Render(ds, 1000);
    EXPECT_NEAR(CrossingRate(Render(ds, 8800), 0), 3 * kTone, 0.02 * 3 * kTone);

    ASSERT_EQ(b->Stop(), DS_OK);
    // The cursor is somewhere inside the loop by now; the exact byte count below needs a start
    // from 0.
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->SetFrequency(kRate * 2), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Render(ds, 300);
    // At twice the device rate, 300 rendered frames consume 600 source frames, well short of the
    // 2200 at which the cursor would wrap.
    EXPECT_EQ(Cursor(b), 600u * 2);  // 600 frames of 16-bit mono
}

TEST_F(DSoundLoopback, CursorMovesOnlyAsTheMixRenders)
{
    IDirectSoundBuffer* b = ToneBuffer(k2D);
    EXPECT_EQ(Cursor(b), 0u);
    ASSERT_EQ(b->SetCurrentPosition(200), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Play alone moves nothing; only the next Render does.
    EXPECT_EQ(Cursor(b), 200u);
    Render(ds, 500);
    // 200 bytes are 100 frames; 500 more make 600 frames, or 1200 bytes.
    EXPECT_EQ(Cursor(b), 1200u);
    DWORD play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_GT(write, play);

    ASSERT_EQ(b->Stop(), DS_OK);  // stopping keeps the cursor
    Render(ds, 500);
    EXPECT_EQ(Cursor(b), 1200u);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Render(ds, 100);
    EXPECT_EQ(Cursor(b), 1400u);

    Render(ds, kToneFrames);  // past the end of a buffer played once
    // Starts as 1, the playing bit, so a GetStatus that leaves it untouched fails the check below.
    DWORD status = 1;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(Cursor(b), kToneFrames * 2);  // at its end
    const std::vector<float> after = Render(ds, 1000);
    EXPECT_LT(Rms(after, 0), 1e-6);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);  // from the start again
    Render(ds, 10);
    EXPECT_EQ(Cursor(b), 20u);
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);

    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);  // a looping buffer wraps
    Render(ds, kToneFrames + 10);
    // 2210 frames are one full pass of 2200 and 10 more, so the cursor stands at 10 * 2 bytes.
    EXPECT_EQ(Cursor(b), 20u);
}

TEST_F(DSoundLoopback, LockedWritesReachAPlayingBuffer)
{
    IDirectSoundBuffer* b = ToneBuffer(k2D);
    const DWORD size = kToneFrames * 2;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The buffer has 4400 bytes, so a lock of 300 at 4300 gets the last 100 and then 200 from the
    // start.
    ASSERT_EQ(b->Lock(size - 100, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // An offset equal to the size is already out of range, and a length above the size is refused
    // rather than wrapped onto itself.
    EXPECT_EQ(b->Lock(size, 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, size + 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    int outside = 0;
    // Unlock accepts only pointers into the buffer's own memory.
    EXPECT_EQ(b->Unlock(&outside, 4, nullptr, 0), DSERR_INVALIDPARAM);

    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The full level is about 0.354. This shows that the tone is audible first, so the silence
    // measured later can only come from the write.
    EXPECT_GT(Rms(Render(ds, 2000), 0, kSettle), 0.3);
    // With DSBLOCK_ENTIREBUFFER the zero length does not matter, and the whole buffer comes back
    // as one part, so no second pointer is needed.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, size);
    std::memset(p1, 0, n1);
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
    // The buffer is neither stopped nor restarted: the zeros must be heard in the running loop,
    // after an allowance of 64 frames.
    EXPECT_LT(Rms(Render(ds, 2000), 0, 64), 1e-6);
}

TEST_F(DSoundLoopback, DuplicatesShareDataButNotControls)
{
    IDirectSoundBuffer* original = ToneBuffer(k2D);
    ASSERT_EQ(original->SetVolume(-602), DS_OK);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
    owned.push_back(copy);
    LONG volume = 0;
    ASSERT_EQ(copy->GetVolume(&volume), DS_OK);
    // The copy starts with the volume the original had when it was duplicated; from then on each
    // has its own.
    EXPECT_EQ(volume, -602);
    ASSERT_EQ(copy->SetVolume(0), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Full level shows that the copy's own volume counts, not the -602 still set on the original.
    EXPECT_NEAR(Rms(Render(ds, 4096), 0, kSettle), SineRms(kAmp), 0.01);
    EXPECT_EQ(Cursor(original), 0u);

    Write(original, 0, std::vector<uint8_t>(kToneFrames * 2, 0));  // silence through the original
    EXPECT_LT(Rms(Render(ds, 2000), 0, 64), 1e-6);
    original->Release();  // the copy keeps the data alive
    // ToneBuffer put the original first in owned, so this drops the entry whose reference was just
    // released.
    owned.erase(owned.begin());
    Write(copy, 0, Tone(Pcm(kRate, 16, 1), kTone, kToneFrames, kAmp));
    EXPECT_NEAR(Rms(Render(ds, 4096), 0, kSettle), SineRms(kAmp), 0.01);

    IDirectSoundBuffer* none = nullptr;
    EXPECT_EQ(ds->DuplicateSoundBuffer(nullptr, &none), DSERR_INVALIDPARAM);
}

class DSoundLoopback3D : public DSoundLoopback {
protected:
    // The listener interface is obtained from a primary buffer created with 3D control. Such a
    // buffer takes neither a size nor a format, hence the 0 and the null pointer.
    void SetUp() override
    {
        DSoundLoopback::SetUp();
        DSBUFFERDESC desc{DSBUFFERDESC_BYTES, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID{}};
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        owned.push_back(primary);
        listener = Query<IDirectSound3DListener>(primary, IID_IDirectSound3DListener);
    }

    // A looping 3D tone at a place; the RMS of each side once settled.
    std::pair<double, double> LevelsAt(float x, float y, float z, DWORD flags = 0, float maxDistance = 1.0e9f)
    {
        // A new buffer for each call keeps position and gain from carrying over, and the Stop
        // below keeps it out of the next measurement. Stopped buffers remain in owned until
        // teardown.
        IDirectSoundBuffer* b = ToneBuffer(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | flags);
        IDirectSound3DBuffer* b3 = Query<IDirectSound3DBuffer>(b, IID_IDirectSound3DBuffer);
        EXPECT_EQ(b3->SetMaxDistance(maxDistance, DS3D_DEFERRED), DS_OK);
        EXPECT_EQ(b3->SetPosition(x, y, z, DS3D_DEFERRED), DS_OK);
        // Both settings above were deferred; this applies them together before the first frame is
        // mixed.
        EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK);
        EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        const std::vector<float> out = Render(ds, 4096);
        EXPECT_EQ(b->Stop(), DS_OK);
        return {Rms(out, 0, kSettle), Rms(out, 1, kSettle)};
    }

    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
};

TEST_F(DSoundLoopback3D, PlacesSoundsAroundTheListener)
{
    // By default the listener faces +z with +y up, so negative x is on the left.
    const auto left = LevelsAt(-2, 0, 0);
    EXPECT_GT(left.first, 2 * left.second);
    const auto right = LevelsAt(2, 0, 0);
    EXPECT_GT(right.second, 2 * right.first);
    // Turning the listener round puts the sound on the other side.
    ASSERT_EQ(listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
    const auto turned = LevelsAt(-2, 0, 0);
    EXPECT_GT(turned.second, 2 * turned.first);
}

TEST_F(DSoundLoopback3D, RollsOffWithDistanceAndSoftwareBuffersMuteBeyondTheMaximum)
{
    // The reference for the ratios below. The gain is min / (min + rolloff * (distance - min))
    // with a minimum distance of 1.
    const double near = LevelsAt(0, 0, 1).first;  // at the minimum distance
    ASSERT_GT(near, 0.05);
    // At distance 4 the gain is 1 / (1 + 3) = 0.25; with a rolloff of 2 it becomes 1 / (1 + 2 * 3)
    // = 1/7.
    EXPECT_NEAR(LevelsAt(0, 0, 4).first / near, 0.25, 0.01);
    ASSERT_EQ(listener->SetRolloffFactor(2.0f, DS3D_IMMEDIATE), DS_OK);
    EXPECT_NEAR(LevelsAt(0, 0, 4).first / near, 1.0 / 7.0, 0.01);
    // Back to 1, as the listener is shared by all later measurements in this test.
    ASSERT_EQ(listener->SetRolloffFactor(1.0f, DS3D_IMMEDIATE), DS_OK);
    EXPECT_NEAR(LevelsAt(0, 0, 8, 0, 4.0f).first / near, 0.25, 0.01);  // held at the maximum
    // Only a software buffer mutes beyond it; one in "hardware" stays held.
    constexpr DWORD kMute = DSBCAPS_MUTE3DATMAXDISTANCE;
    EXPECT_NEAR(LevelsAt(0, 0, 8, kMute, 4.0f).first / near, 0.25, 0.01);
    EXPECT_LT(LevelsAt(0, 0, 8, kMute | DSBCAPS_LOCSOFTWARE, 4.0f).first, 1e-4);
    // The listener moving up to it brings it back.
    ASSERT_EQ(listener->SetPosition(0, 0, 6, DS3D_IMMEDIATE), DS_OK);
    // From 6 to 8 the distance is 2, inside the maximum of 4, so the gain is 1/2.
    EXPECT_NEAR(LevelsAt(0, 0, 8, kMute | DSBCAPS_LOCSOFTWARE, 4.0f).first / near, 0.5, 0.01);
}

TEST_F(DSoundLoopback3D, EaxEnvironmentLeavesATail)
{
    // Plays a fresh tone for 0.2 s, stops it and returns the left RMS of the next 0.2 s. The first
    // 512 frames are skipped so that the end of the direct sound does not count as a tail.
    auto tailAfterTone = [&](IKsPropertySet* props, const EAX_REVERBPROPERTIES* eax) {
        if (eax) {
            EXPECT_EQ(props->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, nullptr, 0,
                                 const_cast<EAX_REVERBPROPERTIES*>(eax), sizeof *eax),
                      DS_OK);
        }
        IDirectSoundBuffer* b = ToneBuffer(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
        EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        Render(ds, 4410);
        EXPECT_EQ(b->Stop(), DS_OK);
        return Rms(Render(ds, 4410), 0, 512);
    };
    // Never played: it only gives access to the property set, whose environment applies to the
    // other buffers too.
    IDirectSoundBuffer* probe = ToneBuffer(DSBCAPS_CTRL3D);
    IKsPropertySet* props = Query<IKsPropertySet>(probe, IID_IKsPropertySet);
    ULONG support = 0;
    ASSERT_EQ(props->QuerySupport(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, &support), DS_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    ASSERT_EQ(props->QuerySupport(DSPROPSETID_EAXBUFFER_ReverbProperties, DSPROPERTY_EAXBUFFER_REVERBMIX, &support),
              DS_OK);
    EXPECT_EQ(props->QuerySupport(DSPROPSETID_EAX_ReverbProperties, 9, &support), E_NOTIMPL);

    EXPECT_LT(tailAfterTone(props, nullptr), 1e-4);  // no environment set yet: dry
    const EAX_REVERBPROPERTIES cave{8, 1.0f, 2.9f, 1.3f};
    ASSERT_EQ(props->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, nullptr, 0,
                         const_cast<EAX_REVERBPROPERTIES*>(&cave), sizeof cave),
              DS_OK);
    EAX_REVERBPROPERTIES back{};
    ULONG returned = 0;
    ASSERT_EQ(props->Get(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, nullptr, 0, &back, sizeof back,
                         &returned),
              DS_OK);
    // The environment number and three floats, 4 bytes each.
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(back.environment, 8u);

    Render(ds, 3 * kRate);  // what the dry tone left in the reverb dies away

    // A buffer's reverb mix of 0 keeps it dry in the environment.
    float mix = 0.0f;
    // Measured before any tone is sent into the cave, since a tail still ringing would hide
    // whether this buffer is dry.
    IDirectSoundBuffer* dry = ToneBuffer(DSBCAPS_CTRL3D);
    IKsPropertySet* dryProps = Query<IKsPropertySet>(dry, IID_IKsPropertySet);
    ASSERT_EQ(dryProps->Set(DSPROPSETID_EAXBUFFER_ReverbProperties, DSPROPERTY_EAXBUFFER_REVERBMIX, nullptr, 0,
                            &mix, 4),
              DS_OK);
    ASSERT_EQ(dry->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Render(ds, 4410);
    ASSERT_EQ(dry->Stop(), DS_OK);
    EXPECT_LT(Rms(Render(ds, 4410), 0, 512), 1e-4);

    // The cave set above is still in force, and the new buffer does not take over the mix of 0
    // from the dry one.
    EXPECT_GT(tailAfterTone(props, nullptr), 0.005);
    // Environments are numbered 0 to 25, so 26 is the first one refused.
    const EAX_REVERBPROPERTIES badEnvironment{26, 0.5f, 1.0f, 1.0f};
    EXPECT_EQ(props->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, nullptr, 0,
                         const_cast<EAX_REVERBPROPERTIES*>(&badEnvironment), 16),
              DSERR_INVALIDPARAM);
    mix = 1.5f;
    EXPECT_EQ(props->Set(DSPROPSETID_EAXBUFFER_ReverbProperties, 1, nullptr, 0, &mix, 4), DSERR_INVALIDPARAM);
}

}  // namespace

namespace {

// Another user of OpenAL in the process (the video's sound track, say) keeps
// its own current context across calls of the layer.
TEST(DSoundContexts, OtherUsersKeepTheirCurrentContext)
{
    using namespace soundtest;
    // The loopback and thread-context calls are ALC extensions, so their addresses are looked up
    // at run time.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto threadContext = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    ALCdevice* theirDevice = openLoopback(nullptr);
    // A loopback device has no output format of its own, so the context must name channels, sample
    // type and rate. The list is pairs ended by 0.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, ALCint(kRate), 0};
    ALCcontext* theirs = alcCreateContext(theirDevice, attributes);
    ASSERT_TRUE(alcMakeContextCurrent(theirs));
    {
        // The inner block ends the layer's use of the loopback before the context is checked once
        // more.
        LoopbackScope loopback;
        IDirectSound* ds = nullptr;
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL), DS_OK);
        WAVEFORMATEX f = Pcm(kRate, 16, 1);
        DSBUFFERDESC desc{DSBUFFERDESC_BYTES, DSBCAPS_CTRLVOLUME, 400, 0, &f, GUID{}};
        IDirectSoundBuffer* b = nullptr;
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        EXPECT_EQ(alcGetCurrentContext(), theirs);
        // alcGetCurrentContext prefers a thread's own context to the process-wide one. This check
        // also catches a thread context left set to theirs, which the line above would accept.
        EXPECT_EQ(threadContext(), nullptr);
        b->Release();
        ds->Release();
    }
    EXPECT_EQ(alcGetCurrentContext(), theirs);
    // A context should not be current when it is destroyed, and a device can be closed only once
    // its contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(theirs);
    alcCloseDevice(theirDevice);
}

}  // namespace
