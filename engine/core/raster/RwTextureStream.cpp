// The texture chunk (a reference by name, loaded through RwTextureRead) and the
// texture dictionary chunk (textures in the driver's native form).
#include "RwEngine.h"
#include "RwStreamBounds.h"
#include "RwStringStream.h"
#include "RwTexture.h"

namespace {

constexpr RwUInt32 kNameBuffer = 128;
constexpr RwUInt32 kNoAutoMipmapBit = 0x10000;

// Packs the filter into bits 0 to 7, the U addressing into 8 to 11 and the V addressing into 12 to
// 15. Filter 2 with both addressings 1 and a raster without automatic levels gives 0x11102; with
// no raster at all bit 16 stays clear.
RwUInt32 TextureWord(const RwTexture *texture)
{
    RwUInt32 word = ((RwUInt32)texture->filterMode & 0xFF) | ((RwUInt32)texture->addressingU << 8 & 0xF00) |
                    ((RwUInt32)texture->addressingV << 12 & 0xF000);
    if (texture->raster && !(((RwInt32)texture->raster->cFormat << 8) & rwRASTERFORMATAUTOMIPMAP))
        word |= kNoAutoMipmapBit;
    return word;
}

// A 4-byte struct chunk holding one word.
bool ReadWordStruct(RwStream *stream, RwUInt32 &word)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return false;
    // Any other length is rejected before reading, so the fixed 4-byte read cannot run past the
    // struct chunk or stop inside it.
    if (length != 4) {
        RwErrorReport(E_RW_READ);
        return false;
    }
    return RwStreamReadInt32(stream, (RwInt32 *)&word, 4) != nullptr;
}

// Forwards to the driver's function table; out and inOut mean whatever the chosen slot expects.
RwBool Standard(RwInt32 slot, void *out, void *inOut, RwInt32 in)
{
    return RWSRCGLOBAL(stdFunc).slot[slot](out, inOut, in);
}

// Zero means that the driver could not give a size, and the callers treat it as failure.
RwUInt32 NativeSize(const RwTexture *texture)
{
    RwInt32 size = 0;
    if (!Standard(rwSTANDARDNATIVETEXTUREGETSIZE, &size, const_cast<RwTexture *>(texture), 0)) return 0;
    return (RwUInt32)size;
}

RwUInt32 PluginSize(const RwPluginRegistry *registry, const void *object)
{
    return (RwUInt32)RwPluginRegistryGetStreamSize(registry, object);
}

}  // namespace

// Has to match byte for byte what RwTextureStreamWrite puts after its header, since that header
// carries this number.
RwUInt32 RwTextureStreamGetSize(const RwTexture *texture)
{
    return 52 + RwStringStreamGetSize(texture->name) + RwStringStreamGetSize(texture->mask) +
           PluginSize(RwTextureGetPluginRegistry(), texture);
}

// The steps stop at the first failure and return null; whatever was written before it stays in the
// stream.
const RwTexture *RwTextureStreamWrite(const RwTexture *texture, RwStream *stream)
{
    const RwInt32 word = (RwInt32)TextureWord(texture);
    if (!RwStreamWriteChunkHeader(stream, rwID_TEXTURE, RwTextureStreamGetSize(texture), rwLIBRARYVERSION) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, 4, rwLIBRARYVERSION) || !RwStreamWriteInt32(stream, &word, 4) ||
        !RwStringStreamWrite(texture->name, stream) || !RwStringStreamWrite(texture->mask, stream) ||
        !RwPluginRegistryWriteDataChunks(RwTextureGetPluginRegistry(), stream, texture))
        return nullptr;
    return texture;
}

