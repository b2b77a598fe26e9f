// World sectors: the sector plugin registry, the sector and binary-world
// modules (open counts only) and the small sector accessors.
#include "RpWorld.h"
#include "WorldInternal.h"

namespace {

// Holds the registry that fixes how large a world sector is in memory and which plugin data goes
// with it in a stream. The register and set calls below only forward to it, and the world stream
// code takes it through RpWorldSectorGetPluginRegistry to size its block, construct sectors and
// read or write their plugin chunks. Plugins have to be registered before a world is read, because
// sector records are laid out with the size in force at that moment.
RwPluginRegistry gSectorRegistry = rwPLUGINREGISTRYINIT(sizeof(RpWorldSector));
RwInt32 gSectorOpens = 0;
RwInt32 gBinaryWorldOpens = 0;

}  // namespace

void *RpWorldSectorModuleOpen(void *instance, RwInt32, RwInt32)
{
    ++gSectorOpens;
    return instance;
}

void *RpWorldSectorModuleClose(void *instance, RwInt32, RwInt32)
{
    --gSectorOpens;
    return instance;
}

void *RpBinaryWorldModuleOpen(void *instance, RwInt32, RwInt32)
{
    ++gBinaryWorldOpens;
    return instance;
}

void *RpBinaryWorldModuleClose(void *instance, RwInt32, RwInt32)
{
    --gBinaryWorldOpens;
    return instance;
}

RwInt32 RpWorldSectorModuleGetOpenCount(void) { return gSectorOpens; }
RwInt32 RpBinaryWorldModuleGetOpenCount(void) { return gBinaryWorldOpens; }

RwInt32 RpWorldSectorGetNumVertices(const RpWorldSector *sector) { return sector->numVertices; }
RwInt32 RpWorldSectorGetNumPolygons(const RpWorldSector *sector) { return sector->numPolygons; }
const RwBBox *RpWorldSectorGetBBox(const RpWorldSector *sector) { return &sector->boundingBox; }

// Draws through the callback of the current world, not of a world named by the sector, so a
// current world with a callback must be set first.
RpWorldSector *RpWorldSectorRender(RpWorldSector *sector) { return RpWorldGetCurrent()->renderCallBack(sector); }

RpWorldSector *RpWorldSectorForAllMeshes(RpWorldSector *sector, RpMeshCallBack callBack, void *data)
{
    if (sector->mesh == nullptr) return nullptr;
    // The result of the walk is dropped, so a returned sector says only that it had a mesh header,
    // not that the callback ran for all its meshes.
    RpMeshHeaderForAllMeshes(sector->mesh, callBack, data);
    return sector;
}

RwInt32 RpWorldSectorRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                    RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gSectorRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpWorldSectorRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                          RwPluginDataChunkWriteCallBack writeCB,
                                          RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gSectorRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpWorldSectorSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gSectorRegistry, pluginID, alwaysCB);
}

RwInt32 RpWorldSectorSetStreamRenderOwnerCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB)
{
    return RwPluginRegistryAddRenderOwnerCallBack(&gSectorRegistry, pluginID, rightsCB);
}

RwInt32 RpWorldSectorGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gSectorRegistry, pluginID);
}

RwBool RpWorldSectorValidatePlugins(void) { return TRUE; }

RwPluginRegistry *RpWorldSectorGetPluginRegistry(void) { return &gSectorRegistry; }
