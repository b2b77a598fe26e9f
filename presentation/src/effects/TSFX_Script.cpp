/*
 * Builds an effect from a script description and plays it as timed modifiers, child effects and
 * texture frames. init publishes the object in gCurrentSFXScript, has the script host run the
 * description, and then turns what the setters and Add methods have stored into a clump, bound
 * modifiers and registered children. Start rewinds the playback state, and Update turns frame time
 * into whole script frames, stepping modifiers and starting children that are due. Modifiers are
 * stepped in StepObject but applied once at the end of the stepping. The clump may be the effect's
 * own or the parent's, and ownClump decides whether it is added to the world, unhooked and
 * destroyed here.
 */
#include "presentation/effects/TSFX_Script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Script.h"
#include "presentation/effects/AtomicExtInfos.h"
#include "presentation/effects/TSFXManager.h"
#include "EffectWalks.h"

TSFX_Script* gCurrentSFXScript = nullptr;
int gSFXDescribing = 0;

namespace {

using sfxwalk::ForEachAtomic;
using sfxwalk::ForEachMaterial;

// The decimal key of the next modifier: modifiers of one sequence are filed
// under the running total of the durations added before them.
uint32_t gModifierCounter = 0;

TSFX_Modifier* ModifierOf(const TKeyListNode* node) { return static_cast<TSFX_Modifier*>(node->value); }

RpClump* AsClump(RwObject* object)
{
    return object && object->type == rpCLUMP ? reinterpret_cast<RpClump*>(object) : nullptr;
}

RwFrame* FrameOf(RwObject* object) { return object ? static_cast<RwFrame*>(object->parent) : nullptr; }

RpWorld* EffectWorld()
{
    if (!gTEngine) return nullptr;
    return gGameState == 1 ? gTEngine->interfaceWorld : gTEngine->objectWorld;
}

// Looping keys close their block when the next key is outside it.
bool EndsLoopBlock(const TKeyListNode* node)
{
    const TSFX_Modifier* m = ModifierOf(node);
    if (!node->next) return true;
    // With keys A and B of loop 1 followed by a plain key C, B closes the block and A does not.
    // Meant for looping keys only, so callers check loopCount first.
    const TSFX_Modifier* next = ModifierOf(node->next);
    return next->loopCount == 0 || next->loopId != m->loopId;
}

TKeyListNode* LoopStart(TKeyListNode* node)
{
    if (ModifierOf(node)->loopCount == 0) return node;
    while (node->previous && ModifierOf(node->previous)->loopCount != 0) node = node->previous;
    return node;
}

}  // namespace

// The placeholder names stored here are markers: init compares the mesh and entity names with
// theirs to see whether the description gave one.
TSFX_Script::TSFX_Script(const char* effectName, TScriptHost* host, const char* description) : scriptHost(host)
{
    SetName(effectName);
    CopySFXName(descriptionName, sizeof descriptionName, description);
    CopySFXName(meshName, sizeof meshName, kSFXNoClump);
    CopySFXName(entityName, sizeof entityName, kSFXNoEntity);
    CopySFXName(envMapTextureName, sizeof envMapTextureName, "no envmap");
    CopySFXName(currentObjectName, sizeof currentObjectName, kSFXAllAtomics);
    CopySFXName(secondPassTextureName, sizeof secondPassTextureName, "no map");
    visible = 1;
    valid = 1;
}

TSFX_Script::~TSFX_Script()
{
    if (gCurrentSFXScript == this) gCurrentSFXScript = nullptr;
    if (clump && ownClump) {
        RemoveClumpFromWorld(nullptr, clump);
        RpClumpDestroy(clump);
    }
    clump = nullptr;
    for (Child& child : children_)
        if (child.effect && !child.effect->registered) delete child.effect;
    // Each modifier is freed through this list alone, since the sequences in the object tables
    // only point to them.
    for (TSFX_Modifier* modifier : modifiers_) delete modifier;
    for (ObjectTable* object : objects_) delete object;
    for (RwTexture* texture : textureFrames)
        if (texture) RwTextureDestroy(texture);
    for (TKeyListNode* node = objectSettings.head; node; node = node->next)
        delete static_cast<RpAtomicExtInfos*>(node->value);
}

void TSFX_Script::SetMesh(const char* name) { CopySFXName(meshName, sizeof meshName, name); }

