#pragma once
// Shared by the animation fuzz targets: an engine with the world library and
// both animation plugins, and the playback steps an input chooses. An input
// starts with kControlBytes: a node (or bone) count, then one byte a step
// (the top two bits the kind, the rest the amount); the data follows.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "FuzzEngine.h"
#include "RpSkin.h"
#include "rpworld.h"

namespace animfuzz {

constexpr size_t kControlBytes = 16;
constexpr RwInt32 kMaxNodes = 64;

inline RwBool Attach() { return RpWorldPluginAttach() && RpHAnimPluginAttach() && RpSkinPluginAttach(); }
inline bool Start() { return fuzzengine::Start(RwNullGetDevice, Attach); }

enum StepKind { kAdvance, kRewind, kSetTime, kMakeRelative };

struct Step {
    StepKind kind;
    RwReal amount;
};

// Seconds in small steps, and a few times playback must survive: a negative
// one, a huge one, one without end and one that is no number.
inline RwReal Amount(RwUInt8 bits)
{
    switch (bits) {
    case 60: return -0.5f;
    case 61: return 1e30f;
    case 62: return INFINITY;
    case 63: return NAN;
    default: return (RwReal)bits * 0.07f;
    }
}

struct Controls {
    RwInt32 nodes;
    Step steps[kControlBytes - 1];
    RwUInt32 flags[kControlBytes - 1]; // push and pop flags to try, node i taking flags[i % 15]
};

inline Controls Decode(const uint8_t *data)
{
    Controls c{};
    c.nodes = 1 + data[0] % kMaxNodes;
    for (size_t i = 1; i < kControlBytes; ++i) {
        c.steps[i - 1] = Step{(StepKind)(data[i] >> 6), Amount(data[i] & 63)};
        c.flags[i - 1] = data[i] & 3;
    }
    return c;
}

// The controls' bytes for a seed: `nodes` nodes and the steps given as
// (kind, amount bits) pairs; the rest advance by 0.07 s.
inline void EncodeControls(uint8_t *out, RwInt32 nodes, std::initializer_list<std::pair<StepKind, RwUInt8>> steps)
{
    out[0] = (uint8_t)(nodes - 1);
    size_t i = 1;
    for (const auto &[kind, bits] : steps) out[i++] = (uint8_t)(kind << 6 | (bits & 63));
    for (; i < kControlBytes; ++i) out[i] = 1;
}

}  // namespace animfuzz
