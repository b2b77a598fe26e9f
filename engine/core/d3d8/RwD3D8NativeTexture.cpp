// Textures in the driver's own stored form (the body of a native texture
// chunk): the raster's fields, its palette and each mip level's bytes as the
// locked Direct3D surface holds them, block-compressed DXT levels included.
#include <cstring>
#include <vector>

#include "RwD3D8Driver.h"
#include "RwD3D8Image.h"
#include "RwD3D8NativeTexture.h"
#include "RwImageRaster.h"
#include "RwStreamBounds.h"
#include "RwTexture.h"

namespace {

// Measures, writes and reads the stored form of a texture: name fields, raster fields, palette,
// then each mip level behind a 4-byte size. Size and write must agree byte for byte, since the
// write takes its chunk length from the size function. Reading checks the fields, creates a raster
// and then picks a loader: DirectLoad copies levels straight in when format and size match or the
// data is compressed, and ConvertingLoad goes through images otherwise. The Direct3D format kept
// in the raster extension's reserved field links reading a compressed texture to writing it again.
constexpr RwUInt32 kPlatformD3D8 = 8;
// 4 bytes of platform, 4 of filter and addressing, then two 32-byte names: 4 + 4 + 32 + 32 = 72.
constexpr RwUInt32 kNameFields = 72;
constexpr RwUInt32 kRasterFields = 16;
constexpr RwUInt32 kWritePiece = 1024;
constexpr RwInt32 kWriteLock = 5;
// The stored compression byte is an index into this table plus one, so DXT3 is stored as 3.
// Reordering the table would change the meaning of files already written.
const D3DFORMAT kCompressed[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};

RwUInt32 PaletteBytes(RwInt32 format)
{
    if (format & rwRASTERFORMATPAL8) return 1024;
    if (format & rwRASTERFORMATPAL4) return 128;
    return 0;
}

// cFormat keeps bits 8 to 15 of the format word, so the shift puts the flags back in place.
RwInt32 FormatOf(const RwRaster *raster) { return (RwInt32)raster->cFormat << 8; }

// For other raster types resource is not taken to be a texture, and null is returned instead of a
// wrong cast.
IDirect3DTexture8 *TextureOf(const RwRaster *raster)
{
    const RwRaster *top = raster->parent;
    if (top->cType != rwRASTERTYPENORMAL && top->cType != rwRASTERTYPETEXTURE &&
        top->cType != rwRASTERTYPECAMERATEXTURE)
        return nullptr;
    return (IDirect3DTexture8 *)RwD3D8RasterGetExt(top)->resource;
}

// The byte size of a mip level as the Direct3D texture describes it.
RwUInt32 LevelSize(const RwRaster *raster, RwInt32 level)
{
    IDirect3DTexture8 *texture = TextureOf(raster);
    D3DSURFACE_DESC desc{};
    if (texture == nullptr || FAILED(texture->GetLevelDesc((UINT)level, &desc))) return 0;
    return desc.Size;
}

// Looks up the Direct3D format that CreateCompressed recorded; an uncompressed raster matches
// nothing and gives 0.
RwUInt8 Compression(const RwRaster *raster)
{
    const D3DFORMAT recorded = (D3DFORMAT)RwD3D8RasterGetExt(raster->parent)->reserved;
    for (RwUInt8 i = 0; i < 5; ++i)
        if (kCompressed[i] == recorded) return (RwUInt8)(i + 1);
    return 0;
}

void Put32(RwUInt8 *p, RwUInt32 v)
{
    // Lowest byte first, whatever the machine's own byte order: 0x1102 is stored as 02 11 00 00.
    for (int i = 0; i < 4; ++i) p[i] = (RwUInt8)(v >> (8 * i));
}
// The top byte is made unsigned before its shift, because a value of 128 or more would not fit an
// int.
RwUInt32 Get32(const RwUInt8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | (RwUInt32)p[3] << 24; }

bool Read(RwStream *stream, void *buffer, RwUInt32 length) { return RwStreamRead(stream, buffer, length) == length; }

bool ReadLevelSize(RwStream *stream, RwUInt32 &size)
{
    RwUInt8 bytes[4];
    if (!Read(stream, bytes, 4)) return false;
    size = Get32(bytes);
    return true;
}

// Returns false so that it can end a condition chain and report the error on the way.
bool Refuse()
{
    RwErrorReport(E_RW_READ);
    return false;
}

// The fields of a stored raster.
struct Stored {
    RwInt32 format;
    RwInt32 width, height, depth, levels, type;
    // 0 for plain pixels, otherwise 1 to 5 for DXT1 to DXT5.
    RwUInt8 compression;
};

// Level by level straight into the raster's locked levels. Each stored size
// must be the level's own, and the file may not hold more levels than the
// raster has.
bool DirectLoad(RwStream *stream, RwRaster *raster, const Stored &s)
{
    const RwUInt32 paletteBytes = PaletteBytes(s.format);
    if (paletteBytes) {
        RwUInt8 *palette = RwRasterLockPalette(raster, kWriteLock);
        const bool ok = palette && Read(stream, palette, paletteBytes);
        // Unlocked before the result is tested, so a short read does not leave the palette locked.
        if (palette) RwRasterUnlockPalette(raster);
        if (!ok) return false;
    }
    if (s.levels > RwRasterGetNumLevels(raster)) return Refuse();
    const RwUInt8 savedFormat = raster->cFormat;
    // While this bit is set, unlocking a written level 0 rebuilds the lower levels. Those come
    // from the file here, so the bit is off during the load and is put back however the loop ends.
    raster->cFormat &= (RwUInt8)~(rwRASTERFORMATAUTOMIPMAP >> 8);
    bool ok = true;
    for (RwInt32 i = 0; ok && i < s.levels; ++i) {
        RwUInt32 size = 0;
        RwUInt8 *pixels = RwRasterLock(raster, (RwUInt8)i, kWriteLock);
        if (pixels == nullptr) {
            ok = false;
            break;
        }
        // The size is checked before the pixels are read because it is the byte count copied into
        // the locked surface. A 64 by 64 DXT1 level is 16 by 16 blocks of 8 bytes, so only 2048 is
        // accepted there.
        ok = ReadLevelSize(stream, size) && (size == LevelSize(raster, i) || Refuse()) && Read(stream, pixels, size);
        RwRasterUnlock(raster);
    }
    raster->cFormat = savedFormat;
    return ok;
}

// A 32-bit image of one stored level whose pixels are in another format.
RwImage *ConvertLevel(const RwUInt8 *bytes, RwUInt32 stride, RwInt32 width, RwInt32 height, const Stored &s)
{
    RwImage *image = RwImageCreate(width, height, 32);
    if (image == nullptr) return nullptr;
    if (!RwImageAllocatePixels(image)) {
        RwImageDestroy(image);
        return nullptr;
    }
    // ConvertingLoad has already limited this to 1 to 4 bytes, so a pixel fits in p and its unused
    // bytes stay zero.
    const RwInt32 pixelBytes = s.depth / 8;
    for (RwInt32 y = 0; y < height; ++y) {
        const RwUInt8 *in = bytes + (size_t)y * stride;
        RwRGBA *out = (RwRGBA *)(void *)(image->cpPixels + (size_t)y * image->stride);
        for (RwInt32 x = 0; x < width; ++x) {
            RwUInt32 p = 0;
            std::memcpy(&p, in + (size_t)x * pixelBytes, (size_t)pixelBytes);
            RwD3D8PixelToRGB(&out[x], &p, s.format);
        }
    }
    return image;
}

// Each stored level becomes an image written into the raster's level through
// the raster writer, when the raster took another format or size.
bool ConvertingLoad(RwStream *stream, RwRaster *raster, const Stored &s)
{
    // Zeroed so that a 128-byte palette leaves the remaining entries defined for whatever index a
    // pixel holds.
    RwRGBA palette[256] = {};
    const RwUInt32 paletteBytes = PaletteBytes(s.format);
    if (paletteBytes && !Read(stream, palette, paletteBytes)) return false;
    const RwInt32 pixelBytes = paletteBytes ? 1 : s.depth / 8;
    if (pixelBytes < 1 || pixelBytes > 4) return Refuse();
    // This also bounds the shifts in the loop, which halve the sides once per level.
    if (s.levels > RwRasterGetNumLevels(raster)) return Refuse();
    const RwUInt8 savedFormat = raster->cFormat;
    raster->cFormat &= (RwUInt8)~(rwRASTERFORMATAUTOMIPMAP >> 8);
    bool ok = true;
    for (RwInt32 i = 0; ok && i < s.levels; ++i) {
        const RwInt32 width = s.width >> i ? s.width >> i : 1, height = s.height >> i ? s.height >> i : 1;
        // A 16 by 16 level of 2-byte pixels needs at least 512 bytes, giving rows 32 bytes apart.
        // The stream must also be able to supply the size before a buffer of that length is
        // allocated.
        RwUInt32 size = 0;
        // The rows are size / height bytes apart and must hold the level's width.
        if (!ReadLevelSize(stream, size) || !RwStreamCanSupply(stream, size) ||
            size / (RwUInt32)height < (RwUInt32)(width * pixelBytes)) {
            ok = Refuse();
            break;
        }
        std::vector<RwUInt8> bytes(size);
        if (!Read(stream, bytes.data(), size)) {
            ok = false;
            break;
        }
        const RwUInt32 stride = size / (RwUInt32)height;
        RwImage *image = nullptr;
        if (paletteBytes) {
            image = RwImageCreate(width, height, 8);
            if (image && RwImageAllocatePixels(image)) {
                // The levels share this one array, which outlives each image because the image is
                // destroyed at the end of its pass.
                image->palette = palette;
                for (RwInt32 y = 0; y < height; ++y)
                    std::memcpy(image->cpPixels + (size_t)y * image->stride, bytes.data() + (size_t)y * stride,
                                (size_t)width);
            } else if (image) {
                RwImageDestroy(image);
                image = nullptr;
            }
        } else {
            image = ConvertLevel(bytes.data(), stride, width, height, s);
        }
        if (image == nullptr) {
            ok = false;
            break;
        }
        // The lock selects the level that the raster writer fills, so it has to come first.
        if (RwRasterLock(raster, (RwUInt8)i, kWriteLock)) {
            ok = RwRasterSetFromImage(raster, image) != nullptr;
            RwRasterUnlock(raster);
        } else {
            ok = false;
        }
        RwImageDestroy(image);
    }
    raster->cFormat = savedFormat;
    return ok;
}

// Makes a raster without pixel storage and attaches a managed texture in the stored DXT format.
// The compression value must be at least 1, as the table index is one less. On failure it returns
// null and keeps no raster.
RwRaster *CreateCompressed(const Stored &s)
{
    if (s.compression > 5) return nullptr;
    // Only texture rasters own a Direct3D texture to hold the blocks.
    if (s.type != rwRASTERTYPENORMAL && s.type != rwRASTERTYPETEXTURE) {
        Refuse();
        return nullptr;
    }
    // Uncompressed rasters are fitted to the device; these are created as stored.
    const D3DCAPS8 *caps = RwD3D8GetCaps();
    if ((RwUInt32)s.width > caps->MaxTextureWidth || (RwUInt32)s.height > caps->MaxTextureHeight) {
        Refuse();
        return nullptr;
    }
    RwRaster *raster = RwRasterCreate(s.width, s.height, s.depth, s.type | s.format | rwRASTERDONTALLOCATE);
    if (raster == nullptr) return nullptr;
    // The raster gets its storage below, so it must not go on being marked as unallocated.
    raster->cFlags &= (RwUInt8)~rwRASTERDONTALLOCATE;
    IDirect3DTexture8 *texture = nullptr;
    const D3DFORMAT format = kCompressed[s.compression - 1];
    // Zero asks Direct3D for the full chain of levels down to 1 by 1.
    const UINT levels = (s.format & rwRASTERFORMATMIPMAP) ? 0 : 1;
    if (FAILED(RwD3D8GetCurrentD3DDevice()->CreateTexture((UINT)s.width, (UINT)s.height, levels, 0, format,
                                                          D3DPOOL_MANAGED, &texture))) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
    ext->resource = texture;
    // Compression reads this back when the texture is written; uncompressed rasters get 0 here on
    // loading.
    ext->reserved = (RwUInt32)format;
    // Creation marked the alpha of the stored pixel format, which is how DXT1
    // tells its one-bit alpha (1555) from none (565); DXT2 to DXT5 blocks
    // always carry alpha.
    if (format != D3DFMT_DXT1) ext->alpha = TRUE;
    return raster;
}

// Copies a stored 32-byte name field, cut to the 31 characters a texture holds.
void StoredName(RwChar *out, const RwUInt8 *field)
{
    std::memcpy(out, field, rwTEXTUREBASENAMELENGTH);
    // A field that uses all 32 bytes has no terminator of its own.
    out[rwTEXTUREBASENAMELENGTH - 1] = 0;
}

}  // namespace

