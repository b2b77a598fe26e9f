// The skin plugin: its engine state (the skin free list and the shared
// matrix palette), the skin an atomic carries with its copy and destruction,
// skins' creation, and the skin's sub-chunk in the atomic's extension.
#include <cstring>

#include "hanim/StreamWords.h"
#include "skin/SkinInternal.h"

namespace {

constexpr RwInt32 kUnavailable = (RwInt32)0x8000001b;
constexpr RwUInt32 kBoneWords = 3;    // id, index, flags
constexpr RwUInt32 kMatrixWords = 16; // right, flags, up, pad, at, pad, pos, pad

// Rounds up to a multiple of 16, so 0x2001 gives 0x2010. The block must have 15 spare bytes, and
// its own address must be kept for freeing.
RwUInt8 *Aligned16(void *block) { return (RwUInt8 *)(((uintptr_t)block + 15) & ~(uintptr_t)15); }

// Makes the skin free list, then the shared palette. The plugin's slot in the engine instance
// holds just the address of RpSkinGetInterface, through which other code can reach the skin
// functions.
void *EngineOpen(void *instance, RwInt32 offset, RwInt32)
{
    RpSkinModuleState &m = rpSkinModule();
    m.skinFreeList = RwFreeListCreate((RwInt32)sizeof(RpSkin), 20, (RwInt32)alignof(RpSkin));
    if (m.skinFreeList == nullptr) return nullptr;
    m.paletteBlock = RwCalloc(1, sizeof(RwMatrix) * rpSKINPALETTESIZE + 15);
    if (m.paletteBlock == nullptr) {
        RwErrorReport(E_RW_NOMEM);
        // Opening fails as a whole, so the list made above is given back and its pointer cleared.
        RwFreeListDestroy(m.skinFreeList);
        m.skinFreeList = nullptr;
        return nullptr;
    }
    m.palette = (RwMatrix *)(void *)Aligned16(m.paletteBlock);
    *(void (**)(RpSkinInterface *))((RwUInt8 *)instance + offset) = RpSkinGetInterface;
    return instance;
}

// Skin records come from the free list, so skins have to be destroyed before this runs. The
// pointers are cleared because the module state outlives the engine instance and is used again by
// the next start.
void *EngineClose(void *instance, RwInt32, RwInt32)
{
    RpSkinModuleState &m = rpSkinModule();
    if (m.skinFreeList) RwFreeListDestroy(m.skinFreeList);
    if (m.paletteBlock) RwFree(m.paletteBlock);
    m.skinFreeList = nullptr;
    m.paletteBlock = nullptr;
    m.palette = nullptr;
    // The callback skinned atomics draw with is taken again in the next run.
    m.savedRender = nullptr;
    return instance;
}

// A zeroed record with a zeroed, aligned block for its bones.
RpSkin *NewSkin(RwInt32 numBones)
{
    auto *skin = (RpSkin *)RwFreeListAllocEntry(rpSkinModule().skinFreeList);
    if (skin == nullptr) return nullptr;
    // A record from the free list may have served an earlier skin, so its old pointers are wiped
    // before anything can read them.
    std::memset(skin, 0, sizeof(RpSkin));
    skin->numBones = numBones;
    // With no bones the request is still 15 bytes, so a null here does mean failure.
    skin->boneBlock = RwCalloc(1, sizeof(RpSkinBone) * (size_t)numBones + 15);
    if (skin->boneBlock == nullptr) {
        RwErrorReport(E_RW_NOMEM);
        RwFreeListFreeEntry(rpSkinModule().skinFreeList, skin);
        return nullptr;
    }
    skin->bones = (RpSkinBone *)(void *)Aligned16(skin->boneBlock);
    return skin;
}

// The vertex data a skin of `numVertices` vertices on `geometry` needs.
bool MakeVertexData(RpSkin *skin, RpGeometry *geometry, RwInt32 numVertices)
{
    skin->geometry = geometry;
    skin->numVertices = numVertices;
    // Without vertices the array pointers stay null, and geometry may be null as well; the line
    // below relies on this return.
    if (numVertices <= 0) return true;
    const bool normals = geometry->numMorphTargets > 0 && geometry->morphTarget[0].normals != nullptr;
    return rpSkinVertexDataCreate(skin, numVertices, normals) != nullptr;
}

void *AtomicConstruct(void *object, RwInt32, RwInt32)
{
    rpSkinOf((RpAtomic *)object) = nullptr;
    return object;
}

// The atomic owns the skin in its slot, and destroying the atomic destroys it.
void *AtomicDestruct(void *object, RwInt32, RwInt32)
{
    RpSkin *&skin = rpSkinOf((RpAtomic *)object);
    RpSkinDestroy(skin);
    skin = nullptr;
    return object;
}

// Gives the copy its own record and bones but shares the vertex data by raising its count. If no
// skin can be allocated, the new atomic simply has none.
void *AtomicCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    const RpSkin *from = rpSkinOf((const RpAtomic *)src);
    RpSkin *&to = rpSkinOf((RpAtomic *)dst);
    to = nullptr;
    if (from == nullptr) return dst;
    RpSkin *skin = NewSkin(from->numBones);
    if (skin == nullptr) return dst;
    // The assignment below overwrites the whole record, including the pointers to the new bone
    // block, so they are saved here and put back after it.
    void *boneBlock = skin->boneBlock;
    RpSkinBone *bones = skin->bones;
    *skin = *from;
    skin->boneBlock = boneBlock;
    skin->bones = bones;
    std::memcpy(bones, from->bones, sizeof(RpSkinBone) * (size_t)from->numBones);
    // Frames and the animation state belong to the source's instance. Keeping them would let both
    // skins drive the same frames and play from one state.
    for (RwInt32 i = 0; i < skin->numBones; ++i) bones[i].frame = nullptr;
    skin->animState = nullptr;
    if (skin->vertexData) ++skin->vertexData->shares;
    to = skin;
    RxPipeline *pipeline = nullptr;
    RpAtomicGetPipeline((RpAtomic *)src, &pipeline);
    RpAtomicSetPipeline((RpAtomic *)dst, pipeline);
    return dst;
}

