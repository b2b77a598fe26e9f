// The sound manager's life cycle, its initialisation from "Game.ini", the
// listener, the switches and volumes, and the per-frame update.
#include "presentation/sound/TSoundManager.h"

#include <new>

#include "RwCamera.h"
#include "SoundHelpers.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "presentation/calls/Camera.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "presentation/sound/ZandorComments.h"
#include "rpworld.h"

namespace {

// What the player set survives a manager deleted around a video.
struct TSoundSettings {
    int32_t soundVolume;
    int32_t musicVolume;
    int32_t musicOff;
    int32_t soundOff;
    int32_t voiceOff;
};
TSoundSettings gSavedSettings{};
// Tells real saved values from the zeros the structure starts with, which would otherwise mute
// both volumes in the first manager.
bool gSettingsSaved = false;

// The key's number; 0 when "Game.ini" lacks it (or could not be read).
float IniNumber(const TIniFile& ini, const char* key)
{
    float value = 0.0f;
    ini.GetValue(key, &value, nullptr);
    return value;
}

}  // namespace

TSoundManager::TSoundManager()
{
    TraceInfo("********************* Instanciation du SoundManager *********************");
}

// Keeps the player's settings, then takes everything down while the library object still exists,
// since the clearing steps call into it. The library is closed and deleted last.
TSoundManager::~TSoundManager()
{
    // A manager that never started holds only defaults: what an earlier one
    // kept stays for the next.
    if (started_) {
        gSavedSettings = {soundVolume, musicVolume, musicOff, soundOff, voiceOff};
        gSettingsSaved = true;
    }
    // Has to come before ClearAll, which empties the music map.
    RememberLoopingMusic();
    ClearAll();
    if (soundManager && device) soundManager->Close();
    delete soundManager;
    TraceInfo("********************* Destruction du SoundManager *********************");
}

// Starts the library on the first sound card and reads the switches from "Game.ini". Returns 1
// only when sound is ready to use; a missing card, a failed opening and the NoSound key all give 0
// and leave started_ unset.
int TSoundManager::InitSoundManager()
{
    TIniFile ini;
    ini.Load("Game.ini");
    // A second call after a failed start reuses the library object made by the first.
    if (!soundManager) {
        soundManager = new (std::nothrow) SoundManager;
        if (!soundManager) return 0;
    }
    if (!soundManager->Init(SOUND_VERSION, IniNumber(ini, "CheckSndLib") == 1.0f)) {
        TraceError("SOUND ERROR in TSoundManager::InitSoundManager(): Can't initialize QuroSound !");
        return 0;
    }
    deviceCount = soundManager->GetNbDevices();
    TraceInfo("Nbre de cartes son: %d", deviceCount);
    if (deviceCount <= 0) {
        TraceError("SOUND WARNING in TSoundManager::InitSoundManager(): No sound card detected !");
        return 0;
    }
    deviceIndex = 0;
    device = soundManager->GetDeviceInfo(0);
    // This loop just lists the cards in the trace; the device opened below is the first one.
    for (int32_t i = 0; i < deviceCount; ++i) {
        const SoundDeviceInfo* info = soundManager->GetDeviceInfo(i);
        TraceInfo("Desc(%d): %s", i, info && info->description ? info->description : "");
    }
    if (!soundManager->Open(gMainWindow, device, kSoundOpenFlags)) {
        TraceError("SOUND ERROR in TSoundManager::InitSoundManager(): %s", soundManager->GetLastErrorString());
        return 0;
    }
    // Any value other than 0 turns sound off here, whereas the switches below need exactly 1.
    if (IniNumber(ini, "NoSound") != 0.0f) return 0;
    soundManager->SetDebugMode(IniNumber(ini, "SndDebugMode") == 1.0f);
    noLoadingOnDemand = IniNumber(ini, "NoSndLoading") == 1.0f;
    voiceOff = IniNumber(ini, "NoVoice") == 1.0f;
    LoadZandorComments();
    soundManager->SetGlobalVolume(soundVolume);
    // Restored after the ini file was read, so the player's voiceOff wins over the NoVoice key.
    // The saved values are used once; the destructor of this manager saves them anew.
    if (gSettingsSaved) {
        soundVolume = gSavedSettings.soundVolume;
        musicVolume = gSavedSettings.musicVolume;
        musicOff = gSavedSettings.musicOff;
        soundOff = gSavedSettings.soundOff;
        voiceOff = gSavedSettings.voiceOff;
        gSettingsSaved = false;
    }
    // Set last, so that the destructor saves settings only from a manager that completed its
    // start.
    started_ = true;
    return 1;
}

