#pragma once
// A frame hierarchy as a flat list (every parent before its children), and its
// stream chunk (type 0x0E).
#include "RwFrame.h"
#include "RwStream.h"

typedef struct RwFrameList {
    RwFrame **frames;
    RwInt32 numFrames;
} RwFrameList;

RwFrameList *RwFrameListInitialize(RwFrameList *frameList, RwFrame *frame);
RwFrameList *RwFrameListDeinitialize(RwFrameList *frameList);
RwBool RwFrameListFindFrame(const RwFrameList *frameList, const RwFrame *frame, RwInt32 *index);
RwUInt32 RwFrameListStreamGetSize(const RwFrameList *frameList);
const RwFrameList *RwFrameListStreamWrite(const RwFrameList *frameList, RwStream *stream);
// On failure every frame the read made is destroyed and the list is left empty.
RwFrameList *RwFrameListStreamRead(RwStream *stream, RwFrameList *frameList);

RwInt32 RwFrameSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