void TSFX_Script::SetChildMesh(const char* mesh, const char* atomicName)
{
    CopySFXName(meshName, sizeof meshName, mesh);
    CopySFXName(childAtomicName, sizeof childAtomicName, atomicName);
    // The atomic is only named here. init looks it up in the parent's clump, once the parent is
    // settled, and fails if it isn't there.
    childAtomic = nullptr;
    childMesh = 1;
}

void TSFX_Script::SetEntityName(const char* name)
{
    CopySFXName(entityName, sizeof entityName, name);
    entityGiven = 1;
}

// Finds or creates the settings of the atomic named last by SetObject, or of all atomics before
// the first such call. Returns null when the list refuses the key, and the setters then do
// nothing.
RpAtomicExtInfos* TSFX_Script::CurrentObjectSettings()
{
    const uint64_t key = NameKey(0, currentObjectName);
    if (TKeyListNode* node = objectSettings.Find(key)) return static_cast<RpAtomicExtInfos*>(node->value);
    auto* record = new RpAtomicExtInfos(AtomicExtInfosInitial());
    if (!objectSettings.Add(key, record)) {
        delete record;
        return nullptr;
    }
    return record;
}

// Selects the atomic for the render mode, sprite and scale setters, which therefore have to follow
// this call. Naming an atomic again puts these three settings back to their defaults.
void TSFX_Script::SetObject(const char* name)
{
    CopySFXName(currentObjectName, sizeof currentObjectName, name);
    if (RpAtomicExtInfos* record = CurrentObjectSettings()) {
        record->facing = 0;
        record->blendKind = 0;
        record->scale = RwVector3{1, 1, 1};
    }
}

void TSFX_Script::SetRenderMode(uint8_t mode)
{
    if (RpAtomicExtInfos* record = CurrentObjectSettings()) record->blendKind = mode;
}

void TSFX_Script::SetSprite(int32_t value)
{
    if (RpAtomicExtInfos* record = CurrentObjectSettings()) record->facing = value;
}

void TSFX_Script::SetObjectScale(float x, float y, float z)
{
    if (RpAtomicExtInfos* record = CurrentObjectSettings()) record->scale = RwVector3{x, y, z};
}

// Applies to modifiers added from now on, until called again; a count of 0 ends the looping block.
void TSFX_Script::SetLoopFrames(uint32_t count, uint32_t id)
{
    loopCount = count;
    loopId = id;
}

TSFX_Script::ObjectTable* TSFX_Script::FindObject(uint64_t key)
{
    for (ObjectTable* object : objects_)
        if (object->key == key) return object;
    return nullptr;
}

TSFX_Script::ObjectTable* TSFX_Script::ObjectFor(uint64_t key)
{
    if (ObjectTable* object = FindObject(key)) return object;
    auto* object = new ObjectTable;
    object->key = key;
    objects_.push_back(object);
    return object;
}

// Files the modifier under its atomic's name and its kind, with the current loop settings. The
// kind indexes the sequences directly and must lie between 0 and kSFXSequences - 1. Ownership
// passes to the script, and the modifier becomes the one that the SetModifier calls change.
int TSFX_Script::AddModifier(int kind, int32_t duration, TSFX_Modifier* modifier)
{
    if (!modifier) return 0;
    modifiers_.push_back(modifier);  // owned whether or not its key was free
    ObjectTable* object = ObjectFor(modifier->objectKey);
    modifier->duration = duration;
    // The cast makes an unsigned 0xFFFFFFFF into -1, which StepObject never counts down, so such a
    // loop has no end.
    modifier->loopCount = static_cast<int32_t>(loopCount);
    modifier->loopId = static_cast<int32_t>(loopId);
    char key[16];
    std::snprintf(key, sizeof key, "%u", gModifierCounter);
    object->sequences[kind].Add(NameKey(0, key), modifier);
    gModifierCounter += static_cast<uint32_t>(duration);
    lastModifier = modifier;
    return 1;
}

void TSFX_Script::SetModifierColor(uint8_t r, uint8_t g, uint8_t b)
{
    if (!lastModifier) return;
    const uint8_t rgb[3] = {r, g, b};
    // Both colours are set, so an Apply before the first Step already shows the key colour. The
    // fourth component belongs to alpha.
    for (int i = 0; i < 3; ++i) lastModifier->keyColour[i] = lastModifier->currentColour[i] = rgb[i];
}

void TSFX_Script::SetModifierAlpha(float value)
{
    if (lastModifier) lastModifier->keyAlpha = value;
}

