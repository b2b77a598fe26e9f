/*
 * Keeps textures and the dictionaries that group them: both come from free lists, are chained
 * through links inside the records, and carry plugin data. The module data with the lists, the
 * current dictionary and the call-backs sits at an offset that module open stores, so calls that
 * use it need open to have run. A read by name searches the dictionaries first and turns to the
 * read call-back only on a miss. A texture is in at most one dictionary, and joining one does not
 * raise its reference count.
 */
#include "RwTexture.h"

#include <cstring>

#include "RwCoreModules.h"
#include "RwEngine.h"

namespace {

RwInt32 gTextureOffset = 0;
RwInt32 gTextureOpens = 0;
// Module open takes the free list entry sizes from these registries, so plugin space has to be
// registered before open; space added later would not be in the entries of the existing lists.
RwPluginRegistry gTextureRegistry = rwPLUGINREGISTRYINIT(sizeof(RwTexture));
RwPluginRegistry gDictionaryRegistry = rwPLUGINREGISTRYINIT(sizeof(RwTextureDictionary));
// The dictionary module open makes; module close destroys it if it still exists.
RwTextureDictionary *gDefaultDictionary = nullptr;

constexpr RwInt32 kTexturesPerBlock = 20;
constexpr RwInt32 kDictionariesPerBlock = 5;

RwTextureModuleData &Module() { return *RWENGINEMODULE(gTextureOffset, RwTextureModuleData); }

// The link is embedded in the record, so the record is found by stepping back from the link's
// address. The list head is no record's link and must not be passed here.
RwTexture *TextureOf(RwLLLink *link) { return rwLLLinkGetData(link, RwTexture, lInDictionary); }
RwTextureDictionary *DictionaryOf(RwLLLink *link) { return rwLLLinkGetData(link, RwTextureDictionary, lInInstance); }

// Letters a-z compare without their case; nothing else is folded.
bool NamesMatch(const RwChar *a, const RwChar *b)
{
    for (;; ++a, ++b) {
        RwChar ca = *a, cb = *b;
        // Both sides are raised to capitals before the comparison: 'b' is 98, and 98 - 97 + 65
        // gives 66, 'B'.
        if (ca >= 'a' && ca <= 'z') ca = (RwChar)(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = (RwChar)(cb - 'a' + 'A');
        if (ca != cb) return false;
        // Reached only when the characters are equal, so a zero here ends both names at once.
        // "wall" against "walls" fails one step earlier, where 0 meets 'S'.
        if (ca == 0) return true;
    }
}

// The field is zero-padded, so that it is stored the same way every time.
void SetBoundedName(RwChar *field, const RwChar *name)
{
    std::memset(field, 0, rwTEXTUREBASENAMELENGTH);
    const size_t length = std::strlen(name);
    // A name of exactly the field length is already too long, because the last byte is kept for
    // the terminator. It is reported and cut, and the field still ends in zero.
    if (length >= rwTEXTUREBASENAMELENGTH) {
        RwErrorReport(E_RW_NAMETOOLONG);
        std::memcpy(field, name, rwTEXTUREBASENAMELENGTH - 1);
        field[rwTEXTUREBASENAMELENGTH - 1] = 0;
        return;
    }
    std::memcpy(field, name, length + 1);
}

// Takes the texture out of its list only. The dict pointer stays as it was, so a caller that keeps
// the texture has to reset or replace it.
void Unlink(RwTexture *texture) { RwLLLinkRemove(&texture->lInDictionary); }

// Compares addresses along the module's list and never reads through dict, so it can be asked
// about a dictionary that has already been freed.
bool DictionaryExists(const RwTextureDictionary *dict)
{
    RwLinkList &list = Module().texDictList;
    for (RwLLLink *l = list.link.next; l != &list.link; l = l->next)
        if (DictionaryOf(l) == dict) return true;
    return false;
}

}  // namespace

RwTextureModuleData *RwTextureGetModuleData(void) { return &Module(); }
RwPluginRegistry *RwTextureGetPluginRegistry(void) { return &gTextureRegistry; }
RwPluginRegistry *RwTextureDictionaryGetPluginRegistry(void) { return &gDictionaryRegistry; }

// The new texture starts with one reference, which belongs to the caller, and takes over the
// raster: the last RwTextureDestroy destroys it too. On a null return the raster is untouched and
// still the caller's.
RwTexture *RwTextureCreate(RwRaster *raster)
{
    RwTexture *texture = (RwTexture *)RwFreeListAllocEntry(Module().textureFreeList);
    if (texture == nullptr) return nullptr;
    texture->raster = raster;
    texture->dict = nullptr;
    texture->lInDictionary.next = texture->lInDictionary.prev = nullptr;
    std::memset(texture->name, 0, sizeof(texture->name));
    std::memset(texture->mask, 0, sizeof(texture->mask));
    texture->refCount = 1;
    texture->filterMode = rwFILTERNEAREST;
    texture->addressingU = rwTEXTUREADDRESSWRAP;
    texture->addressingV = rwTEXTUREADDRESSWRAP;
    // Plugin constructors run last, so that they find every field of the texture already set.
    RwPluginRegistryInitObject(&gTextureRegistry, texture);
    return texture;
}

// Gives back one reference and frees the texture with the last one. With a count of 2 the call
// leaves 1 and returns; the next call does the teardown.
RwBool RwTextureDestroy(RwTexture *texture)
{
    if (--texture->refCount > 0) return TRUE;
    // The count goes back to 1 while the teardown runs. A plugin destructor that takes and returns
    // a reference then moves it 1, 2, 1; from 0 it would move 0, 1, 0 and start a second teardown.
    ++texture->refCount;
    // Destructors run while the raster and the dictionary are still attached, so they can look at
    // both.
    RwPluginRegistryDeInitObject(&gTextureRegistry, texture);
    if (texture->dict) Unlink(texture);
    if (texture->raster) {
        RwRasterDestroy(texture->raster);
        texture->raster = nullptr;
    }
    --texture->refCount;
    RwFreeListFreeEntry(Module().textureFreeList, texture);
    return TRUE;
}

RwTexture *RwTextureSetRaster(RwTexture *texture, RwRaster *raster)
{
    // Detaching needs no driver call. The old raster is not destroyed here, so the caller must
    // still hold it to free it.
    if (raster == nullptr) {
        texture->raster = nullptr;
        return texture;
    }
    // Attaching goes through the driver's slot, which can refuse; null then tells the caller that
    // the raster was not accepted.
    return RWSRCGLOBAL(stdFunc).slot[rwSTANDARDTEXTURESETRASTER](texture, raster, 0) ? texture : nullptr;
}

RwTexture *RwTextureSetName(RwTexture *texture, const RwChar *name)
{
    SetBoundedName(texture->name, name);
    return texture;
}

// maskName has to be a string, since its length is taken; an empty one stands for no mask.
RwTexture *RwTextureSetMaskName(RwTexture *texture, const RwChar *maskName)
{
    SetBoundedName(texture->mask, maskName);
    return texture;
}

// Returns a texture with a reference for the caller, to be given back through RwTextureDestroy.
// The search goes by name alone, so a texture already loaded is returned whatever mask is asked
// for.
RwTexture *RwTextureRead(const RwChar *name, const RwChar *maskName)
{
    RwTextureModuleData &m = Module();
    RwTexture *texture = nullptr;
    // A current dictionary limits the search to itself. Only when none is set are all dictionaries
    // tried, in list order, until the first match.
    if (m.currentTexDict) {
        texture = RwTextureDictionaryFindNamedTexture(m.currentTexDict, name);
    } else {
        for (RwLLLink *l = m.texDictList.link.next; l != &m.texDictList.link && !texture; l = l->next)
            texture = RwTextureDictionaryFindNamedTexture(DictionaryOf(l), name);
    }
    if (texture) {
        // A first read leaves the count at 1, and a second read of the same name finds the texture
        // and makes it 2, so two destroys are needed to free it.
        ++texture->refCount;
        return texture;
    }
    texture = m.textureReadFunc(name, maskName);
    if (texture == nullptr) {
        RwErrorReport(E_RW_TEXTURENOTFOUND, name, maskName ? maskName : "(null)");
        return nullptr;
    }
    // Adding it lets later reads find it by name. The count stays at 1, so the dictionary's hold
    // and the caller's reference are the same one.
    if (m.currentTexDict) RwTextureDictionaryAddTexture(m.currentTexDict, texture);
    return texture;
}

// RwTextureRead calls the stored function without testing it, so callBack must not be null.
RwBool RwTextureSetReadCallBack(RwTextureCallBackRead callBack)
{
    Module().textureReadFunc = callBack;
    return TRUE;
}

RwTextureCallBackRead RwTextureGetReadCallBack(void) { return Module().textureReadFunc; }

RwBool RwTextureSetMipmapping(RwBool enable)
{
    Module().haveTexMipmaps = enable;
    return TRUE;
}

RwBool RwTextureGetMipmapping(void) { return Module().haveTexMipmaps; }

RwBool RwTextureSetAutoMipmapping(RwBool enable)
{
    Module().generateTexMipmaps = enable;
    return TRUE;
}

RwBool RwTextureGetAutoMipmapping(void) { return Module().generateTexMipmaps; }

RwBool RwTextureSetMipmappingAndAutoMipmapping(RwBool enable)
{
    Module().haveTexMipmaps = enable;
    Module().generateTexMipmaps = enable;
    return TRUE;
}

// Null is allowed and turns generation off: RwTextureGenerateMipmaps then returns FALSE without
// doing anything.
RwBool RwTextureSetMipmapGenerationCallBack(RwTextureCallBackMipmapGeneration callBack)
{
    Module().mipmapGenerationFunc = callBack;
    return TRUE;
}

RwTextureCallBackMipmapGeneration RwTextureGetMipmapGenerationCallBack(void)
{
    return Module().mipmapGenerationFunc;
}

RwBool RwTextureSetMipmapNameCallBack(RwTextureCallBackMipmapName callBack)
{
    Module().mipmapNameFunc = callBack;
    return TRUE;
}

RwTextureCallBackMipmapName RwTextureGetMipmapNameCallBack(void) { return Module().mipmapNameFunc; }

// FALSE covers both a missing call-back and one that failed; the caller cannot tell them apart.
RwBool RwTextureGenerateMipmaps(RwRaster *raster, RwImage *image)
{
    RwTextureCallBackMipmapGeneration generate = Module().mipmapGenerationFunc;
    return generate && generate(raster, image) != nullptr;
}

// Both names are edited in place by the call-back, so the buffers need room for what it adds.
RwBool RwTextureGenerateMipmapName(RwChar *name, RwChar *maskName, RwUInt8 mipLevel, RwInt32 format)
{
    RwTextureCallBackMipmapName makeName = Module().mipmapNameFunc;
    return makeName ? makeName(name, maskName, mipLevel, format) : FALSE;
}

RwInt32 RwTextureRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gTextureRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwTextureGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gTextureRegistry, pluginID);
}

