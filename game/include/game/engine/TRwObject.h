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

    // The entities that share the record; wider than a byte, so that a model
    // shared by more than 255 entities is not freed under its users.
    uint32_t useCount = 1;
    RpClump* clump = nullptr;
    char* name = nullptr;
};
