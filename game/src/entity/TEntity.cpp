// The entity's construction and loading, destruction, visibility, position
// history, physics following, script and animation updates.
#include "game/entity/TEntity.h"

#include <cstdio>
#include <string>

#include "EntityText.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "game/engine/TRwObject.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityTrigger.h"
#include "game/main/GameTick.h"
#include "game/track/TTrack.h"

using entitytext::WithoutLast;

namespace {

// Script suffixes of the game states 2 to 14.
const char* const kModeSuffixes[] = {"A", "L", "C", "P", "G", "AD", "AT", "AF", "AR", "CD", "CT", "CF", "CR"};
constexpr int kFirstSuffixState = 2;

const char* ModeSuffix()
{
    // State 2 gives index 0 and "A", state 14 gives index 12 and "CR". States 0, 1 and 15 fall
    // outside the table and fail the range test below.
    const int index = gGameState - kFirstSuffixState;
    return index >= 0 && index < static_cast<int>(std::size(kModeSuffixes)) ? kModeSuffixes[index] : "";
}

const char* TrackName() { return gTrack ? gTrack->name : nullptr; }

// "OBJETS3D\" and the track's sub-folder (for track objects and triggers).
std::string TrackObjectFolder()
{
    const char* track = TrackName();
    // Without a track the path stops at the common folder, since a null name cannot be joined to a
    // string.
    return track ? std::string("OBJETS3D\\") + track + "\\" : std::string("OBJETS3D\\");
}

// Each folder ends in a backslash because callers append the file name directly. An unlisted type
// gets an empty path.
std::string ModelFolder(uint8_t type, const char* modelFile)
{
    switch (type) {
    case kEntityTrackObject:
    case kEntityTrigger: return TrackObjectFolder();
    case kEntityPod: return "PODS\\" + WithoutLast(modelFile, 4) + "\\";
    // Seven characters go, three more than the extension: a file called "Canyon_bg.dff" would give
    // "CIRCUITS\Canyon\".
    case kEntityPlain: return "CIRCUITS\\" + WithoutLast(modelFile, 7) + "\\";
    case kEntityInterfaceObject: return "INTERFACES\\";
    case kEntityBonus: return "BONUS\\";
    case kEntityMissile: return "MISSILES\\";
    default: return {};
    }
}

// Render modes of the entities' atomics.
int32_t RenderMode(uint8_t type)
{
    switch (type) {
    case kEntityInterfaceObject: return kRenderMenuSorted;
    case kEntityPod: return kRenderEffect;
    case kEntityBonus: return kRenderFacing;
    default: return kRenderPlain;
    }
}

// Pods and interface objects keep a cache record each: their key joins the
// model file and the entity name.
uint64_t ModelKey(uint8_t type, const char* modelFile, const char* name)
{
    // The other types are keyed by file alone, so two bonuses with the same model find the same
    // record and the second gets a clone.
    if (type != kEntityPod && type != kEntityInterfaceObject) return NameKey(0, modelFile);
    const std::string joined = std::string(modelFile) + "_" + (name ? name : "");
    return NameKey(0, joined.c_str());
}

std::string WithExtension(const std::string& path, const char* extension)
{
    // Only the three letters after the dot are dropped, so the extension is passed without one:
    // "A.dff" with "COL" gives "A.COL".
    return WithoutLast(path.c_str(), 3) + extension;
}

// The index is that of the parameter set in BuildPodPhysics, so the order must match the track
// types' numbering. The loop there starts at 1, set 0 being the default.
const char* const kTrackTypeWords[kPodParamSets] = {"", "_TubeInt", "_TubeExt", "_TubeOuv", "_LoopInt", "_LoopInv",
                                                    "_LoopExt"};

}  // namespace

void EntityModelFolder(uint8_t type, const char* modelFile, char* folder, size_t size)
{
    // A folder longer than the buffer is cut, and the result is still terminated as long as `size`
    // is not 0.
    std::snprintf(folder, size, "%s", ModelFolder(type, modelFile).c_str());
}

