/*
 * Loads clumps and textures from disk and applies changes to whole clumps by walking their
 * atomics. Each public call checks or packs its arguments and hands a callback to the library's
 * walk, with any state passed through the void pointer; a callback returns its object to go on, or
 * null to stop. Atomics named as markers are hidden after loading and are passed over when a clump
 * enters or leaves a world. Texture lookups go through the library's global image path, which both
 * loaders change.
 */
#include "game/engine/ModelWalks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/calls/Presentation.h"
#include "game/engine/NamePlugins.h"

namespace {

constexpr size_t kMaxPath = 255;

// Compares a case-sensitive prefix, so "emitter01" is a marker and "Emitter01" is not. An atomic
// without a name is not one either.
bool IsMarkerAtomic(const RpAtomic *atomic)
{
    const char *name = RpAtomicGetName(atomic);
    return name != nullptr && (std::strncmp(name, "emitter", 7) == 0 || std::strncmp(name, "dynalight", 9) == 0);
}

RpAtomic *HideMarker(RpAtomic *atomic, void *)
{
    if (IsMarkerAtomic(atomic)) RpAtomicSetExtInfosRender(atomic, 0);
    return atomic;
}

struct NameSearch {
    const char *name;
    RpAtomic *found;
};

// Returning null ends the walk, so among duplicate names the first one visited wins.
RpAtomic *MatchName(RpAtomic *atomic, void *data)
{
    auto *search = (NameSearch *)data;
    const char *name = RpAtomicGetName(atomic);
    if (name == nullptr || std::strcmp(name, search->name) != 0) return atomic;
    search->found = atomic;
    return nullptr;
}

RpAtomic *AddToWorld(RpAtomic *atomic, void *world)
{
    // An atomic that is already in a world stays there, so adding the same clump twice changes
    // nothing the second time.
    if (RpAtomicGetWorld(atomic) == nullptr && !IsMarkerAtomic(atomic)) RpWorldAddAtomic((RpWorld *)world, atomic);
    return atomic;
}

RpAtomic *RemoveFromWorld(RpAtomic *atomic, void *)
{
    // The atomic itself tells which world it is in, which is why RemoveClumpFromWorld can ignore
    // its world argument.
    if (RpWorld *world = RpAtomicGetWorld(atomic); world != nullptr && !IsMarkerAtomic(atomic))
        RpWorldRemoveAtomic(world, atomic);
    return atomic;
}

RpMaterial *SetTexture(RpMaterial *material, void *texture)
{
    if (RpMaterialSetTexture(material, (RwTexture *)texture) == nullptr) std::printf(" Pb RpMaterialSetTexture...\n");
    return material;
}

RpAtomic *TextureAtomic(RpAtomic *atomic, void *texture)
{
    if (atomic->geometry != nullptr) RpGeometryForEachMaterial(atomic->geometry, SetTexture, texture);
    return atomic;
}

struct Scroll {
    RwReal du, dv;
};

RpAtomic *ScrollAtomic(RpAtomic *atomic, void *data)
{
    const auto *scroll = (const Scroll *)data;
    RpGeometry *g = atomic->geometry;
    // The lock names the first texture coordinate set as changing, so the library refreshes its
    // render data after the unlock. The edit is made in the geometry, so any other atomic sharing
    // it shows the shift too.
    if (g == nullptr || RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS1) == nullptr) return atomic;
    if (RwTexCoords *uv = g->texCoords[0]) {
        for (RwInt32 v = 0; v < g->numVertices; ++v) {
            uv[v].u += scroll->du;
            uv[v].v += scroll->dv;
        }
    }
    RpGeometryUnlock(g);
    return atomic;
}

}  // namespace

// The folder must end in its own separator, since names are simply appended to it: "models\" and
// "car.dff" give "models\car.dff", with textures sought in "models\textures\".
RpClump *LoadClumpFile(const char *fileName, const char *folder)
{
    if (fileName == nullptr || folder == nullptr) return nullptr;
    const std::string textures = std::string(folder) + "textures\\";
    const std::string path = std::string(folder) + fileName;
    if (textures.size() > kMaxPath || path.size() > kMaxPath) return nullptr;
    // Set before the clump is read, because reading its materials looks up their textures along
    // this path. The path stays set after the return.
    RwImageSetPath(textures.c_str());
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
    if (stream == nullptr) return nullptr;
    RpClump *clump = nullptr;
    if (RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr)) clump = RpClumpReadFromStream(stream);
    RwStreamClose(stream, nullptr);
    if (clump != nullptr) CheckClumpAtomics(clump);
    return clump;
}

