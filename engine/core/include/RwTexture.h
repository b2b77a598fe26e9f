/*
 * Declares the texture data model and the calls that work on it. A texture wraps one raster,
 * carries a name and a mask name, and can hang in a dictionary through a link stored in the
 * texture itself; dictionaries hang in the same way on a list in the module data. The current
 * dictionary, the read and mip-level call-backs and the mip-map switches are module-wide state, so
 * changing one of them affects later callers as well. Loading goes by name through the replaceable
 * call-backs, while the stream calls come in size, write and read sets, for a single texture and
 * for a whole dictionary.
 */
#pragma once
// Textures: named, reference-counted rasters with their filtering and
// addressing; texture dictionaries that hold them; the texture module with its
// replaceable read, mip-level generation and mip-level name call-backs; the
// default loaders; and the texture and dictionary stream chunks.
#include "RwImage.h"
#include "RwPlugin.h"
#include "RwRaster.h"
#include "RwRenderState.h"
#include "RwStream.h"
#include "RwTypes.h"

// The terminating zero counts, so a name or mask name has room for 31 characters.
#define rwTEXTUREBASENAMELENGTH 32
// Eight times the base length: a string built to this size need not fit the name fields of
// RwTexture.
#define rwTEXTUREMIPNAMELENGTH 256

// Common error code: a name cut to fit its field.
#define E_RW_NAMETOOLONG ((RwInt32)0x8000001e)
// Core error code: a texture that no dictionary holds and nothing could load.
#define E_RW_TEXTURENOTFOUND 22

// Declared ahead because a texture points back at the dictionary that holds it.
typedef struct RwTextureDictionary RwTextureDictionary;

// Plug-ins keep their data at registered offsets in the same object, so a texture can be larger
// than this struct; copying it by assignment would lose that part.
typedef struct RwTexture {
    RwRaster *raster;
    // Needed beside the link, because RwLLLinkRemove leaves the removed link's own pointers as
    // they were and the link alone cannot tell whether it is still on a list.
    RwTextureDictionary *dict;
    // There is one link per texture, so it can be on one dictionary's list at a time; it must be
    // unlinked before it goes onto another, or the first list is left broken.
    RwLLLink lInDictionary;
    RwChar name[rwTEXTUREBASENAMELENGTH];
    RwChar mask[rwTEXTUREBASENAMELENGTH];
    RwInt32 refCount;
    RwInt32 filterMode;
    RwInt32 addressingU;
    RwInt32 addressingV;
} RwTexture;

struct RwTextureDictionary {
    // Kept as the first member so that a pointer to the dictionary is also a pointer to its
    // RwObject head.
    RwObject object;
    // Links lInDictionary members, not textures: get the texture back with rwLLLinkGetData(link,
    // RwTexture, lInDictionary). Fetch the next link before removing or destroying the current
    // texture.
    RwLinkList texturesInDict;
    // The dictionary's place on texDictList in the module data.
    RwLLLink lInInstance;
};

// An object type tag, which has to fit the 8-bit type field of RwObject.
#define rwTEXDICTIONARY 6

// RwTextureDefaultRead, RwTextureDefaultReadSingle and RwTextureDefaultReadMipmapped all have this
// signature, so each can be installed as the read call-back.
typedef RwTexture *(*RwTextureCallBackRead)(const RwChar *name, const RwChar *maskName);
typedef RwRaster *(*RwTextureCallBackMipmapGeneration)(RwRaster *raster, RwImage *image);
// Both names are writable buffers passed without a size, so the call-back cannot check their room
// and depends on the caller for it.
typedef RwBool (*RwTextureCallBackMipmapName)(RwChar *name, RwChar *maskName, RwUInt8 mipLevel,
                                              RwInt32 format);
typedef RwTexture *(*RwTextureCallBack)(RwTexture *texture, void *data);
typedef RwTextureDictionary *(*RwTextureDictionaryCallBack)(RwTextureDictionary *dict, void *data);

typedef struct RwTextureModuleData {
    // Head of the list that runs through lInInstance of the dictionaries.
    RwLinkList texDictList;
    RwFreeList *textureFreeList;
    RwFreeList *texDictFreeList;
    RwTextureDictionary *currentTexDict;
    RwTextureCallBackRead textureReadFunc;
    // Separate from generateTexMipmaps, so mip levels can be switched on without having them
    // generated.
    RwBool haveTexMipmaps;
    RwBool generateTexMipmaps;
    RwChar *scratchMem;
    // Sixteen bits wide: a scratch size above 65535 cannot be recorded here.
    RwUInt16 scratchMemSize;
    RwTextureCallBackMipmapGeneration mipmapGenerationFunc;
    RwTextureCallBackMipmapName mipmapNameFunc;
} RwTextureModuleData;

RwTextureModuleData *RwTextureGetModuleData(void);
RwPluginRegistry *RwTextureGetPluginRegistry(void);
RwPluginRegistry *RwTextureDictionaryGetPluginRegistry(void);