bool IsPlayerPod(const TEntity* entity)
{
    // The test for a null entity matters: without it null would match an empty player slot and
    // count as a player's pod.
    if (!entity || !gTEntityManager) return false;
    return entity == gTEntityManager->player1 || entity == gTEntityManager->localPlayer2;
}

TEntity::TEntity(uint8_t entityType, const char* entityName, const char* entityModel, const char* entityScript,
                 uint16_t entityFlags)
{
    visible = 1;
    segmentTest = 1;
    animDone = 1;
    type = entityType;

    const std::string folder = ModelFolder(type, entityModel);
    std::string texturePath;
    if (type == kEntityTrackObject)
        texturePath = "OBJETS3D\\TEXTURES\\";
    else if (type == kEntityPlain)
        texturePath = "CIRCUITS\\TEXTURES\\";
    else
        texturePath = folder + "TEXTURES\\";
    // The image path is global and is searched while a model's textures are read, so it has to be
    // set before LoadModel.
    RwImageSetPath(texturePath.c_str());
    const std::string modelPath = folder + (entityModel ? entityModel : "");

    // The entity keeps its own copies, freed in the destructor. They are set before the steps
    // below because LoadModel, FindScript and BuildPhysics read them from the members.
    name = entitytext::Copy(entityName);
    scriptName = entitytext::Copy(entityScript);
    modelFile = entitytext::Copy(entityModel);
    flags = entityFlags;

    if (modelFile && type <= kEntityMissile) LoadModel(folder.c_str(), modelPath.c_str());
    // The background stays out of the worlds here, as it does in SetVisible and the destructor;
    // the three tests must agree.
    if (clump && type != kEntityPlain) {
        if (RpWorld* world = EntityWorld()) AddClumpToWorld(world, clump);
        InstallClumpRenderCallback(clump, RenderMode(type));
    }
    if (type == kEntityPod && gTrack) ++gTrack->podEntitiesCreated;

    visible = 1;
    script = nullptr;
    if (scriptName) {
        std::string scriptFolder;
        switch (type) {
        case kEntityPod:
        case kEntityPlain: scriptFolder = folder; break;
        case kEntityBonus: scriptFolder = "BONUS\\"; break;
        case kEntityMissile: scriptFolder = "MISSILES\\"; break;
        case kEntityInterfaceObject: scriptFolder = "INTERFACES\\"; break;
        case kEntityTrackObject:
        case kEntityTrigger:
            scriptFolder = TrackName() ? std::string("SCRIPTS\\") + TrackName() + "\\" : std::string("SCRIPTS\\");
            break;
        default: scriptFolder = "SCRIPTS\\"; break;
        }
        FindScript(scriptFolder.c_str());
    }

    // Physics comes after the model because a pod or missile takes its starting pose from the
    // clump's frame. Both can still be built when the model failed to load, with an identity pose.
    BuildPhysics(modelPath.c_str());
    damageMult = 1;
}

