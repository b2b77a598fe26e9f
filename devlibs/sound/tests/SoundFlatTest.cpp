// The flat interface: manager functions reach the methods, and the
// DirectSound call wrappers hand back what the method answered.
#include "SoundFixture.h"

#include "sound/SoundFlat.h"

namespace {

using namespace soundtest;

// Runs a manager from creation to destruction through the plain functions, then checks that the
// DirectSound wrappers return the device's own result codes. The first test makes its own loopback
// and manager, while the second borrows the opened manager of SoundTest. Calls follow the order a
// client needs: create, initialise, pick a device, open, load, play, free, close, destroy.
TEST(SoundFlat, ManagerLifeThroughPlainFunctions)
{
    LoopbackScope loopback;
    SoundManager_Destroy(nullptr);
    SoundManager* m = SoundManager_Create();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(SoundManager_Init(m, SOUND_VERSION));
    ASSERT_EQ(SoundManager_GetNbDevices(m), 1);
    SoundDeviceInfo* device = SoundManager_GetDeviceInfo(m, 0);
    EXPECT_EQ(SoundManager_GetDeviceGuid(m, device), nullptr);  // the default device
    ASSERT_NE(SoundManager_GetDeviceCapsRecord(m, device), nullptr);
    EXPECT_EQ(SoundManager_GetDeviceSpeakerConfig(m, device), device->speakerConfig);
    ASSERT_TRUE(SoundManager_Open(m, FakeWindow(), device, kGameFlags));
    EXPECT_EQ(SoundManager_GetWindow(m), FakeWindow());
    EXPECT_NE(SoundManager_GetListenerInterface(m), nullptr);

    // Built by hand, since ToneSource is a protected member of a fixture this test does not use.
    MemorySource tone;
    tone.bytes = Tone(Pcm(kRate, 16, 1), kTone, kToneFrames, kAmp);
    SoundSample sample{};
    ASSERT_TRUE(SoundManager_LoadSoundUser(m, "tone", &sample, MemorySource::Info, MemorySource::Read,
                                           MemorySource::Close, &tone, 0));
    ASSERT_TRUE(SoundManager_Play2D(m, &sample, SOUND_PLAY_LOOP));
    EXPECT_TRUE(SoundManager_IsSoundPlaying(m, &sample));
    // Thrown away so that the gain ramp at the start does not lower the level measured next.
    Render(SoundManager_GetDirectSound(m), 4096);
    EXPECT_NEAR(Rms(Render(SoundManager_GetDirectSound(m), 4096), 0), SineRms(kAmp), 0.01);
    EXPECT_TRUE(SoundManager_StopSound(m, &sample));
    EXPECT_FALSE(SoundManager_SetStreamChunking(m, 0, 0));
    EXPECT_EQ(SoundManager_GetLastError(m), SOUND_ERR_PARAM);
    // The error table has no text for SOUND_ERR_PARAM, so the general wording appears.
    EXPECT_STREQ(SoundManager_GetLastErrorString(m), "SoundManager Error -1360\tUndefined error.");
    EXPECT_TRUE(SoundManager_FreeSound(m, &sample));
    EXPECT_TRUE(SoundManager_Close(m));
    SoundManager_Destroy(m);
}

TEST_F(SoundTest, DirectSoundWrappersAnswerWhatTheMethodAnswered)
{
    // 4400 bytes are 2200 frames of 16-bit mono.
    SoundBuffer* b = sm.CreateRawBuffer(4400, kRate, 16, 1, SOUND_KIND_2D);
    ASSERT_NE(b, nullptr);
    DSBCAPS caps{DSBCAPS_BYTES, 0, 0, 0, 0};
    EXPECT_EQ(SoundManager::IDirectSoundBuffer_GetCaps(b->buffer, &caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 4400u);
    EXPECT_EQ(SoundManager_IDirectSoundBuffer_Play(&sm, b->buffer, 0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    EXPECT_EQ(SoundManager_IDirectSoundBuffer_GetStatus(&sm, b->buffer, &status), DS_OK);
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The wrapper must pass on this exact code, not turn it into a plain failure.
    DSoundFailNext(DSoundOp::Stop, DSERR_BUFFERLOST);
    EXPECT_EQ(SoundManager_IDirectSoundBuffer_Stop(&sm, b->buffer), DSERR_BUFFERLOST);
    // DirectSound volumes are attenuations from -10000 to 0, so 1 is just out of range.
    EXPECT_EQ(SoundManager_IDirectSoundBuffer_SetVolume(&sm, b->buffer, 1), DSERR_INVALIDPARAM);
    DWORD config = 0;
    EXPECT_EQ(SoundManager_IDirectSound_GetSpeakerConfig(&sm, sm.GetDirectSound(), &config), DS_OK);
    D3DVECTOR front{}, top{};
    EXPECT_EQ(SoundManager_IDirectSound3DListener_GetOrientation(&sm, sm.GetListenerInterface(), &front, &top),
              DS_OK);
    // The default listener faces along positive z.
    EXPECT_EQ(front.z, 1.0f);
}

}  // namespace
