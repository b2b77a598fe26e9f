/*
 * Checks how error codes turn into texts, how the last error is kept for each thread, and how
 * failed checks and exceptions in hooks are reported and contained. The fixture sets up the
 * platform and two text tables anew for each test. Trace output is captured from stdout and
 * compared whole, with the thread id switched off to make it predictable. The trace and exception
 * switches outlive a test, so one that changes them puts them back before it ends.
 */
#include "Utility/ErrorTexts.h"
#include "Utility/Platform.h"
#include "Utility/SystemError.h"
#include "Utility/Trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>

using namespace netkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::string Text(uint32_t code, size_t size = 256)
{
    // Returning through c_str cuts the string at its terminator, so the unused rest of the buffer
    // does not spoil a comparison. The lookup has to succeed for unknown codes too, as they get a
    // text of their own.
    std::string buffer(size, '\0');
    EXPECT_TRUE(SystemError::GetErrorText(code, buffer.data(), size));
    return buffer.c_str();
}

class ErrorTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the tables are registered after
    // the platform exists and leave before it does.
    Platform platform;
    ErrorTextRegistration network{SYSTEMERROR_FACILITY_NETWORK, g_apszNetworkErrorTexts, g_ulNbNetworkErrorTexts};
    ErrorTextRegistration objdup{SYSTEMERROR_FACILITY_OBJDUP, g_apszObjDupErrorTexts, g_ulNbObjDupErrorTexts};
};

}  // namespace

TEST_F(ErrorTest, TextsOfEveryFacilityIgnoreSeverity)
{
    // The low 16 bits pick the entry and the bits above them the facility: 0xE0030006 is entry 6
    // of facility 3. 0xA0030006 differs only in the severity at the top and gives the same text.
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0xE0000007, "An access beyond the end of the collection has occured"},
        {0xA0000006, "The item was not found"},
        {0xE0000017, "IO error"},
        {0xE0000011, "Unknown error code"},  // the gap in the general table
        {0xE0010011, "The network signature was not found on the lan"},
        {0xE0020002, "Cluster join failed (server did not respond)"},
        {0xE0030006, "Duplicated object cannot emmigrate"},
        {0xA0030006, "Duplicated object cannot emmigrate"},
        {0xE003000A, "Some well known handles are not initialized "},
        {0xE0100000, "The facade is not initialized"},
        {0x1FFFFFFF, "Unknown error code"},  // a system code with no text
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.code), c.text) << std::hex << c.code;
    // Nine bytes hold eight characters and the terminator, so the text is cut and still
    // terminated.
    EXPECT_EQ(Text(0xE0000006, 9), "The item");
    EXPECT_EQ(Text(ENOENT), "No such file or directory");
}

TEST_F(ErrorTest, TextsLeaveWithTheirRegistration)
{
    static const char* const texts[] = {"first", "second"};
    {
        ErrorTextRegistration registration(7, texts, 2);
        // Facility 7, entry 1. Entry 2 equals the number of texts and is already past the end.
        EXPECT_EQ(Text(0xE0070001), "second");
        EXPECT_EQ(Text(0xE0070002), "Unknown error code");
    }
    EXPECT_EQ(Text(0xE0070001), "Unknown error code");
}

TEST_F(ErrorTest, LastErrorIsPerThread)
{
    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_TIMEOUT, 42);
    // Both start with values the thread has to overwrite, so the checks after the join cannot pass
    // unless it ran.
    uint32_t seenByOther = 1, otherAfterSet = 0;
    std::thread other([&] {
        seenByOther = SystemError::GetLast();
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_IO_ERROR, 0);
        otherAfterSet = SystemError::GetLast();
    });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(otherAfterSet, SYSTEMERROR_GEN_IO_ERROR);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_TIMEOUT);
    EXPECT_EQ(SystemError::GetLastExtra(), 42u);
    SystemError::ClearLast();
    EXPECT_EQ(SystemError::GetLast(), 0u);
    EXPECT_EQ(SystemError::GetLastExtra(), 0u);
}

TEST_F(ErrorTest, FailedCheckTracesOneLineAndGoesOn)
{
    Trace::GetInstance()->ShowThreadId(false);
    CaptureStdout();
    // The expected text finds this line as __LINE__ - 4, so no line may be added or removed
    // between here and that comparison. The check that holds must add nothing to the output.
    NK_CHECK(1 + 1 == 3);
    NK_CHECK(true);
    const std::string out = GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    EXPECT_EQ(out, "1 + 1 == 3 : System check failed (ErrorTest.cpp, #" + std::to_string(__LINE__ - 4) + ")\n");
}

TEST_F(ErrorTest, HookExceptionsPropagateUntilContainmentIsTurnedOff)
{
    // The declared return type lets the hook share the type of the fallback value -1, though it
    // only throws.
    auto hook = []() -> int { throw std::runtime_error("hook"); };
    Trace::GetInstance()->ShowThreadId(false);
    CaptureStdout();
    EXPECT_THROW(GuardedCall("DuplicatedObject", "InitDO", -1, hook), std::runtime_error);
    Platform::SetExceptionPropagation(false);
    EXPECT_EQ(GuardedCall("DuplicatedObject", "InitDO", -1, hook), -1);
    Platform::SetExceptionReport(false);
    EXPECT_EQ(GuardedCall("DuplicatedObject", "InitDO", -1, hook), -1);
    // Three calls leave two lines: the first is reported although its exception propagates, the
    // second is reported and contained, and the third is contained in silence.
    const std::string out = GetCapturedStdout();
    Platform::SetExceptionReport(true);
    Platform::SetExceptionPropagation(true);
    Trace::GetInstance()->ShowThreadId(true);
    EXPECT_EQ(out, "SYSTEM EXCEPTION in context <DuplicatedObject::InitDO>\n"
                   "SYSTEM EXCEPTION in context <DuplicatedObject::InitDO>\n");
}

TEST_F(ErrorTest, InstalledHandlerContainsAndOnlyOneMayBeInstalled)
{
    struct Recorder : ExceptionHandler {
        void HandleException(const ExceptionContext& context) override
        {
            label = context.szLabel;
            code = context.ulCode;
        }
        std::string label;
        uint32_t code = 0;
    } recorder;
    ExceptionHandler other;
    ASSERT_TRUE(Platform::InstallExceptionHandler(&recorder));
    EXPECT_FALSE(Platform::InstallExceptionHandler(&other));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_MULTIPLE_HANDLERS);
    Platform::SetExceptionReport(false);
    // This test does not turn propagation off: the installed handler is what contains the
    // exception, and the caller gets the fallback, false.
    const bool result = GuardedCall("KitFacade", "Hook", false, []() -> bool { throw SystemError(0, 0); });
    Platform::SetExceptionReport(true);
    EXPECT_FALSE(result);
    EXPECT_EQ(recorder.label, "KitFacade::Hook");
    // The recorder is a local, so it has to be removed before the test returns. Getting it back
    // also shows that the refused handler did not replace it.
    EXPECT_EQ(Platform::RemoveExceptionHandler(), &recorder);
}