// Gives the entity its clump by one of three ways: a clone of the cached clump, a fresh read into
// a record that lost its clump, or a new record. On failure it returns with `clump` still null,
// and the rest of the entity has to cope with that.
void TEntity::LoadModel(const char* folder, const char* fullPath)
{
    if (!gTEngine) return;
    const uint64_t key = ModelKey(type, modelFile, name);
    TRwObject* record = nullptr;
    if (TKeyListNode* node = gTEngine->modelCache.Find(key)) {
        record = static_cast<TRwObject*>(node->value);
        if (record->clump) {
            lods[0] = RpClumpClone(record->clump);
            // Leaving before the use count is raised keeps the count right: the destructor of an
            // entity without a clump does not lower it.
            if (!lods[0]) return;
            sharedModel = 1;
        } else {
            // The entity that used the loaded clump is gone while clones of it
            // live on: the model is read again and this entity uses it itself.
            TRwObject fresh(modelFile, fullPath, type == kEntityInterfaceObject, 0);
            if (!fresh.clump) return;
            record->clump = fresh.clump;
            // The clump now belongs to the record. Clearing the pointer keeps the temporary's
            // destructor, at the end of this block, from taking it along.
            fresh.clump = nullptr;
            lods[0] = record->clump;
        }
        ++record->useCount;
    } else {
        record = new (std::nothrow) TRwObject(modelFile, fullPath, type == kEntityInterfaceObject, 0);
        if (!record) return;
        // A record that did not get into the cache would have no owner, so it is deleted here and
        // the entity goes without a model.
        if (!record->clump || !gTEngine->modelCache.Add(key, record)) {
            delete record;
            return;
        }
        lods[0] = record->clump;
    }
    model = record;
    CheckClumpAtomics(lods[0]);
    const RwVector3 origin = GetFrameLTM(RpClumpGetFrame(lods[0]))->pos;
    // The whole history starts at the model's place, so that the first comparison of old and new
    // positions sees no jump from the origin.
    position[0] = position[1] = position[2] = origin;
    lodCount = 1;
    clump = lods[0];
    // A clone has level 0 only; the detail levels are loaded just for the entity that uses the
    // record's own clump.
    if (sharedModel) return;
    const std::string base = WithoutLast(modelFile, 4);
    // Slot 0 is the full model, so "Foo.dff" looks for Foo_LOD1.dff, then Foo_LOD2.dff. The first
    // missing file ends the search: a level 3 without a level 2 is not loaded.
    while (lodCount < kEntityLodSlots) {
        char levelFile[300];
        std::snprintf(levelFile, sizeof levelFile, "%s_LOD%d.dff", base.c_str(), static_cast<int>(lodCount));
        RpClump* level = LoadClumpFile(levelFile, folder);
        if (!level) break;
        lods[lodCount++] = level;
    }
}

// Takes the first candidate whose .lua file opens: the name with the game state's suffix, the
// plain name, then the model's name without extension. Script "Door" in state 4 tries DoorC.lua,
// Door.lua, then the model's.
void TEntity::FindScript(const char* folder)
{
    const std::string suffixed = std::string(scriptName) + ModeSuffix();
    std::string candidates[3] = {suffixed, scriptName, {}};
    int count = 2;
    if (modelFile) candidates[count++] = WithoutLast(modelFile, 4);
    for (int i = 0; i < count; ++i) {
        if (!entitytext::FileOpens(folder + candidates[i] + ".lua")) continue;
        // The search ends at the first file found, even when there is no script host or the object
        // could not be created; `script` is then null.
        script = gTScriptHost ? ScriptHostCreateScriptObject(gTScriptHost, candidates[i].c_str(), folder) : nullptr;
        return;
    }
}

void TEntity::BuildPhysics(const char* modelPath)
{
    if (type == kEntityPod) {
        BuildPodPhysics(modelPath);
        return;
    }
    if (type == kEntityMissile) {
        BuildMissilePhysics();
        return;
    }
    if (!clump || type == kEntityPlain) return;
    const std::string collisionPath = WithExtension(modelPath, "COL");
    // The collision file decides whether an ordinary entity is physical: without it neither the
    // flag nor the body is set, and the entity is only drawn.
    if (!entitytext::FileOpens(collisionPath) || !gTPhyManager) return;
    flags |= kEntityPhysical;
    TPhyObjectParams* params = PhyObjectParamsCreate();
    if (!params) return;
    const std::string paramPath = WithExtension(collisionPath, "INI");
    // A missing parameter file is only traced; the body is still made, with the set as
    // PhyObjectParamsCreate left it.
    if (!ReadObjectParams(paramPath.c_str(), params))
        TraceError("Le fichier %s n'a pas ete trouve. DANGER!!!", paramPath.c_str());
    PhyObjectParamsSetName(params, name);
    phys = PhyObjectCreate(params, collisionPath.c_str(), gTPhyManager, this);
    PhyObjectParamsDestroy(params);
}

