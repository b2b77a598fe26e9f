// A material's effect record in its extension chunk: the effect kind, then
// each slot's type and data; textures travel as a present flag followed by a
// texture chunk.
#include "MatFXInternal.h"
#include "WorldInternal.h"

namespace {

// Sizes, writes and reads a material's effect record, and the three entry points must agree on its
// layout byte for byte: a flags word, then for each slot a type word and the fields of that type.
// Writing walks the slots as they stand in the material. Reading first sets the effects on the
// material, so that its slots have types to check the stored ones against, and then fills the
// slots in order through a Reader that counts down the chunk's length. A texture reference gained
// by reading ends up either stored in a slot or given back before the function returns.
constexpr RwInt32 kFlagSize = 4;

// A missing texture still costs its 4-byte flag, just as WriteTextureRecord stores a 0 for it; a
// present one adds a chunk header and the texture's own size.
RwInt32 TextureRecordSize(const RwTexture *texture)
{
    return texture != nullptr ? kFlagSize + rwCHUNKHEADERSIZE + (RwInt32)RwTextureStreamGetSize(texture) : kFlagSize;
}

bool WriteTextureRecord(RwStream *stream, const RwTexture *texture)
{
    if (!rpWriteInt32(stream, texture != nullptr ? 1 : 0)) return false;
    return texture == nullptr || RwTextureStreamWrite(texture, stream) != nullptr;
}

bool WriteReal(RwStream *stream, RwReal value) { return RwStreamWriteReal(stream, &value, 4) != nullptr; }

// Reads what one sub-chunk holds, never more than its length.
class Reader {
public:
    // A negative length becomes an empty budget; cast directly to unsigned it would turn into a
    // huge one.
    Reader(RwStream *stream, RwInt32 length) : stream_(stream), left_(length > 0 ? (RwUInt32)length : 0) {}

    bool Word(RwUInt32 *value)
    {
        RwInt32 v = 0;
        if (!Take(4) || RwStreamReadInt32(stream_, &v, 4) == nullptr) return false;
        *value = (RwUInt32)v;
        return true;
    }
    bool Real(RwReal *value) { return Take(4) && RwStreamReadReal(stream_, value, 4) != nullptr; }