void TSFX_Script::SetModifierVector(float x, float y, float z)
{
    if (!lastModifier) return;
    lastModifier->rate[0] = x;
    lastModifier->rate[1] = y;
    lastModifier->rate[2] = z;
}

// Returns 0 without taking the child when its detail is below the manager's level or it is
// invalid; the script owns the child only after a 1.
int TSFX_Script::AddSubSFX(int32_t start, TSFX_Object* child, int32_t detail)
{
    const uint8_t managerDetail = gTSFXManager ? gTSFXManager->detailLevel : 0;
    if (!child || detail < managerDetail || !child->valid) return 0;
    child->startFrame = start;
    // Room for both names and the number: SetName keeps what fits.
    char childName[2 * kSFXNameSize + 12];
    // The number is the count of children before this one: script "boom" with one child already
    // gives the next child "smoke" the name "boom_smoke1".
    std::snprintf(childName, sizeof childName, "%s_%s%u", owner ? owner->GetName() : GetName(), child->GetName(),
                  static_cast<unsigned>(children_.size()));
    child->SetName(childName);
    // The key comes from GetName, not from the buffer, because SetName may have shortened the
    // text.
    children_.push_back(Child{NameKey(0, child->GetName()), child});
    return 1;
}

void TSFX_Script::SetEnvMapTexture(const char* name)
{
    CopySFXName(envMapTextureName, sizeof envMapTextureName, name);
    envMapOn = 1;
}

void TSFX_Script::EnableMultiPassUV(const char* name)
{
    secondPassOn = 1;
    CopySFXName(secondPassTextureName, sizeof secondPassTextureName, name);
}

int TSFX_Script::AddTextureOffset(const char* objectName, uint32_t offset)
{
    // The offset itself is stored in the pointer, so there is nothing to free. An offset of 0 is a
    // null value, and readers must test the node instead.
    return textureOffsets.Add(NameKey(0, objectName), reinterpret_cast<void*>(static_cast<uintptr_t>(offset))) ? 1
                                                                                                              : 0;
}

void TSFX_Script::SetTextureFrame(int index, RwTexture* texture)
{
    if (index < 0 || index >= kSFXTextureFrames) return;
    // The new reference is taken before the old one is dropped, so setting the same texture again
    // can't destroy it.
    if (texture) ++texture->refCount;
    if (textureFrames[index]) RwTextureDestroy(textureFrames[index]);
    textureFrames[index] = texture;
}

RpClump* TSFX_Script::Target() const { return clump ? clump : AsClump(parent); }