// Builds one parameter set per track type, then the body. A computer pod takes its base values and
// collision shape from the common Pod_IA files and reads its own files on top through
// ReadPodTrackTypeParams; a human's pod uses its own files throughout.
void TEntity::BuildPodPhysics(const char* modelPath)
{
    // Set ahead of the early returns, so a pod can carry this flag and still have a null `phys`.
    flags |= kEntityPhysical;
    if (!modelFile || !gTPhyManager) return;
    const bool computer = (flags & kEntityComputer) != 0;
    const std::string own = WithExtension(modelPath, "INI");
    const std::string defaults = "PODS\\TPhyPodParams.ini";
    // Starting with nulls lets the failure path below tell the sets already made from those never
    // reached.
    TPhyPodParams* sets[kPodParamSets] = {};
    for (TPhyPodParams*& set : sets) {
        set = PhyPodParamsCreate();
        if (!set) {
            for (TPhyPodParams* made : sets)
                if (made) PhyPodParamsDestroy(made);
            return;
        }
    }
    // Reads a file into the default set with the fall-back to the pods' defaults.
    auto readDefault = [&](const std::string& file, uint32_t (*read)(const char*, TPhyPodParams*)) {
        if (read(file.c_str(), sets[0])) return;
        TraceError("Le fichier %s ne peut pas etre loade pour les pptes physiques du pod, chargement du fichier par "
                   "defaut.",
                   file.c_str());
        if (!read(defaults.c_str(), sets[0]))
            TraceError("Pas de fichier par défaut pour le pod nommé %s. DANGER!!!!!!!",
                       name ? name : "");
    };
    readDefault(computer ? std::string("PODS\\Pod_IA.INI") : own, ReadPodParams);
    // Must follow the Pod_IA read, since the values read later replace the earlier ones.
    if (computer) readDefault(own, ReadPodTrackTypeParams);
    // A track type without a file of its own keeps the default set.
    const std::string base = computer ? std::string("PODS\\Pod_IA") : WithoutLast(modelPath, 4);
    const std::string ownBase = WithoutLast(modelPath, 4);
    for (int i = 1; i < kPodParamSets; ++i) {
        // The copy comes before the reads, or it would wipe them out. For set 1 of a computer pod
        // the layers are the default set, PODS\Pod_IA_TubeInt.INI, then the pod's own _TubeInt
        // file.
        PhyPodParamsCopy(sets[i], sets[0]);
        ReadPodParams((base + kTrackTypeWords[i] + ".INI").c_str(), sets[i]);
        if (computer) ReadPodTrackTypeParams((ownBase + kTrackTypeWords[i] + ".INI").c_str(), sets[i]);
    }
    for (TPhyPodParams* set : sets) {
        PhyPodParamsSetName(set, name);
        // Applied after the files are read, so no file can change this value for a computer pod.
        if (computer) PhyPodParamsSetStrafeTourneCoef(set, 10000.0f);
    }
    const std::string collisionPath = computer ? std::string("PODS\\Pod_IA.col") : WithExtension(modelPath, "COL");
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    const RwMatrix* pose = clump ? RwFrameGetMatrix(RpClumpGetFrame(clump)) : &identity;
    phys = PhyPodCreate(collisionPath.c_str(), sets, pose, gTPhyManager, this);
    for (TPhyPodParams* set : sets) PhyPodParamsDestroy(set);
    if (!phys) return;
    PhyObjectEnableCollision(phys, 1);
    PhyObjectSetSimulationActive(phys, 1);
    if (computer) PhyPodSetGrip(phys, 1500.0f, 1.0f, 1.0f);
}

void TEntity::BuildMissilePhysics()
{
    if (!modelFile || !gTPhyManager) return;
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    const RwMatrix* pose = clump ? RwFrameGetMatrix(RpClumpGetFrame(clump)) : &identity;
    TPhyMissileParams* params = PhyMissileParamsCreate();
    if (!params) return;
    const std::string base = std::string("MISSILES\\") + modelFile;
    const std::string paramPath = WithExtension(base, "INI");
    if (!ReadMissileParams(paramPath.c_str(), params))
        TraceError("Le fichier %s ne peut pas etre loade pour les pptes physiques du missile. DANGER!!!!!!!",
                   paramPath.c_str());
    PhyMissileParamsSetName(params, name);
    phys = PhyMissileCreate(WithExtension(base, "COL").c_str(), params, pose, gTPhyManager, this);
    PhyMissileParamsDestroy(params);
    if (!phys) return;
    // A missile starts inert, with collision and simulation off, whereas a pod has both switched
    // on at creation.
    PhyObjectEnableCollision(phys, 0);
    PhyObjectSetSimulationActive(phys, 0);
}

