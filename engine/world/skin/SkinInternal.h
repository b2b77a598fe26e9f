#pragma once
// Shared by the skin plugin's files: its state, the skin in an atomic's
// extension, and the per-vertex data skins copied from one another share.
#include "RpSkin.h"

struct RpSkinModuleState {
    RwInt32 atomicOffset = -1;
    RwInt32 engineOffset = -1;
    RwFreeList *skinFreeList = nullptr;
    void *paletteBlock = nullptr;
    RwMatrix *palette = nullptr; // rpSKINPALETTESIZE matrices, 16-byte aligned
    RpAtomicRenderCallBack savedRender = nullptr;
};
RpSkinModuleState &rpSkinModule();

inline RpSkin *&rpSkinOf(const RpAtomic *atomic)
{
    return *(RpSkin **)(void *)((RwUInt8 *)atomic + rpSkinModule().atomicOffset);
}

// One block: this header, the bone indices, the weights and room for the
// bind pose (positions, and normals when the geometry has them).
struct RpSkinVertexData {
    RwInt32 shares;
    RwInt32 numVertices;
    RwBool normals;
    RwInt32 pad;
};

// The block for `numVertices` vertices, zeroed, its arrays handed to the
// skin; NULL with error 0x80000013 when memory runs out.
RpSkinVertexData *rpSkinVertexDataCreate(RpSkin *skin, RwInt32 numVertices, bool normals);
// One skin fewer shares the block; the last frees it.
void rpSkinVertexDataRelease(RpSkinVertexData *data);

// Whether every bone a vertex uses (up to its first weight of 0 or less) is
// one of the skin's bones.
bool rpSkinBonesInRange(const RpSkin *skin);

// Records {0x116, code}.
inline void rpSkinReport(RwInt32 code)
{
    RwError e{rwID_SKINPLUGIN, code};
    RwErrorSet(&e);
}
