// The world module: the list of worlds, world creation and destruction, world
// rendering and the default sector render callback, iteration, accessors, the
// world plugin registry and the attachment of the whole world library.
#include <cstring>

#include "RpD3D8World.h"
#include "RpWorldObject.h"
#include "RpWorldPipelines.h"
#include "WorldInternal.h"
#include "WorldTree.h"

namespace {

// Creates, tracks, renders and destroys worlds, each a block sized by the plugin registry with a
// tree of sectors below it. Opening the module sets up the pipelines and a list of live worlds. A
// new world is listed, its plugins are constructed and its sector meshes are built; destruction
// undoes this. The list lets an address or a sector be traced back to its world, which matters for
// worlds whose parts share a single block with them. Iteration walks the world's links, material
// table or sector tree and stops when a callback returns null.
RwPluginRegistry gWorldRegistry = rwPLUGINREGISTRYINIT(sizeof(RpWorld));
// Where the module's data lies in the engine instance; set on open and used by Module().
RwInt32 gWorldOffset = 0;
// Opens less closes. At zero there is no module data to look at, which rpWorldBlockHolding checks
// before it uses the list.
RwInt32 gWorldOpens = 0;
// Copied into each new world and set back to zeros whenever the module opens.
RwSurfaceProperties gDefaultWorldSurface = {0, 0, 0};

struct RpWorldListEntry {
    RpWorld *world;
    // Bytes in the world's block, counted from the world's own address; used to tell whether an
    // address falls inside it.
    RwUInt32 size;
    RpWorldListEntry *next;
    RpWorldListEntry *prev;
};

// Lives in engine memory, in the room RpWorldPluginAttach asks for; it holds the source of the
// list entries and the head of the world list.
struct WorldModuleData {
    RwFreeList *entryFreeList;
    RpWorldListEntry *worlds;
};

WorldModuleData &Module() { return *RWENGINEMODULE(gWorldOffset, WorldModuleData); }

// Makes an empty leaf sector with the given box, or null without memory. Plugin data is left
// unconstructed: the caller must run the sector registry's constructors on it, as RpWorldCreate
// does.
RpWorldSector *NewSector(const RwBBox *box)
{
    // The registry's size covers the structure plus the data plugins have added behind it.
    auto *sector = (RpWorldSector *)RwMalloc((size_t)RpWorldSectorGetPluginRegistry()->sizeOfStruct);
    if (sector == nullptr) return nullptr;
    sector->type = rpWORLDSECTORATOMIC;
    sector->polygons = nullptr;
    sector->vertices = nullptr;
    sector->normals = nullptr;
    sector->texCoords[0] = sector->texCoords[1] = nullptr;
    sector->preLitLum = nullptr;
    sector->repEntry = nullptr;
    RwLinkListInitialize(&sector->collAtomicsInWorldSector);
    RwLinkListInitialize(&sector->noCollAtomicsInWorldSector);
    RwLinkListInitialize(&sector->lightsInWorldSector);
    sector->boundingBox = *box;
    sector->colSectorRoot = nullptr;
    sector->mesh = nullptr;
    sector->pipeline = nullptr;
    sector->matListWindowBase = 0;
    sector->numVertices = 0;
    sector->numPolygons = 0;
    sector->pad = 0;
    return sector;
}

// Steps back from the link embedded in a light to the light itself.
RpLight *LightOf(RwLLLink *link) { return rwLLLinkGetData(link, RpLight, inWorld); }

// Calls back every light of a world list, reading the next link first.
bool ForEachListedLight(RwLinkList &list, RpLightCallBack callBack, void *data)
{
    for (RwLLLink *l = list.link.next; l != &list.link;) {
        // Fetched before the call, so the callback may unlink the light it is given; unlinking the
        // following one would break the walk.
        RwLLLink *next = l->next;
        if (callBack(LightOf(l), data) == nullptr) return false;
        l = next;
    }
    return true;
}

}  // namespace

