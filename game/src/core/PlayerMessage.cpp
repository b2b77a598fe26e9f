#include "game/core/PlayerMessage.h"

#include <cstdarg>
#include <cstdio>

#include "platwin/WinMessageBox.h"

void ShowPlayerMessage(const char* text)
{
    std::fprintf(stderr, "kolvanta3: %s\n", text);
    std::fflush(stderr);
    MessageBoxA(nullptr, text, "Kolvanta3", MB_OK | MB_ICONEXCLAMATION);
}

void ShowPlayerMessagef(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowPlayerMessage(text);
}