// Empties the manager of musics, samples and groups without closing the library.
int TSoundManager::ClearAll()
{
    currentComment = nullptr;
    ClearMusicMap();
    // The unnamed instances go before their samples, while the library still
    // holds them; freed afterwards they could never be released.
    ClearSoundNoInst();
    ClearSoundMap();
    ClearSoundGroups();
    return 1;
}

int TSoundManager::BeginFrame() { return 1; }

// All the work of a frame is done at its end, through Update; BeginFrame has nothing to do.
int TSoundManager::EndFrame() { return Update(); }

// Refreshes the listener, then the musics, the named instances, the unnamed ones and the groups. A
// failing step sets the result to 0 but does not keep the later ones from running.
int TSoundManager::Update()
{
    int ok = 1;
    // A camera listener is chosen afresh each frame, because the camera in use depends on the game
    // state. The two setters clear each other's pointer, so at most one kind of listener is
    // active.
    if (listenerCamera) {
        if (!SetCameraAsListener()) ok = 0;
    } else if (listenerEntity) {
        if (!SetEntityAsListener(listenerEntity)) ok = 0;
    }
    if (!UpdateMusics()) ok = 0;
    if (!UpdateInstances()) ok = 0;
    if (!UpdateNoInstances()) ok = 0;
    if (!UpdateSoundGroup()) ok = 0;
    return ok;
}

// --- Listener --------------------------------------------------------------------

int TSoundManager::ApplyListener(RwFrame* frame)
{
    const RwMatrix* m = GetFrameLTM(frame);
    soundManager->ResetListener();
    soundManager->SetListenerDistanceFactor(1.0f);
    soundManager->SetListenerDopplerFactor(1.0f);
    soundManager->SetListenerRolloffFactor(1.0f);
    const D3DVECTOR front = SoundSpace(m->at.x, m->at.y, m->at.z);
    const D3DVECTOR top = SoundSpace(m->up.x, m->up.y, m->up.z);
    soundManager->SetListenerOrientation(&front, &top);
    const D3DVECTOR position = SoundSpace(m->pos.x, m->pos.y, m->pos.z);
    soundManager->SetListenerPosition(&position);
    soundManager->SetListenerVelocityXYZ(0.0f, 0.0f, 0.0f);
    // The settings above are sent to the library together by this call, so it must follow them
    // all.
    if (!soundManager->CommitListener()) {
        TraceError("SOUND ERROR in TSoundManager::CommitListener(): %s", soundManager->GetLastErrorString());
        return 0;
    }
    return 1;
}

int TSoundManager::SetCameraAsListener()
{
    TCamera* camera = EngineGetInterfaceCamera();
    // The interface camera serves in game state 1, and also in other states as long as there is no
    // race camera.
    if (gGameState != 1 && EngineGetRaceCamera()) camera = EngineGetRaceCamera();
    RwCamera* engineCamera = camera ? CameraGetEngineCamera(camera) : nullptr;
    RwFrame* frame = engineCamera ? RwCameraGetFrame(engineCamera) : nullptr;
    if (!frame || !soundManager) {
        TraceError("SOUND ERROR in TSoundManager::SetCameraAsListener(): No camera !");
        return 0;
    }
    // The listener fields change only after success, so a failure leaves the earlier listener in
    // force for the next Update.
    if (!ApplyListener(frame)) return 0;
    listenerCamera = camera;
    listenerEntity = nullptr;
    return 1;
}

