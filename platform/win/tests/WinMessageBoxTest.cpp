#include "platwin/WinMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// A box is as wide as its longest line: a long text is broken at spaces into
// lines that fit three quarters of the screen at ten pixels a character
// (32 to 100 of them), a word longer than a line is cut, and the text's own
// line feeds stay.
TEST(WinMessageBoxTest, ALongTextIsBrokenIntoLinesThatFitTheScreen)
{
    const std::string sentence =
        ".\\config.ini names display device 0 and video mode 9, which this computer does not have: the default "
        "video mode is used instead.";
    const struct {
        const char* what;
        std::string text;
        int screen;
        std::string fitted;
    } cases[] = {
        {"a short text", "Insert the disc", 640, "Insert the disc"},
        {"a 640-pixel screen", sentence, 640,
         ".\\config.ini names display device 0 and video\nmode 9, which this computer does not have: the\n"
         "default video mode is used instead."},
        {"a 1024-pixel screen", sentence, 1024,
         ".\\config.ini names display device 0 and video mode 9, which this computer\n"
         "does not have: the default video mode is used instead."},
        {"a word longer than a line", "a " + std::string(70, 'w') + " b", 640,
         "a\n" + std::string(48, 'w') + "\n" + std::string(22, 'w') + " b"},
        {"its own lines", "First line.\r\n\r\nLast line.", 640, "First line.\n\nLast line."},
    };
    for (const auto& c : cases) EXPECT_EQ(WinFitBoxText(c.text.c_str(), c.screen), c.fitted) << c.what;
}
