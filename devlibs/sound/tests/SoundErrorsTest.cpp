// The error codes a caller of the library can meet, each reached the way a
// caller would: bad arguments, bad data from its call-backs, or a device
// call that fails.
#include "SoundFixture.h"

#include <functional>

namespace {

using namespace soundtest;

// Walks a table of failures and checks that the manager involved reports the expected error code
// and detail. A row's lambda arms a device fault, passes a bad argument or supplies a failing
// call-back, then returns the manager whose last error is to be read. The rows run in order inside
// one test and share two managers and one looping instance, so what a row leaves behind is the
// starting state of the next. Faults are cleared between rows, but instances, volumes and pauses
// are not undone.
constexpr uint32_t kFailed = uint32_t(DSERR_GENERIC);

// Adds to the opened manager of the base fixture a second one that is initialised but not opened,
// for errors that need a closed manager.
class SoundErrors : public SoundTest {
protected:
    void SetUp() override
    {
        // The base opens sm, which Load and Create2DInstance below depend on, so it runs first.
        SoundTest::SetUp();
        ASSERT_TRUE(closed.Init(SOUND_VERSION, false));
        tone = ToneSource();
        sample = Load(tone);
        // Looping keeps the instance from ending by itself, so the stop, volume, pan and pause
        // rows all find it in use.
        ASSERT_TRUE(sm.Create2DInstance(sample, SOUND_PLAY_LOOP, &instance));
    }

    // A sample with no buffer yet, so that playing it creates and fills one.
    SoundSample* Fresh() { return Load(tone); }
    // The default result equals kFailed, so most rows name just the operation and expect kFailed
    // as the detail.
    static void FailNext(DSoundOp op, HRESULT result = DSERR_GENERIC) { DSoundFailNext(op, result); }