TEntity::~TEntity()
{
    // The clocks, the selection and the texts are tied to this entity by its address, so they are
    // dropped while the object is still whole.
    if (gTScriptHost) ScriptHostRemoveClocks(gTScriptHost, this);
    ForgetSelectedEntity(this);
    if (gTText) TextRemoveEntityTexts(gTText, this);
    // Whatever level is current, `clump` goes back to level 0. The loop then destroys the other
    // levels, and level 0 is left for the cache handling below.
    clump = lods[0];
    for (int i = 1; i < lodCount; ++i) RpClumpDestroy(lods[i]);
    if (clump) {
        if (type != kEntityPlain) RemoveClumpFromWorld(nullptr, clump);
        // The key is worked out again from the type, the model file and the name. These must be
        // the same as in LoadModel, and they can only be freed after this search.
        TKeyListNode* node =
            gTEngine && modelFile ? gTEngine->modelCache.Find(ModelKey(type, modelFile, name)) : nullptr;
        auto* record = node ? static_cast<TRwObject*>(node->value) : nullptr;
        // True when this entity used the record's own clump and not a clone. The record may
        // outlive it, so it must not keep the dead pointer; LoadModel reads the file again when it
        // finds null.
        if (record && record->clump == clump) record->clump = nullptr;
        RpClumpDestroy(clump);
        // With a count of 3, two destructions bring it to 2 and then 1, and the third deletes the
        // record and its cache entry.
        if (record && record->useCount > 1) {
            --record->useCount;
        } else if (record) {
            delete record;
            gTEngine->modelCache.Remove(node->key);
        }
    }
    delete boundingBox;
    delete boundingSphere;
    if (phys) PhyObjectDestroy(phys);
    MemFree(name);
    MemFree(scriptName);
    MemFree(modelFile);
}

// Hangs the entity's frame under another without moving it in the world. Returns 0, with nothing
// changed in the entity, when a frame is missing, a loop would form or the attachment fails.
int TEntity::LinkTo(TEntity* parent, RwFrame* parentFrame)
{
    RwFrame* frame = GetFrame();
    if (!frame || !parentFrame) return 0;
    // A frame under itself would make the hierarchy a loop.
    for (RwFrame* above = parentFrame; above; above = RwFrameGetParent(above))
        if (above == frame) return 0;
    // A copy, not a pointer: attaching the frame changes its world matrix, and the old pose is put
    // back afterwards.
    const RwMatrix world = *GetFrameLTM(frame);
    UpdateFrameLTM(parentFrame);
    if (!RwFrameAddChild(parentFrame, frame)) return 0;
    SetFrameWorldMatrix(frame, &world);
    isStatic = 0;
    linkedTo = parent;
    return 1;
}

void TEntity::Unlink()
{
    // Cleared first, so the link is forgotten even when there is no frame or it has no parent.
    linkedTo = nullptr;
    RwFrame* frame = GetFrame();
    if (!frame || !RwFrameGetParent(frame)) return;
    const RwMatrix world = *GetFrameLTM(frame);
    RwFrameRemoveChild(frame);
    SetFrameWorldMatrix(frame, &world);
}

RpWorld* TEntity::EntityWorld() const
{
    if (!gTEngine) return nullptr;
    return type == kEntityInterfaceObject ? gTEngine->interfaceWorld : gTEngine->objectWorld;
}

RwFrame* TEntity::GetFrame() const
{
    // A trigger answers with its own frame, even a null one. While the TEntity constructor or
    // destructor runs the object is not yet, or no longer, a TEntityTrigger; the cast then fails
    // and the clump decides.
    if (type == kEntityTrigger)
        if (auto* trigger = dynamic_cast<const TEntityTrigger*>(this)) return trigger->frame;
    return clump ? RpClumpGetFrame(clump) : nullptr;
}