RwInt32 SkinSize(const void *object, RwInt32, RwInt32)
{
    const RpSkin *skin = rpSkinOf((const RpAtomic *)object);
    // The 8 bytes are the two counts. A vertex takes 4 for its indices and 16 for its weights; a
    // bone takes 12 for three words and 64 for its matrix. So 100 vertices and 10 bones give 8 +
    // 2000 + 760 = 2768. CountsFit and SkinWrite must keep to the same layout.
    return skin == nullptr ? 0 : 8 + 20 * skin->numVertices + 76 * skin->numBones;
}

// Writes the counts, all bone indices, all weights, then bone by bone. The weights go out as one
// run of 4 * v floats, and the arrays are skipped at zero vertices, where their pointers are null.
RwStream *SkinWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const RpSkin *skin = rpSkinOf((const RpAtomic *)object);
    if (skin == nullptr) return stream;
    const RwInt32 counts[2] = {skin->numBones, skin->numVertices};
    const RwUInt32 v = (RwUInt32)skin->numVertices;
    if (!rpWriteWords(stream, counts, 2) || (v > 0 && (!rpWriteWords(stream, skin->boneIndices, v) ||
                                                       !rpWriteReals(stream, &skin->weights->w0, 4 * v))))
        return nullptr;
    for (RwInt32 i = 0; i < skin->numBones; ++i) {
        const RpSkinBone &b = skin->bones[i];
        const RwInt32 words[kBoneWords] = {b.boneID, b.boneIndex, (RwInt32)b.flags};
        RwUInt32 matrix[kMatrixWords];
        std::memcpy(matrix, &b.inverseBindMatrix, sizeof matrix);
        if (!rpWriteWords(stream, words, kBoneWords) || !rpWriteWords(stream, matrix, kMatrixWords)) return nullptr;
    }
    return stream;
}

// The counts must give the sub-chunk's length, and the vertices must be the
// geometry's, before anything is allocated.
bool CountsFit(RwInt32 length, RwInt32 numBones, RwInt32 numVertices, const RpGeometry *geometry)
{
    // The sum is taken in 64 bits so that large counts cannot wrap into a matching length; a
    // negative length turns into a huge value and never matches.
    const bool fit = numBones >= 0 && numVertices >= 0 &&
                     (uint64_t)length == 8 + 20 * (uint64_t)numVertices + 76 * (uint64_t)numBones &&
                     numVertices == (geometry != nullptr ? geometry->numVertices : 0);
    if (!fit) RwErrorReport(E_RW_READ);
    return fit;
}

bool ReadSkinArrays(RwStream *stream, RpSkin *skin)
{
    const RwUInt32 v = (RwUInt32)skin->numVertices;
    if (v > 0 && (!rpReadWords(stream, skin->boneIndices, v) || !rpReadReals(stream, &skin->weights->w0, 4 * v)))
        return false;
    for (RwInt32 i = 0; i < skin->numBones; ++i) {
        RwInt32 words[kBoneWords];
        RpSkinBone &b = skin->bones[i];
        if (!rpReadWords(stream, words, kBoneWords) || !rpReadWords(stream, &b.inverseBindMatrix, kMatrixWords))
            return false;
        b.boneID = words[0];
        b.boneIndex = words[1];
        b.flags = (RwUInt32)words[2];
        b.frame = nullptr;
    }
    // Indices come from the stream, so each one in use is checked against the bone count before
    // the skin is accepted.
    if (rpSkinBonesInRange(skin)) return true;
    RwErrorReport(E_RW_READ);
    return false;
}