    // Must still be closed when the later rows use it. The rows that open it do so with a fault
    // armed, so those opens fail.
    SoundManager closed;
    MemorySource tone;
    SoundSample* sample = nullptr;
    int32_t instance = 0;
};

TEST_F(SoundErrors, EveryCodeACallerCanMeet)
{
    SoundDeviceInfo* device = sm.GetDeviceInfo(0);
    // Opens the second manager on its device (enumerated again) with one
    // device call failing.
    auto openClosed = [&](DSoundOp failing, uint32_t flags) {
        // Init comes before the fault is armed because enumeration also creates the device: a
        // Create fault spent there would drop the device, and Open would then report
        // SOUND_ERR_PARAM for a null device.
        closed.Init(SOUND_VERSION, false);
        FailNext(failing);
        closed.Open(FakeWindow(), closed.GetDeviceInfo(0), flags);
        return &closed;
    };
    Sound3DParams p3;
    ASSERT_TRUE(sm.Init3DParams(&p3));
    const struct {
        const char* what;
        std::function<SoundManager*()> call;
        // Read back from the manager that the lambda returns, which is either sm or closed.
        int32_t code;
        // For a failed device call this is its HRESULT; for a bad argument it is the position of
        // the argument counted from 1, so Play2D(nullptr, 0) gives 1.
        uint32_t detail;
    } rows[] = {
        {"open twice", [&] { sm.Open(FakeWindow(), device, SOUND_OPEN_2D); return &sm; }, SOUND_ERR_ALREADY_OPENED, 0},
        {"close closed", [&] { closed.Close(); return &closed; }, SOUND_ERR_NOT_OPENED_CLOSE, 0},
        {"no device object",
         [&] { return openClosed(DSoundOp::Create, SOUND_OPEN_2D); },
         SOUND_ERR_CREATE_DEVICE, kFailed},
        {"cooperative level", [&] { FailNext(DSoundOp::SetCooperativeLevel); sm.SetCooperativeLevel(FakeWindow(), 2); return &sm; },
         SOUND_ERR_COOPERATIVE_LEVEL, kFailed},
        {"primary format", [&] { FailNext(DSoundOp::SetFormat); sm.SetPrimaryFormat(22050, 16, 2); return &sm; },
         SOUND_ERR_PRIMARY_FORMAT, kFailed},
        {"not opened", [&] { closed.Play2D(sample, 0); return &closed; }, SOUND_ERR_NOT_OPENED, 0},
        {"enumeration", [&] { FailNext(DSoundOp::Enumerate); closed.Init(SOUND_VERSION, false); return &closed; },
         SOUND_ERR_ENUMERATE, kFailed},
        {"primary buffer",
         [&] { return openClosed(DSoundOp::CreateSoundBuffer, SOUND_OPEN_2D); },
         SOUND_ERR_CREATE_PRIMARY, kFailed},
        {"lock", [&] { FailNext(DSoundOp::Lock); sm.Play2D(Fresh(), 0); return &sm; }, SOUND_ERR_LOCK, kFailed},
        {"unlock", [&] { FailNext(DSoundOp::Unlock); sm.Play2D(Fresh(), 0); return &sm; }, SOUND_ERR_UNLOCK, kFailed},
        {"lost and not restored",
         [&] { FailNext(DSoundOp::Lock, DSERR_BUFFERLOST); FailNext(DSoundOp::Restore); sm.Play2D(Fresh(), 0); return &sm; },
         SOUND_ERR_BUFFER_LOST, kFailed},
        {"status",
         [&] {
             SoundBuffer* raw = sm.CreateRawBuffer(64, kRate, 16, 1, SOUND_KIND_2D);
             // Armed once the buffer exists, so that the status query that fails is the one made
             // by IsBufferIdle.
             FailNext(DSoundOp::GetStatus);
             sm.IsBufferIdle(raw);
             return &sm;
         },
         SOUND_ERR_STATUS, kFailed},
        {"buffer of a bad format",
         [&] {
             // Static because the sample stays in the fixture until TearDown, after this lambda
             // has returned, and the loader was given the address of its source.
             static MemorySource odd = ToneSource();
             // Loading accepts three channels; the format is refused when Play2D has the device
             // create the buffer, hence the device's own code as the detail.
             odd.channels = 3;
             sm.Play2D(Load(odd), 0);
             return &sm;
         },
         SOUND_ERR_CREATE_BUFFER, uint32_t(DSERR_BADFORMAT)},
        {"play", [&] { FailNext(DSoundOp::Play); sm.Play2D(sample, 0); return &sm; }, SOUND_ERR_PLAY, kFailed},
        {"stop", [&] { FailNext(DSoundOp::Stop); sm.StopInstance(instance); return &sm; }, SOUND_ERR_STOP, kFailed},
        {"volume", [&] { FailNext(DSoundOp::SetVolume); sm.SetInstanceVolume(instance, 50); return &sm; }, SOUND_ERR_VOLUME, kFailed},
        {"pan", [&] { FailNext(DSoundOp::SetPan); sm.SetInstancePan(instance, 50); return &sm; }, SOUND_ERR_PAN, kFailed},
        {"frequency", [&] { FailNext(DSoundOp::SetFrequency); sm.SetInstanceFrequency(instance, 8000); return &sm; },
         SOUND_ERR_FREQUENCY, kFailed},
        {"set position", [&] { sm.SetInstancePosition(instance, kToneFrames * 2); return &sm; }, SOUND_ERR_SET_POSITION,
         uint32_t(DSERR_INVALIDPARAM)},
        {"get position",
         [&] { uint32_t at; FailNext(DSoundOp::GetCurrentPosition); sm.GetInstancePosition(instance, &at); return &sm; },
         SOUND_ERR_GET_POSITION, kFailed},
        {"device caps", [&] { FailNext(DSoundOp::GetCaps); sm.GetDeviceCaps(device); return &sm; },
         SOUND_ERR_DEVICE_CAPS, kFailed},
        {"speaker config", [&] { uint32_t c; FailNext(DSoundOp::GetSpeakerConfig); sm.GetSpeakerConfig(&c); return &sm; },
         SOUND_ERR_SPEAKER_CONFIG, kFailed},
        {"3D interface", [&] { int32_t i; FailNext(DSoundOp::Query3DBuffer); sm.Create3DInstance(Fresh(), &p3, 0, &i); return &sm; },
         SOUND_ERR_3D_INTERFACE, kFailed},
        {"EAX values",
         [&] {
             int32_t i;
             sm.Create3DInstance(Fresh(), &p3, 0, &i);
             sm.SetEAXEnvironment(3);
             // Armed after the environment is set, because the property call that has to fail is
             // the one CommitListener makes.
             FailNext(DSoundOp::PropertySet);
             sm.CommitListener();
             return &sm;
         },
         SOUND_ERR_PROPERTY_SET, kFailed},
        {"no DirectSound", [&] { uint32_t c; closed.GetSpeakerConfig(&c); return &closed; }, SOUND_ERR_NO_DIRECTSOUND, 0},
        {"bad argument", [&] { sm.Play2D(nullptr, 0); return &sm; }, SOUND_ERR_PARAM, 1},
        {"info call-back",
         [&] {
             // Loads directly rather than through Load, which expects success. The sample is a
             // local one, so TearDown does not try to free it.
             MemorySource bad = ToneSource();
             bad.failInfo = true;
             SoundSample s{};
             sm.LoadSoundUser("x", &s, MemorySource::Info, MemorySource::Read, MemorySource::Close, &bad, 0);
             return &sm;
         },
         SOUND_ERR_USER_INFO, 0},
        {"read call-back",
         [&] {
             MemorySource bad = ToneSource();
             bad.failRead = true;
             SoundSample s{};
             sm.LoadSoundUser("x", &s, MemorySource::Info, MemorySource::Read, MemorySource::Close, &bad, 0);
             return &sm;
         },
         SOUND_ERR_USER_READ, 2},
        {"no listener",
         [&] { return openClosed(DSoundOp::QueryListener, SOUND_OPEN_3D); },
         SOUND_ERR_NO_LISTENER, kFailed},
        {"percent without sample",
         [&] {
             // Asks for a notice at 50 percent, which a raw buffer cannot place since no sample
             // belongs to it.
             SoundNotification n{SOUND_NOTIFY_PERCENT, 50, nullptr, nullptr, 0};
             sm.SetNotifications(sm.CreateRawBuffer(64, kRate, 16, 1, SOUND_KIND_2D | SOUND_KIND_NOTIFY), 1, &n);
             return &sm;
         },
         SOUND_ERR_PERCENT, 0},
        {"continue what is not paused", [&] { sm.ContinueInstance(instance); return &sm; }, SOUND_ERR_CONTINUE, 0},
        {"continue fails",
         [&] { sm.PauseInstance(instance); FailNext(DSoundOp::Play); sm.ContinueInstance(instance); return &sm; },
         SOUND_ERR_CONTINUE, kFailed},
        {"pause", [&] { FailNext(DSoundOp::Stop); sm.PauseInstance(instance); return &sm; }, SOUND_ERR_PAUSE, kFailed},
        {"format", [&] { SoundBufferInfo i; FailNext(DSoundOp::GetFormat); sm.GetInstanceInfo(instance, &i); return &sm; },
         SOUND_ERR_BUFFER_FORMAT, kFailed},
        {"caps", [&] { SoundBufferInfo i; FailNext(DSoundOp::GetBufferCaps); sm.GetInstanceInfo(instance, &i); return &sm; },
         SOUND_ERR_BUFFER_CAPS, kFailed},
        {"stale instance",
         [&] {
             SoundSample* gone = Fresh();
             int32_t old, next;
             sm.Create2DInstance(gone, 0, &old);
             // Frees the slot of the instance as well, so the next instance created can take it.
             sm.FreeSound(gone);
             sm.Create2DInstance(Fresh(), 0, &next);  // in the slot just freed
             // The low 20 bits of a handle are the slot. Both handles share it, so the bits above
             // must tell them apart.
             EXPECT_EQ(next & 0xFFFFF, old & 0xFFFFF);
             // If the slot alone were compared, this would stop the new instance instead of
             // failing.
             sm.StopInstance(old);
             return &sm;
         },
         SOUND_ERR_INSTANCE_GONE, 0},
    };
    for (const auto& r : rows) {
        SoundManager* m = r.call();
        EXPECT_EQ(m->GetLastError(), r.code) << r.what;
        EXPECT_EQ(m->GetLastErrorDetail(), r.detail) << r.what;
        // A fault the row did not use up would otherwise strike a call in the next row.
        DSoundClearFaults();
    }
}

}  // namespace
