#pragma once
// The game's per-atomic drawing record (RpAtomicExtInfos, declared with the
// game core's calls): how the frame renderer draws an atomic and which effect
// owns it. Every accessor but RpAtomicGetExtInfos returns null (or 0) until
// the plugin is attached.
#include "game/calls/Presentation.h"

constexpr RwUInt32 kAtomicExtInfosPluginId = 262;

RpAtomicExtInfos* RpAtomicSetExtInfos(RpAtomic* atomic, const RpAtomicExtInfos* record);
RpAtomicExtInfos* RpAtomicSetExtInfosScale(RpAtomic* atomic, float x, float y, float z);
RwVector3* RpAtomicGetExtInfosScale(RpAtomic* atomic);
RpAtomicExtInfos* RpAtomicSetExtInfosBlendMode(RpAtomic* atomic, uint8_t mode);
RpAtomicExtInfos* RpAtomicSetExtInfosSprite(RpAtomic* atomic, int32_t value);
RpAtomicExtInfos* RpAtomicSetExtInfosRenderCallBack(RpAtomic* atomic, RpAtomic* (*callback)(RpAtomic*));
RpAtomicExtInfos* RpAtomicSetExtInfosEffect(RpAtomic* atomic, TSFX* effect);
// Adds to the texture offset and keeps the fractional parts.
RpAtomicExtInfos* RpAtomicAddExtInfosUVOffset(RpAtomic* atomic, float du, float dv);
uint32_t RpAtomicGetExtInfosFlags(RpAtomic* atomic);
// The record every atomic starts with.
RpAtomicExtInfos AtomicExtInfosInitial();
