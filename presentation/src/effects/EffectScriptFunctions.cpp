// The effect script functions' work: descriptions fill in the scripted effect
// being built; the others put effects on entities by name.
#include <cstdio>
#include <cstring>

#include "RpRandom.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/TEngine.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Race.h"
#include "presentation/calls/Script.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/effects/TSFX_Arrow.h"
#include "presentation/effects/TSFX_Effects.h"
#include "presentation/effects/TSFX_Modifier.h"
#include "presentation/effects/TSFX_ParticleSystem.h"
#include "presentation/effects/TSFX_Script.h"
#include "presentation/effects/TSFX_Shadow.h"
#include "presentation/interface/TInterfaceGame.h"
#include "script/calls/Effects.h"

namespace {

// Frames are numbered 00 to 98, which keeps the "%02d" suffix at two digits.
constexpr int kMaxTextureFrames = 99;
constexpr size_t kMaxEffectName = 34;

// The object name that new modifiers and texture offsets are aimed at. SetObject changes it and
// ResetObjectName restores the default; it is not part of the effect, so it carries over between
// descriptions until reset.
char gSFXObjectName[256] = "all_atomics";
// Counts up once per BeginLoop, so each loop has an id of its own.
uint32_t gSFXLoopId = 0;
// The name a cloned effect was registered under, handed back to the script.
char gClonedName[36];

// The effect being described; none outside a description.
TSFX_Script* Described() { return gSFXDescribing ? gCurrentSFXScript : nullptr; }

// Every texture load and lookup here goes through this one choice, so LoadMap and ReplaceMap work
// on the same dictionary.
RwTextureDictionary* EffectDictionary() { return gTEngine ? gTEngine->textureDictionary : RwTextureDictionaryGetCurrent(); }

RwTexture* EffectTexture(const char* name, const char* folder)
{
    if (!name) return nullptr;
    char saved[256];
    // The image path is global to RenderWare. It is copied before the load from another folder and
    // put back afterwards, so later loads elsewhere still search where they did before.
    std::snprintf(saved, sizeof saved, "%s", RwImageGetPath());
    RwTexture* texture = LoadTexture(folder, name, EffectDictionary());
    RwImageSetPath(saved);
    return texture;
}

// Registers the effect under the name: true when the manager lists it under
// that name. A refused effect is deleted; one whose name was taken stays with
// the manager, never started.
bool Listed(TSFX* effect, const char* name)
{
    if (gTSFXManager && gTSFXManager->Register(name, effect)) return gTSFXManager->Find(name) == effect;
    delete effect;
    return false;
}

void RegisterAndStart(TSFX* effect, const char* name)
{
    // Listed may have deleted the effect, so it must not be touched when the answer is false.
    if (Listed(effect, name)) effect->SetActive(1);
}

// Takes over the child in either case: the effect keeps an accepted one and a refused one is
// deleted here. Callers can therefore pass a fresh object and forget it.
void AddChild(TSFX_Script* effect, int start, TSFX_Object* child, int detail)
{
    if (!effect->AddSubSFX(start, child, detail)) delete child;
}

}  // namespace

