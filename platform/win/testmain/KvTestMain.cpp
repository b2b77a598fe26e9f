// Entry point of every test binary: runs the suites, then closes the display so
// that no GL driver thread is still running when the leak checker stops the world.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include "platwin/WinWindow.h"

namespace {

// Keeps every loaded library mapped until exit, so that what a driver library
// leaks at close is still reported under its own name (and can be suppressed).
int pinLibrary(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    dl_iterate_phdr(pinLibrary, nullptr);
    WinCloseDisplay();
    return result;
}
