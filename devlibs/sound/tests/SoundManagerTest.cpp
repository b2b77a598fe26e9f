// The manager: version checks, devices, opening and closing, error texts, the log.
#include "SoundFixture.h"

#include "mmsys/FileVersionTesting.h"

namespace {

using namespace soundtest;

// Covers the manager as a whole: Init with its version checks and device list, Open and Close with
// their failures, error texts and the debug log. The tests that need a device before Open use a
// loopback alone and build their own managers, while the last group starts from the opened manager
// of SoundTest. Faults and the reported dsound.dll version live outside the managers, so TearDown
// puts both back for the next test. Init has to come before GetDeviceInfo, whose record is what
// Open takes.
class SoundManagerInit : public testing::Test {
protected:
    void TearDown() override
    {
        MmsysSetFileVersion("dsound.dll", "4.9.0.0");
        DSoundClearFaults();
    }
    LoopbackScope loopback;
};

TEST_F(SoundManagerInit, HeaderVersionMismatchWarnsAndGoesOn)
{
    SoundManager sm;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sm.Init(SOUND_VERSION, false));
    // Matching versions must not raise a message box; the loopback build writes boxes to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // One below the library's 109028. The caller gets the warning, yet Init still succeeds.
    EXPECT_TRUE(sm.Init(109027, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MessageBox [WARNING...] QUROSND.H reports to be at version 109028\nand LIBRARY indicates version "
              "109027.\nCheck out for updated library\nat technical direction offices.\n");
    EXPECT_STREQ(sm.GetVersionString(), "Quro Sound Library Version 1.09.2 (DX8 SDK compiled)");
    EXPECT_EQ(sm.GetNbDevices(), 1);  // enumerated again, not twice
}

TEST_F(SoundManagerInit, DirectSoundVersionCheck)
{
    // 4.5 is the lowest version accepted. The second number counts only when the first is 4: 5.0
    // passes although 0 is below 5, and 3.9 fails although 9 is above it. A version with a single
    // number, such as "5", has an error of its own, and so does a file with no version.
    const struct {
        const char* version;
        int32_t code;
        uint32_t detail;
    } cases[] = {
        {"4.4.0.0", SOUND_ERR_DSOUND_VERSION, 4}, {"3.9", SOUND_ERR_DSOUND_VERSION, 0},
        {"5", SOUND_ERR_VERSION_DETAIL, 1},       {"", SOUND_ERR_VERSION_DETAIL, 0},
        {nullptr, SOUND_ERR_NO_DSOUND, 0},        {"4.5", 0, 0},
        {"4.05.00.0904", 0, 0},                   {"5.0", 0, 0},
    };
    for (const auto& c : cases) {
        // Set before Init, which is where the version is read and compared.
        MmsysSetFileVersion("dsound.dll", c.version);
        SoundManager sm;
        EXPECT_EQ(sm.Init(SOUND_VERSION, true), c.code == 0) << (c.version ? c.version : "none");
        EXPECT_EQ(sm.GetLastError(), c.code) << (c.version ? c.version : "none");
        EXPECT_EQ(sm.GetLastErrorDetail(), c.detail) << (c.version ? c.version : "none");
        EXPECT_TRUE(sm.Init(SOUND_VERSION, false));  // the check is optional
    }
    // Numbers are compared, not text: 12 is above 5 although "12" would sort before "5".
    MmsysSetFileVersion("dsound.dll", "4.12.1.3");
    SoundManager sm;
    ASSERT_TRUE(sm.Init(SOUND_VERSION, true));
    EXPECT_STREQ(sm.GetDirectSoundVersionText(), "4.12.1.3");
    const int32_t* v = sm.GetDirectSoundVersion();
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 12);
    EXPECT_EQ(v[3], 3);
}

TEST_F(SoundManagerInit, DevicesThatCannotBeCreatedAreDropped)
{
    SoundManager sm;
    ASSERT_TRUE(sm.Init(SOUND_VERSION, false));
    ASSERT_EQ(sm.GetNbDevices(), 1);
    SoundDeviceInfo* d = sm.GetDeviceInfo(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size, 24u);
    EXPECT_EQ(d->guid, nullptr);
    EXPECT_STREQ(d->description, "Loopback");
    ASSERT_NE(d->caps, nullptr);
    EXPECT_EQ(d->caps->dwSize, 96u);
    EXPECT_EQ(DSSPEAKER_CONFIG(d->speakerConfig), DSSPEAKER_STEREO);
    // An index outside the list gives null, on either side.
    EXPECT_EQ(sm.GetDeviceInfo(1), nullptr);
    EXPECT_EQ(sm.GetDeviceInfo(-1), nullptr);

    // Enumeration creates each device it finds, and one that fails is left out. Init succeeds all
    // the same, with an empty list.
    DSoundFailNext(DSoundOp::Create, DSERR_NODRIVER);
    ASSERT_TRUE(sm.Init(SOUND_VERSION, false));
    EXPECT_EQ(sm.GetNbDevices(), 0);
    EXPECT_EQ(sm.GetDeviceInfo(0), nullptr);
    // GetDeviceInfo returned null here, so Open refuses its argument before reaching the device.
    EXPECT_FALSE(sm.Open(FakeWindow(), sm.GetDeviceInfo(0), SOUND_OPEN_2D));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);

    DSoundFailNext(DSoundOp::Enumerate, DSERR_GENERIC);
    // When enumeration itself fails, Init fails too, unlike the case above.
    EXPECT_FALSE(sm.Init(SOUND_VERSION, false));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_ENUMERATE);
    EXPECT_EQ(sm.GetLastErrorDetail(), uint32_t(DSERR_GENERIC));
}

