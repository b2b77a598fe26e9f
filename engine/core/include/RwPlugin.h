/*
 * Declares how separate pieces of code add their own bytes and callbacks to the objects of a
 * class. A registry keeps a linked list of entries, each giving the offset and size of one
 * plugin's bytes within the object. A plugin is first added with its constructor, destructor and
 * copy, then given stream callbacks by ID; the object functions afterwards need only the registry
 * and the object. Plugins must be added before objects are allocated, since an object made at a
 * smaller sizeOfStruct has no room for later data.
 */
#pragma once
// Per-class plugin registries: data space inside every object of a class, its
// constructors, destructors, copies, and its travel through the extension chunk.
#include "RwTypes.h"

// Only pointers to streams are used here, so the name is enough and RwStream.h need not be
// included.
struct RwStream;

// The plugin's data starts offset bytes after object: with offset 32 it is at (RwUInt8 *)object +
// 32. Casting object itself to the plugin's type would overwrite the class's own fields.
typedef void *(*RwPluginObjectConstructor)(void *object, RwInt32 offset, RwInt32 size);
typedef void *(*RwPluginObjectDestructor)(void *object, RwInt32 offset, RwInt32 size);
// One offset serves both dst and src, so the two must be objects of the same registry.
typedef void *(*RwPluginObjectCopy)(void *dst, const void *src, RwInt32 offset, RwInt32 size);
// Here length counts bytes in the stream and size counts bytes inside the object; the two need not
// be equal.
typedef RwStream *(*RwPluginDataChunkReadCallBack)(RwStream *stream, RwInt32 length, void *object,
                                                   RwInt32 offset, RwInt32 size);
typedef RwStream *(*RwPluginDataChunkWriteCallBack)(RwStream *stream, RwInt32 length,
                                                    const void *object, RwInt32 offset, RwInt32 size);
typedef RwInt32 (*RwPluginDataChunkGetSizeCallBack)(const void *object, RwInt32 offset, RwInt32 size);
typedef RwBool (*RwPluginDataChunkAlwaysCallBack)(void *object, RwInt32 offset, RwInt32 size);
// Same function type as the always callback above, so the compiler accepts either where the other
// is meant.
typedef RwBool (*RwPluginDataChunkRightsCallBack)(void *object, RwInt32 offset, RwInt32 size);

struct RwPluginRegistryEntry;

typedef struct RwPluginRegistry {
    // The difference from origSizeOfStruct is the space taken by plugins: 64 against 52 means 12
    // bytes.
    RwInt32 sizeOfStruct;     // base size plus all plugin data
    RwInt32 origSizeOfStruct; // the class's own record
    RwInt32 maxSizeOfStruct;  // 0: no limit
    RwInt32 staticAlloc;
    RwPluginRegistryEntry *firstRegEntry;
    RwPluginRegistryEntry *lastRegEntry;
} RwPluginRegistry;

typedef struct RwPluginRegistryEntry {
    RwInt32 offset;
    RwInt32 size;
    RwUInt32 pluginID;
    // The stream callbacks are not arguments of RwPluginRegistryAddPlugin, so an entry can exist
    // before they are supplied.
    RwPluginDataChunkReadCallBack readCB;
    RwPluginDataChunkWriteCallBack writeCB;
    RwPluginDataChunkGetSizeCallBack getSizeCB;
    RwPluginDataChunkAlwaysCallBack alwaysCB;
    RwPluginDataChunkRightsCallBack rightsCB;
    RwPluginObjectConstructor constructCB;
    RwPluginObjectDestructor destructCB;
    RwPluginObjectCopy copyCB;
    void *reserved;
    RwPluginRegistryEntry *nextRegEntry;
    RwPluginRegistryEntry *prevRegEntry;
    RwPluginRegistry *parentRegistry;
} RwPluginRegistryEntry;

// A static registry for a class whose own record is `size` bytes.
#define rwPLUGINREGISTRYINIT(size) {(RwInt32)(size), (RwInt32)(size), 0, 0, nullptr, nullptr}

// Must stay equal to rwID_EXTENSION in RwStream.h, which this header does not include.
#define rwCHUNKEXTENSION 3

RwInt32 RwPluginRegistryAddPlugin(RwPluginRegistry *reg, RwInt32 size, RwUInt32 pluginID,
                                  RwPluginObjectConstructor constructCB,
                                  RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwPluginRegistryGetPluginOffset(const RwPluginRegistry *reg, RwUInt32 pluginID);
RwInt32 RwPluginRegistryAddPluginStream(RwPluginRegistry *reg, RwUInt32 pluginID,
                                        RwPluginDataChunkReadCallBack readCB,
                                        RwPluginDataChunkWriteCallBack writeCB,
                                        RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwPluginRegistryAddStreamAlwaysCallBack(RwPluginRegistry *reg, RwUInt32 pluginID,
                                                RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RwPluginRegistryAddRenderOwnerCallBack(RwPluginRegistry *reg, RwUInt32 pluginID,
                                               RwPluginDataChunkRightsCallBack rightsCB);
RwBool RwPluginRegistrySetStaticPluginsSize(RwPluginRegistry *reg, RwInt32 size);
const RwPluginRegistry *RwPluginRegistryInitObject(const RwPluginRegistry *reg, void *object);
const RwPluginRegistry *RwPluginRegistryDeInitObject(const RwPluginRegistry *reg, void *object);
const RwPluginRegistry *RwPluginRegistryCopyObject(const RwPluginRegistry *reg, void *dst,
                                                   const void *src);
const RwPluginRegistry *RwPluginRegistryReadDataChunks(const RwPluginRegistry *reg, RwStream *stream,
                                                       void *object);
const RwPluginRegistry *RwPluginRegistryWriteDataChunks(const RwPluginRegistry *reg,
                                                        RwStream *stream, const void *object);
RwInt32 RwPluginRegistryGetStreamSize(const RwPluginRegistry *reg, const void *object);
const RwPluginRegistry *RwPluginRegistrySkipDataChunks(const RwPluginRegistry *reg, RwStream *stream);
// Names one plugin by ID, unlike the object functions above, which are given the whole registry.
const RwPluginRegistry *RwPluginRegistryInvokeRenderOwnerCallBack(const RwPluginRegistry *reg,
                                                                  RwUInt32 pluginID, void *object);
RwBool RwPluginRegistryOpen(void);
RwBool RwPluginRegistryClose(void);
