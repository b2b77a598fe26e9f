/*
 * Changes the scale, colour, alpha and texture coordinates of a clump step by step, and puts
 * environment or bump maps on its materials. A modifier is bound with AttachToClump; Step then
 * moves its working value on from its key or rate, and Apply writes that value into the atomics.
 * Scale and ambient changes pick atomics by name at each Apply, while the others use the atomic
 * found at binding. The texture and map functions at the end work without a modifier and share the
 * current texture dictionary.
 */
#include "presentation/effects/TSFX_Modifier.h"

#include <cstring>

#include "RpMatFX.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/TEngine.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/AtomicExtInfos.h"
#include "EffectWalks.h"

// A single shared record that ClumpMaterialEffects overwrites, so a caller must copy it before the
// next save.
TSFXMaterialEffect gSFXMaterialEffectStore;

namespace {

using sfxwalk::ForEachAtomic;
using sfxwalk::ForEachMaterial;

// The matched atomic alone, else every atomic of the clump.
template <class Body>
void ForMatchedOrAll(TSFX_Modifier* modifier, Body body)
{
    // A name that matched nothing at binding falls back to the whole clump here, whereas
    // NameMatches selects no atomic for such a name.
    if (modifier->matchedAtomic)
        body(modifier->matchedAtomic);
    else
        ForEachAtomic(modifier->clump, body);
}

void Interpolate(TSFX_Modifier* self, uint32_t count, TSFX_Modifier* target)
{
    // Key 100 and target 200 at count 5 of 10 give 150; fractions are cut off. Without a target
    // the key colour holds. The duration must not be zero, and StepObject in the script steps only
    // keys with a positive one.
    const float t = static_cast<float>(count) / static_cast<float>(self->duration);
    for (int i = 0; i < 3; ++i)
        self->currentColour[i] = target ? static_cast<uint8_t>(static_cast<int>(
                                              self->keyColour[i] * (1 - t) + target->keyColour[i] * t))
                                        : self->keyColour[i];
}

}  // namespace

TSFX_Modifier::TSFX_Modifier(const char* name)
{
    // A null name means all atomics. The key is made from the stored, possibly shortened name, so
    // it agrees with the text NameMatches compares.
    std::strncpy(objectName, name ? name : kSFXAllAtomics, sizeof objectName - 1);
    objectName[sizeof objectName - 1] = '\0';
    objectKey = NameKey(0, objectName);
}

bool TSFX_Modifier::NameMatches(RpAtomic* atomic) const
{
    if (std::strcmp(objectName, kSFXAllAtomics) == 0) return true;
    const char* name = RpAtomicGetName(atomic);
    return name && std::strcmp(name, objectName) == 0;
}

// If several atomics carry the name, the last one visited is kept. A null target or no match
// leaves matchedAtomic as it was.
void TSFX_Modifier::AttachToClump(RpClump* target)
{
    clump = target;
    if (!target) return;
    ForEachAtomic(target, [this](RpAtomic* atomic) {
        const char* name = RpAtomicGetName(atomic);
        if (name && std::strcmp(name, objectName) == 0) matchedAtomic = atomic;
    });
}

void TSFX_ScaleModifier::Step(uint32_t, TSFX_Modifier*)
{
    for (int i = 0; i < 3; ++i) currentScale[i] *= rate[i];
}

void TSFX_ScaleModifier::Apply()
{
    if (!clump) return;
    ForEachAtomic(clump, [this](RpAtomic* atomic) {
        if (!NameMatches(atomic)) return;
        // The first matching atomic seeds the scale from its stored one, replacing what Step has
        // computed. The flag then drops, so later atomics take the same scale, until Reset raises
        // it again.
        if (firstApply) {
            if (const RwVector3* s = RpAtomicGetExtInfosScale(atomic)) {
                currentScale[0] = s->x;
                currentScale[1] = s->y;
                currentScale[2] = s->z;
            }
            firstApply = 0;
        }
        RpAtomicSetExtInfosScale(atomic, currentScale[0], currentScale[1], currentScale[2]);
    });
}

void TSFX_ScaleModifier::Reset()
{
    firstApply = 1;
    currentScale[0] = currentScale[1] = currentScale[2] = 1;
}

void TSFX_AmbientModifier::Step(uint32_t count, TSFX_Modifier* target) { Interpolate(this, count, target); }

void TSFX_AmbientModifier::Apply()
{
    if (!clump) return;
    ForEachAtomic(clump, [this](RpAtomic* atomic) {
        if (!NameMatches(atomic)) return;
        ForEachMaterial(atomic->geometry, [this](RpMaterial* material) {
            material->surfaceProps = RwSurfaceProperties{1.0f, 1.0f, 1.0f};
            material->color.red = currentColour[0];
            material->color.green = currentColour[1];
            material->color.blue = currentColour[2];
        });
    });
}

void TSFX_DiffuseModifier::Step(uint32_t count, TSFX_Modifier* target) { Interpolate(this, count, target); }

void TSFX_DiffuseModifier::Apply()
{
    if (!clump) return;
    ForMatchedOrAll(this, [this](RpAtomic* atomic) {
        RpGeometry* geometry = atomic->geometry;
        if (!geometry) return;
        // The lock names the part about to change and must be paired with the unlock below, so an
        // early return between them would leave the geometry locked.
        RpGeometryLock(geometry, rpGEOMETRYLOCKPRELIGHT);
        ForEachMaterial(geometry, [this](RpMaterial* material) {
            material->color.red = currentColour[0];
            material->color.green = currentColour[1];
            material->color.blue = currentColour[2];
        });
        RpGeometryUnlock(geometry);
    });
}

