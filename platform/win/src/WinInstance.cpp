/*
 * Gives the program one stable, non-null instance handle; asking for a named module yields null.
 */
#include "platwin/WinInstance.h"

struct HINSTANCE__ {
    int unused;
};

HINSTANCE GetModuleHandleA(const char* moduleName)
{
    static HINSTANCE__ program{};
    return moduleName == nullptr ? &program : nullptr;
}