namespace EffectFnc {

void ResetObjectName() { std::snprintf(gSFXObjectName, sizeof gSFXObjectName, "%s", kSFXAllAtomics); }

void SetEndFrame(int frame)
{
    if (TSFX_Script* e = Described()) e->endFrame = frame;
}

void SetMesh(const char* file)
{
    if (TSFX_Script* e = Described()) e->SetMesh(file);
}

void SetChildMesh(const char* file, const char* atomic)
{
    if (TSFX_Script* e = Described()) e->SetChildMesh(file, atomic);
}

void SetEntity(const char* name)
{
    if (TSFX_Script* e = Described()) e->SetEntityName(name);
}

void SetObject(const char* name)
{
    TSFX_Script* e = Described();
    if (!e) return;
    // The name is remembered as well as set on the effect, because AddModifier and MapAnim read it
    // for the calls that follow. SetObject must therefore come before the modifiers it is meant
    // for.
    std::snprintf(gSFXObjectName, sizeof gSFXObjectName, "%s", name ? name : "");
    e->SetObject(gSFXObjectName);
}

void SetRenderMode(const char* mode)
{
    TSFX_Script* e = Described();
    if (!e || !mode) return;
    // Both additive spellings select mode 1. An unknown word leaves the mode as it was.
    if (std::strcmp(mode, "additive") == 0 || std::strcmp(mode, "additive+") == 0)
        e->SetRenderMode(1);
    else if (std::strcmp(mode, "normal") == 0)
        e->SetRenderMode(0);
}

void SetSprite(int value)
{
    // The script's numbers are shifted by one: 0 is stored as 1, and -1 as 0.
    if (TSFX_Script* e = Described()) e->SetSprite(value + 1);
}

void SetScale(float x, float y, float z)
{
    if (TSFX_Script* e = Described()) e->SetObjectScale(x, y, z);
}

void SetFrameRate(int framesPerSecond)
{
    // Only the low 16 bits survive the cast, so 65536 would become 0.
    if (TSFX_Script* e = Described()) e->SetFrameRate(static_cast<uint16_t>(framesPerSecond));
}

void BeginLoop(int count)
{
    TSFX_Script* e = Described();
    if (!e) return;
    // The id is raised before use, and EndLoop passes the same id with a count of 0 to mark where
    // the loop closes.
    ++gSFXLoopId;
    e->SetLoopFrames(static_cast<uint32_t>(count), gSFXLoopId);
}

void EndLoop()
{
    if (TSFX_Script* e = Described()) e->SetLoopFrames(0, gSFXLoopId);
}

void SetClipping(int flag)
{
    // SFXIsShown compares the camera distance with clipDistance only while this is nonzero, so a
    // distance set without it has no effect there.
    if (TSFX_Script* e = Described()) e->clipping = static_cast<uint32_t>(flag);
}

void SetClipDistance(float distance)
{
    if (TSFX_Script* e = Described()) e->clipDistance = distance;
}

void SetEnvMap(const char* texture)
{
    if (TSFX_Script* e = Described()) e->SetEnvMapTexture(texture);
}

void SetMultiPassUV(const char* texture)
{
    if (TSFX_Script* e = Described()) e->EnableMultiPassUV(texture);
}

// The kind selects the modifier and the meaning of x, y and z: colour for 0 and 1, alpha in x for
// 2, a texture step in x and y for 3, a scale for 4. Other kinds add nothing. The new modifier is
// aimed at the name from the last SetObject.
void AddModifier(int kind, int duration, float x, float y, float z)
{
    TSFX_Script* e = Described();
    if (!e) return;
    switch (kind) {
    case 0:
    case 1: {
        TSFX_Modifier* m = kind == 0 ? static_cast<TSFX_Modifier*>(new TSFX_AmbientModifier(gSFXObjectName))
                                     : new TSFX_DiffuseModifier(gSFXObjectName);
        if (kind == 0)
            e->AddAmbientModifier(duration, m);
        else
            e->AddDiffuseModifier(duration, m);
        // The value setters name no modifier, so each must follow its add call directly. Going
        // through int drops the fraction and then keeps the low byte: 300.7 becomes 300, then 44.
        e->SetModifierColor(static_cast<uint8_t>(static_cast<int>(x)), static_cast<uint8_t>(static_cast<int>(y)),
                            static_cast<uint8_t>(static_cast<int>(z)));
        break;
    }
    case 2:
        e->AddAlphaModifier(duration, new TSFX_AlphaModifier(gSFXObjectName));
        // Maps a byte to the range 0 to 1 by multiplying by 1/255: 255 gives 1.0 and 128 gives
        // about 0.502. The mask wraps larger values, so 256 gives 0.
        e->SetModifierAlpha(static_cast<float>(static_cast<int>(x) & 0xFF) * 0.003921569f);
        break;
    case 3:
        // A step of zero would move nothing, so it is dropped before a modifier is allocated.
        if (x == 0 && y == 0) {
            TraceInfo("ENCORE UN CRETIN DE GRAPHISTE QUI A MIS UNE CLE INUTILE");
            return;
        }
        e->AddUVModifier(duration, new TSFX_UVModifier(gSFXObjectName));
        e->SetModifierVector(x, y, 0);
        break;
    case 4:
        e->AddScaleModifier(duration, new TSFX_ScaleModifier(gSFXObjectName));
        e->SetModifierVector(x, y, z);
        break;
    default:
        break;
    }
}

void AddLight(int start, int duration, const char* name, float startRadius, float endRadius, float startR,
              float startG, float startB, float endR, float endG, float endB, int detail)
{
    TSFX_Script* e = Described();
    if (!e) return;
    AddChild(e, start,
             new TSFX_Light(static_cast<uint32_t>(duration), name, startRadius, endRadius, startR, startG, startB, endR,
                            endG, endB),
             detail);
}

void AddParticles(int start, const char* name, const char* file, int detail)
{
    TSFX_Script* e = Described();
    if (!e || !file) return;
    char fileName[256];
    // The script gives the name without its extension: "smoke" reads "smoke.ini".
    std::snprintf(fileName, sizeof fileName, "%s.ini", file);
    AddChild(e, start, new TSFX_ParticleSystem(nullptr, fileName, name), detail);
}

void AddFlare(int start, const char* object, const char* texture, const char* third, int detail)
{
    if (TSFX_Script* e = Described()) AddChild(e, start, new TSFX_Flare(object, texture, third), detail);
}

void AddAnim(int start, const char* name, float speed, int loop)
{
    // Animations and nested scripts take no detail level from the script; both use 2.
    if (TSFX_Script* e = Described()) AddChild(e, start, new TSFX_Anim(name, speed, static_cast<uint32_t>(loop)), 2);
}

void AddScript(int start, const char* description)
{
    TSFX_Script* e = Described();
    if (!e || !description) return;
    // The description serves as both the child's name and the script it runs.
    AddChild(e, start, new TSFX_Script(description, gTScriptHost, description), 2);
}

void ChangeMap(const char* texture)
{
    TSFX_Script* e = Described();
    if (!e) return;
    RwTexture* found = EffectTexture(texture, "SFX\\TEXTURES\\");
    // A missing texture returns before the effect is touched, so it keeps the frames it had.
    if (!found) {
        TraceError("TScriptFncSFX.cpp: changeMap() texture %s not found.", texture ? texture : "");
        return;
    }
    // One frame, applied to the whole clump: the count tells the effect that only slot 0 is in
    // use.
    e->SetTextureFrame(0, found);
    e->textureFrameCount = 1;
    e->wholeClumpTexture = 1;
}

void MapAnim(const char* base, int count, int loop, int random)
{
    TSFX_Script* e = Described();
    if (!e || !base) return;
    // This is only ever switched on here; a later call with random at 0 does not clear it, and the
    // test below reads the effect's flag, not the argument.
    if (random) e->randomTextureOffset = 1;
    char name[300];
    if (count == 1) {
        // A single frame is a plain texture change: base "fire" becomes "fire00" and goes through
        // ChangeMap, without an offset or loop setting.
        std::snprintf(name, sizeof name, "%s00", base);
        ChangeMap(name);
        return;
    }
    // The last of the 100 texture frames takes the clump's own texture.
    if (count <= 0) return;
    if (count > kMaxTextureFrames) count = kMaxTextureFrames;
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s%02d", base, i);
        RwTexture* texture = EffectTexture(name, "SFX\\TEXTURES\\");
        // A missing frame is reported but still passed on as null, so the frames after it keep the
        // index that matches their number.
        if (!texture) TraceError("TScriptFncSFX.cpp: mapAnim() texture %s not found.", name);
        e->SetTextureFrame(i, texture);
    }
    e->textureFrameCount = static_cast<uint8_t>(count);
    uint32_t offset = 0;
    if (e->randomTextureOffset)
        offset = static_cast<uint32_t>(static_cast<double>(RpRandomNext()) * (count - 1) * (1.0 / 4294967296.0));
    e->AddTextureOffset(gSFXObjectName, offset);
    e->textureLoop = static_cast<uint32_t>(loop);
}