void TSFX_Script::init()
{
    if (!valid) return;
    gCurrentSFXScript = this;
    // Kept as a counter rather than a flag, so a description that leads to another one doesn't end
    // the outer one early.
    ++gSFXDescribing;
    const int described = ScriptHostDescribeEffect(scriptHost, descriptionName);
    --gSFXDescribing;
    // The description itself may clear valid, so it is tested again after the call.
    if (!described || !valid) {
        valid = 0;
        return;
    }
    if (std::strcmp(meshName, kSFXNoClump) != 0) {
        if (owner) {
            // An instance of an effect already present clones that effect's clump instead of
            // reading the file again.
            clump = owner->GetClump() ? RpClumpClone(owner->GetClump()) : nullptr;
        } else {
            const char* previous = RwImageGetPath();
            char saved[256];
            CopySFXName(saved, sizeof saved, previous);
            clump = LoadClumpFile(meshName, "SFX\\");
            RwImageSetPath(saved);
        }
        if (!clump) {
            valid = 0;
            return;
        }
        ForEachAtomic(clump, [this](RpAtomic* atomic) { RpAtomicSetExtInfosEffect(atomic, this); });
        ownClump = 1;
    }
    if (std::strcmp(entityName, kSFXNoEntity) != 0) {
        if (TEntity* entity = GetEntityByName(entityName))
            if (RpClump* entityClump = EntityGetClump(entity)) parent = &entityClump->object;
    }
    if (childMesh) {
        childAtomic = nullptr;
        ForEachAtomic(AsClump(parent), [this](RpAtomic* atomic) {
            const char* name = RpAtomicGetName(atomic);
            if (name && std::strcmp(name, childAtomicName) == 0) childAtomic = atomic;
        });
        if (!childAtomic) {
            TraceInfo("in script %s : atomic %s not found in the clump.", GetName(), childAtomicName);
            valid = 0;
            return;
        }
    }
    RpClump* target = Target();
    for (ObjectTable* object : objects_)
        for (int k = 0; k < kSFXSequences; ++k) {
            // Modifiers were created while the description ran, before the clump was known, so
            // they are bound only now.
            for (TKeyListNode* node = object->sequences[k].head; node; node = node->next)
                ModifierOf(node)->AttachToClump(target);
            object->current[k] = object->sequences[k].head;
        }
    // Update stops at the first child that is not due, so the list must be in order of start
    // frame. The stable sort keeps children with equal starts in the order they were added.
    std::stable_sort(children_.begin(), children_.end(),
                     [](const Child& a, const Child& b) { return a.effect->startFrame < b.effect->startFrame; });
    for (Child& child : children_) {
        TSFX_Object* effect = child.effect;
        effect->parent = childMesh ? parent : clump ? &clump->object : parent;
        if (clump) effect->clump = clump;
        effect->clipping = clipping;
        effect->clipDistance = clipDistance;
        if (gTSFXManager) {
            if (TSFX* present = gTSFXManager->Find(effect->GetName())) {
                // An effect of this name is already there: it becomes the owner, and the child
                // takes its instance count as a suffix, so "boom_smoke1" with a count of 2 becomes
                // "boom_smoke12". The stored key has to follow the new name.
                effect->owner = present;
                ++present->instanceCount;
                char renamed[kSFXNameSize + 12];  // SetName keeps what fits
                std::snprintf(renamed, sizeof renamed, "%s%u", effect->GetName(), present->instanceCount);
                effect->SetName(renamed);
                child.key = NameKey(0, effect->GetName());
            }
        }
        if (!gTSFXManager || !gTSFXManager->Register(effect->GetName(), effect)) {
            // A refused child has no other owner. Its slot is set to null rather than erased, so
            // every later loop over the children tests for null.
            delete effect;
            child.effect = nullptr;
        }
    }
    nextChild_ = 0;
    if (envMapOn) {
        RwFrame* lightFrame = gTEngine && gTEngine->directionalLight ? RpLightGetFrame(gTEngine->directionalLight) : nullptr;
        ApplyEnvMapToClump(target, envMapTextureName, lightFrame);
    }
    if (target && (wholeClumpTexture || textureFrameCount > 0)) {
        // The order matters: save the effects, copy the shared record before another save replaces
        // it, then strip them from the materials.
        ClumpMaterialEffects(target, 1);
        savedMaterialEffect_ = gSFXMaterialEffectStore;
        ClumpMaterialEffects(target, 0);
        RwTexture* own = nullptr;
        ForEachAtomic(target, [&own](RpAtomic* atomic) {
            ForEachMaterial(atomic->geometry, [&own](RpMaterial* material) {
                if (material->texture) own = material->texture;
            });
        });
        // The clump's own texture goes into the slot after the last frame while the count stays
        // the same. With 4 frames it sits in slot 4, and the cycle modulo 4 never shows it.
        if (textureFrameCount < kSFXTextureFrames) SetTextureFrame(textureFrameCount, own);
    }
    const TKeyListNode* common = objectSettings.Find(NameKey(0, kSFXAllAtomics));
    ForEachAtomic(target, [this, common](RpAtomic* atomic) {
        const char* name = RpAtomicGetName(atomic);
        const TKeyListNode* node = name ? objectSettings.Find(NameKey(0, name)) : nullptr;
        // An atomic without settings of its own takes the common ones; an unnamed atomic gets
        // neither and keeps its present blend.
        if (!node && name) node = common;
        uint32_t blend = 0;
        if (node) {
            const auto* record = static_cast<const RpAtomicExtInfos*>(node->value);
            RpAtomicSetExtInfosBlendMode(atomic, static_cast<uint8_t>(record->blendKind));
            RpAtomicSetExtInfosSprite(atomic, record->facing);
            RpAtomicSetExtInfosScale(atomic, record->scale.x, record->scale.y, record->scale.z);
            blend = static_cast<uint32_t>(record->blendKind);
        } else if (const RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic)) {
            blend = static_cast<uint32_t>(ext->blendKind);
        }
        // A clump owned by the effect gets the callback on each atomic. A borrowed clump keeps its
        // own callbacks unless a blend mode asks for another.
        if (ownClump)
            InstallAtomicRenderCallback(atomic, 4);
        else if (blend)
            InstallAtomicRenderCallback(atomic, 16);
    });
    // Only an owned clump is hung up, since a borrowed one already has its place in the frame
    // tree. The identity transform makes it follow the hook exactly.
    if (clump && ownClump) {
        RwFrame* clumpFrame = RpClumpGetFrame(clump);
        RwFrame* hook = childMesh ? RpAtomicGetFrame(childAtomic) : FrameOf(parent);
        if (hook && clumpFrame) {
            RwFrameSetIdentity(clumpFrame);
            RwFrameAddChild(hook, clumpFrame);
        }
    }
    // Set last, so that a return on failure further up leaves Start without effect.
    ready = 1;
}

