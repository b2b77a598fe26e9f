#pragma once
// Shared by the hierarchical-animation module's files: its state, error
// reports, keyframe access and the checks every hierarchy passes.
#include "RpHAnim.h"

struct RpHAnimModuleState {
    RwInt32 frameOffset = -1;
    RwFreeList *animationFreeList = nullptr;
    RpHAnimKeyFrameScheme schemes[rpHANIMMAXSCHEMES] = {};
    RwInt32 numSchemes = 0;
};
RpHAnimModuleState &rpHAnimModule();

// Records {0x11E, code}.
inline void rpHAnimReport(RwInt32 code)
{
    RwError e{rwID_HANIMPLUGIN, code};
    RwErrorSet(&e);
}
inline void rpHAnimReportNoMemory() { RwErrorReport(E_RW_NOMEM); }

inline RpHAnimFrameData &rpHAnimFrameData(const RwFrame *frame)
{
    return *(RpHAnimFrameData *)(void *)((RwUInt8 *)frame + rpHAnimModule().frameOffset);
}

inline RpHAnimKeyFrameHeader *rpHAnimKeyFrame(void *base, RwInt32 index, RwInt32 size)
{
    return (RpHAnimKeyFrameHeader *)(void *)((RwUInt8 *)base + (size_t)index * (size_t)size);
}
// Slot i of one of the hierarchy's three arrays, stepped by the current size.
inline RpHAnimKeyFrameHeader *rpHAnimSlot(const RpHAnimHierarchy *h, RwInt32 array, RwInt32 i)
{
    return rpHAnimKeyFrame(RpHAnimHierarchyGetKeyFrames(h, array), i, h->currentKeyFrameSize);
}

// Whether the push and pop flags keep the matrix walk inside its stack: a
// push needs a free slot, a pop a pushed (or the starting) matrix.
template <class FlagsOf> bool rpHAnimWalkFits(RwInt32 count, FlagsOf flagsOf)
{
    RwInt32 top = 1;
    for (RwInt32 i = 0; i < count; ++i) {
        const RwUInt32 f = flagsOf(i);
        if (f & rpHANIMPUSHPARENTMATRIX) {
            if (top >= rpHANIMSTACKSIZE) return false;
            ++top;
        }
        if (f & rpHANIMPOPPARENTMATRIX) {
            if (top <= 0) return false;
            --top;
        }
    }
    return true;
}

// A hierarchy that owns its nodes: the record with its three zeroed keyframe
// arrays, a node array and (unless flag 2) its matrices; nodes get index i,
// frame NULL, id and flags 0. NULL with error 0x80000013 when memory runs
// out, or 0x80000003 for a keyframe size beyond rpHANIMMAXKEYFRAMESIZE.
RpHAnimHierarchy *rpHAnimHierarchyAllocate(RwInt32 numNodes, RwUInt32 flags, RwInt32 maxKeyFrameSize);