RwBool RpWorldPluginAttach(void)
{
    // Lists each module's room in the engine instance with its ID and its open and close
    // functions; size 0 is for modules that need no room there.
    const struct {
        RwInt32 size;
        RwUInt32 id;
        RwEngineModuleFunction open, close;
    } modules[] = {
        {(RwInt32)sizeof(RwFreeList *), rwID_MATERIALMODULE, RpMaterialModuleOpen, RpMaterialModuleClose},
        {(RwInt32)sizeof(RpMeshModuleData), rwID_MESHMODULE, RpMeshModuleOpen, RpMeshModuleClose},
        {(RwInt32)sizeof(RwInt32), rwID_GEOMETRYMODULE, RpGeometryModuleOpen, RpGeometryModuleClose},
        {(RwInt32)(2 * sizeof(RwFreeList *)), rwID_CLUMPMODULE, RpClumpModuleOpen, RpClumpModuleClose},
        {(RwInt32)sizeof(RwFreeList *), rwID_LIGHTMODULE, RpLightModuleOpen, RpLightModuleClose},
        {0, rwID_SECTORMODULE, RpWorldSectorModuleOpen, RpWorldSectorModuleClose},
        {(RwInt32)sizeof(WorldModuleData), rwID_WORLDMODULE, RpWorldModuleOpen, RpWorldModuleClose},
        {0, rwID_BINWORLDMODULE, RpBinaryWorldModuleOpen, RpBinaryWorldModuleClose},
    };
    for (const auto &m : modules)
        if (RwEngineRegisterPlugin(m.size, m.id, m.open, m.close) < 0) return FALSE;
    // The object and driver plugins follow once all modules are registered, and the driver is
    // attached only if the object plugin succeeded.
    return RpWorldObjectPluginAttach() && RpWorldDriverPluginAttach();
}

// Sets the offset first, because Module() depends on it. The module counts as open only when the
// pipelines and the free list both exist.
void *RpWorldModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gDefaultWorldSurface = RwSurfaceProperties{0, 0, 0};
    gWorldOffset = offset;
    if (!RpWorldPipelinesOpen()) return nullptr;
    WorldModuleData &d = Module();
    d.entryFreeList = RwFreeListCreate(sizeof(RpWorldListEntry), 3, 0);
    if (d.entryFreeList == nullptr) {
        // A failed open must leave nothing behind, so the pipelines opened above are closed again.
        RpWorldPipelinesClose();
        return nullptr;
    }
    d.worlds = nullptr;
    ++gWorldOpens;
    return instance;
}

// Drops the list entries along with their free list, but does not destroy the worlds they named.
// The pipelines go last, in reverse of the opening order.
void *RpWorldModuleClose(void *instance, RwInt32, RwInt32)
{
    WorldModuleData &d = Module();
    if (d.entryFreeList != nullptr) RwFreeListDestroy(d.entryFreeList);
    d.entryFreeList = nullptr;
    d.worlds = nullptr;
    RpWorldPipelinesClose();
    --gWorldOpens;
    return instance;
}

RwInt32 RpWorldModuleGetOpenCount(void) { return gWorldOpens; }

// Puts the world at the head of the list, so the newest is found first. The block size must cover
// everything that shares the world's allocation, since address lookups rely on it.
void RpWorldModuleAddWorld(RpWorld *world, RwUInt32 blockSize)
{
    WorldModuleData &d = Module();
    auto *e = (RpWorldListEntry *)RwFreeListAllocEntry(d.entryFreeList);
    if (e == nullptr) return;
    *e = RpWorldListEntry{world, blockSize, d.worlds, nullptr};
    if (d.worlds) d.worlds->prev = e;
    d.worlds = e;
}

// Unlinks and frees the first entry for the world; a world that is not listed changes nothing.
void RpWorldModuleRemoveWorld(RpWorld *world)
{
    WorldModuleData &d = Module();
    for (RpWorldListEntry *e = d.worlds; e; e = e->next) {
        if (e->world != world) continue;
        // The first entry has no predecessor, so removing it moves the list head instead.
        if (e->prev) e->prev->next = e->next;
        else d.worlds = e->next;
        if (e->next) e->next->prev = e->prev;
        RwFreeListFreeEntry(d.entryFreeList, e);
        return;
    }
}

