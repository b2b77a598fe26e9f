#pragma once
// User data (plugin 0x11F): named arrays of integers, reals or texts carried
// by geometries, world sectors and frames, streamed in their extension chunks
// and copied with them.
#include "RpWorld.h"

#define rwID_USERDATAPLUGIN 0x11F

enum RpUserDataFormat : RwUInt32 {
    rpNAUSERDATAFORMAT = 0,
    rpINTUSERDATA = 1,
    rpREALUSERDATA = 2,
    rpSTRINGUSERDATA = 3,
};

typedef struct RpUserDataArray {
    RwChar *name; // owned, or null
    RpUserDataFormat format;
    RwInt32 numElements;
    void *data; // owned; a string array's elements are owned texts or null
} RpUserDataArray;

// The plugin data in every geometry, world sector and frame.
typedef struct RpUserDataList {
    RwInt32 numArrays;
    RpUserDataArray *arrays; // owned, or null
} RpUserDataList;

RwBool RpUserDataPluginAttach(void);

RwInt32 RpUserDataGeometryAddArray(RpGeometry *geometry, const RwChar *name, RpUserDataFormat format,
                                   RwInt32 numElements);
RwInt32 RpUserDataGeometryGetArrayCount(const RpGeometry *geometry);
RpUserDataArray *RpUserDataGeometryGetArray(const RpGeometry *geometry, RwInt32 index);

RwInt32 RpUserDataWorldSectorAddArray(RpWorldSector *sector, const RwChar *name, RpUserDataFormat format,
                                      RwInt32 numElements);
RwInt32 RpUserDataWorldSectorGetArrayCount(const RpWorldSector *sector);
RpUserDataArray *RpUserDataWorldSectorGetArray(const RpWorldSector *sector, RwInt32 index);

RwInt32 RpUserDataFrameAddArray(RwFrame *frame, const RwChar *name, RpUserDataFormat format, RwInt32 numElements);
RwInt32 RpUserDataFrameGetArrayCount(const RwFrame *frame);
RpUserDataArray *RpUserDataFrameGetArray(const RwFrame *frame, RwInt32 index);

RwChar *RpUserDataArrayGetName(const RpUserDataArray *array);
RpUserDataFormat RpUserDataArrayGetFormat(const RpUserDataArray *array);
RwInt32 RpUserDataArrayGetCount(const RpUserDataArray *array);
RwInt32 RpUserDataArrayGetInt(const RpUserDataArray *array, RwInt32 index);
RwReal RpUserDataArrayGetReal(const RpUserDataArray *array, RwInt32 index);
// A string array's text (or null); for the other formats the 32-bit element
// widened to a pointer.
void *RpUserDataArrayGetElement(const RpUserDataArray *array, RwInt32 index);
void RpUserDataArraySetInt(RpUserDataArray *array, RwInt32 index, RwInt32 value);
void RpUserDataArraySetReal(RpUserDataArray *array, RwInt32 index, RwReal value);
void RpUserDataArraySetString(RpUserDataArray *array, RwInt32 index, const RwChar *text);

// Bytes one element takes in memory: 4 for integers and reals, a pointer for
// texts, 0 for any other format. (Every element takes 4 bytes in a stream.)
RwInt32 RpUserDataGetFormatSize(RpUserDataFormat format);
