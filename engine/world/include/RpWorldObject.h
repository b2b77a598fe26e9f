#pragma once
// The world-object module (plugin 0x509): cameras, atomics, clumps and lights
// put into a world; atomics and positioned lights tied to the atomic sectors
// their bounds reach, cameras given the sectors their frustum reaches, and the
// walks over those ties. It also registers the mesh, native-data and
// right-to-render stream hooks.
#include "RpWorld.h"

// The link between an atomic or light and one atomic sector.
typedef struct RpSectorTie {
    RwLLLink sectorLink; // in one of the sector's tie lists
    void *object;        // the atomic or light (null: walks skip it)
    RwLLLink objectLink; // in the object's tie list
    RpWorldSector *sector;
} RpSectorTie;

// RpSectorTieFindSector's search record.
typedef struct RpSectorTieSearch {
    const RpWorldSector *sector;
    RwBool found;
} RpSectorTieSearch;

RwBool RpWorldObjectPluginAttach(void);
// The attach's last step; nothing else.
RwBool RpWorldAttachFinish(void);
void *RpWorldObjectModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpWorldObjectModuleClose(void *instance, RwInt32 offset, RwInt32 size);

RpWorld *RpWorldAddCamera(RpWorld *world, RwCamera *camera);
RpWorld *RpWorldRemoveCamera(RpWorld *world, RwCamera *camera);
RpWorld *RwCameraGetWorld(const RwCamera *camera);
RpWorld *RpWorldAddAtomic(RpWorld *world, RpAtomic *atomic);
RpWorld *RpWorldRemoveAtomic(RpWorld *world, RpAtomic *atomic);
RpWorld *RpAtomicGetWorld(const RpAtomic *atomic);
RpWorld *RpWorldAddClump(RpWorld *world, RpClump *clump);
RpWorld *RpWorldRemoveClump(RpWorld *world, RpClump *clump);
RpWorld *RpClumpGetWorld(const RpClump *clump);
RpWorld *RpWorldAddLight(RpWorld *world, RpLight *light);
RpWorld *RpWorldRemoveLight(RpWorld *world, RpLight *light);
RpWorld *RpLightGetWorld(const RpLight *light);

RpAtomic *RpAtomicForEachWorldSector(RpAtomic *atomic, RpWorldSectorCallBack callBack, void *data);
RpWorldSector *RpWorldSectorForEachAtomic(RpWorldSector *sector, RpAtomicCallBack callBack, void *data);
RpWorldSector *RpWorldSectorForEachTiedAtomic(RpWorldSector *sector, RpAtomicCallBack callBack, void *data);
RpWorldSector *RpWorldSectorForEachLight(RpWorldSector *sector, RpLightCallBack callBack, void *data);
RwCamera *RwCameraForEachVisibleSector(RwCamera *camera, RpWorldSectorCallBack callBack, void *data);
RwCamera *RwCameraForEachClumpInFrustum(RwCamera *camera, void *data);
RwCamera *RwCameraForEachClumpOutsideFrustum(RwCamera *camera, RwInt32 numClumps, void *data);
void RpWorldSectorRenderAtomics(RpWorldSector *sector);
RpWorldSector *RpWorldSectorRenderVisible(RpWorldSector *sector, void *data);
RwBool RpSectorTieFreeAtomic(RpSectorTie *tie);
RwBool RpSectorTieFreeLight(RpSectorTie *tie);
void RpWorldSectorTreeDeInit(RpSector *sector);
void RpWorldSectorTreeDestroy(RpSector *sector);
RpWorldSector *RpSectorTieFindSector(RpWorldSector *sector, void *search);

// The hooks the module installs (exposed for the objects that chain them).
RwCamera *RwCameraWorldBeginUpdate(RwCamera *camera);
RwCamera *RwCameraWorldEndUpdate(RwCamera *camera);
RwObjectWithFrame *RwCameraWorldSync(RwObjectWithFrame *object);
RwObjectWithFrame *RpAtomicWorldSync(RwObjectWithFrame *object);
RwObjectWithFrame *RpLightWorldSync(RwObjectWithFrame *object);
RwCamera *RwCameraFindVisibleSectors(RpWorld *world, RwCamera *camera);
RpAtomic *RpAtomicTieSectors(RpWorld *world, RpAtomic *atomic);
RpAtomic *RpAtomicUntieSectors(RpAtomic *atomic);
RpLight *RpLightUntieSectors(RpLight *light);