// Expects the texture chunk's own header to have been read already, as it begins with the struct
// inside. The returned texture carries a reference for the caller.
RwTexture *RwTextureStreamRead(RwStream *stream)
{
    RwUInt32 word = 0;
    if (!ReadWordStruct(stream, word)) return nullptr;
    const RwInt32 filter = (RwInt32)(word & 0xFF);
    const RwInt32 addressU = (RwInt32)(word >> 8 & 0xF);
    RwInt32 addressV = (RwInt32)(word >> 12 & 0xF);
    // A word with no V addressing uses U for both: 0x0102 gives filter 2, U 1 and V 0, which
    // becomes 1.
    if (addressV == 0) addressV = addressU;

    // The read call-back takes the mipmap switches from the module data and not from arguments.
    // They are set for this one texture and must be put back on every way out.
    const RwBool savedMipmaps = RwTextureGetMipmapping(), savedAuto = RwTextureGetAutoMipmapping();
    const bool mipmapped = filter >= rwFILTERMIPNEAREST && filter <= rwFILTERLINEARMIPLINEAR;
    RwTextureSetMipmapping(mipmapped);
    // The bit is stored in the negative, so a clear bit asks for automatic levels, but only when
    // the filter uses mip levels at all.
    RwTextureSetAutoMipmapping(mipmapped && !(word & kNoAutoMipmapBit));
    auto restore = [&] {
        RwTextureSetMipmapping(savedMipmaps);
        RwTextureSetAutoMipmapping(savedAuto);
    };

    RwChar name[kNameBuffer], mask[kNameBuffer];
    if (!RwStringStreamRead(name, stream, kNameBuffer) || !RwStringStreamRead(mask, stream, kNameBuffer)) {
        restore();
        return nullptr;
    }
    RwTexture *texture = RwTextureRead(name, mask);
    if (texture == nullptr) {
        // Moves the stream past the plugin data, so that after a missing texture the caller can go
        // on with the next chunk.
        RwPluginRegistrySkipDataChunks(RwTextureGetPluginRegistry(), stream);
        restore();
        return nullptr;
    }
    // A texture found in a dictionary has had its count raised to at least 2. A count of 1
    // therefore means it was just loaded, and one already in use keeps its own filter and
    // addressing.
    if (texture->refCount == 1) {
        texture->filterMode = filter;
        texture->addressingU = addressU;
        texture->addressingV = addressV;
    }
    // Done before the plugin data is read, so plugin call-backs see the program's own settings.
    restore();
    if (!RwPluginRegistryReadDataChunks(RwTextureGetPluginRegistry(), stream, texture)) {
        // Give back the reference this read took.
        RwTextureDestroy(texture);
        return nullptr;
    }
    return texture;
}

// Returns 0 if the driver cannot size one of the textures, so one failure makes the whole
// dictionary unwritable.
RwUInt32 RwTextureDictionaryStreamGetSize(const RwTextureDictionary *dict)
{
    // The struct chunk: a 12-byte header and the 4-byte texture count.
    RwUInt32 size = 16;
    const RwLinkList &textures = dict->texturesInDict;
    for (const RwLLLink *l = textures.link.next; l != &textures.link; l = l->next) {
        const RwTexture *texture = rwLLLinkGetData(l, RwTexture, lInDictionary);
        const RwUInt32 native = NativeSize(texture);
        if (native == 0) return 0;
        // The two 12s are the headers of the native chunk and of the plugin data inside it. A
        // native size of 1000 with 20 bytes of plugin data adds 1044, of which the native chunk's
        // header states 1032.
        size += native + 12 + PluginSize(RwTextureGetPluginRegistry(), texture) + 12;
    }
    return size + PluginSize(RwTextureDictionaryGetPluginRegistry(), dict) + 12;
}

