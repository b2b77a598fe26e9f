#include "platwin/WinMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(WinMessageBoxTest, HeadlessBoxesAreLoggedAndAnsweredAsCancelOrNo)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const struct {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO | MB_ICONQUESTION, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}};
    for (const auto& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer);
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "Insert the disc", "Kolvanta", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MessageBox [Kolvanta] Insert the disc\n");
}
