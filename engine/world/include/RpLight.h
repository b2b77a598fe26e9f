#pragma once
// Lights: ambient and directional lights without position, point, spot and
// soft-spot lights placed by a frame; the light module and the light chunk (0x12).
#include "RpWorldTypes.h"

enum RpLightType : RwUInt8 {
    rpNALIGHTTYPE = 0,
    rpLIGHTDIRECTIONAL = 1,
    rpLIGHTAMBIENT = 2,
    rpLIGHTPOSITIONINGSTART = 0x80,
    rpLIGHTPOINT = 0x80,
    rpLIGHTSPOT = 0x81,
    rpLIGHTSPOTSOFT = 0x82,
};

enum RpLightFlag : RwUInt8 {
    rpLIGHTLIGHTATOMICS = 0x01,
    rpLIGHTLIGHTWORLD = 0x02,
};

// Private flag: red, green and blue are equal.
#define rpLIGHTPRIVATENOCHROMA 0x01
#define rpLIGHT 3

typedef struct RpLight {
    RwObjectWithFrame object; // type 3, light type, flags, private flags, frame
    RwReal radius;
    RwRGBAReal color;
    RwReal minusCosAngle;
    RwLinkList WorldSectorsInLight; // sector ties
    RwLLLink inWorld;               // in the world's global or local light list
    RwUInt16 lightFrame;            // enumeration marker
    RwUInt16 pad;
} RpLight;

// The light chunk's struct as RpLightChunkInfoRead gives it (24 bytes).
typedef struct RpLightChunkInfo {
    RwReal radius;
    RwReal red, green, blue;
    RwReal minusCosAngle;
    RwUInt32 typeAndFlags; // light type << 16 | flags
} RpLightChunkInfo;

typedef RpLight *(*RpLightCallBack)(RpLight *light, void *data);

inline RpLightType RpLightGetType(const RpLight *light) { return (RpLightType)light->object.object.subType; }
inline RwFrame *RpLightGetFrame(const RpLight *light) { return (RwFrame *)light->object.object.parent; }

void *RpLightModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpLightModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpLightModuleGetOpenCount(void);

RpLight *RpLightCreate(RwInt32 type);
RwBool RpLightDestroy(RpLight *light);
RpLight *RpLightSetRadius(RpLight *light, RwReal radius);
RpLight *RpLightSetColor(RpLight *light, const RwRGBAReal *color);
RwReal RpLightGetConeAngle(const RpLight *light);

RwInt32 RpLightRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpLightRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpLightSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpLightGetPluginOffset(RwUInt32 pluginID);
RwBool RpLightValidatePlugins(void);

RwUInt32 RpLightStreamGetSize(const RpLight *light);
const RpLight *RpLightStreamWrite(const RpLight *light, RwStream *stream);
RpLight *RpLightStreamRead(RwStream *stream);
RpLightChunkInfo *RpLightChunkInfoRead(RwStream *stream, RpLightChunkInfo *info, RwInt32 *bytesRead);