void LoadMap(const char* texture)
{
    // The texture itself is not needed here. The call is made for its effect on the dictionary,
    // where ReplaceMap looks names up.
    if (!EffectTexture(texture, "CIRCUITS\\TEXTURES\\"))
        TraceError("TScriptFncSFX.cpp: loadMap() texture %s not found.", texture ? texture : "");
}

void ReplaceMap(const char* oldName, const char* newName)
{
    RwTextureDictionary* dictionary = EffectDictionary();
    RwTexture* found[2] = {};
    const char* names[2] = {oldName, newName};
    // Both names are resolved before any material changes, so a missing one leaves the track as it
    // was. Nothing is loaded from disk here.
    for (int i = 0; i < 2; ++i) {
        found[i] = dictionary && names[i] ? RwTextureDictionaryFindNamedTexture(dictionary, names[i]) : nullptr;
        if (!found[i]) {
            TraceError("TScriptFncSFX.cpp: replaceMap() texture %s not found.", names[i] ? names[i] : "");
            return;
        }
    }
    RpWorld* world = gTEngine ? gTEngine->trackWorld : nullptr;
    if (!world) return;
    // Only the track world's materials are compared, by texture pointer; objects in other worlds
    // keep the old texture.
    for (RwInt32 i = 0; i < RpWorldGetNumMaterials(world); ++i)
        if (RpMaterial* material = RpWorldGetMaterial(world, i); material && material->texture == found[0])
            RpMaterialSetTexture(material, found[1]);
}