RwBool RwTextureValidatePlugins(void) { return TRUE; }

// The dictionary joins the module's list but does not become current; that takes
// RwTextureDictionarySetCurrent.
RwTextureDictionary *RwTextureDictionaryCreate(void)
{
    RwTextureModuleData &m = Module();
    RwTextureDictionary *dict = (RwTextureDictionary *)RwFreeListAllocEntry(m.texDictFreeList);
    if (dict == nullptr) return nullptr;
    dict->object = {rwTEXDICTIONARY, 0, 0, 0, nullptr};
    // The texture list has to be an empty ring before plugin constructors run, because they may
    // already add to it or walk it.
    RwLinkListInitialize(&dict->texturesInDict);
    RwLinkListAddLLLink(&m.texDictList, &dict->lInInstance);
    RwPluginRegistryInitObject(&gDictionaryRegistry, dict);
    return dict;
}

RwBool RwTextureDictionaryDestroy(RwTextureDictionary *dict)
{
    RwTextureModuleData &m = Module();
    // Otherwise the next RwTextureRead would search a freed record.
    if (m.currentTexDict == dict) m.currentTexDict = nullptr;
    // A texture still referenced elsewhere outlives this call: it leaves the
    // dictionary first, so it never points at the freed record.
    RwLinkList &textures = dict->texturesInDict;
    for (RwLLLink *l = textures.link.next; l != &textures.link;) {
        // Taken before the removal, which unlinks l and may be followed by its texture being
        // freed.
        RwLLLink *next = l->next;
        RwTexture *texture = TextureOf(l);
        RwTextureDictionaryRemoveTexture(texture);
        RwTextureDestroy(texture);
        l = next;
    }
    RwPluginRegistryDeInitObject(&gDictionaryRegistry, dict);
    RwLLLinkRemove(&dict->lInInstance);
    // Module close tests this pointer, and clearing it here keeps close from destroying the
    // default dictionary a second time.
    if (dict == gDefaultDictionary) gDefaultDictionary = nullptr;
    RwFreeListFreeEntry(m.texDictFreeList, dict);
    return TRUE;
}