const RwTextureDictionary *RwTextureDictionaryStreamWrite(const RwTextureDictionary *dict, RwStream *stream)
{
    // Sized before anything is written, so a texture the driver cannot size leaves the stream
    // untouched.
    const RwUInt32 size = RwTextureDictionaryStreamGetSize(dict);
    if (size == 0) return nullptr;
    RwInt32 count = 0;
    const RwLinkList &textures = dict->texturesInDict;
    for (const RwLLLink *l = textures.link.next; l != &textures.link; l = l->next) ++count;
    if (!RwStreamWriteChunkHeader(stream, rwID_TEXDICTIONARY, size, rwLIBRARYVERSION) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, 4, rwLIBRARYVERSION) || !RwStreamWriteInt32(stream, &count, 4))
        return nullptr;
    for (const RwLLLink *l = textures.link.next; l != &textures.link; l = l->next) {
        RwTexture *texture = rwLLLinkGetData(const_cast<RwLLLink *>(l), RwTexture, lInDictionary);
        const RwUInt32 native = NativeSize(texture);
        const RwUInt32 plugins = PluginSize(RwTextureGetPluginRegistry(), texture);
        if (native == 0 ||
            !RwStreamWriteChunkHeader(stream, rwID_TEXTURENATIVE, native + plugins + 12, rwLIBRARYVERSION) ||
            !Standard(rwSTANDARDNATIVETEXTUREWRITE, stream, texture, (RwInt32)native) ||
            !RwPluginRegistryWriteDataChunks(RwTextureGetPluginRegistry(), stream, texture))
            return nullptr;
    }
    if (!RwPluginRegistryWriteDataChunks(RwTextureDictionaryGetPluginRegistry(), stream, dict)) return nullptr;
    return dict;
}

// Like the texture reader, starts after the dictionary chunk's own header. The result is in the
// module's list but is not made current.
RwTextureDictionary *RwTextureDictionaryStreamRead(RwStream *stream)
{
    RwUInt32 count = 0;
    if (!ReadWordStruct(stream, count)) return nullptr;
    // Every texture takes at least its chunk header.
    if (!RwStreamCanSupply(stream, (uint64_t)count * rwCHUNKHEADERSIZE)) {
        // The product is formed in 64 bits: 357913942 textures at 12 bytes each need 4294967304
        // bytes, which 32 bits would wrap to 8 and let through.
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    if (dict == nullptr) return nullptr;
    bool ok = true;
    for (RwUInt32 i = 0; ok && i < count; ++i) {
        RwUInt32 length = 0;
        RwTexture *texture = nullptr;
        ok = RwStreamFindChunk(stream, rwID_TEXTURENATIVE, &length, nullptr) &&
             Standard(rwSTANDARDNATIVETEXTUREREAD, stream, &texture, (RwInt32)length) && texture;
        if (!ok) break;
        // Added before its plugin data is read, so if that fails, destroying the dictionary frees
        // this texture along with the earlier ones.
        RwTextureDictionaryAddTexture(dict, texture);
        ok = RwPluginRegistryReadDataChunks(RwTextureGetPluginRegistry(), stream, texture) != nullptr;
    }
    // The dictionary's own plugin data comes after all its textures, in the order the writer used.
    if (ok) ok = RwPluginRegistryReadDataChunks(RwTextureDictionaryGetPluginRegistry(), stream, dict) != nullptr;
    if (!ok) {
        RwTextureDictionaryDestroy(dict);
        return nullptr;
    }
    return dict;
}

// Works on the texture registry, so these call-backs serve both texture chunks and the textures
// inside a dictionary chunk.
RwInt32 RwTextureRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                      RwPluginDataChunkWriteCallBack writeCB,
                                      RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(RwTextureGetPluginRegistry(), pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RwTextureSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(RwTextureGetPluginRegistry(), pluginID, alwaysCB);
}

// Works on the dictionary registry: the call-backs run once per dictionary, after its textures,
// and not for each texture.
RwInt32 RwTextureDictionaryRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                                RwPluginDataChunkWriteCallBack writeCB,
                                                RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(RwTextureDictionaryGetPluginRegistry(), pluginID, readCB, writeCB,
                                           getSizeCB);
}

RwInt32 RwTextureDictionarySetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(RwTextureDictionaryGetPluginRegistry(), pluginID, alwaysCB);
}
