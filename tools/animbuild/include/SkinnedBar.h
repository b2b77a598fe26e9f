#pragma once
// A skinned bar of two bones that bends in its middle: the fixture of the
// skin tests, the fuzz seeds and the benchmark, and a demo model.
#include "RpSkin.h"

// A bar along x from 0 to 2, `width` wide in y, in `segments` quads facing
// -z (white and unlit when `prelit`, else lit): bone 0 sits at the origin and
// carries the first half, bone 1 sits at x = 1 and carries the second;
// vertices near the middle share them. The clump's root frame holds the
// atomic; the bone frames (node ids 0 and 1) hang below it, the hierarchy
// (flag 0x1000) on bone 0's frame, bound, with the skin following it.
struct SkinnedBar {
    RpClump *clump = nullptr;
    RpAtomic *atomic = nullptr;
    RpHAnimHierarchy *hierarchy = nullptr;
    RwFrame *bones[2] = {};
};

// Every member null when memory runs out.
SkinnedBar AnimBuildSkinnedBar(RwInt32 segments, RwReal width, RpMaterial *material, bool prelit = false);

// Bone 1 turning from straight to `degrees` about z over one second.
RpHAnimAnimation *AnimBuildBend(RwReal degrees);
