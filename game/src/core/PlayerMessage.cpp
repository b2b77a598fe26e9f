/*
 * Shows the player a message box after writing and flushing the same text to stderr, since the box
 * blocks; formatted text is cut at 1023 characters.
 */
#include "game/core/PlayerMessage.h"

#include <cstdarg>
#include <cstdio>

#include "platwin/WinMessageBox.h"

bool ShowPlayerMessage(const char* text)
{
    std::fprintf(stderr, "kolvanta3: %s\n", text);
    std::fflush(stderr);
    return MessageBoxA(nullptr, text, "Kolvanta3", MB_OK | MB_ICONEXCLAMATION) != 0;
}

bool ShowPlayerMessagef(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return ShowPlayerMessage(text);
}