void TSFX_Script::RestartSequences()
{
    for (ObjectTable* object : objects_) {
        for (int k = 0; k < kSFXSequences; ++k) object->current[k] = object->sequences[k].head;
        object->frameCounter = 0;
    }
    nextChild_ = 0;
}

void TSFX_Script::Start()
{
    if (!ready) return;
    if (clump && ownClump) AddClumpToWorld(EffectWorld(), clump);
    objectFrameCounter = 0;
    // With pendingStep at 0 the first Update only advances the clock; stepping begins once a whole
    // frame has built up.
    clockTime = framesThisTick = lastStepTime = pendingStep = 0;
    currentTextureFrame = 0;
    textureClock = 0;
    textureAnimationStopped = wholeClumpTexture;
    RestartSequences();
    if (textureFrameCount > 0) ShowTextureFrame();
}

// Advances the object's sequences by one frame and returns true when one of them moved to another
// key. A key of 3 frames gets counts 0, 1 and 2; at 3 the next key is stepped with count 0, and
// Update then goes on from 1.
bool TSFX_Script::StepObject(ObjectTable& object)
{
    bool moved = false;
    for (int k = 0; k < kSFXSequences; ++k) {
        TKeyListNode* node = object.current[k];
        if (!node) continue;
        TSFX_Modifier* m = ModifierOf(node);
        uint32_t count = objectFrameCounter;
        if (static_cast<int64_t>(count) >= m->duration) {
            m->Reset();
            if (m->loopCount != 0 && EndsLoopBlock(node)) {
                // The start is looked up before the count drops, because LoopStart returns the key
                // itself once its count is 0. A single key with a count of 2 plays three times.
                TKeyListNode* start = LoopStart(node);
                if (m->loopCount > 0) --m->loopCount;
                node = start;
            } else {
                node = node->next;
            }
            object.current[k] = node;
            moved = true;
            if (!node) continue;
            // The next key takes this frame: a key of d frames steps with
            // counts 0 to d - 1.
            m = ModifierOf(node);
            count = 0;
            // A key without length is not stepped, which keeps Step from dividing by a zero
            // duration; the next frame moves past it.
            if (m->duration <= 0) continue;
        }
        // The last key of a looping block blends towards the block's first key, so the loop closes
        // without a jump. The last key of a plain sequence has no target and holds its value.
        TSFX_Modifier* target = nullptr;
        if (m->loopCount != 0 && EndsLoopBlock(node))
            target = ModifierOf(LoopStart(node));
        else if (node->next)
            target = ModifierOf(node->next);
        m->Step(count, target);
        // Listed once however many steps are made, so Update applies each modifier a single time
        // with its final value.
        if (std::find(pending_.begin(), pending_.end(), m) == pending_.end()) pending_.push_back(m);
    }
    return moved;
}