    // A texture record: the present flag, then the next texture chunk. A
    // texture that no dictionary or file supplies reads as none.
    bool Texture(RwTexture **texture)
    {
        *texture = nullptr;
        RwUInt32 present = 0;
        if (!Word(&present)) return false;
        if (present == 0) return true;
        // Chunks of other types before the texture are skipped. Header and payload are both
        // charged to the budget before the payload is touched, so a chunk claiming more than is
        // left fails at once, and since each pass uses up at least a header the loop must end.
        for (;;) {
            RwUInt32 type = 0, length = 0, version = 0;
            if (!Take(rwCHUNKHEADERSIZE) || !RwStreamReadChunkHeader(stream_, &type, &length, &version) || !Take(length))
                return false;
            if (type == rwID_TEXTURE) {
                if (version < rwLIBRARYOLDESTVERSION || version > rwLIBRARYVERSION) return Fail();
                *texture = RwTextureStreamRead(stream_);
                return true;
            }
            if (!RwStreamSkip(stream_, length)) return false;
        }
    }

private:
    // Compares before subtracting, so the unsigned count cannot wrap: with 10 bytes left, Take(12)
    // fails and left_ stays 10.
    bool Take(RwUInt32 bytes)
    {
        if (bytes > left_) return Fail();
        left_ -= bytes;
        return true;
    }
    static bool Fail()
    {
        rpWorldReport(E_RW_READ);
        return false;
    }
    RwStream *stream_;
    RwUInt32 left_;
};

void Release(RwTexture *texture)
{
    if (texture != nullptr) RwTextureDestroy(texture);
}

// Stores a texture whose reference the reading took.
void Adopt(RwTexture *&stored, RwTexture *texture)
{
    // The slot's old reference is given up first; passing null therefore just empties the slot.
    Release(stored);
    stored = texture;
}

bool ReadBumpMap(Reader &in, RpMaterial *material, RpMatFXBumpMapData &slot)
{
    RwReal coef = 0;
    RwTexture *combined = nullptr, *bump = nullptr;
    // The first texture may already be held when the second fails, so both are released here;
    // Release ignores the one that is still null.
    if (!in.Real(&coef) || !in.Texture(&combined) || !in.Texture(&bump)) {
        Release(combined);
        Release(bump);
        return false;
    }
    if (combined != nullptr) {
        // Both references move into the slot, so neither is destroyed here. The second may be
        // null, which clears slot.texture.
        Adopt(slot.bumpedTexture, combined);
        Adopt(slot.texture, bump);
        // Drawn with the combined texture's step, as the texture setter gives it.
        slot.invBumpWidth = rpMatFXTexelStep(combined);
    } else if (bump != nullptr) {
        // With only the plain bump texture stored, the setter has to produce the slot's contents.
        // The reading's own reference is dropped whether or not that worked, which is why the
        // result is kept in a flag until after the destroy.
        const bool built = RpMatFXMaterialSetBumpMapTexture(material, bump) != nullptr;
        RwTextureDestroy(bump);
        if (!built) return false;
    } else {
        // The record names no texture at all, so whatever the slot held before is released.
        Adopt(slot.bumpedTexture, nullptr);
        Adopt(slot.texture, nullptr);
    }
    return RpMatFXMaterialSetBumpMapCoefficient(material, coef) != nullptr;
}

bool ReadEnvMap(Reader &in, RpMaterial *material, RpMatFXEnvMapData &slot)
{
    RwReal coef = 0;
    RwUInt32 useFrameBufferAlpha = 0;
    RwTexture *texture = nullptr;
    // The texture is read last and stays null when its reading fails, so this early return has no
    // reference to give back.
    if (!in.Real(&coef) || !in.Word(&useFrameBufferAlpha) || !in.Texture(&texture)) return false;
    // Unlike the bump map case, a missing texture leaves the slot's present one in place.
    if (texture != nullptr) Adopt(slot.texture, texture);
    RpMatFXMaterialSetEnvMapCoefficient(material, coef);
    RpMatFXMaterialSetEnvMapFrameBufferAlpha(material, (RwBool)useFrameBufferAlpha);
    return true;
}

bool ReadDual(Reader &in, RpMaterial *material)
{
    RwUInt32 src = 0, dst = 0;
    RwTexture *texture = nullptr;
    if (!in.Word(&src) || !in.Word(&dst) || !in.Texture(&texture)) return false;
    if (texture != nullptr) {
        RpMatFXMaterialSetDualTexture(material, texture);
        // The texture went in through the setter rather than by Adopt, so the reference taken by
        // reading is still ours to drop.
        RwTextureDestroy(texture);
    }
    RpMatFXMaterialSetDualBlendModes(material, src, dst);
    return true;
}

}  // namespace

RwInt32 rpMatFXMaterialStreamGetSize(const void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    const RpMatFXMaterialData *data = rpMatFXMaterialData((const RpMaterial *)object);
    // The same test opens rpMatFXMaterialStreamWrite; the two must stay alike, or the announced
    // size would not match the bytes written.
    if (data == nullptr || data->flags == rpMATFXEFFECTNULL) return 0;
    RwInt32 size = 4;
    for (const RpMatFXEffectSlot &slot : data->data) {
        size += 4;
        switch (slot.effectType) {
        case rpMATFXSLOTBUMPMAP:
            // With both textures missing, a bump map slot takes 4 (type) + 4 (coefficient) + 4 + 4
            // (two flags) = 16 bytes.
            size += 4 + TextureRecordSize(slot.data.bumpMap.bumpedTexture) + TextureRecordSize(slot.data.bumpMap.texture);
            break;
        case rpMATFXSLOTENVMAP: size += 8 + TextureRecordSize(slot.data.envMap.texture); break;
        case rpMATFXSLOTDUAL: size += 8 + TextureRecordSize(slot.data.dual.texture); break;
        default: break;
        }
    }
    return size;
}