TEST_F(SoundManagerInit, OpenRefusesAndRecoversFromEveryFailingStep)
{
    SoundManager sm;
    ASSERT_TRUE(sm.Init(SOUND_VERSION, false));
    SoundDeviceInfo* device = sm.GetDeviceInfo(0);
    // Exactly one of the 2D and 3D flags must be given: both together are refused, and so is
    // neither.
    EXPECT_FALSE(sm.Open(FakeWindow(), device, SOUND_OPEN_3D | SOUND_OPEN_2D));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    EXPECT_FALSE(sm.Open(FakeWindow(), device, 0));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    // A copy that differs from the valid record in its size alone, which shows that Open checks
    // that field.
    SoundDeviceInfo cleared = *device;
    cleared.size = 0;
    EXPECT_FALSE(sm.Open(FakeWindow(), &cleared, SOUND_OPEN_2D));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);

    const struct {
        DSoundOp op;
        int32_t code;
    } steps[] = {
        {DSoundOp::Create, SOUND_ERR_CREATE_DEVICE},
        {DSoundOp::SetCooperativeLevel, SOUND_ERR_COOPERATIVE_LEVEL},
        {DSoundOp::CreateSoundBuffer, SOUND_ERR_CREATE_PRIMARY},
        {DSoundOp::QueryListener, SOUND_ERR_NO_LISTENER},
        {DSoundOp::SetFormat, SOUND_ERR_PRIMARY_FORMAT},
    };
    for (const auto& s : steps) {
        DSoundFailNext(s.op, DSERR_GENERIC);
        // Opened for 3D because a 2D open has no listener, and the QueryListener step would not be
        // reached.
        EXPECT_FALSE(sm.Open(FakeWindow(), device, SOUND_OPEN_3D));
        EXPECT_EQ(sm.GetLastError(), s.code);
        EXPECT_EQ(sm.GetLastErrorDetail(), uint32_t(DSERR_GENERIC));
        // Whatever was made before the failing step must be given up, or the next round would find
        // the manager half open.
        EXPECT_EQ(sm.GetDirectSound(), nullptr);
        EXPECT_EQ(sm.GetListenerInterface(), nullptr);
        EXPECT_FALSE(sm.Close());  // it stayed closed
    }
    // The same manager and device record still work after five failed opens.
    ASSERT_TRUE(sm.Open(FakeWindow(), device, SOUND_OPEN_3D));
    EXPECT_NE(sm.GetListenerInterface(), nullptr);
    EXPECT_EQ(sm.GetWindow(), FakeWindow());
    EXPECT_FALSE(sm.Open(FakeWindow(), device, SOUND_OPEN_3D));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_ALREADY_OPENED);
    EXPECT_TRUE(sm.Close());
    EXPECT_FALSE(sm.Close());
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_NOT_OPENED_CLOSE);
    EXPECT_TRUE(sm.Open(FakeWindow(), device, SOUND_OPEN_2D));  // again after a close
    EXPECT_EQ(sm.GetListenerInterface(), nullptr);
}

TEST(SoundManagerErrors, TextsFollowTheTable)
{
    // The detail is printed in hexadecimal, and only by texts that have a place for it: the 7
    // given with SOUND_ERR_NOT_OPENED does not appear.
    EXPECT_STREQ(SoundManager::GetErrorString(SOUND_ERR_CREATE_DEVICE, 0x88780078u),
                 "SoundManager Error -1030\tcannot create direct sound object (88780078).");
    EXPECT_STREQ(SoundManager::GetErrorString(SOUND_ERR_PARAM, 3), "SoundManager Error -1360\tUndefined error.");
    EXPECT_STREQ(SoundManager::GetErrorString(SOUND_ERR_NOT_OPENED, 7), "SoundManager Error -1060\tSound manager not opened");
    EXPECT_STREQ(SoundManager::GetErrorString(SOUND_ERR_INSTANCE_GONE, 0),
                 "SoundManager Error -1510\tGiven instance is now unavailable (0).");
    // The number is padded to four characters, so 0 gets three extra spaces while -1030 gets none.
    EXPECT_STREQ(SoundManager::GetErrorString(0, 0), "SoundManager Error    0\tUndefined error.");
    SoundManager sm;
    EXPECT_FALSE(sm.Close());
    EXPECT_STREQ(sm.GetLastErrorString(), "SoundManager Error -1020\tSound Manager is not Opened. Can't close.");
}