void TEntity::SetVisible(int32_t flag)
{
    // The background is drawn on its own and never enters a world.
    if (flag != visible && clump && type != kEntityPlain) {
        if (flag)
            AddClumpToWorld(EntityWorld(), clump);
        else
            RemoveClumpFromWorld(nullptr, clump);
    }
    visible = flag;
    // Done on each showing of an entity with a list order, even if it was visible already.
    if (flag && listOrder && manager) manager->MissileShown(this);
}

void TEntity::UpdatePosition()
{
    RwFrame* frame = GetFrame();
    if (!frame) return;
    // The history shifts from the oldest slot down, or one value would fill several: 0 is now, 1
    // the update before, 2 the one before that. Without a frame nothing shifts.
    position[2] = position[1];
    position[1] = position[0];
    position[0] = GetFrameLTM(frame)->pos;
    // Triggers and bonuses also keep an inverse matrix, which has to follow the frame just as the
    // position does.
    if (type == kEntityTrigger) {
        if (auto* trigger = dynamic_cast<TEntityTrigger*>(this)) trigger->UpdateInvLtm();
    } else if (type == kEntityBonus) {
        if (auto* bonus = dynamic_cast<TEntityBonus*>(this)) bonus->UpdateInvLtm();
    }
    if (boundingSphere) boundingSphere->center = position[0];
}

void TEntity::SyncFromPhysics()
{
    if (!phys || !clump) return;
    RwMatrix matrix;
    if (!PhyObjectGetMatrix(phys, &matrix)) return;
    RwVector3 offset{};
    PhyObjectGetModelOffset(phys, &offset);
    // The offset is in the body's own axes, so it is turned into world axes before it is taken
    // off. With offset (0, 1, 0), up (0, 0, 1) and a body at (5, 5, 5), the model goes to (5, 5,
    // 4).
    matrix.pos.x -= offset.x * matrix.right.x + offset.y * matrix.up.x + offset.z * matrix.at.x;
    matrix.pos.y -= offset.x * matrix.right.y + offset.y * matrix.up.y + offset.z * matrix.at.y;
    matrix.pos.z -= offset.x * matrix.right.z + offset.y * matrix.up.z + offset.z * matrix.at.z;
    // The position was written by hand, so the matrix library must be told before the frame takes
    // the matrix.
    RwMatrixMarkModified(&matrix);
    RwFrameTransform(RpClumpGetFrame(clump), &matrix, rwCOMBINEREPLACE);
}

void TEntity::UpdateScript()
{
    if (script) ScriptObjectUpdate(script);
}

void TEntity::UpdateAnimation()
{
    if (animDone) return;
    if (!anim.Update(gFrameTime)) return;
    // Set before the event goes out: a handler may call StartAnim, which clears the flag, and
    // setting it afterwards would stop the new animation.
    animDone = 1;
    notify(kEventAnimationEnd, 0, 0);
}

int TEntity::LoadAnim(const char* animation)
{
    if (!clump || !animation) return 0;
    // The animation is bound to the clump at the first load and stays on it for later ones.
    if (!anim.clump) anim.clump = clump;
    flags |= kEntityAnimated;
    std::string base;
    switch (type) {
    case kEntityTrackObject: base = TrackObjectFolder(); break;
    case kEntityPod:
    case kEntityInterfaceObject:
    case kEntityBonus:
    case kEntityMissile: base = ModelFolder(type, modelFile); break;
    default: return 0;  // backgrounds and triggers have no animation folder
    }
    base += animation;
    return anim.Load(animation, base.c_str(), 0) ? 1 : 0;
}

void TEntity::StartAnim(const char* animation, int32_t plays, float speed)
{
    anim.Play(animation, speed, plays);
    // If Play leaves no current animation the flag keeps its value, so an idle entity stays idle
    // and sends no end event.
    if (anim.current) animDone = 0;
}
