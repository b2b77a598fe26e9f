// The layer on OpenAL's null output: devices, caps, buffer creation and the
// mixer state each call leaves, read back through OpenAL.
#include "LoopbackFixture.h"
#include "SecondaryBuffer.h"

#include <cstdlib>
#include <string>

namespace {

using namespace soundtest;

// What Collect gathers: the number of devices, and the details of the first one.
struct Enumerated {
    int count = 0;
    bool firstHasGuid = true;
    std::string description;
};

// Enumeration callback; context is the caller's Enumerated. It returns TRUE to go on, so that
// count covers every device and a second one would be noticed.
BOOL Collect(GUID* guid, const char* description, const char* module, void* context)
{
    auto* e = static_cast<Enumerated*>(context);
    if (e->count++ == 0) {
        e->firstHasGuid = guid != nullptr;
        // Copied into a string, so the test does not depend on the text outliving the callback.
        e->description = description;
    }
    EXPECT_NE(module, nullptr);
    return TRUE;
}

// Reads a source property of a buffer with the layer's context current.
template <typename T>
T SourceValue(IDirectSoundBuffer* buffer, int side, ALenum param)
{
    // The buffer must be a secondary one made by this layer; the cast gives access to its sources
    // and device. Side 0 is the left source and side 1 the right one.
    auto* b = dynamic_cast<dsound::SecondaryBuffer*>(buffer);
    dsound::AlDevice::Use use(b->Device());
    T value{};
    if constexpr (std::is_same_v<T, float>)
        alGetSourcef(b->Source(side), param, &value);
    else
        alGetSourcei(b->Source(side), param, &value);
    return value;
}

// Reads a three-part property from source 0, the only one a 3D buffer has. The values are in
// OpenAL's axes, so z has the opposite sign to DirectSound's.
std::vector<float> SourceVector(IDirectSoundBuffer* buffer, ALenum param)
{
    auto* b = dynamic_cast<dsound::SecondaryBuffer*>(buffer);
    dsound::AlDevice::Use use(b->Device());
    std::vector<float> v(3);
    alGetSourcefv(b->Source(0), param, v.data());
    return v;
}

// Gives each test its own DirectSound object at priority level, without which buffers cannot be
// created.
class DSoundDevice : public testing::Test {
protected:
    void SetUp() override
    {
        // The opposite condition to the one in DSoundNoDevice, so one of the two groups is skipped
        // in any run.
        if (std::getenv("ALSOFT_DRIVERS") && std::string(std::getenv("ALSOFT_DRIVERS")) == "none")
            GTEST_SKIP() << "no sound device in this run";
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override
    {
        // Staged faults live in a global object, so one left over would fail a call in the next
        // test.
        DSoundClearFaults();
        // TearDown also runs after a skipped or failed SetUp, when ds may still be null.
        if (ds) ds->Release();
    }

    // Makes a buffer of 4410 bytes by default, which is 2205 frames of 16-bit mono. A failure is
    // recorded and the result is then null; the caller releases the buffer.
    IDirectSoundBuffer* Create(DWORD flags, WAVEFORMATEX format = Pcm(kRate, 16, 1), DWORD bytes = 4410)
    {
        DSBUFFERDESC desc{DSBUFFERDESC_BYTES, flags, bytes, 0, &format, GUID{}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        return b;
    }

    IDirectSound* ds = nullptr;
};

// The volume, pan and frequency setters each need their control flag; a buffer without them
// answers DSERR_CONTROLUNAVAIL.
constexpr DWORD k2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

TEST_F(DSoundDevice, EnumeratesOneDeviceAndReportsCaps)
{
    Enumerated e;
    ASSERT_EQ(DirectSoundEnumerateA(Collect, &e), DS_OK);
    EXPECT_EQ(e.count, 1);
    EXPECT_FALSE(e.firstHasGuid);  // the default device
    EXPECT_FALSE(e.description.empty());

    DSCAPS caps{};
    EXPECT_EQ(ds->GetCaps(&caps), DSERR_INVALIDPARAM);  // dwSize unset
    caps.dwSize = DSCAPS_BYTES;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    // A literal on purpose: it pins the structure's binary size, which a comparison with
    // DSCAPS_BYTES would not.
    EXPECT_EQ(caps.dwSize, 96u);
    EXPECT_TRUE(caps.dwFlags & DSCAPS_SECONDARY16BIT);
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 100000u);
    EXPECT_GT(caps.dwMaxHwMixingAllBuffers, 0u);
    // This device does not limit hardware voices to static sounds, so streaming buffers may use
    // all of them.
    EXPECT_EQ(caps.dwMaxHwMixingStreamingBuffers, caps.dwMaxHwMixingAllBuffers);
    DWORD speakers = 0;
    ASSERT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
    // The macro takes the speaker layout out of a value that can also carry the geometry.
    EXPECT_EQ(DSSPEAKER_CONFIG(speakers), DSSPEAKER_STEREO);
    EXPECT_EQ(ds->SetSpeakerConfig(DSSPEAKER_5POINT1), DS_OK);
    ASSERT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
    EXPECT_EQ(speakers, DSSPEAKER_5POINT1);

    // A GUID that belongs to no device.
    GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    IDirectSound* other = nullptr;
    EXPECT_EQ(DirectSoundCreate(&unknown, &other, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(other, nullptr);
}

TEST_F(DSoundDevice, RefusesBadBufferDescriptions)
{
    WAVEFORMATEX good = Pcm(kRate, 16, 1);
    WAVEFORMATEX badAlign = good;
    // One 16-bit mono frame is 2 bytes, so an alignment of 4 contradicts the other fields.
    badAlign.nBlockAlign = 4;
    // One below the lowest rate that the caps report, 100.
    WAVEFORMATEX badRate = Pcm(99, 16, 1);
    WAVEFORMATEX badBits = Pcm(kRate, 12, 1);
    // Each case breaks one rule. The label is printed on failure, since the line number alone
    // would not tell which case it was.
    const struct {
        const char* what;
        DSBUFFERDESC desc;
        HRESULT result;
    } cases[] = {
        {"size field", {20, 0, 100, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"no format", {DSBUFFERDESC_BYTES, 0, 100, 0, nullptr, {}}, DSERR_BADFORMAT},
        {"block alignment", {DSBUFFERDESC_BYTES, 0, 100, 0, &badAlign, {}}, DSERR_BADFORMAT},
        {"rate", {DSBUFFERDESC_BYTES, 0, 100, 0, &badRate, {}}, DSERR_BADFORMAT},
        {"bits", {DSBUFFERDESC_BYTES, 0, 100, 0, &badBits, {}}, DSERR_BADFORMAT},
        {"too small", {DSBUFFERDESC_BYTES, 0, 3, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"both locations", {DSBUFFERDESC_BYTES, DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE, 100, 0, &good, {}},
         DSERR_INVALIDPARAM},
        {"primary with data", {DSBUFFERDESC_BYTES, DSBCAPS_PRIMARYBUFFER, 100, 0, nullptr, {}}, DSERR_INVALIDPARAM},
    };
    for (const auto& c : cases) {
        // Starts from a non-null value, so the check below proves that the failed call itself
        // cleared the pointer.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&c.desc, &b, nullptr), c.result) << c.what;
        EXPECT_EQ(b, nullptr) << c.what;
    }
    // A second object that has had no cooperative level set: even a valid description is refused
    // there.
    IDirectSound* fresh = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &fresh, nullptr), DS_OK);
    DSBUFFERDESC desc{DSBUFFERDESC_BYTES, 0, 100, 0, &good, {}};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(fresh->CreateSoundBuffer(&desc, &b, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    EXPECT_EQ(fresh->SetCooperativeLevel(FakeWindow(), 5), DSERR_INVALIDPARAM);
    fresh->Release();
}

// Sets each control through DirectSound and reads the effect back from both OpenAL sources.
TEST_F(DSoundDevice, ControlsReachTheSources)
{
    IDirectSoundBuffer* b = Create(k2D);
    ASSERT_NE(b, nullptr);
    // Volume is in hundredths of a decibel: -2000 is -20 dB, and 10^(-20/20) is a gain of 0.1.
    EXPECT_EQ(b->SetVolume(-2000), DS_OK);  // a tenth
    // A negative pan lowers the right side only: -602 is -6.02 dB, a factor of about 0.5, which
    // makes the right gain 0.1 * 0.5 = 0.05.
    EXPECT_EQ(b->SetPan(-602), DS_OK);      // right side at half
    EXPECT_EQ(b->SetFrequency(44100), DS_OK);
    EXPECT_NEAR(SourceValue<float>(b, 0, AL_GAIN), 0.1f, 1e-4);
    EXPECT_NEAR(SourceValue<float>(b, 1, AL_GAIN), 0.1f * 0.5f, 1e-3);
    // Pitch is the asked frequency over the buffer's own rate, so 44100 gives 2.0 for a kRate of
    // 22050.
    EXPECT_FLOAT_EQ(SourceValue<float>(b, 0, AL_PITCH), 2.0f);
    EXPECT_FLOAT_EQ(SourceValue<float>(b, 1, AL_PITCH), 2.0f);
    EXPECT_EQ(SourceValue<ALint>(b, 0, AL_DIRECT_CHANNELS_SOFT), AL_TRUE);

    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    // DSBFREQUENCY_ORIGINAL is not read back as such: GetFrequency then reports the format's own
    // rate.
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    DWORD frequency = 0;
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, kRate);

    EXPECT_EQ(b->SetCurrentPosition(2000), DS_OK);
    DWORD play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 2000u);
    // While the buffer is stopped, the write cursor equals the play cursor.
    EXPECT_EQ(write, 2000u);
    // Positions run from 0 to 4409 here; the buffer's size is already outside.
    EXPECT_EQ(b->SetCurrentPosition(4410), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(SourceValue<ALint>(b, 0, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceValue<ALint>(b, 1, AL_LOOPING), AL_TRUE);
    DWORD status = 0;
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    // Masked, because the status may carry other bits as well.
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(b->Stop(), DS_OK);
    // Stop pauses the sources, which keeps their offset, so the cursor stays where playing ended.
    EXPECT_EQ(SourceValue<ALint>(b, 0, AL_SOURCE_STATE), AL_PAUSED);
    // The cursor is the sources' offset: a side holds each frame as 16-bit stereo.
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    // Not an exact value, since the device may have moved on between Play and Stop.
    EXPECT_GE(play, 2000u);
    // A mono frame of 2 bytes takes 4 bytes in a side's stereo data, so a cursor of 2000 matches a
    // source offset of 4000.
    EXPECT_EQ(DWORD(SourceValue<ALint>(b, 0, AL_BYTE_OFFSET)), play * 2);
    // Both sides must stand at the same frame, or the left and right halves would drift apart.
    EXPECT_EQ(SourceValue<ALint>(b, 1, AL_BYTE_OFFSET), SourceValue<ALint>(b, 0, AL_BYTE_OFFSET));
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);

    // A buffer without the controls refuses them.
    IDirectSoundBuffer* bare = Create(0);
    EXPECT_EQ(bare->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(bare->SetFrequency(0), DSERR_CONTROLUNAVAIL);
    void* unused = nullptr;
    EXPECT_EQ(bare->QueryInterface(IID_IDirectSound3DBuffer, &unused), E_NOINTERFACE);
    bare->Release();
    b->Release();
}

// Covers both ways to apply 3D settings: at once, and held back until the listener commits them.
TEST_F(DSoundDevice, ThreeDimensionalParametersReachTheSourceDeferredOrAtOnce)
{
    IDirectSoundBuffer* b = Create(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);
    IDirectSound3DBuffer* b3 = nullptr;
    // The 3D interface holds a reference of its own, so b3 and b are each released at the end.
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);

    EXPECT_EQ(b3->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(SourceVector(b, AL_POSITION), (std::vector<float>{1, 2, -3}));  // OpenAL looks down -z
    EXPECT_EQ(b3->SetMinDistance(4, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(b3->SetMaxDistance(40, DS3D_IMMEDIATE), DS_OK);
    EXPECT_FLOAT_EQ(SourceValue<float>(b, 0, AL_REFERENCE_DISTANCE), 4.0f);
    EXPECT_FLOAT_EQ(SourceValue<float>(b, 0, AL_MAX_DISTANCE), 40.0f);
    EXPECT_EQ(b3->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(SourceValue<ALint>(b, 0, AL_SOURCE_RELATIVE), AL_TRUE);

    // Deferred values wait for the listener's commit.
    EXPECT_EQ(b3->SetPosition(5, 0, 0, DS3D_DEFERRED), DS_OK);
    // The source keeps the old position while the new one is pending.
    EXPECT_EQ(SourceVector(b, AL_POSITION), (std::vector<float>{1, 2, -3}));
    // The getter, by contrast, already answers the deferred value.
    D3DVECTOR asked{};
    EXPECT_EQ(b3->GetPosition(&asked), DS_OK);
    EXPECT_FLOAT_EQ(asked.x, 5.0f);

    // The listener is reached through a primary buffer with 3D control, which is described with no
    // size and no format.
    DSBUFFERDESC primaryDesc{DSBUFFERDESC_BYTES, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);
    EXPECT_EQ(listener->SetRolloffFactor(2.0f, DS3D_DEFERRED), DS_OK);
    // The deferred rolloff has not reached the source, which still has the initial 1.0.
    EXPECT_FLOAT_EQ(SourceValue<float>(b, 0, AL_ROLLOFF_FACTOR), 1.0f);
    EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // One commit on the listener applies the buffer's deferred position as well as the listener's
    // own rolloff.
    EXPECT_EQ(SourceVector(b, AL_POSITION), (std::vector<float>{5, 0, 0}));
    EXPECT_FLOAT_EQ(SourceValue<float>(b, 0, AL_ROLLOFF_FACTOR), 2.0f);

    EXPECT_EQ(b3->SetConeAngles(90, 45, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);  // inside wider than outside
    EXPECT_EQ(b3->SetMinDistance(0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // One past DS3DMODE_DISABLE, the last valid mode.
    EXPECT_EQ(b3->SetMode(3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // The position is fine here; it is the apply value 2 that is refused.
    EXPECT_EQ(b3->SetPosition(0, 0, 0, 2), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetRolloffFactor(11.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetDistanceFactor(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);

    listener->Release();
    primary->Release();
    b3->Release();
    b->Release();
}

TEST_F(DSoundDevice, PrimaryBufferIsOnePerObject)
{
    DSBUFFERDESC desc{DSBUFFERDESC_BYTES, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    IDirectSoundBuffer *first = nullptr, *second = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &first, nullptr), DS_OK);
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &second, nullptr), DS_OK);
    // The second creation hands out the same object with another reference, which is why both
    // pointers are released below.
    EXPECT_EQ(first, second);
    void* listener = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IDirectSound3DListener, &listener), E_NOINTERFACE);  // no 3D control
    // A primary buffer can only be played looping.
    EXPECT_EQ(first->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(first->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    WAVEFORMATEX f = Pcm(44100, 16, 2);
    EXPECT_EQ(first->SetFormat(&f), DS_OK);
    WAVEFORMATEX back{};
    DWORD written = 0;
    EXPECT_EQ(first->GetFormat(&back, WAVEFORMATEX_BYTES, &written), DS_OK);
    // The byte size of WAVEFORMATEX, including its trailing cbSize field.
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(back.nSamplesPerSec, 44100u);
    // Two channels of 2 bytes each.
    EXPECT_EQ(back.nBlockAlign, 4);
    second->Release();
    first->Release();
}

TEST_F(DSoundDevice, InjectedFaultsAnswerOnce)
{
    IDirectSoundBuffer* b = Create(k2D);
    // With no count given, one call fails and the next one runs normally.
    DSoundFailNext(DSoundOp::Play, DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
    // Faults belong to the operation, not to an object, so they also reach DirectSoundCreate,
    // which has no object yet.
    DSoundFailNext(DSoundOp::Create, DSERR_NODRIVER, 2);
    IDirectSound* other = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DSERR_NODRIVER);
    ASSERT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DS_OK);
    other->Release();
    b->Release();
}

// Run with ALSOFT_DRIVERS=none: OpenAL has no output at all.
TEST(DSoundNoDevice, NothingToEnumerateOrCreate)
{
    if (!std::getenv("ALSOFT_DRIVERS") || std::string(std::getenv("ALSOFT_DRIVERS")) != "none")
        GTEST_SKIP() << "run with ALSOFT_DRIVERS=none";
    Enumerated e;
    // Having no device is not an error for the enumeration: it succeeds without calling Collect,
    // while creating an object fails.
    EXPECT_EQ(DirectSoundEnumerateA(Collect, &e), DS_OK);
    EXPECT_EQ(e.count, 0);
    IDirectSound* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

}  // namespace