// The new skin is read completely before the atomic is touched, so a failed read leaves any
// earlier skin in place.
RwStream *SkinRead(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    auto *atomic = (RpAtomic *)object;
    RwInt32 counts[2];
    if (!rpReadWords(stream, counts, 2) || !CountsFit(length, counts[0], counts[1], atomic->geometry)) return nullptr;
    RpSkin *skin = NewSkin(counts[0]);
    if (skin == nullptr) return nullptr;
    if (!MakeVertexData(skin, atomic->geometry, counts[1]) || !ReadSkinArrays(stream, skin)) {
        RpSkinDestroy(skin);
        return nullptr;
    }
    // A second skin in one extension replaces the first.
    RpSkin *&slot = rpSkinOf(atomic);
    RpSkinDestroy(slot);
    slot = skin;
    // The call gets only the atomic, so the skin has to be in its slot by now.
    RpSkinAtomicInstall(atomic);
    return stream;
}

}  // namespace

// One state for the process, kept outside the engine instance: the offsets found when attaching
// are there before the engine opens and remain after it closes.
RpSkinModuleState &rpSkinModule()
{
    static RpSkinModuleState state;
    return state;
}

// Puts everything in one block: header, indices, weights, then one vector per vertex, or two with
// normals. For 100 vertices with normals that is 400 + 1600 + 2400 bytes after the header. The
// skin's array pointers lead into this block and must not be freed on their own. The share count
// starts at 1 for this skin.
RpSkinVertexData *rpSkinVertexDataCreate(RpSkin *skin, RwInt32 numVertices, bool normals)
{
    const size_t v = (size_t)numVertices;
    const size_t bytes = sizeof(RpSkinVertexData) + v * sizeof(RwUInt32) + v * sizeof(RpSkinVertexWeights) +
                         v * sizeof(RwVector3) * (normals ? 2 : 1);
    auto *data = (RpSkinVertexData *)RwCalloc(1, bytes);
    if (data == nullptr) {
        RwErrorReport(E_RW_NOMEM);
        return nullptr;
    }
    *data = RpSkinVertexData{1, numVertices, normals ? TRUE : FALSE, 0};
    auto *indices = (RwUInt32 *)(void *)(data + 1);
    auto *weights = (RpSkinVertexWeights *)(void *)(indices + v);
    skin->vertexData = data;
    skin->boneIndices = indices;
    skin->weights = weights;
    return data;
}

// Drops one share; the last skin to let go frees the block for all arrays.
void rpSkinVertexDataRelease(RpSkinVertexData *data)
{
    if (data != nullptr && --data->shares <= 0) RwFree(data);
}

// Each vertex packs four bone indices in one word, lowest byte first. Only those before the first
// weight that is not positive are used: indices 0x00000503 with weights 0.6, 0.4, 0, 0 check bones
// 3 and 5, so six bones are needed.
bool rpSkinBonesInRange(const RpSkin *skin)
{
    for (RwInt32 v = 0; v < skin->numVertices; ++v) {
        const RwReal *w = &skin->weights[v].w0;
        for (RwInt32 k = 0; k < rpSKINMAXWEIGHTS && w[k] > 0.0f; ++k)
            if ((RwInt32)((skin->boneIndices[v] >> (8 * k)) & 0xFF) >= skin->numBones) return false;
    }
    return true;
}

// Registers the engine data, the atomic's slot and then the stream functions. The offsets stored
// here are what the other functions find their data by, so this has to succeed before any skin is
// used.
RwBool RpSkinPluginAttach(void)
{
    RpSkinModuleState &m = rpSkinModule();
    m.engineOffset = RwEngineRegisterPlugin((RwInt32)sizeof(void *), rwID_SKINPLUGIN, EngineOpen, EngineClose);
    if (m.engineOffset < 0) return FALSE;
    m.atomicOffset = RpAtomicRegisterPlugin((RwInt32)sizeof(RpSkin *), rwID_SKINPLUGIN, AtomicConstruct,
                                            AtomicDestruct, AtomicCopy);
    if (m.atomicOffset < 0) return FALSE;
    return RpAtomicRegisterPluginStream(rwID_SKINPLUGIN, SkinRead, SkinWrite, SkinSize) >= 0;
}