// Counts the chunk header as well as the body. A 64 by 64 PAL8 raster with one level takes,
// besides the header, 72 + 16 + 1024 + 4 + 4096 = 5212 bytes. Without a raster the body is just
// the 72 bytes of name fields.
RwBool RwD3D8NativeTextureGetSize(void *sizeOut, void *textureIn, RwInt32)
{
    const RwTexture *texture = (const RwTexture *)textureIn;
    RwUInt32 size = rwCHUNKHEADERSIZE + kNameFields;
    if (RwRaster *raster = texture->raster) {
        size += kRasterFields + PaletteBytes(FormatOf(raster));
        const RwInt32 levels = RwRasterGetNumLevels(raster);
        for (RwInt32 i = 0; i < levels; ++i) size += 4 + LevelSize(raster, i);
    }
    *(RwInt32 *)sizeOut = (RwInt32)size;
    return TRUE;
}

RwBool RwD3D8NativeTextureWrite(void *streamIn, void *textureIn, RwInt32)
{
    RwStream *stream = (RwStream *)streamIn;
    const RwTexture *texture = (const RwTexture *)textureIn;
    RwInt32 size = 0;
    RwD3D8NativeTextureGetSize(&size, textureIn, 0);
    // The length in a chunk header covers only what follows it, so the header's own size is taken
    // off.
    if (!RwStreamWriteChunkHeader(stream, rwID_STRUCT, (RwUInt32)size - rwCHUNKHEADERSIZE, rwLIBRARYVERSION))
        return FALSE;
    RwUInt8 head[kNameFields];
    Put32(head, kPlatformD3D8);
    // Filter in bits 0 to 7, U addressing in 8 to 11, V in 12 to 15: filter 2 with both addressing
    // values 1 gives 0x1102.
    Put32(head + 4, ((RwUInt32)texture->filterMode & 0xFF) | ((RwUInt32)texture->addressingU << 8 & 0xF00) |
                        ((RwUInt32)texture->addressingV << 12 & 0xF000));
    std::memcpy(head + 8, texture->name, rwTEXTUREBASENAMELENGTH);
    std::memcpy(head + 40, texture->mask, rwTEXTUREBASENAMELENGTH);
    if (!RwStreamWrite(stream, head, sizeof(head))) return FALSE;
    RwRaster *raster = texture->raster;
    if (raster == nullptr) return TRUE;

    const RwInt32 format = FormatOf(raster), levels = RwRasterGetNumLevels(raster);
    RwUInt8 fields[kRasterFields];
    Put32(fields, (RwUInt32)format);
    Put32(fields + 4, RwD3D8RasterHasAlpha(raster) ? 1 : 0);
    fields[8] = (RwUInt8)raster->width;
    fields[9] = (RwUInt8)(raster->width >> 8);
    fields[10] = (RwUInt8)raster->height;
    fields[11] = (RwUInt8)(raster->height >> 8);
    fields[12] = (RwUInt8)raster->depth;
    fields[13] = (RwUInt8)levels;
    fields[14] = raster->cType;
    fields[15] = Compression(raster);
    if (!RwStreamWrite(stream, fields, sizeof(fields))) return FALSE;

    if (const RwUInt32 paletteBytes = PaletteBytes(format)) {
        RwUInt8 *palette = RwRasterLockPalette(raster, rwRASTERLOCKREAD);
        const bool ok = palette && RwStreamWrite(stream, palette, paletteBytes);
        if (palette) RwRasterUnlockPalette(raster);
        if (!ok) return FALSE;
    }
    for (RwInt32 i = 0; i < levels; ++i) {
        // The level's bytes go out as the surface holds them, and DirectLoad later demands this
        // same size for the level.
        const RwUInt32 levelSize = LevelSize(raster, i);
        RwUInt8 sizeBytes[4];
        Put32(sizeBytes, levelSize);
        if (!RwStreamWrite(stream, sizeBytes, 4)) return FALSE;
        const RwUInt8 *pixels = RwRasterLock(raster, (RwUInt8)i, rwRASTERLOCKREAD);
        if (pixels == nullptr) return FALSE;
        for (RwUInt32 done = 0; done < levelSize;) {
            // A level of 2500 bytes is written as 1024, 1024 and 452.
            const RwUInt32 piece = levelSize - done < kWritePiece ? levelSize - done : kWritePiece;
            if (!RwStreamWrite(stream, pixels + done, piece)) return FALSE;
            done += piece;
        }
        // A raster holds one lock at a time, so this level must be unlocked before the next is
        // locked.
        RwRasterUnlock(raster);
    }
    return TRUE;
}

