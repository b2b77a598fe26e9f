#pragma once
// One model file loaded once and shared: the records of the engine wrapper's
// model cache. The entities count their users and clone its clump.
#include <cstdint>

struct RpClump;

class TRwObject {
public:
    // Reads the clump of the file at `path`, placed at the interface origin
    // (useInterfaceOrigin non-zero) or the track's; a failed read leaves the
    // clump null. The fourth argument is not used.
    TRwObject(const char* name, const char* path, int useInterfaceOrigin, int spare);
    ~TRwObject();
    TRwObject(const TRwObject&) = delete;
    TRwObject& operator=(const TRwObject&) = delete;

    uint8_t useCount = 1;
    RpClump* clump = nullptr;
    char* name = nullptr;
};