// Moves the texture if it is already in a dictionary, since its single link can be in only one
// list. The reference count does not change.
RwTexture *RwTextureDictionaryAddTexture(RwTextureDictionary *dict, RwTexture *texture)
{
    if (texture->dict) Unlink(texture);
    texture->dict = dict;
    RwLinkListAddLLLink(&dict->texturesInDict, &texture->lInDictionary);
    return texture;
}

// The texture keeps its references and its raster; one that is in no dictionary is returned
// unchanged.
RwTexture *RwTextureDictionaryRemoveTexture(RwTexture *texture)
{
    if (texture->dict) {
        Unlink(texture);
        texture->dict = nullptr;
    }
    return texture;
}

// Takes no reference, unlike RwTextureRead. If several textures share the name, the one nearest
// the start of the list wins.
RwTexture *RwTextureDictionaryFindNamedTexture(RwTextureDictionary *dict, const RwChar *name)
{
    RwLinkList &textures = dict->texturesInDict;
    for (RwLLLink *l = textures.link.next; l != &textures.link; l = l->next)
        if (NamesMatch(TextureOf(l)->name, name)) return TextureOf(l);
    return nullptr;
}

RwTextureDictionary *RwTextureDictionaryForEachTexture(RwTextureDictionary *dict, RwTextureCallBack callBack,
                                                       void *data)
{
    RwLinkList &textures = dict->texturesInDict;
    for (RwLLLink *l = textures.link.next; l != &textures.link;) {
        // Reading the next link first lets the call-back remove or destroy the texture it is
        // given, but not the one after it.
        RwLLLink *next = l->next;
        if (callBack(TextureOf(l), data) == nullptr) break;
        l = next;
    }
    return dict;
}