// Textures.
RwTexture *RwTextureCreate(RwRaster *raster);
RwBool RwTextureDestroy(RwTexture *texture);
RwTexture *RwTextureSetRaster(RwTexture *texture, RwRaster *raster);
RwTexture *RwTextureSetName(RwTexture *texture, const RwChar *name);
RwTexture *RwTextureSetMaskName(RwTexture *texture, const RwChar *maskName);
RwTexture *RwTextureRead(const RwChar *name, const RwChar *maskName);
RwBool RwTextureSetReadCallBack(RwTextureCallBackRead callBack);
RwTextureCallBackRead RwTextureGetReadCallBack(void);
RwBool RwTextureSetMipmapping(RwBool enable);
RwBool RwTextureGetMipmapping(void);
RwBool RwTextureSetAutoMipmapping(RwBool enable);
RwBool RwTextureGetAutoMipmapping(void);
// Gives both switches the same value; use the two separate setters when they have to differ.
RwBool RwTextureSetMipmappingAndAutoMipmapping(RwBool enable);
RwBool RwTextureSetMipmapGenerationCallBack(RwTextureCallBackMipmapGeneration callBack);
RwTextureCallBackMipmapGeneration RwTextureGetMipmapGenerationCallBack(void);
RwBool RwTextureSetMipmapNameCallBack(RwTextureCallBackMipmapName callBack);
RwTextureCallBackMipmapName RwTextureGetMipmapNameCallBack(void);
// Takes the same arguments as the generation call-back but reports success as a RwBool instead of
// returning the raster.
RwBool RwTextureGenerateMipmaps(RwRaster *raster, RwImage *image);
RwBool RwTextureGenerateMipmapName(RwChar *name, RwChar *maskName, RwUInt8 mipLevel, RwInt32 format);
RwInt32 RwTextureRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwTextureGetPluginOffset(RwUInt32 pluginID);
RwBool RwTextureValidatePlugins(void);

// Dictionaries.
RwTextureDictionary *RwTextureDictionaryCreate(void);
RwBool RwTextureDictionaryDestroy(RwTextureDictionary *dict);
RwTexture *RwTextureDictionaryAddTexture(RwTextureDictionary *dict, RwTexture *texture);
RwTexture *RwTextureDictionaryRemoveTexture(RwTexture *texture);
RwTexture *RwTextureDictionaryFindNamedTexture(RwTextureDictionary *dict, const RwChar *name);
RwTextureDictionary *RwTextureDictionaryForEachTexture(RwTextureDictionary *dict, RwTextureCallBack callBack,
                                                       void *data);
RwBool RwTextureDictionaryForEach(RwTextureDictionaryCallBack callBack, void *data);
RwTextureDictionary *RwTextureDictionarySetCurrent(RwTextureDictionary *dict);
RwTextureDictionary *RwTextureDictionaryGetCurrent(void);
RwInt32 RwTextureDictionaryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                          RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwTextureDictionaryGetPluginOffset(RwUInt32 pluginID);
RwBool RwTextureDictionaryValidatePlugins(void);

// The default call-backs: loaders that find image files (with their masks and
// mip-level files) along the image path, mip-level names, and the rebuilding
// of lower mip levels from the top one.
RwTexture *RwTextureDefaultRead(const RwChar *name, const RwChar *maskName);
RwTexture *RwTextureDefaultReadSingle(const RwChar *name, const RwChar *maskName);
RwTexture *RwTextureDefaultReadMipmapped(const RwChar *name, const RwChar *maskName);
// Returns the image and reports the raster's size, depth and format through the last four
// pointers. The names are not const, so pass scratch copies and not a texture's own fields.
RwImage *RwTextureReadImage(RwChar *name, RwChar *maskName, RwInt32 rasterFlags, RwInt32 *width, RwInt32 *height,
                            RwInt32 *depth, RwInt32 *format);
RwRaster *RwTextureDefaultMipmapGeneration(RwRaster *raster, RwImage *image);
RwBool RwTextureDefaultMipmapName(RwChar *name, RwChar *maskName, RwUInt8 mipLevel, RwInt32 format);

// The texture chunk (type 6) and the texture dictionary chunk (type 0x16).
RwUInt32 RwTextureStreamGetSize(const RwTexture *texture);
const RwTexture *RwTextureStreamWrite(const RwTexture *texture, RwStream *stream);
RwTexture *RwTextureStreamRead(RwStream *stream);
RwUInt32 RwTextureDictionaryStreamGetSize(const RwTextureDictionary *dict);
const RwTextureDictionary *RwTextureDictionaryStreamWrite(const RwTextureDictionary *dict, RwStream *stream);
RwTextureDictionary *RwTextureDictionaryStreamRead(RwStream *stream);
RwInt32 RwTextureRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                      RwPluginDataChunkWriteCallBack writeCB,
                                      RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwTextureSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RwTextureDictionaryRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                                RwPluginDataChunkWriteCallBack writeCB,
                                                RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwTextureDictionarySetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