void TSFX_AlphaModifier::Step(uint32_t count, TSFX_Modifier* target)
{
    const float t = static_cast<float>(count) / static_cast<float>(duration);
    const float a = target ? keyAlpha * (1 - t) + target->keyAlpha * t : keyAlpha;
    // Truncates and keeps the low byte: 0.5 gives 127 and 1.0 gives 255, but 1.5 would wrap to
    // 126, so keys belong between 0 and 1.
    currentColour[3] = static_cast<uint8_t>(static_cast<int32_t>(a * 255.0f) & 0xFF);
}

void TSFX_AlphaModifier::Apply()
{
    if (!clump) return;
    ForMatchedOrAll(this, [this](RpAtomic* atomic) {
        RpGeometry* geometry = atomic->geometry;
        if (!geometry) return;
        geometry->object.flags |= 0x40;
        ForEachMaterial(geometry, [this](RpMaterial* material) { material->color.alpha = currentColour[3]; });
    });
}

void TSFX_UVModifier::Step(uint32_t, TSFX_Modifier*)
{
    for (int i = 0; i < 3; ++i) pending[i] += rate[i];
}

void TSFX_UVModifier::Apply()
{
    if (clump) {
        ForMatchedOrAll(this, [this](RpAtomic* atomic) {
            RpGeometry* geometry = atomic->geometry;
            if (!geometry || geometry->numTexCoordSets < 1 || !geometry->texCoords[0]) return;
            RpGeometryLock(geometry, rpGEOMETRYLOCKTEXCOORDS);
            for (RwInt32 i = 0; i < geometry->numVertices; ++i) {
                geometry->texCoords[0][i].u += pending[0];
                geometry->texCoords[0][i].v += pending[1];
            }
            RpGeometryUnlock(geometry);
        });
    }
    // The shift is now part of the geometry's own coordinates, so the pending sum must be cleared
    // or the next Apply would add it again. Three steps at rate 0.1 thus move u by 0.3 once.
    Reset();
}

void TSFX_UVModifier::Reset() { pending[0] = pending[1] = pending[2] = 0; }

// Returns null when the texture cannot be read. With a current dictionary a texture is read once
// and then found there; a found texture keeps its filter whatever linear says. The image path
// stays on the effect folder afterwards.
RwTexture* SFXFindOrReadTexture(const char* name, bool linear)
{
    RwImageSetPath("SFX\\TEXTURES\\");
    RwTextureDictionary* dictionary = RwTextureDictionaryGetCurrent();
    RwTexture* texture = dictionary ? RwTextureDictionaryFindNamedTexture(dictionary, name) : nullptr;
    if (texture) return texture;
    texture = RwTextureRead(name, nullptr);
    if (!texture) return nullptr;
    if (dictionary) RwTextureDictionaryAddTexture(dictionary, texture);
    if (linear) texture->filterMode = 2;
    return texture;
}

void ApplyEnvMapToClump(RpClump* clump, const char* textureName, RwFrame* frame)
{
    if (!clump || !textureName) return;
    RwTexture* texture = SFXFindOrReadTexture(textureName, true);
    if (!texture) {
        TraceError("Texture %s not found.", textureName);
        return;
    }
    ForEachAtomic(clump, [&](RpAtomic* atomic) {
        RpMatFXAtomicEnable(atomic);
        ForEachMaterial(atomic->geometry, [&](RpMaterial* material) {
            if (!material->texture) return;
            RpMatFXMaterialSetEffects(material, 2);
            RpMatFXMaterialSetupEnvMap(material, texture, frame, FALSE, 0.5f);
        });
    });
}

void ApplyBumpMapToClump(RpClump* clump, const char* textureName)
{
    if (!clump || !textureName) return;
    RwTexture* texture = SFXFindOrReadTexture(textureName, false);
    if (!texture) {
        TraceError("Texture %s not found.", textureName);
        return;
    }
    // The bump light follows the race camera's frame, or is null while there is no race camera.
    RwFrame* light = nullptr;
    if (gTEngine && gTEngine->raceCamera && gTEngine->raceCamera->camera)
        light = RwCameraGetFrame(gTEngine->raceCamera->camera);
    ForEachAtomic(clump, [&](RpAtomic* atomic) {
        RpMatFXAtomicEnable(atomic);
        ForEachMaterial(atomic->geometry, [&](RpMaterial* material) {
            RpMatFXMaterialSetEffects(material, 1);
            RpMatFXMaterialSetupBumpMap(material, texture, light, 5.0f);
        });
    });
}

// Mode 0 strips the effects and other modes save them, so a caller that needs both must save
// first. Each material with an effect overwrites the record, which leaves the values of the last
// one visited.
void ClumpMaterialEffects(RpClump* clump, int mode)
{
    if (!clump) return;
    ForEachAtomic(clump, [mode](RpAtomic* atomic) {
        ForEachMaterial(atomic->geometry, [mode](RpMaterial* material) {
            if (mode == 0) {
                RpMatFXMaterialSetEffects(material, 0);
                return;
            }
            const RwUInt32 effects = RpMatFXMaterialGetEffects(material);
            if (!effects) return;
            TSFXMaterialEffect& store = gSFXMaterialEffectStore;
            store.effectType = effects;
            if (effects == 1) {
                store = {effects, 1, RpMatFXMaterialGetBumpMapTexture(material),
                         RpMatFXMaterialGetBumpMapFrame(material), RpMatFXMaterialGetBumpMapCoefficient(material)};
            } else if (effects == 2) {
                store = {effects, 2, RpMatFXMaterialGetEnvMapTexture(material),
                         RpMatFXMaterialGetEnvMapFrame(material), RpMatFXMaterialGetEnvMapCoefficient(material)};
            }
        });
    });
}