// Creates a scripted effect on an entity and registers it without starting it; StartSFX does that
// by name. The first effect takes the name as given, and later ones become numbered clones of it.
// The script must use the returned name to reach a clone.
const char* LoadSFX(const char* entityName, const char* name, const char* description)
{
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) {
        TraceError("loadSFX(): error entity %s not found", entityName ? entityName : "");
        return nullptr;
    }
    if (!name || !gTSFXManager) return nullptr;
    // A clone's name and its instance number must fit the name buffer.
    if (std::strlen(name) > kMaxEffectName) {
        TraceInfo("SFX ERROR: %s not loaded.", description ? description : "");
        return nullptr;
    }
    RpClump* clump = EntityGetClump(entity);
    auto* effect = new TSFX_Script(name, gTScriptHost, description);
    // The clump's own object is the parent, which is how IsOnClump later recognises the effect
    // when the entity goes away.
    effect->parent = clump ? &clump->object : nullptr;
    effect->SetEntityName(EntityGetName(entity));
    TSFX* present = gTSFXManager->Find(name);
    if (!present) {
        if (!gTSFXManager->Register(name, effect)) {
            delete effect;
            TraceInfo("SFX ERROR: %s not loaded.", description ? description : "");
        }
        return name;
    }
    effect->owner = present;
    // The count is raised before the name is built from it: when it becomes 2, "smoke" is cloned
    // as "smoke2". The owner link makes StopSFX treat the clone as one of a group.
    ++present->instanceCount;
    std::snprintf(gClonedName, sizeof gClonedName, "%s%u", name, present->instanceCount);
    effect->SetName(gClonedName);
    // The result points at a shared buffer, so the next clone overwrites it; a caller that needs
    // the name longer must copy it.
    const char* result = gClonedName;
    if (!gTSFXManager->Register(gClonedName, effect)) {
        delete effect;
        TraceInfo("SFX ERROR: %s not loaded.", description ? description : "");
        result = nullptr;
    }
    TraceInfo("sfx cloned %s", gClonedName);
    return result;
}

void StartSFX(const char* name)
{
    TSFX* effect = gTSFXManager ? gTSFXManager->Find(name) : nullptr;
    // An effect that StopSFX only hid is still active, so visibility is tested too; otherwise it
    // could not be started again.
    if (effect && !(effect->active && effect->visible)) effect->SetActive(1);
}

void StopSFX(const char* name)
{
    TSFX* effect = gTSFXManager ? gTSFXManager->Find(name) : nullptr;
    if (!effect || !effect->active) return;
    // Clones and effects that have clones are hidden but stay active. Only an effect on its own is
    // really stopped.
    if (effect->instanceCount > 1 || effect->owner)
        effect->SetVisible(0);
    else
        effect->SetActive(0);
}

void Sparks(const char* podName, const char* name)
{
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("TScriptFncSFX.cpp: sparks() entity is NULL.");
        return;
    }
    auto* effect = new TSFX_Sparks(pod, name, gTScriptHost);
    char registered[kSFXNameSize];
    // The effect builds its own name, which is copied out first so that the lookup does not depend
    // on the object handed to the manager.
    std::snprintf(registered, sizeof registered, "%s", effect->GetName());
    RegisterAndStart(effect, registered);
}

void Damages(const char* podName, const char* name)
{
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("TScriptFncSFX.cpp: damages() entity is NULL.");
        return;
    }
    auto* effect = new TSFX_Damages(pod, name, gTScriptHost);
    char registered[kSFXNameSize];
    std::snprintf(registered, sizeof registered, "%s", effect->GetName());
    RegisterAndStart(effect, registered);
}