// Reads and checks the fields before creating anything, then fills the raster and makes the
// texture last. textureOut is written only on success.
RwBool RwD3D8NativeTextureRead(void *streamIn, void *textureOut, RwInt32)
{
    RwStream *stream = (RwStream *)streamIn;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, nullptr, nullptr)) return FALSE;
    RwUInt8 head[kNameFields];
    if (!Read(stream, head, sizeof(head)) || Get32(head) != kPlatformD3D8) return FALSE;
    RwUInt8 fields[kRasterFields];
    if (!Read(stream, fields, sizeof(fields))) return FALSE;
    const Stored s = {(RwInt32)Get32(fields), fields[8] | fields[9] << 8, fields[10] | fields[11] << 8,
                      fields[12], fields[13], fields[14], fields[15]};
    // Every raster has a size, no larger than the engine takes, and at least
    // its top level; the format word holds format bits only (type bits there
    // would turn a texture into a camera).
    if (s.width == 0 || s.height == 0 || s.width > rwIMAGEMAXSIDE || s.height > rwIMAGEMAXSIDE || s.levels == 0 ||
        (s.format & ~rwRASTERFORMATMASK))
        return Refuse();

    RwRaster *raster = nullptr;
    if (s.compression) {
        raster = CreateCompressed(s);
    } else {
        // The raster may be given another format than the stored one; the comparison further down
        // then sends the levels through ConvertingLoad.
        const RwInt32 settled = RwD3D8FindCorrectRasterFormat(s.type, s.format);
        raster = RwRasterCreate(s.width, s.height, s.depth, s.type | settled);
        if (raster) RwD3D8RasterGetExt(raster)->reserved = 0;
    }
    if (raster == nullptr) return FALSE;
    const bool direct = FormatOf(raster) == s.format && raster->width == s.width && raster->height == s.height;
    // A compressed texture is never converted: its levels are only copied.
    const bool loaded = (direct || s.compression) ? DirectLoad(stream, raster, s) : ConvertingLoad(stream, raster, s);
    RwTexture *texture = loaded ? RwTextureCreate(raster) : nullptr;
    if (texture == nullptr) {
        // Until RwTextureCreate succeeds, the raster belongs to this function and has to be
        // destroyed here.
        RwRasterDestroy(raster);
        return FALSE;
    }
    // Unpacks the word the write packs: 0x1102 gives filter 2 and 1 for both addressing values.
    const RwUInt32 word = Get32(head + 4);
    texture->filterMode = (RwInt32)(word & 0xFF);
    texture->addressingU = (RwInt32)(word >> 8 & 0xF);
    texture->addressingV = (RwInt32)(word >> 12 & 0xF);
    RwChar name[rwTEXTUREBASENAMELENGTH];
    StoredName(name, head + 8);
    RwTextureSetName(texture, name);
    StoredName(name, head + 40);
    RwTextureSetMaskName(texture, name);
    *(RwTexture **)textureOut = texture;
    return TRUE;
}
