#pragma once
// One record of an object list (.MGR): 224 bytes, little-endian.
#include <cstdint>

#include "rwcore.h"

constexpr int kMgrRecordBytes = 224;
constexpr int kMgrNameBytes = 64;

enum TMgrKind : uint32_t { kMgrTrigger = 0, kMgrBonus = 1, kMgrObject = 2, kMgrStartPlace = 3 };

struct TMgrRecord {
    uint32_t kind;
    uint32_t subKind;  // triggers: 0 box, 1 sphere; bonuses: 2 to 16
    char name[kMgrNameBytes];
    RwVector3 position;
    RwVector3 right;
    RwVector3 up;
    RwVector3 at;
    float size[3];        // trigger extents, or the sphere's radius first
    int32_t startNumber;  // the same four bytes as size[0], for start places
    uint32_t respawnMode;
    uint32_t respawnParams[4];
    uint32_t spare;
    char model[kMgrNameBytes];  // object model base name
};

// The record of 224 bytes; both names end within their 64 bytes.
TMgrRecord ParseMgrRecord(const uint8_t* bytes);