void CheckClumpAtomics(RpClump *clump)
{
    RpClumpForEachAtomic(clump, HideMarker, nullptr);
}

RpAtomic *GetAtomicByName(RpClump *clump, const char *name)
{
    if (clump == nullptr || name == nullptr) return nullptr;
    NameSearch search{name, nullptr};
    RpClumpForEachAtomic(clump, MatchName, &search);
    return search.found;
}

RwFrame *GetFrameOfAtomicByName(RpClump *clump, const char *name)
{
    RpAtomic *atomic = GetAtomicByName(clump, name);
    return atomic != nullptr ? RpAtomicGetFrame(atomic) : nullptr;
}

void AddClumpToWorld(RpWorld *world, RpClump *clump)
{
    if (world != nullptr && clump != nullptr) RpClumpForEachAtomic(clump, AddToWorld, world);
}

void RemoveClumpFromWorld(RpWorld *, RpClump *clump)
{
    if (clump != nullptr) RpClumpForEachAtomic(clump, RemoveFromWorld, nullptr);
}

RwBool SetClumpTexture(RpClump *clump, RwTexture *texture)
{
    if (clump == nullptr || texture == nullptr) return 0;
    RpClumpForEachAtomic(clump, TextureAtomic, texture);
    return 1;
}

RwBool ScrollClumpUV(RpClump *clump, RwReal du, RwReal dv)
{
    if (clump == nullptr) return 0;
    Scroll scroll{du, dv};
    RpClumpForEachAtomic(clump, ScrollAtomic, &scroll);
    return 1;
}

// The dictionary is asked first, so a texture it already holds is shared and not read again. It
// keeps the texture; no reference is added here for the caller.
RwTexture *LoadTexture(const char *folder, const char *name, RwTextureDictionary *dictionary)
{
    if (folder == nullptr || name == nullptr || dictionary == nullptr) return nullptr;
    const char *current = RwImageGetPath();
    // Copied, since the library's own path buffer may change with the next RwImageSetPath.
    const std::string saved = current != nullptr ? current : "";
    RwImageSetPath(folder);
    RwTextureSetMipmapping(0);
    RwTexture *texture = RwTextureDictionaryFindNamedTexture(dictionary, name);
    if (texture == nullptr) {
        texture = RwTextureRead(name, nullptr);
        if (texture != nullptr) {
            RwTextureDictionaryAddTexture(dictionary, texture);
            texture->filterMode = rwFILTERLINEAR;
        }
    }
    RwImageSetPath(saved.c_str());
    return texture;
}

void SetRGBA(RwRGBA *colour, RwUInt8 r, RwUInt8 g, RwUInt8 b, RwUInt8 a)
{
    if (colour != nullptr) *colour = RwRGBA{r, g, b, a};
}

RwBool IsMaterialTransparent(const RpMaterial *material)
{
    if (material == nullptr) return 0;
    return material->color.alpha < 255 || (material->texture != nullptr && material->texture->mask[0] != '\0');
}

// Answers 1 only when no check finds a sign of alpha. Doubtful cases, such as a null material, a
// palette or a pixel format not listed below, answer 0. Materials are tested before the longer
// walk over the vertices.
RwBool IsWorldOpaque(RpWorld *world)
{
    if (world == nullptr) return 0;
    for (RwInt32 i = 0; i < world->matList.numMaterials; ++i) {
        const RpMaterial *material = RpMaterialListGetMaterial(&world->matList, i);
        if (material == nullptr || IsMaterialTransparent(material)) return 0;
        const RwRaster *raster = material->texture != nullptr ? material->texture->raster : nullptr;
        if (raster == nullptr) continue;
        // Alpha in the pixel format, or a palette that may hold some.
        const RwInt32 format = (RwInt32)raster->cFormat << 8;
        // cFormat holds the format flags without their low 8 bits, hence the shift above. The mask
        // then separates the pixel layout from the palette flags.
        const RwInt32 pixels = format & rwRASTERFORMATPIXELFORMATMASK;
        if ((format & (rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4)) ||
            (pixels != rwRASTERFORMAT565 && pixels != rwRASTERFORMAT555 && pixels != rwRASTERFORMAT888 &&
             pixels != rwRASTERFORMATLUM8))
            return 0;
    }
    RwBool opaque = 1;
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *data) -> RpWorldSector * {
            for (RwInt32 v = 0; sector->preLitLum != nullptr && v < sector->numVertices; ++v)
                if (sector->preLitLum[v].alpha < 255) {
                    *(RwBool *)data = 0;
                    // Null stops the walk at the first translucent vertex; the answer travels back
                    // through data.
                    return nullptr;
                }
            return sector;
        },
        &opaque);
    return opaque;
}