void RpSkinGetInterface(RpSkinInterface *out)
{
    out->atomicGetSkin = RpSkinAtomicGetSkin;
    // Hands out the address of the offset, not its value, so the reader sees whatever registration
    // has stored there.
    out->engineDataOffset = &rpSkinModule().engineOffset;
}

RwBool RpSkinReportUnavailable(void)
{
    rpSkinReport(kUnavailable);
    return TRUE;
}

RpSkin *RpSkinAtomicGetSkin(RpAtomic *atomic) { return rpSkinOf(atomic); }

// Only stores the pointer. The skin replaced is not destroyed, and RpSkinAtomicInstall is not run;
// the atomic's destruction will destroy whatever is stored.
void RpSkinAtomicSetSkin(RpAtomic *atomic, RpSkin *skin) { rpSkinOf(atomic) = skin; }

// Builds a skin from arrays that are copied, sized by the atomic's geometry. Each array may be
// null, which leaves its values zero. Without an atomic or geometry the skin has bones but no
// vertices.
RpSkin *RpSkinCreate(RpAtomic *atomic, RwInt32 numBones, const RpSkinVertexWeights *weights,
                     const RwUInt32 *boneIndices, const RwMatrix *inverseBindMatrices, const RwUInt32 *boneFlags)
{
    if (numBones < 0) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    RpSkin *skin = NewSkin(numBones);
    if (skin == nullptr) return nullptr;
    for (RwInt32 i = 0; i < numBones; ++i) {
        RpSkinBone &b = skin->bones[i];
        if (inverseBindMatrices) b.inverseBindMatrix = inverseBindMatrices[i];
        if (boneFlags) b.flags = boneFlags[i];
        b.boneID = i;
        b.boneIndex = i;
    }
    RpGeometry *geometry = atomic != nullptr ? atomic->geometry : nullptr;
    if (!MakeVertexData(skin, geometry, geometry != nullptr ? geometry->numVertices : 0)) {
        RpSkinDestroy(skin);
        return nullptr;
    }
    const size_t v = (size_t)skin->numVertices;
    if (v > 0 && boneIndices) std::memcpy(skin->boneIndices, boneIndices, v * sizeof(RwUInt32));
    if (v > 0 && weights) std::memcpy(skin->weights, weights, v * sizeof(RpSkinVertexWeights));
    // Checked before the skin reaches the atomic, so a bad index leaves the atomic unchanged.
    if (!rpSkinBonesInRange(skin)) {
        RwErrorReport(E_RW_INVALIDPARAM);
        RpSkinDestroy(skin);
        return nullptr;
    }
    if (atomic != nullptr) {
        rpSkinOf(atomic) = skin;
        RpSkinAtomicInstall(atomic);
    }
    return skin;
}

// Releases the skin's share of the vertex data, its bones and its record, in that order because
// the record holds the other pointers. The animation state, the hierarchy and any atomic's slot
// are not touched.
RpSkin *RpSkinDestroy(RpSkin *skin)
{
    if (skin == nullptr) return nullptr;
    rpSkinVertexDataRelease(skin->vertexData);
    RwFree(skin->boneBlock);
    RwFreeListFreeEntry(rpSkinModule().skinFreeList, skin);
    return nullptr;
}

RwBool RpSkinSetHierarchy(RpSkin *skin, RpHAnimHierarchy *hierarchy)
{
    if (skin == nullptr) return FALSE;
    skin->hierarchy = hierarchy;
    return TRUE;
}

RpHAnimHierarchy *RpSkinGetHierarchy(RpSkin *skin) { return skin != nullptr ? skin->hierarchy : nullptr; }

// Takes a position in the bone array, not a bone ID. RpSkinUpdateMatrices writes to the frame from
// then on; null ends that.
RwBool RpSkinSetBoneFrame(RpSkin *skin, RwInt32 boneIndex, RwFrame *frame)
{
    if (boneIndex < 0 || boneIndex >= skin->numBones) return FALSE;
    skin->bones[boneIndex].frame = frame;
    return TRUE;
}

// Gives the first bone with this ID as an array position. The -1 for an unknown ID can go straight
// to RpSkinSetBoneFrame, which refuses it.
RwInt32 RpSkinFindBone(RpSkin *skin, RwInt32 boneID)
{
    for (RwInt32 i = 0; i < skin->numBones; ++i)
        if (skin->bones[i].boneID == boneID) return i;
    return -1;
}

void RpSkinReleaseBindPose(RpSkin *skin)
{
    // The bind pose lives in the shared vertex data and goes with it.
    if (skin != nullptr) skin->bindPose = nullptr;
}