uint32_t TSFX_Script::Update(uint32_t)
{
    if (!valid) return 0;
    if (pendingStep >= 1) {
        const uint32_t whole = static_cast<uint32_t>(pendingStep) % 65536u;
        // An instance with an owner leaves its modifiers alone. A cloned clump shares geometry
        // with its source, so the owner's changes to materials and texture coordinates show here
        // too.
        if (!owner) {
            for (ObjectTable* object : objects_) {
                objectFrameCounter = object->frameCounter;
                for (uint32_t i = 0; i < whole; ++i)
                    objectFrameCounter = StepObject(*object) ? 1 : objectFrameCounter + 1;
                object->frameCounter = objectFrameCounter;
            }
            for (TSFX_Modifier* m : pending_) m->Apply();
            pending_.clear();
        }
        // nextChild_ keeps its place between Updates, so each child is handled once until
        // RestartSequences rewinds it.
        for (; nextChild_ < children_.size(); ++nextChild_) {
            Child& child = children_[nextChild_];
            if (!child.effect) continue;
            if (static_cast<float>(child.effect->startFrame) > clockTime) break;
            if (gTSFXManager && gTSFXManager->Register(child.effect->GetName(), child.effect)) {
                child.effect->SetActive(1);
            } else {
                delete child.effect;
                child.effect = nullptr;
            }
        }
        if (textureFrameCount > 0 && !textureAnimationStopped) {
            textureClock += pendingStep;
            uint32_t frame = static_cast<uint32_t>(textureClock);
            // With 4 frames, clock 9 shows frame 1 when looping. Otherwise it stays on frame 3 and
            // the animation stops.
            if (textureLoop) {
                frame %= textureFrameCount;
            } else if (frame >= textureFrameCount) {
                frame = textureFrameCount - 1u;
                textureAnimationStopped = 1;
            }
            currentTextureFrame = frame;
        }
        // Only whole frames are used up: a clock of 1.2 with 1.2 pending sets this to 1.0, so 0.2
        // carries over into the next step.
        lastStepTime = clockTime - (pendingStep - std::floor(pendingStep));
    }
    framesThisTick = static_cast<float>(frameRate) * gFrameTime;
    clockTime += framesThisTick;
    pendingStep = clockTime - lastStepTime;
    // An endFrame of 0 or less means no end; otherwise the effect reports 0 once the clock reaches
    // it.
    return endFrame <= 0 || clockTime < static_cast<float>(endFrame) ? 1 : 0;
}

void TSFX_Script::ShowTextureFrame()
{
    RpClump* target = Target();
    // The zero check also protects the modulo below.
    if (!target || textureFrameCount == 0) return;
    ForEachAtomic(target, [this](RpAtomic* atomic) {
        RwTexture* texture = nullptr;
        if (wholeClumpTexture) {
            texture = textureFrames[currentTextureFrame % kSFXTextureFrames];
        } else {
            const char* name = RpAtomicGetName(atomic);
            const TKeyListNode* node = name ? textureOffsets.Find(NameKey(0, name)) : nullptr;
            if (!node) return;
            const auto offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->value));
            // Offsets let atomics show different frames at the same moment: offset 1 at frame 3 of
            // 4 shows texture 0. An atomic without an entry keeps its texture.
            texture = textureFrames[(offset + currentTextureFrame) % textureFrameCount];
        }
        if (!texture) return;
        ForEachMaterial(atomic->geometry, [texture](RpMaterial* material) {
            if (material->texture != texture) RpMaterialSetTexture(material, texture);
        });
    });
}

void TSFX_Script::Render(RwFrame*)
{
    if (valid && Target() && textureFrameCount > 0) ShowTextureFrame();
}

void TSFX_Script::Stop()
{
    if (!objects_.empty()) {
        ObjectTable* first = objects_.front();
        for (int k = 0; k < kSFXSequences; ++k)
            if (first->current[k]) ModifierOf(first->current[k])->Reset();
    }
    for (Child& child : children_)
        if (child.effect && child.effect->registered) child.effect->SetActive(0);
    // The clump leaves the world but is kept, so Start can show it again.
    if (clump && ownClump) RemoveClumpFromWorld(nullptr, clump);
}

// Unhooks the effect's own clump from the frame it hangs under, so the parent's frame tree can go
// away without taking this one along.
void TSFX_Script::Detach()
{
    if (clump && ownClump && parent) {
        RwFrame* frame = RpClumpGetFrame(clump);
        if (frame && frame->object.parent) RwFrameRemoveChild(frame);
    }
}

// Changes the parent pointers of the script and its children only; the clump's frame stays where
// init hung it.
void TSFX_Script::SetParentAtomic(RwObject* object)
{
    parent = object;
    for (Child& child : children_)
        if (child.effect) child.effect->parent = object;
}

void TSFX_Script::SetVisible(uint32_t flag)
{
    for (Child& child : children_)
        if (child.effect) child.effect->SetVisible(flag);
    visible = flag;
}

bool TSFX_Script::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return TSFX::TiedTo(entity, entityClump) || (entityClump && childAtomic && childAtomic->clump == entityClump);
}

void TSFX_Script::Untie()
{
    TSFX::Untie();
    // Forgets the atomic together with the base class ties, so TiedTo no longer reads the clump it
    // belonged to.
    childAtomic = nullptr;
}
