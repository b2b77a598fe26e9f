/*
 * Plays a particle emitter that is described by an ini file and hangs from a named atomic of the
 * parent clump. The constructor reads the description and takes the sprite textures, init builds
 * the material and the particle clump, and Start puts that clump into the world and restarts the
 * clock. Update then advances the particles by real elapsed time and decides whether the effect
 * still runs. The valid flag links these stages: once a stage clears it, init builds nothing, and
 * without a finished init Start does nothing.
 */
#include "presentation/effects/TSFX_ParticleSystem.h"

#include <cstdio>
#include <cstring>

#include "RpParticles.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "presentation/effects/AtomicExtInfos.h"

namespace {

// Needs all four numbers; otherwise it returns false and leaves the colour untouched. Each number
// is cut to 8 bits, so 256 becomes 0.
bool ReadColour(const TIniFile& file, const char* key, RwRGBA* colour)
{
    const char* text = nullptr;
    int r = 0, g = 0, b = 0, a = 0;
    if (!file.GetValue(key, nullptr, &text) || std::sscanf(text, "%d,%d,%d,%d", &r, &g, &b, &a) != 4) return false;
    *colour = RwRGBA{static_cast<RwUInt8>(r), static_cast<RwUInt8>(g), static_cast<RwUInt8>(b), static_cast<RwUInt8>(a)};
    return true;
}

// A missing key reads as 0, which callers can't tell from a written 0. Settings where that matters
// call GetValue themselves.
float Number(const TIniFile& file, const char* key)
{
    float value = 0;
    file.GetValue(key, &value, nullptr);
    return value;
}

bool HasText(const TIniFile& file, const char* key)
{
    const char* text = nullptr;
    return file.GetValue(key, nullptr, &text) && text;
}

}  // namespace

TSFX_ParticleSystem::TSFX_ParticleSystem(RwObject* parentObject, const char* fileName, const char* object)
{
    clock.Start();
    parent = parentObject;
    char path[300];
    std::snprintf(path, sizeof path, "SFX\\%s", fileName ? fileName : "");
    TIniFile file;
    // A failed load only clears valid and reading goes on, so the effect still gets its name
    // before the constructor returns.
    if (!file.Load(path)) {
        TraceError(" TSFX_ParticleSystem::TSFX_ParticleSystem() unable to load the file %s", path);
        valid = 0;
    }
    format = static_cast<uint8_t>(static_cast<int32_t>(Number(file, "kind")));
    const char* text = nullptr;
    if (format == 1) {
        emitterWidth = Number(file, "emitter_width");
        emitterLength = Number(file, "emitter_length");
        emitterAngle = Number(file, "emitter_angle");
        growth = Number(file, "growth");
        if (file.GetValue("velocityK1", nullptr, &text) && text) {
            if (std::sscanf(text, "%f", &velocityK1) != 1) valid = 0;
        } else {
            valid = 0;
        }
    } else if (valid) {
        TraceInfo("SFX EEROR : ANCIEN SYSTEME DE PARTICULES DETECTE -> PAS PRIS EN COMPTE");
        valid = 0;
    }
    float value = 0;
    // Stored only when the key is present, so that init can tell by the -1 marker whether to
    // replace the clip distance.
    if (file.GetValue("clipdist", &value, nullptr)) clipdist = value;
    if (file.GetValue("render_mode", nullptr, &text) && text) {
        // An unknown word leaves renderMode at its earlier value; only a missing entry makes the
        // description invalid.
        if (std::strcmp(text, "normal") == 0) renderMode = 0;
        else if (std::strcmp(text, "additive") == 0) renderMode = 1;
        else if (std::strcmp(text, "substractive") == 0) renderMode = 2;
    } else {
        valid = 0;
    }
    fileLoop = static_cast<int32_t>(Number(file, "loop"));
    maxParticles = static_cast<int16_t>(static_cast<int32_t>(Number(file, "max_particles")));
    const float duration = Number(file, "duration");
    // One duration unit counts as 20 ms, so 50 becomes 1000 ms, which CreateParticleClump passes
    // on as a lifetime of 1 second. Zero or negative durations become 0.
    durationMs = duration > 0 ? static_cast<uint32_t>(duration * 20.0f) : 0;
    dampening = Number(file, "dampening");
    beginSize = Number(file, "begin_size");
    endSize = Number(file, "end_size");
    // A description without its colours, sprite or a birth size cannot be drawn.
    if (!ReadColour(file, "begin_color", &beginColor) || !ReadColour(file, "end_color", &endColor) ||
        !HasText(file, "sprite") || beginSize == 0)
        valid = 0;
    if (file.GetValue("sprite", nullptr, &text) && text) std::snprintf(spriteName, sizeof spriteName, "%s", text);
    spriteCount = static_cast<int32_t>(Number(file, "nb_sprites"));
    // The count indexes the sprites array below, so it is held between 0 and kSFXSprites.
    if (spriteCount < 0) spriteCount = 0;
    if (spriteCount > kSFXSprites) spriteCount = kSFXSprites;
    std::snprintf(objectName, sizeof objectName, "%s", object ? object : "");
    char effectName[kSFXNameSize];
    std::snprintf(effectName, sizeof effectName, "%s_%s", objectName, fileName ? fileName : "");
    SetName(effectName);
    clump = nullptr;
    if (!valid) return;
    char saved[256];
    // The path is copied because RwImageSetPath replaces the text that RwImageGetPath points to;
    // the copy is put back after the loop.
    std::snprintf(saved, sizeof saved, "%s", RwImageGetPath());
    RwImageSetPath("SFX\\TEXTURES\\");
    RwTextureDictionary* dictionary = RwTextureDictionaryGetCurrent();
    for (int32_t i = 0; i < spriteCount; ++i) {
        char name[300];
        // Sprite names end in a two-digit number: a base of "smoke" with a count of 3 looks for
        // smoke00, smoke01 and smoke02.
        std::snprintf(name, sizeof name, "%s%02d", spriteName, i);
        RwTexture* texture = dictionary ? RwTextureDictionaryFindNamedTexture(dictionary, name) : nullptr;
        if (!texture) {
            texture = RwTextureRead(name, nullptr);
            if (texture && dictionary) RwTextureDictionaryAddTexture(dictionary, texture);
        }
        if (!texture) {
            TraceError("Texture %s not found.", name);
            continue;
        }
        texture->filterMode = 2;
        // This object's own reference, given back by RwTextureDestroy in the destructor, so the
        // dictionary's texture outlives the effect.
        ++texture->refCount;
        sprites[i] = texture;
    }
    RwImageSetPath(saved);
}