void Shadow(const char* podName, const char* name)
{
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("TScriptFncSFX.cpp: shadow() entity is NULL.");
        return;
    }
    // Tested before the shadow is created, so there is nothing to release when no manager exists.
    if (!gTSFXManager) return;
    const RwVector3 origin = gTEngine ? gTEngine->trackOrigin : RwVector3{0, 0, 0};
    auto* shadow = new TSFX_Shadow(name, gTEngine ? gTEngine->trackWorld : nullptr, origin, pod);
    char shadowName[kSFXNameSize];
    std::snprintf(shadowName, sizeof shadowName, "%s_shadow", EntityGetName(pod));
    const int accepted = gTSFXManager->RegisterShadow(shadowName, shadow);
    // The manager answers 1 for a shadow it did not take (invalid or a taken name).
    bool kept = false;
    for (uint32_t i = 0; i < gTSFXManager->shadowCount; ++i) kept = kept || gTSFXManager->shadows[i] == shadow;
    if (accepted && kept)
        shadow->SetActive(1);
    else
        delete shadow;
}

void EnvMap(const char* entityName, const char* texture)
{
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) {
        TraceError("TScriptFncSFX.cpp: envmap() entity is NULL.");
        return;
    }
    // While a race has a pod list, only the first player's entity gets the map; without one, any
    // entity does.
    if (RacePodList() && entity != RacePlayer1()) return;
    char name[kSFXNameSize];
    std::snprintf(name, sizeof name, "%s_envmap", EntityGetName(entity));
    RegisterAndStart(new TSFX_EnvMap(entity, texture), name);
}

void PodLight(const char* entityName)
{
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) {
        TraceError("TScriptFncSFX.cpp: light() entity is NULL.");
        return;
    }
    char name[kSFXNameSize];
    // The entity's name makes the effect's name unique per entity, so a second call for the same
    // one finds the name taken and starts nothing.
    std::snprintf(name, sizeof name, "%s_podlight", EntityGetName(entity));
    RegisterAndStart(new TSFX_PodLight(entity), name);
}

void BumpMap(const char* podName, const char* texture)
{
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("TScriptFncSFX.cpp: envmap() entity is NULL.");
        return;
    }
    // Changes the clump directly; no effect is registered, so StopSFX cannot undo it.
    ApplyBumpMapToClump(EntityGetClump(pod), texture);
}

void HideAtomic(const char* entityName, const char* atomicName, int hide)
{
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) {
        TraceError("TScriptFncSFX.cpp: HideAtomic() entity is NULL.");
        return;
    }
    RpClump* clump = EntityGetClump(entity);
    if (!clump || !atomicName) return;
    // RenderWare takes a plain function pointer, so the lambda cannot capture and its inputs
    // travel through this struct.
    struct Walk {
        const char* name;
        int hide;
    } walk{atomicName, hide};
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic* atomic, void* data) -> RpAtomic* {
            const auto* w = static_cast<const Walk*>(data);
            const char* name = RpAtomicGetName(atomic);
            // Returning the atomic keeps the walk going, so every atomic with this name is
            // handled, not just the first.
            if (!name || std::strcmp(name, w->name) != 0) return atomic;
            if (w->hide) {
                // Hiding takes the atomic out of its world while it stays in the clump, where a
                // later call can still find it.
                if (RpWorld* world = RpAtomicGetWorld(atomic)) RpWorldRemoveAtomic(world, atomic);
            } else if (gTEngine && !RpAtomicGetWorld(atomic)) {
                RpWorld* world = gGameState == 1 ? gTEngine->interfaceWorld : gTEngine->objectWorld;
                if (world) RpWorldAddAtomic(world, atomic);
            }
            return atomic;
        },
        &walk);
}

// Answers 1 when every pod got its arrow or there is no pod list, and 0 if even one was refused. A
// refusal does not stop the loop, so the other pods still get theirs.
int DisplayArrowOnPods()
{
    TKeyList* pods = RacePodList();
    if (!pods) return 1;
    int result = 1;
    for (TKeyListNode* node = pods->head; node; node = node->next) {
        auto* arrow = new TSFX_Arrow(static_cast<TEntity*>(node->value));
        char name[kSFXNameSize];
        std::snprintf(name, sizeof name, "%s", arrow->GetName());
        if (Listed(arrow, name))
            arrow->SetActive(1);
        else
            result = 0;
    }
    return result;
}

int DisplayFlagPos()
{
    if (!gTInterfaceGame || !gTInterfaceGame->flagMode) return 0;
    auto* marker = new TSFX_FlagPos;
    // The name is fixed, so only one marker can be listed at a time, and a call made while one
    // exists answers 0.
    if (!Listed(marker, "sfx_of_flagpos")) return 0;
    marker->SetActive(1);
    return 1;
}

void SetDefaultClipDistance(float distance)
{
    if (gTSFXManager) gTSFXManager->defaultDistance = distance;
}

}  // namespace EffectFnc
