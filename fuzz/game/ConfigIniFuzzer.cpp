// Feeds arbitrary bytes to the .\config.ini reader.
#include <cstdint>
#include <string_view>

#include "game/core/ConfigIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int device = -1, mode = -1;
    ParseConfigIni(std::string_view(reinterpret_cast<const char*>(data), size), &device, &mode);
    return 0;
}