// Builds a world with one empty sector as its root, both with the given box. Returns null when
// memory or the meshes fail.
RpWorld *RpWorldCreate(const RwBBox *boundingBox)
{
    auto *world = (RpWorld *)RwMalloc((size_t)gWorldRegistry.sizeOfStruct);
    if (world == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // The zeros leave rpWORLDSINGLEMALLOC unset: the root sector is a block of its own, and
    // RpWorldDestroy will free it separately.
    world->object = RwObject{rpWORLD, 0, 0, 0, nullptr};
    RpMaterialListInitialize(&world->matList);
    world->renderOrder = rpWORLDRENDERBACK2FRONT;
    RpWorldSector *root = NewSector(boundingBox);
    if (root == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        // The world is not yet listed and no plugin has been constructed, so freeing the block is
        // enough here; later failures need RpWorldDestroy.
        RwFree(world);
        return nullptr;
    }
    world->rootSector = (RpSector *)root;
    world->numTexCoordSets = 0;
    world->worldOrigin = RwVector3{0, 0, 0};
    world->boundingBox = *boundingBox;
    world->numClumpsInWorld = 0;
    RwLinkListInitialize(&world->clumpList);
    world->currentClumpLink = &world->clumpList.link;
    RwLinkListInitialize(&world->lightList);
    RwLinkListInitialize(&world->directionalLightList);
    world->surfaceProps = gDefaultWorldSurface;
    world->renderCallBack = RpWorldSectorRenderDefault;
    world->pipeline = nullptr;
    RpWorldModuleAddWorld(world, (RwUInt32)gWorldRegistry.sizeOfStruct);
    // Plugin constructors run after the fields are set and the world is listed, the world's before
    // the root sector's.
    RwPluginRegistryInitObject(&gWorldRegistry, world);
    RwPluginRegistryInitObject(RpWorldSectorGetPluginRegistry(), root);
    // The root has no polygons, so it receives the shared empty mesh header.
    if (RpWorldBuildSectorMeshes(world) == nullptr) {
        RpWorldDestroy(world);
        return nullptr;
    }
    return world;
}

// Takes a world apart in stages: meshes, list entry, materials, sectors, plugin data and last the
// block itself.
RwBool RpWorldDestroy(RpWorld *world)
{
    // Meshes go while the world is listed: those in its block stay for RwFree.
    rpForEachAtomicSector(world->rootSector, [](RpWorldSector *s) {
        if (s->mesh != nullptr) RpMeshHeaderDestroy(s->mesh);
        s->mesh = nullptr;
        return true;
    });
    RpWorldModuleRemoveWorld(world);
    RpMaterialListDeinitialize(&world->matList);
    // Sectors inside the world's own block are only deinitialized, as freeing them one by one
    // would hand RwFree addresses it never gave out; separately allocated sectors are destroyed.
    if (world->object.privateFlags & rpWORLDSINGLEMALLOC)
        RpWorldSectorTreeDeInit(world->rootSector);
    else
        RpWorldSectorTreeDestroy(world->rootSector);
    world->rootSector = nullptr;
    // Plugin data lies within the world's block, so its destructors must run before the block is
    // freed. By then the world has no root sector.
    RwPluginRegistryDeInitObject(&gWorldRegistry, world);
    RwFree(world);
    return TRUE;
}

// The current camera decides which sectors are drawn; the world passed in is only returned.
RpWorld *RpWorldRender(RpWorld *world)
{
    RwCameraForEachVisibleSector(RWSRCGLOBAL(curCamera), RpWorldSectorRenderVisible, nullptr);
    return world;
}

RpWorld *RpWorldSetSectorRenderCallBack(RpWorld *world, RpWorldSectorRenderCallBack callBack)
{
    // Null brings back the default, so this call never leaves the world without a callback.
    world->renderCallBack = callBack != nullptr ? callBack : RpWorldSectorRenderDefault;
    return world;
}

RpWorldSectorRenderCallBack RpWorldGetSectorRenderCallBack(const RpWorld *world) { return world->renderCallBack; }

// Picks the pipeline in three steps: the sector's own, then that of the current world, then the
// module's default. Returns null when the pipeline fails.
RpWorldSector *RpWorldSectorRenderDefault(RpWorldSector *sector)
{
    RxPipeline *pipeline = sector->pipeline;
    if (pipeline == nullptr && RpWorldGetCurrent() != nullptr) pipeline = RpWorldGetCurrent()->pipeline;
    if (pipeline == nullptr) pipeline = RpWorldSectorGetDefaultPipeline();
    return RxPipelineExecute(pipeline, sector, TRUE) != nullptr ? sector : nullptr;
}

// Finds the single-block world whose memory contains an address, or null. A world at 0x1000 with
// 0x200 bytes covers 0x1000 to 0x11FF; 0x1200 is already outside.
RpWorld *rpWorldBlockHolding(const void *at)
{
    if (gWorldOpens == 0) return nullptr;
    for (RpWorldListEntry *e = Module().worlds; e; e = e->next) {
        const auto *start = (const RwUInt8 *)e->world;
        // Worlds built from separate blocks are passed over, since their sectors and meshes do not
        // lie in the world's block.
        if ((e->world->object.privateFlags & rpWORLDSINGLEMALLOC) && (const RwUInt8 *)at >= start &&
            (const RwUInt8 *)at < start + e->size)
            return e->world;
    }
    return nullptr;
}

// Tries the address range first, which needs no tree walk, and then searches the sector trees of
// the remaining worlds. Returns null when no listed world has the sector.
RpWorld *RpWorldSectorGetWorld(const RpWorldSector *sector)
{
    if (RpWorld *w = rpWorldBlockHolding(sector)) return w;
    for (RpWorldListEntry *e = Module().worlds; e; e = e->next) {
        RpWorld *w = e->world;
        // The range test above has already covered these.
        if (w->object.privateFlags & rpWORLDSINGLEMALLOC) continue;
        RpSectorTieSearch search{sector, FALSE};
        rpForEachAtomicSector(w->rootSector, [&search](RpWorldSector *s) {
            return RpSectorTieFindSector(s, &search) != nullptr;
        });
        if (search.found) return w;
    }
    return nullptr;
}

// The next link is read before the call, so a callback may take its own clump out of the world. A
// null result ends the walk, yet the world is returned either way.
RpWorld *RpWorldForEachClump(RpWorld *world, RpClumpCallBack callBack, void *data)
{
    RwLLLink *head = &world->clumpList.link;
    for (RwLLLink *l = head->next; l != head;) {
        RwLLLink *next = l->next;
        if (callBack(rwLLLinkGetData(l, RpClump, inWorldLink), data) == nullptr) break;
        l = next;
    }
    return world;
}

RpWorld *RpWorldForEachLight(RpWorld *world, RpLightCallBack callBack, void *data)
{
    // Directional lights come first. A null from the callback there also keeps the second list
    // from being visited.
    if (ForEachListedLight(world->directionalLightList, callBack, data))
        ForEachListedLight(world->lightList, callBack, data);
    return world;
}

RwBool RpWorldForEachGlobalLight(RpLightCallBack callBack, void *data)
{
    // Without a current world there is nothing to visit, and the result is still TRUE.
    if (RpWorld *world = RpWorldGetCurrent()) ForEachListedLight(world->directionalLightList, callBack, data);
    return TRUE;
}

RpWorld *RpWorldForEachMaterial(RpWorld *world, RpMaterialCallBack callBack, void *data)
{
    // The count is read again on every pass, and a null from the callback ends the loop.
    for (RwInt32 i = 0; i < world->matList.numMaterials; ++i)
        if (callBack(world->matList.materials[i], data) == nullptr) break;
    return world;
}

RpWorld *RpWorldForEachWorldSector(RpWorld *world, RpWorldSectorCallBack callBack, void *data)
{
    rpForEachAtomicSector(world->rootSector, [&](RpWorldSector *s) { return callBack(s, data) != nullptr; });
    return world;
}

// Joins the boxes of the atomic sectors rather than using the stored box. The world itself is not
// changed.
RwBool RpWorldComputeBoundingBox(const RpWorld *world, RwBBox *box)
{
    bool first = true;
    rpForEachAtomicSector(world->rootSector, [&](RpWorldSector *s) {
        if (first) {
            // The first sector starts the box at one of its own corners, so the caller's old
            // contents do not count towards it.
            RwBBoxInitialize(box, &s->boundingBox.inf);
            first = false;
        } else {
            RwBBoxAddPoint(box, &s->boundingBox.inf);
        }
        RwBBoxAddPoint(box, &s->boundingBox.sup);
        return true;
    });
    return TRUE;
}

// Gives a sector its mesh from its polygons and returns null on failure. A sector that has a mesh
// is left alone, so repeated calls are harmless.
RpWorld *rpWorldBuildSectorMesh(RpWorld *world, RpWorldSector *sector)
{
    if (sector->mesh != nullptr) return world;
    if (sector->numPolygons == 0) {
        // A sector without polygons shares the empty header, so it still has a mesh that is not
        // null.
        sector->mesh = RpMeshHeaderGetEmpty();
        return world;
    }
    RpTriangleList *list = RpTriangleListCreate(sector->numPolygons);
    if (list == nullptr) return nullptr;
    for (RwUInt32 p = 0; p < sector->numPolygons; ++p) {
        const RpSectorPolygon &poly = sector->polygons[p];
        // Polygon indices are relative to the sector's window into the world's table: base 4 and
        // index 2 name material 6. In a table of 6 materials that is past the end, and the
        // triangle gets a null material.
        const RwInt32 index = sector->matListWindowBase + poly.matIndex;
        RpMaterial *material = index < world->matList.numMaterials ? world->matList.materials[index] : nullptr;
        RpTriangleListAddTriangle(list, material, poly.vertIndex[0], poly.vertIndex[1], poly.vertIndex[2]);
    }
    // The strip flag is read at build time; changing the world's flags later does not alter meshes
    // already made.
    sector->mesh = RpMeshHeaderCreateFromTriangleList(list, world->object.flags & rpWORLDTRISTRIP);
    if (sector->mesh == nullptr) {
        RpTriangleListDestroy(list);
        return nullptr;
    }
    return world;
}

// Stops at the first sector that fails. Sectors already done keep their meshes, and a later call
// skips them.
RpWorld *RpWorldBuildSectorMeshes(RpWorld *world)
{
    const bool ok = rpForEachAtomicSector(world->rootSector,
                                          [world](RpWorldSector *s) { return rpWorldBuildSectorMesh(world, s) != nullptr; });
    return ok ? world : nullptr;
}

// Walks the collision tree to its highest node and returns the bytes up to and including that
// node; a null block has size 0.
RwInt32 RpWorldSectorCollisionBlockGetSize(const RpWorldSectorCollisionBlock *block)
{
    if (block == nullptr) return 0;
    // Node n sits at byte 3n; its children 2n and 2n + 1 exist when bit 7 of
    // its first byte is set. Children beyond the 384-byte block are not read.
    constexpr RwInt32 kLastNode = rpWORLDSECTORCOLLISIONBLOCKSIZE / 3 - 1;
    // Holds right children still to visit. Node numbers double per level and end at 127, so far
    // fewer than 16 ever wait.
    RwInt32 stack[16];
    RwInt32 top = 0, highest = 1, n = 1;
    for (;;) {
        if (n > highest) highest = n;
        // With only node 1 split, 3 is stored and 2 is visited, then 3 is taken back; the highest
        // node is 3.
        if ((block[3 * n] & 0x80) && 2 * n + 1 <= kLastNode && top < 16) {
            stack[top++] = 2 * n + 1;
            n = 2 * n;
            continue;
        }
        if (top == 0) break;
        n = stack[--top];
    }
    // Bytes 0 to 2 come before node 1 and are counted in. Highest node 3 gives 12 bytes, a lone
    // root gives 6.
    return 3 * highest + 3;
}

const RwBBox *RpWorldGetBoundingBox(const RpWorld *world) { return &world->boundingBox; }
const RwVector3 *RpWorldGetOrigin(const RpWorld *world) { return &world->worldOrigin; }
RwInt32 RpWorldGetNumMaterials(const RpWorld *world) { return world->matList.numMaterials; }

RpMaterial *RpWorldGetMaterial(const RpWorld *world, RwInt32 index)
{
    // An index outside the table names no material.
    if (index < 0 || index >= world->matList.numMaterials) return nullptr;
    return world->matList.materials[index];
}

RwInt32 RpWorldGetNumClumps(const RpWorld *world) { return world->numClumpsInWorld; }

RpWorld *RpWorldSetMode(RpWorld *world, RwUInt32 mode)
{
    world->renderOrder = mode;
    return world;
}

RwUInt32 RpWorldGetMode(const RpWorld *world) { return world->renderOrder; }

RpWorld *RpWorldSetFlags(RpWorld *world, RwUInt32 flags)
{
    // Only the low 8 bits are kept, so 0x101 is stored as 0x01.
    world->object.flags = (RwUInt8)flags;
    return world;
}

RwUInt32 RpWorldGetFlags(const RpWorld *world) { return world->object.flags; }

RpWorld *RpWorldSetSurfaceProperties(RpWorld *world, const RwSurfaceProperties *surfaceProps)
{
    // Copied by value, so the caller's structure need not outlive the call.
    world->surfaceProps = *surfaceProps;
    return world;
}

const RwSurfaceProperties *RpWorldGetSurfaceProperties(const RpWorld *world) { return &world->surfaceProps; }

// Adds plugin data to worlds and returns its offset, negative when refused. Worlds are allocated
// with the registry's size at that moment, so registration has to come before the first world is
// created.
RwInt32 RpWorldRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gWorldRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

// Adds stream callbacks for a plugin ID, which should already have been registered for worlds.
RwInt32 RpWorldRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gWorldRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpWorldSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gWorldRegistry, pluginID, alwaysCB);
}

RwInt32 RpWorldSetStreamRenderOwnerCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB)
{
    return RwPluginRegistryAddRenderOwnerCallBack(&gWorldRegistry, pluginID, rightsCB);
}

RwInt32 RpWorldGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetPluginOffset(&gWorldRegistry, pluginID); }

RwBool RpWorldValidatePlugins(void) { return TRUE; }

RwPluginRegistry *RpWorldGetPluginRegistry(void) { return &gWorldRegistry; }