TEST(SoundManagerErrors, GlobalVolumeOutOfRangeLeavesTheError)
{
    SoundManager sm;
    EXPECT_FALSE(sm.Close());
    // Returns false without recording an error, so the one left by Close is still there to read.
    EXPECT_FALSE(sm.SetGlobalVolume(101));
    EXPECT_FALSE(sm.SetGlobalVolume(-1));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_NOT_OPENED_CLOSE);
    EXPECT_TRUE(sm.SetGlobalVolume(0));
    // A call that succeeds resets the last error to 0.
    EXPECT_EQ(sm.GetLastError(), 0);
}

TEST_F(SoundManagerInit, DebugLogLinesAreBounded)
{
    SoundManager sm;
    // Switched on before Init so that the devices found are logged.
    sm.SetDebugMode(1);
    testing::internal::CaptureStderr();
    sm.Init(SOUND_VERSION, false);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Found device Loopback, driver openal, lpguid 0\n"), std::string::npos) << log;

    // A message longer than a line is cut, never written past it.
    ASSERT_TRUE(sm.Open(FakeWindow(), sm.GetDeviceInfo(0), SOUND_OPEN_2D));
    const std::string longName(10000, 'n');
    SoundSample sample{};
    // The least a decoded load needs: 4 bytes, which are two frames of 16-bit mono, with the
    // decoded and source sizes equal.
    auto info = [](const char*, uint32_t* pcm, uint32_t* source, uint32_t* f, uint32_t* b, uint32_t* c, void*) {
        *pcm = 4;
        *source = 4;
        *f = kRate;
        *b = 16;
        *c = 1;
        return 1;
    };
    auto read = [](void* d, uint32_t n, void*) {
        std::memset(d, 0, n);
        return 1;
    };
    auto close = [](void*) { return 1; };
    // Decoding does nothing, because the test looks at the log line and not at the audio.
    auto decode = [](void*, const void*, uint32_t, void*) {};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(sm.LoadSoundUserDecoded(longName.c_str(), &sample, info, read, close, decode, nullptr, 0));
    log = testing::internal::GetCapturedStderr();
    // The 10000-character name alone would exceed the line, and 4096 characters arrive in all.
    EXPECT_EQ(log.size(), 4095u + 1u);
    EXPECT_EQ(log.substr(0, 8), "\tSound (");
    // The sample is local to the test, so it is freed here while the manager is still open.
    sm.FreeSound(&sample);
    sm.SetDebugMode(0);
    testing::internal::CaptureStderr();
    sm.GetVersionString();
    // With debug mode off again, calls write nothing to the log.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Takes the default flags of SoundTest, so sm is already open for 3D.
class SoundManagerOpen : public SoundTest {};

TEST_F(SoundManagerOpen, SpeakersCapsAndCooperativeLevel)
{
    uint32_t speakers = 0;
    EXPECT_TRUE(sm.GetSpeakerConfig(&speakers));
    EXPECT_EQ(DSSPEAKER_CONFIG(speakers), DSSPEAKER_STEREO);
    EXPECT_FALSE(sm.GetSpeakerConfig(nullptr));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    EXPECT_TRUE(sm.SetSpeakerConfig(DSSPEAKER_5POINT1));
    EXPECT_TRUE(sm.GetDeviceCaps(sm.GetDeviceInfo(0)));
    EXPECT_FALSE(sm.SetCooperativeLevel(nullptr, DSSCL_NORMAL));
    // Detail 1 points to the null window and, in the next check, detail 2 to the level out of
    // range.
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    EXPECT_FALSE(sm.SetCooperativeLevel(FakeWindow(), 5));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    // DirectSound lets the primary format be changed only at priority level or above, so this
    // precedes SetPrimaryFormat.
    EXPECT_TRUE(sm.SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY));
    EXPECT_TRUE(sm.SetPrimaryFormat(44100, 16, 2));
    EXPECT_FALSE(sm.CreatePrimaryBuffer(SOUND_OPEN_3D | SOUND_OPEN_2D));
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    // The default budget is 2 MiB.
    EXPECT_EQ(*sm.GetMemoryBudget(), 0x200000u);
    ASSERT_TRUE(sm.Close());
    EXPECT_FALSE(sm.GetSpeakerConfig(&speakers));
    // Once closed, the two calls fail with different codes: the speaker query finds no DirectSound
    // object, while the format change reports a manager that is not opened.
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_NO_DIRECTSOUND);
    EXPECT_FALSE(sm.SetPrimaryFormat(22050, 16, 2));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_NOT_OPENED);
}

}  // namespace