TSFX_ParticleSystem::~TSFX_ParticleSystem()
{
    if (particleClump) {
        RemoveClumpFromWorld(nullptr, particleClump);
        // The clump's frame hangs under the parent model's frame. It has to be unlinked before the
        // clump is destroyed, or the model's frame tree would still point to it.
        if (RwFrame* frame = RpClumpGetFrame(particleClump); frame && frame->object.parent) RwFrameRemoveChild(frame);
        RpClumpDestroy(particleClump);
    }
    if (material) RpMaterialDestroy(material);
    for (RwTexture* texture : sprites)
        if (texture) RwTextureDestroy(texture);
}

RpAtomic* TSFX_ParticleSystem::FindObjectAtomic()
{
    // The type check must come before the cast, since a parent may be an object other than a
    // clump.
    RpClump* owner = parent && parent->type == rpCLUMP ? reinterpret_cast<RpClump*>(parent) : nullptr;
    return owner ? GetAtomicByName(owner, objectName) : nullptr;
}

// Gives a pointer into the frame's world matrix, not a copy, so the value follows the atomic and
// must not be kept past its life. Without an atomic or frame the result is farPoint.
RwVector3* TSFX_ParticleSystem::GetPosition()
{
    if (!objectAtomic || !RpAtomicGetFrame(objectAtomic)) return &farPoint;
    return &RwFrameGetWorldMatrix(RpAtomicGetFrame(objectAtomic))->pos;
}