// Makes the frame of the entity's clump the listener. The entity pointer is kept and used again
// each frame until another listener is set or ForgetEntity clears it.
int TSoundManager::SetEntityAsListener(TEntity* entity)
{
    if (!entity) {
        TraceError("SOUND ERROR in TSoundManager::SetEntityAsListener(): 'entity' is NULL !");
        return 0;
    }
    RpClump* clump = EntityGetClump(entity);
    RwFrame* frame = clump ? RpClumpGetFrame(clump) : nullptr;
    if (!frame || !soundManager) {
        TraceError("SOUND ERROR in TSoundManager::SetEntityAsListener(): '%s' has no frame !", EntityGetName(entity));
        return 0;
    }
    if (!ApplyListener(frame)) return 0;
    listenerEntity = entity;
    listenerCamera = nullptr;
    return 1;
}

// --- Switches and volumes -----------------------------------------------------------

int TSoundManager::SetSoundOn(int flag)
{
    soundOff = !flag;
    return flag ? 1 : 0;
}

// A volume outside 0 to 100 is refused and the old one kept. Each sample gets its own volume
// scaled by the new one, by the same formula as in the play methods, so running and later
// instances agree: 60 with a volume of 50 gives 30.
int TSoundManager::SetSoundVolume(int volume)
{
    if (volume < 0 || volume > 100) {
        TraceError("SOUND ERROR in TSoundManager::SetSoundVolume(%d): The volume must be between 0 and 100 !", volume);
        return 0;
    }
    soundVolume = volume;
    for (TKeyListNode* n = sounds.head; n; n = n->next) {
        TSound* s = static_cast<TSound*>(n->value);
        soundManager->SetSoundVolume(&s->sample, WholePart(s->Volume) * volume / 100);
    }
    return 1;
}

// Pauses musics, named and unnamed instances, going on after a failure and returning 0 if there
// was one.
int TSoundManager::PauseAllSounds()
{
    int ok = 1;
    for (TKeyListNode* n = musics.head; n; n = n->next)
        if (!PauseStreamMusic(static_cast<TMusique*>(n->value)->name)) ok = 0;
    for (TKeyListNode* n = sounds.head; n; n = n->next)
        for (TSoundInstance* i = static_cast<TSound*>(n->value)->instances.head; i; i = i->next)
            if (!PauseSound(i)) ok = 0;
    for (TSoundNoInst* u = noInstances.head; u; u = u->next) {
        // The flag is set only for instances really paused; it makes UpdateNoInstances keep them
        // and ContinueAllSounds resume them.
        if (u->paused || !soundManager->IsInstancePlaying(u->index)) continue;
        if (soundManager->PauseInstance(u->index))
            u->paused = 1;
        else
            ok = 0;
    }
    return ok;
}

// Resumes whatever is paused, including sounds paused one by one before PauseAllSounds was called.
int TSoundManager::ContinueAllSounds()
{
    int ok = 1;
    for (TKeyListNode* n = musics.head; n; n = n->next)
        if (!ContinueStreamMusic(static_cast<TMusique*>(n->value)->name)) ok = 0;
    for (TKeyListNode* n = sounds.head; n; n = n->next)
        for (TSoundInstance* i = static_cast<TSound*>(n->value)->instances.head; i; i = i->next)
            if (!ContinueSound(i)) ok = 0;
    for (TSoundNoInst* u = noInstances.head; u; u = u->next) {
        if (!u->paused || soundManager->IsInstancePlaying(u->index)) continue;
        if (soundManager->ContinueInstance(u->index))
            u->paused = 0;
        else
            ok = 0;
    }
    return ok;
}

// --- Per-frame update of the instances -------------------------------------------------

