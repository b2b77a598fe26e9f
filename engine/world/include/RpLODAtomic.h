#pragma once
// Level-of-detail atomics (plugin 0x112): up to ten geometries per atomic,
// LOD 0 the finest, and a choice callback asked before every render which
// one the atomic shows.
#include "RpClump.h"

#define rwID_LODATMPLUGIN 0x112
#define RPLODATOMICMAXLOD 10

typedef RwInt32 (*RpLODAtomicLODCallBack)(RpAtomic *atomic);
typedef RpGeometry *(*RpLODAtomicGeometryCallBack)(RpGeometry *geometry, void *data);

typedef struct RpLODAtomicData {
    RwUInt32 hooked; // 1 while the LOD render callback is installed
    RpAtomicRenderCallBack savedRenderCallBack;
    RpLODAtomicLODCallBack selectLOD;
    RwReal range;
    RwReal indexScale; // 10 / range
    RwInt32 currentLOD;
    RpGeometry *geometry[RPLODATOMICMAXLOD]; // one reference held for each
} RpLODAtomicData;

RwBool RpLODAtomicPluginAttach(void);

RpAtomic *RpLODAtomicSetGeometry(RpAtomic *atomic, RwInt32 lodIndex, RpGeometry *geometry);
RpGeometry *RpLODAtomicGetGeometry(RpAtomic *atomic, RwInt32 lodIndex);
RpAtomic *RpLODAtomicSetLODCallBack(RpAtomic *atomic, RpLODAtomicLODCallBack callBack);
RpAtomic *RpLODAtomicSetRange(RpAtomic *atomic, RwReal range);
RwReal RpLODAtomicGetRange(RpAtomic *atomic);
RwInt32 RpLODAtomicGetCurrentLOD(RpAtomic *atomic);
RpAtomic *RpLODAtomicSetCurrentLOD(RpAtomic *atomic, RwInt32 lodIndex);
RpAtomic *RpLODAtomicSelectLOD(RpAtomic *atomic);
RpAtomic *RpLODAtomicEnable(RpAtomic *atomic);
RpAtomic *RpLODAtomicDisable(RpAtomic *atomic);
RpAtomic *RpLODAtomicForEachLODGeometry(RpAtomic *atomic, RpLODAtomicGeometryCallBack callBack, void *data);
void RpLODAtomicSetCamera(RwCamera *camera);
RwInt32 RpLODAtomicDefaultSelectLOD(RpAtomic *atomic);
RpAtomic *RpLODAtomicUpdateGeometry(RpAtomic *atomic, RpLODAtomicData *lod);
RpAtomic *RpLODAtomicRenderCallBack(RpAtomic *atomic);