// Returns null on failure, and init then marks the effect invalid. The material must exist
// already, because the particle atomic is created with it.
RpClump* TSFX_ParticleSystem::CreateParticleClump(int32_t count)
{
    objectAtomic = FindObjectAtomic();
    if (!objectAtomic) {
        valid = 0;
        return nullptr;
    }
    RpAtomic* atomic = RpParticlesAtomicCreate(count, material);
    if (!atomic) return nullptr;
    RpParticlesAtomicSetEmitterSize(atomic, emitterWidth, emitterLength);
    RpParticlesAtomicSetEmitterAngle(atomic, emitterAngle);
    // Sizes 2 and 6 give a growth of 3. beginSize can't be 0 here, as the constructor marks such a
    // description invalid and init stops first.
    growth = endSize / beginSize;
    RpParticlesAtomicSetParticleSize(atomic, beginSize, growth, 1.0f);
    RpParticlesAtomicSetSpeed(atomic, velocityK1, velocityK1, dampening);
    RpParticlesAtomicSetColors(atomic, &beginColor, &endColor);
    RpParticlesAtomicSetLifeTime(atomic, static_cast<float>(durationMs) * 0.001f);
    const RwVector3 noForce = {0, 0, 0};
    RpParticlesAtomicSetForce(atomic, &noForce);
    // The particle atomic comes with a frame of its own: it hangs under the
    // clump's.
    RwFrame* atomicFrame = RpAtomicGetFrame(atomic);
    RpClump* built = RpClumpCreate();
    RwFrame* clumpFrame = RwFrameCreate();
    if (!built || !clumpFrame) {
        if (built) RpClumpDestroy(built);
        if (clumpFrame) RwFrameDestroy(clumpFrame);
        // Destroying an atomic does not destroy its frame, so the frame fetched earlier is
        // released separately.
        RpAtomicDestroy(atomic);
        if (atomicFrame) RwFrameDestroy(atomicFrame);
        return nullptr;
    }
    RwFrameSetIdentity(clumpFrame);
    const RwVector3 xAxis = {1, 0, 0};
    RwFrameRotate(clumpFrame, &xAxis, -90.0f, rwCOMBINEPRECONCAT);
    RpClumpSetFrame(built, clumpFrame);
    RwFrameAddChild(RpAtomicGetFrame(objectAtomic), clumpFrame);
    RwFrameAddChild(clumpFrame, atomicFrame);
    RpClumpAddAtomic(built, atomic);
    RpAtomicSetExtInfosBlendMode(atomic, renderMode);
    RpAtomicSetExtInfosEffect(atomic, this);
    // Stored before the next call installs another callback, so the record holds the one the
    // atomic was created with.
    RpAtomicSetExtInfosRenderCallBack(atomic, atomic->renderCallBack);
    InstallAtomicRenderCallback(atomic, 4);
    particleAtomic = atomic;
    return built;
}

void TSFX_ParticleSystem::init()
{
    if (!valid) return;
    material = RpMaterialCreate();
    if (!material) {
        valid = 0;
        return;
    }
    particleClump = CreateParticleClump(maxParticles);
    if (!valid || !particleClump) {
        valid = 0;
        return;
    }
    RpMaterialSetTexture(material, sprites[0]);
    material->color = beginColor;
    lastElapsed = currentElapsed = 0;
    clock.Start();
    // A clipdist of -1 means the description gave none, and clipDistance keeps its value.
    if (clipdist != -1.0f) clipDistance = clipdist;
    running = 1;
    ready = 1;
}

void TSFX_ParticleSystem::Start()
{
    if (!ready) return;
    AddClumpToWorld(gTEngine ? gTEngine->objectWorld : nullptr, particleClump);
    if (sprites[0]) RpMaterialSetTexture(material, sprites[0]);
    material->color = beginColor;
    lastElapsed = currentElapsed = 0;
    clock.Start();
    loopCounter = fileLoop;
    running = 1;
}

uint32_t TSFX_ParticleSystem::Update(uint32_t)
{
    lastElapsed = currentElapsed;
    currentElapsed = clock.Elapsed();
    if (particleClump) {
        // Elapsed times of 1000 and 1040 ms give a step of 0.04 s. The iteration finishes before
        // this block ends, so passing the address of a local is fine.
        const float seconds = static_cast<float>(currentElapsed - lastElapsed) * 0.001f;
        RpClumpForEachAtomic(
            particleClump,
            [](RpAtomic* atomic, void* data) -> RpAtomic* {
                RpParticlesAtomicAdvanceTime(atomic, *static_cast<float*>(data));
                return atomic;
            },
            const_cast<float*>(&seconds));
    }
    // At 0 the effect runs until its duration has passed. A positive count keeps it running and
    // drops by one per Update, while a negative one never drops and runs until SetLoop changes it.
    if (loopCounter == 0) {
        running = currentElapsed < durationMs ? 1 : 0;
    } else {
        running = 1;
        if (loopCounter > 0) --loopCounter;
    }
    visible = running && showWhileRunning ? 1 : 0;
    return running;
}

void TSFX_ParticleSystem::Stop()
{
    // The clump is kept, so that Start can add it to a world again.
    if (particleClump) RemoveClumpFromWorld(nullptr, particleClump);
}

void TSFX_ParticleSystem::Detach()
{
    if (!particleClump) return;
    RwFrame* frame = RpClumpGetFrame(particleClump);
    if (frame && frame->object.parent) RwFrameRemoveChild(frame);
}

void TSFX_ParticleSystem::SetLoop(int32_t count)
{
    loopCounter = count;
    // A positive count revives a finished effect at once; otherwise the running state stays until
    // the next Update.
    running = running || count > 0 ? 1 : 0;
}

bool TSFX_ParticleSystem::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return TSFX::TiedTo(entity, entityClump) || (entityClump && objectAtomic && objectAtomic->clump == entityClump);
}

void TSFX_ParticleSystem::Untie()
{
    TSFX::Untie();
    // Clearing the atomic makes GetPosition answer farPoint and keeps TiedTo from reading an
    // atomic that may be gone.
    objectAtomic = nullptr;
}