int TSoundManager::FollowPodSpeed(TSound* sound, TSoundInstance* inst)
{
    if (EntityGetType(inst->entity) != kSoundEntityPod) {
        TraceError("SOUND ERROR in TSoundManager::Update(): '%s' is not a pod !", EntityGetName(inst->entity));
        return 0;
    }
    TPhyObject* physics = EntityGetPhysics(inst->entity);
    // Without a physics object there is no speed to follow; the pitch stays as it is and this is
    // no error.
    if (!physics) return 1;
    const float top = PhyPodGetBaseTopSpeed(physics);
    float frequency = sound->Min_freq;
    // A pod that cannot move keeps the lowest pitch.
    if (top > 0.0f) frequency += (sound->Max_freq - sound->Min_freq) * PhyObjectGetSpeedKmh(physics) / top;
    return UpdateSoundFreq(inst, frequency);
}

// Moves the running 3D instances with their entities and removes the records that have ended. A
// record found with GetSoundInst may therefore be gone after this pass and should be looked up
// again.
int TSoundManager::UpdateInstances()
{
    int ok = 1;
    for (TKeyListNode* n = sounds.head; n; n = n->next) {
        TSound* sound = static_cast<TSound*>(n->value);
        for (TSoundInstance* inst = sound->instances.head; inst;) {
            // Read first, because the record may be unlinked before the loop moves on.
            TSoundInstance* next = inst->next;
            bool stopped = IsSoundInstStopped(inst);
            // With sounds off, every instance that has not ended, paused ones included, is stopped
            // and its record released. If stopping fails, the record stays for the next frame.
            if (soundOff) {
                if (!stopped) {
                    if (!soundManager->StopInstance(inst->index)) {
                        TraceError("SOUND ERROR in TSoundManager::Update(): Fail stopping the sound instance '%s' !",
                                   inst->name);
                        inst = next;
                        continue;
                    }
                    stopped = true;
                }
            } else if (!stopped && inst->entity) {
                // An entity with a static mark keeps the position set by Play3DSound and saves the
                // update.
                if (EntityGetStaticMark(inst->entity) == 0 && !Update3DSoundPos(inst)) ok = 0;
                if (sound->HasFrequencyRange() && !FollowPodSpeed(sound, inst)) ok = 0;
            }
            if (stopped) ReleaseStoppedInstance(sound, inst);
            inst = next;
        }
    }
    return ok;
}

// Releases the unnamed instances that have ended, as nobody else holds their index. Paused ones
// are kept, and one whose release fails stays in the list for the next frame.
int TSoundManager::UpdateNoInstances()
{
    int ok = 1;
    for (TSoundNoInst* u = noInstances.head; u;) {
        if (u->paused || soundManager->IsInstancePlaying(u->index)) {
            u = u->next;
        } else if (soundManager->ReleaseInstance(u->index)) {
            u = noInstances.Unlink(u);
        } else {
            ok = 0;
            u = u->next;
        }
    }
    return ok;
}

// --- The game core's calls ---------------------------------------------------------------

TSoundManager* SoundManagerCreate() { return new (std::nothrow) TSoundManager; }
// A null manager, as left by a failed SoundManagerCreate, gives 0 like a failed start, so the
// caller needs one test for both.
int SoundManagerInit(TSoundManager* manager) { return manager ? manager->InitSoundManager() : 0; }
void SoundManagerDestroy(TSoundManager* manager) { delete manager; }
void SoundManagerForgetEntity(TSoundManager* manager, TEntity* entity) { manager->ForgetEntity(entity); }
int SoundManagerBeginFrame(TSoundManager* manager) { return manager ? manager->BeginFrame() : 0; }
int SoundManagerEndFrame(TSoundManager* manager) { return manager ? manager->EndFrame() : 0; }
void SoundManagerSetCameraAsListener(TSoundManager* manager)
{
    if (manager) manager->SetCameraAsListener();
}