RwStream *rpMatFXMaterialStreamWrite(RwStream *stream, RwInt32 /*length*/, const void *object, RwInt32 /*offset*/,
                                     RwInt32 /*size*/)
{
    const RpMatFXMaterialData *data = rpMatFXMaterialData((const RpMaterial *)object);
    if (data == nullptr || data->flags == rpMATFXEFFECTNULL) return stream;
    if (!rpWriteInt32(stream, (RwInt32)data->flags)) return nullptr;
    for (const RpMatFXEffectSlot &slot : data->data) {
        if (!rpWriteInt32(stream, (RwInt32)slot.effectType)) return nullptr;
        bool ok = true;
        switch (slot.effectType) {
        case rpMATFXSLOTBUMPMAP: {
            const RpMatFXBumpMapData &b = slot.data.bumpMap;
            // The coefficient is stored with its sign flipped, while ReadBumpMap hands the stored
            // value unchanged to the coefficient setter. A change of sign on either side alters
            // what a written record reads back as.
            ok = WriteReal(stream, -b.coef) && WriteTextureRecord(stream, b.bumpedTexture) &&
                 WriteTextureRecord(stream, b.texture);
            break;
        }
        case rpMATFXSLOTENVMAP: {
            const RpMatFXEnvMapData &e = slot.data.envMap;
            ok = WriteReal(stream, e.coef) && rpWriteInt32(stream, (RwInt32)e.useFrameBufferAlpha) &&
                 WriteTextureRecord(stream, e.texture);
            break;
        }
        case rpMATFXSLOTDUAL: {
            const RpMatFXDualData &d = slot.data.dual;
            ok = rpWriteInt32(stream, (RwInt32)d.srcBlendMode) && rpWriteInt32(stream, (RwInt32)d.dstBlendMode) &&
                 WriteTextureRecord(stream, d.texture);
            break;
        }
        // Other slot types carry no data beyond the type word already written; the size and read
        // functions treat them the same way.
        default: break;
        }
        if (!ok) return nullptr;
    }
    return stream;
}

RwStream *rpMatFXMaterialStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 /*offset*/,
                                    RwInt32 /*size*/)
{
    auto *material = (RpMaterial *)object;
    Reader in(stream, length);
    RwUInt32 flags = 0;
    // The effects must be set before the slots are looked at, because the loop below compares each
    // stored type with the slot's effectType.
    if (!in.Word(&flags) || RpMatFXMaterialSetEffects(material, flags) == nullptr) return nullptr;
    RpMatFXMaterialData *data = rpMatFXMaterialData(material);
    // The writer stores nothing for the null effect, so a record that leads to it is refused.
    if (data->flags == rpMATFXEFFECTNULL) return nullptr;
    for (RpMatFXEffectSlot &slot : data->data) {
        RwUInt32 type = 0;
        if (!in.Word(&type)) return nullptr;
        // Each slot must hold what the effect kind lays out there.
        if (type != slot.effectType) {
            rpWorldReport(E_RW_READ);
            return nullptr;
        }
        bool ok = true;
        switch (type) {
        case rpMATFXSLOTBUMPMAP: ok = ReadBumpMap(in, material, slot.data.bumpMap); break;
        case rpMATFXSLOTENVMAP: ok = ReadEnvMap(in, material, slot.data.envMap); break;
        case rpMATFXSLOTDUAL: ok = ReadDual(in, material); break;
        default: break;
        }
        // Slots filled before the failure keep what they were given; null tells the caller that
        // the record did not load in full.
        if (!ok) return nullptr;
    }
    return stream;
}