RwBool RwTextureDictionaryForEach(RwTextureDictionaryCallBack callBack, void *data)
{
    RwLinkList &list = Module().texDictList;
    for (RwLLLink *l = list.link.next; l != &list.link;) {
        RwLLLink *next = l->next;
        if (callBack(DictionaryOf(l), data) == nullptr) break;
        l = next;
    }
    return TRUE;
}

// Null is a valid choice: RwTextureRead then searches all dictionaries and leaves a newly loaded
// texture outside them.
RwTextureDictionary *RwTextureDictionarySetCurrent(RwTextureDictionary *dict)
{
    Module().currentTexDict = dict;
    return dict;
}

RwTextureDictionary *RwTextureDictionaryGetCurrent(void) { return Module().currentTexDict; }

RwInt32 RwTextureDictionaryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                          RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gDictionaryRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwTextureDictionaryGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gDictionaryRegistry, pluginID);
}

RwBool RwTextureDictionaryValidatePlugins(void) { return TRUE; }

void *RwTextureModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    // Must come first, because Module() finds the data through this offset.
    gTextureOffset = offset;
    RwTextureModuleData &m = Module();
    m.textureFreeList = RwFreeListCreate(gTextureRegistry.sizeOfStruct, kTexturesPerBlock, 0);
    if (m.textureFreeList == nullptr) return nullptr;
    m.texDictFreeList = RwFreeListCreate(gDictionaryRegistry.sizeOfStruct, kDictionariesPerBlock, 0);
    if (m.texDictFreeList == nullptr) {
        RwFreeListDestroy(m.textureFreeList);
        return nullptr;
    }
    // RwTextureDictionaryCreate links into this list and allocates from texDictFreeList, so both
    // have to be ready before the default dictionary is made.
    RwLinkListInitialize(&m.texDictList);
    gDefaultDictionary = RwTextureDictionaryCreate();
    if (gDefaultDictionary == nullptr) {
        RwFreeListDestroy(m.texDictFreeList);
        RwFreeListDestroy(m.textureFreeList);
        return nullptr;
    }
    m.currentTexDict = gDefaultDictionary;
    m.haveTexMipmaps = FALSE;
    m.generateTexMipmaps = FALSE;
    m.scratchMem = nullptr;
    m.scratchMemSize = 0;
    m.textureReadFunc = RwTextureDefaultRead;
    m.mipmapGenerationFunc = RwTextureDefaultMipmapGeneration;
    m.mipmapNameFunc = RwTextureDefaultMipmapName;
    ++gTextureOpens;
    return instance;
}

void *RwTextureModuleClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RwTextureModuleData &m = Module();
    if (m.scratchMem) {
        RwFree(m.scratchMem);
        m.scratchMem = nullptr;
        m.scratchMemSize = 0;
    }
    // The program may have destroyed the default dictionary itself, so it is looked up before it
    // is destroyed. This happens before the free lists go, as its record and its textures are
    // returned to them.
    if (m.textureFreeList && m.texDictFreeList && gDefaultDictionary && DictionaryExists(gDefaultDictionary))
        RwTextureDictionaryDestroy(gDefaultDictionary);
    gDefaultDictionary = nullptr;
    RwFreeListDestroy(m.texDictFreeList);
    RwFreeListDestroy(m.textureFreeList);
    m.texDictFreeList = nullptr;
    m.textureFreeList = nullptr;
    --gTextureOpens;
    return instance;
}

RwInt32 RwTextureModuleGetOpenCount(void) { return gTextureOpens; }
