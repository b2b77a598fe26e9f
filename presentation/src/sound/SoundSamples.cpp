// Samples: loading with their parameter files, 2D and 3D instances, the
// control of one instance, and freeing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "SoundHelpers.h"
#include "game/core/GameMemory.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Script.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// The folder name carries its own separator, so JoinPath can put the file name straight after it.
const char* Folder(int voice) { return voice ? "VOICES\\" : "SONS\\"; }

// One row per parameter of a sound's ini file. ReadSoundIniFile walks the rows and writes each
// value through the member pointer, so a new float parameter needs just a field in TSound and a
// row here.
struct TSoundKey {
    const char* name;
    float TSound::*value;
    // Used when the key is absent, and also when a ranged key holds text that is not a number or
    // lies outside its limits.
    float missing;
    float minimum;  // the accepted range; none for keys that take any value
    float maximum;
    bool ranged;
};

// As a maximum, infinity lets every ordinary number through, so the distances are bounded from
// below alone.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();
constexpr TSoundKey kSoundKeys[] = {
    {"Volume", &TSound::Volume, 100.0f, 0.0f, 100.0f, true},
    {"Min_distance", &TSound::Min_distance, 1.0f, 0.0f, kNoLimit, true},
    {"Max_distance", &TSound::Max_distance, 100.0f, 0.0f, kNoLimit, true},
    {"In_cone", &TSound::In_cone, 360.0f, 0.0f, 0.0f, false},
    {"Out_cone", &TSound::Out_cone, 360.0f, 0.0f, 0.0f, false},
    {"Outside_volume", &TSound::Outside_volume, 0.0f, 0.0f, 100.0f, true},
    {"Min_freq", &TSound::Min_freq, -1.0f, 0.0f, 0.0f, false},
    {"Max_freq", &TSound::Max_freq, -1.0f, 0.0f, 0.0f, false},
};

}  // namespace

// Looks the name up under the same NameKey(0, name) that LoadSound uses for Add; the two must stay
// alike or loaded sounds would not be found again. A null name gives null without a trace.
TSound* TSoundManager::FindSound(const char* name) const
{
    TKeyListNode* n = name ? sounds.Find(NameKey(0, name)) : nullptr;
    return n ? static_cast<TSound*>(n->value) : nullptr;
}

// --- Loading -------------------------------------------------------------------------

TSound* TSoundManager::LoadSound(const char* name, int voice)
{
    if (!name) {
        TraceError("SOUND ERROR in TSoundManager::LoadSound(): 'name' is NULL !");
        return nullptr;
    }
    // Loading twice is harmless: the sound already in the map is returned. The voice flag plays no
    // part in the key, so a voice and an ordinary sound of the same name share one entry, and
    // whichever was loaded first is the one returned.
    if (TSound* loaded = FindSound(name)) return loaded;
    auto* sound = new (std::nothrow) TSound(name);
    // The constructor cannot report a failed copy of the name, so it is checked here. Later steps
    // build paths from sound->name and need it to be set.
    if (!sound || !sound->name) {
        delete sound;
        TraceError("SOUND ERROR in TSoundManager::LoadSound(%s): Can't allocate memory !", name);
        return nullptr;
    }
    char path[SOUND_MAX_PATH + 1];
    bool loaded = false;
    // The .apc file is tried first, read through the ReadWavInfo and ReadWavDatas callbacks with
    // reader as their shared state; the .wav of the same name is the fallback. A path too long for
    // the buffer counts as a failed load.
    if (JoinPath(path, Folder(voice), name, ".apc")) {
        TApcReader reader;
        loaded = soundManager->LoadSoundUser(path, &sound->sample, ReadWavInfo, ReadWavDatas::Adpcm_InitDecodeStream,
                                             ReadWavDatas, &reader, 0);
        ReadWavDatas(&reader);  // whatever path the loader took, nothing stays open
    }
    if (!loaded) {
        // The failed .apc attempt may have left the sample partly filled, so the .wav loader
        // starts from a blank one.
        sound->sample = SoundSample{};
        loaded = JoinPath(path, Folder(voice), name, ".wav") && soundManager->LoadSoundFile(path, &sound->sample, 0);
    }
    if (!loaded) {
        TraceError("SOUND ERROR in TSoundManager::LoadSound(%s): %s", name, soundManager->GetLastErrorString());
        delete sound;
        return nullptr;
    }
    // The result is ignored on purpose of the flow: a sound without any readable ini file is still
    // usable and goes into the map with the parameters it was constructed with.
    ReadSoundIniFile(sound, voice);
    // From here the map holds the sound, and ClearSoundMap frees it. If Add fails, FreeSound is
    // needed rather than a plain delete, because the library has already loaded the sample.
    if (!sounds.Add(NameKey(0, name), sound)) {
        TraceError("SOUND ERROR in TSoundManager::LoadSound(%s): Can't allocate memory !", name);
        FreeSound(sound);
        return nullptr;
    }
    return sound;
}

// Fills the sound's parameters from its own ini file, or from the default one if that cannot be
// loaded. Returns 0 with the fields untouched when neither loads. A key missing from the sound's
// own file takes the value in kSoundKeys; it is not looked up in the default file.
int TSoundManager::ReadSoundIniFile(TSound* sound, int voice)
{
    if (!sound) {
        TraceError("SOUND ERROR in TSoundManager::ReadSoundIniFile(): 'sound' is NULL !");
        return 0;
    }
    char path[SOUND_MAX_PATH + 1];
    TIniFile ini;
    if (!JoinPath(path, Folder(voice), sound->name, ".ini") || !ini.Load(path)) {
        TraceInfo("SOUND WARNING in TSoundManager::ReadSoundIniFile(): Can't load the ini file '%s' !", path);
        if (!ini.Load("SONS\\default.ini")) {
            TraceInfo("SOUND WARNING in TSoundManager::ReadSoundIniFile(): Can't load the ini file '%s' !",
                      "SONS\\default.ini");
            return 0;
        }
    }
    for (const TSoundKey& key : kSoundKeys) {
        float value;
        const char* text;
        if (!ini.GetValue(key.name, &value, &text)) {
            // An absent key is normal and takes its default without a trace, unlike a bad value
            // below.
            value = key.missing;
        } else if (key.ranged && !(IsNumberText(text) && value >= key.minimum && value <= key.maximum)) {
            // For example, a Volume of 150 lies above 100 and is set back to 100, and a
            // Min_distance of -2 becomes 1. A NaN fails both comparisons and ends up here too.
            // Keys without a range are stored as read.
            TraceInfo("SOUND WARNING in TSoundManager::ReadSoundIniFile(): '%s' of '%s' is out of range (set to "
                      "default value %g) !",
                      key.name, sound->name, double(key.missing));
            value = key.missing;
        }
        sound->*key.value = value;
    }
    return 1;
}

// Gives the play methods their sound, loading it on the spot unless noLoadingOnDemand forbids it;
// in that case the sound must have been loaded beforehand. A load on demand passes voice 0, so it
// looks in the sounds folder and a voice has to be loaded explicitly. The who text just names the
// caller in traces.
TSound* TSoundManager::FindOrLoadSound(const char* name, const char* who)
{
    if (TSound* sound = FindSound(name)) return sound;
    if (noLoadingOnDemand) {
        TraceError("SOUND ERROR in %s(): The sound '%s' must be loaded !", who, name);
        return nullptr;
    }
    TraceInfo("SOUND WARNING in %s(): Try to load the sound '%s' ...", who, name);
    return LoadSound(name, 0);
}

// --- Playing -----------------------------------------------------------------------------

void TSoundManager::RescaleDuration(int32_t index, int time, const char* who)
{
    SoundBufferInfo info{};
    if (!soundManager->GetInstanceInfo(index, &info)) {
        TraceError("SOUND ERROR in TSoundManager::%s(): %s", who, soundManager->GetLastErrorString());
        return;
    }
    const WAVEFORMATEX& f = info.format;
    const double bitsPerSecond = double(f.wBitsPerSample) * f.nChannels * f.nSamplesPerSec;
    // A time of 0 would need an endless rate: like any rate out of range, the
    // sample keeps its own.
    int64_t frequency = 0;
    if (time > 0 && bitsPerSecond > 0.0) {
        // Bytes times 8 over bits per second is the length in seconds, and times 800 gives
        // hundredths. With 176400 bytes of 16-bit mono at 44100 Hz the length is 200; a time of
        // 100 then asks for 200 * 44100 / 100 = 88200 Hz, twice the speed. The 64-bit product
        // keeps long samples from overflowing.
        const int64_t length = WholePart(double(info.caps.dwBufferBytes) * 800.0 / bitsPerSecond);
        frequency = length * f.nSamplesPerSec / time;
    }
    if (frequency < 100 || frequency > 100000) {
        TraceInfo("SOUND WARNING in TSoundManager::%s(): Can't scale to new time !", who);
        return;
    }
    if (!soundManager->SetInstanceFrequency(index, static_cast<int32_t>(frequency)))
        TraceError("SOUND ERROR in TSoundManager::%s(): %s", who, soundManager->GetLastErrorString());
}

// Starts a sound without a position. With an instance name, a record keeps the instance so that it
// can be stopped or paused later, and the sound is returned. Without one, the instance goes into
// noInstances and the result is null even when it plays, so null is not proof of failure there.
TSound* TSoundManager::Play2DSound(const char* soundName, const char* instName, int loop, int time)
{
    if (!soundName) {
        TraceError("SOUND ERROR in TSoundManager::Play2DSound(): 'soundName' is NULL !");
        return nullptr;
    }
    // Tested before the lookup, so a switched-off game does not read sample files either.
    if (soundOff) return nullptr;
    TSound* sound = FindOrLoadSound(soundName, "Play2DSound");
    if (!sound) return nullptr;

    TSoundInstance* inst = nullptr;
    if (instName) {
        inst = sound->FindInstance(instName);
        if (inst && inst->index >= 0) {
            if (inst->entity) {
                TraceError("SOUND ERROR in TSoundManager::Play2DSound(): The instance '%s' of the sound '%s' was found "
                           "as a 3D sound instance !",
                           instName, soundName);
                return nullptr;
            }
            // A named instance that is still playing is neither restarted nor doubled; the new
            // loop and time arguments are ignored.
            if (soundManager->IsInstancePlaying(inst->index)) return sound;
            if (inst->paused) {
                TraceError("SOUND ERROR in TSoundManager::Play2DSound(): The instance '%s' of the sound '%s' is "
                           "paused !",
                           instName, soundName);
                return nullptr;
            }
            // Ended but not yet released: released before the record takes a new one.
            soundManager->ReleaseInstance(inst->index);
            inst->index = -1;
        }
        // A record is made only for a name not yet known to this sound. If the name cannot be
        // copied the record is taken out again, since FindInstance skips nameless records and
        // could not reach it.
        if (!inst) {
            inst = sound->instances.LinkNew();
            if (inst) inst->name = CopySoundText(instName);
            if (!inst || !inst->name) {
                if (inst) sound->instances.Unlink(inst);
                TraceError("SOUND ERROR in TSoundManager::Play2DSound(): Can't allocate memory !");
                return nullptr;
            }
        }
        // A record that never started may come from a 3D play: from now on it is 2D.
        inst->entity = nullptr;
    }

    const int32_t frequency = sound->HasFrequencyRange() ? WholePart(sound->Min_freq) : 0;
    // The play parameters are set before the instance is created. The volume is the sound's own
    // percentage scaled by the player's: 80 with soundVolume 50 gives 80 * 50 / 100 = 40.
    // Multiplying first matters, as 50 / 100 would be 0 in integers.
    soundManager->SetPlayParams(0, WholePart(sound->Volume) * soundVolume / 100, frequency, 0);
    int32_t index = -1;
    // If this fails, a named record stays behind with index -1; UpdateInstances treats it as
    // stopped and removes it on its next pass.
    if (!soundManager->Create2DInstance(&sound->sample, loop ? 3 : 2, &index)) {
        TraceError("SOUND ERROR in TSoundManager::Play2DSound(): %s", soundManager->GetLastErrorString());
        return nullptr;
    }
    // A negative time means the sample keeps its own length.
    if (time >= 0) RescaleDuration(index, time, "Play2DSound");
    if (!inst) {
        TSoundNoInst* u = noInstances.LinkNew();
        if (!u) {
            // Untracked, it is left to play and its buffer freed for reuse.
            soundManager->ReleaseInstance(index);
            return nullptr;
        }
        u->index = index;
        u->paused = 0;
        return nullptr;
    }
    inst->index = index;
    return sound;
}

// Writes the entity's current position and cone direction into the record's 3D parameters. Nothing
// reaches the library until the caller passes them to Apply3DParams. Returns false, with the
// parameters unchanged, if the entity has no frame.
bool TSoundManager::Fill3DPosition(TSoundInstance* inst)
{
    RwFrame* frame = GetEntityFrame(inst->entity, inst->atomicName);
    if (!frame) return false;
    const RwMatrix* m = GetFrameLTM(frame);
    const D3DVECTOR position = SoundSpace(m->pos.x, m->pos.y, m->pos.z);
    // The cone points along the frame's negated up axis.
    const D3DVECTOR cone = SoundSpace(-m->up.x, -m->up.y, -m->up.z);
    soundManager->Set3DPositionV(&inst->params3D, &position);
    soundManager->Set3DConeOrientation(&inst->params3D, &cone);
    return true;
}

// Starts a sound that follows an entity. The record keeps the entity pointer, which
// UpdateInstances uses on later frames, so an entity must go through ForgetEntity before it is
// destroyed.
TSound* TSoundManager::Play3DSound(const char* soundName, const char* instName, TEntity* entity,
                                   const char* atomicName, int loop, int time)
{
    if (!soundName || !entity) {
        TraceError("SOUND ERROR in TSoundManager::Play3DSound(): '%s' is NULL !", soundName ? "entity" : "soundName");
        return nullptr;
    }
    if (soundOff) return nullptr;
    TSound* sound = FindOrLoadSound(soundName, "TSoundManager::Play3DSound");
    if (!sound) return nullptr;

    // Without an instance name the entity's own name is used, so each entity gets its own record
    // of the sound. GetSoundInst relies on this when it turns "CURRENT" into an entity name.
    const char* name = instName ? instName : EntityGetName(entity);
    TSoundInstance* inst = sound->FindInstance(name);
    if (inst && inst->index >= 0) {
        if (!inst->entity) {
            TraceError("SOUND ERROR in TSoundManager::Play3DSound(): The instance '%s' of the sound '%s' is not a 3D "
                       "sound instance !",
                       name, soundName);
            return nullptr;
        }
        // Done before the playing test, so a second call with another entity moves a running
        // instance to that entity without restarting it.
        inst->entity = entity;
        if (soundManager->IsInstancePlaying(inst->index)) return sound;
        if (inst->paused) {
            TraceError("SOUND ERROR in TSoundManager::Play3DSound(): The instance '%s' of the sound '%s' is paused !",
                       name, soundName);
            return nullptr;
        }
        soundManager->ReleaseInstance(inst->index);
        inst->index = -1;
    }
    if (!inst) {
        inst = sound->instances.LinkNew();
        if (inst) {
            inst->name = CopySoundText(name);
            inst->atomicName = CopySoundText(atomicName);
        }
        // A missing atomicName is allowed, so a null copy counts as a failure only when there was
        // a text to copy.
        if (!inst || !inst->name || (atomicName && !inst->atomicName)) {
            if (inst) sound->instances.Unlink(inst);
            TraceError("SOUND ERROR in TSoundManager::Play3DSound(): Can't allocate memory !");
            return nullptr;
        }
    }
    // A record that never started may come from a 2D play: it follows the
    // entity from now on, with a 3D record of its own.
    inst->entity = entity;
    // A record can be played again, and its size field shows whether the parameters were already
    // initialised.
    if (inst->params3D.size != SOUND_3DPARAMS_SIZE) soundManager->Init3DParams(&inst->params3D);

    const int32_t frequency = sound->HasFrequencyRange() ? WholePart(sound->Min_freq) : 0;
    soundManager->SetPlayParams(0, WholePart(sound->Volume) * soundVolume / 100, frequency, 0);
    int32_t index = -1;
    if (!soundManager->Create3DInstance(&sound->sample, &inst->params3D, loop ? 3 : 2, &index)) {
        TraceError("SOUND ERROR in TSoundManager::Play3DSound(): %s", soundManager->GetLastErrorString());
        return nullptr;
    }
    // Stored before the steps that can still fail: if the placing below goes wrong the method
    // returns null, but the record knows its instance and UpdateInstances can still place or
    // release it.
    inst->index = index;
    if (time >= 0) RescaleDuration(index, time, "Play3DSound");

    Sound3DParams* p = &inst->params3D;
    // These calls only fill the parameter record; Apply3DParams hands the whole set to the
    // instance at once, so it has to come last.
    soundManager->Set3DMode(p, 0);
    const bool placed = Fill3DPosition(inst);
    soundManager->Set3DMinDistance(p, sound->Min_distance);
    soundManager->Set3DMaxDistance(p, sound->Max_distance);
    soundManager->Set3DConeAngles(p, static_cast<uint32_t>(WholePart(sound->In_cone)),
                                  static_cast<uint32_t>(WholePart(sound->Out_cone)));
    soundManager->Set3DConeOutsideVolumePercent(p, WholePart(sound->Outside_volume));
    if (!placed || !soundManager->Apply3DParams(index, p)) {
        TraceError("SOUND ERROR in TSoundManager::Play3DSound(): %s",
                   placed ? soundManager->GetLastErrorString() : "The entity has no frame !");
        return nullptr;
    }
    return sound;
}

// --- One instance ---------------------------------------------------------------------------

TSoundInstance* TSoundManager::GetSoundInst(const char* soundName, const char* instName)
{
    if (!soundName || !instName) {
        TraceError("SOUND ERROR in TSoundManager::GetSoundInst(): '%s' is NULL !", soundName ? "instName" : "soundName");
        return nullptr;
    }
    TSound* sound = FindSound(soundName);
    if (!sound) {
        TraceError("SOUND ERROR in TSoundManager::GetSoundInst(): The sound '%s' must be loaded !", soundName);
        return nullptr;
    }
    const char* name = instName;
    if (std::strcmp(instName, "CURRENT") == 0) {
        TEntity* current = GetEntityByName("CURRENT");
        if (!current) {
            TraceError("SOUND ERROR in TSoundManager::GetSoundInst(): There is no current entity !");
            return nullptr;
        }
        name = EntityGetName(current);
    }
    return sound->FindInstance(name);
}

// Stops the instance but leaves the record and its index in place; the next UpdateInstances finds
// it stopped and releases it. An instance that has already ended counts as success, one that never
// started does not.
int TSoundManager::StopSound(TSoundInstance* inst)
{
    if (!inst) {
        TraceError("SOUND ERROR in TSoundManager::StopSound(): 'inst' is NULL !");
        return 0;
    }
    // With sounds switched off, UpdateInstances stops and releases the instances itself, so there
    // is nothing to do.
    if (soundOff) return 1;
    if (inst->index < 0) return 0;
    // A paused instance may not report itself as playing, so the flag is tested as well; otherwise
    // a paused sound could not be stopped.
    if (!inst->paused && !soundManager->IsInstancePlaying(inst->index)) return 1;
    if (!soundManager->StopInstance(inst->index)) {
        TraceError("SOUND ERROR in TSoundManager::StopSound(): %s", soundManager->GetLastErrorString());
        return 0;
    }
    inst->paused = 0;
    return 1;
}

// Sets the paused flag once the library has paused the instance. That flag keeps
// IsSoundInstStopped from reporting it as ended, and so keeps UpdateInstances from releasing it.
// Pausing twice succeeds; pausing an instance that has ended is an error.
int TSoundManager::PauseSound(TSoundInstance* inst)
{
    if (!inst) {
        TraceError("SOUND ERROR in TSoundManager::PauseSound(): 'inst' is NULL !");
        return 0;
    }
    if (inst->index < 0) return 0;
    if (inst->paused) return 1;
    if (!soundManager->IsInstancePlaying(inst->index)) {
        TraceError("SOUND ERROR in TSoundManager::PauseSound(): The instance '%s' is not playing !", inst->name);
        return 0;
    }
    if (!soundManager->PauseInstance(inst->index)) {
        TraceError("SOUND ERROR in TSoundManager::PauseSound(): %s", soundManager->GetLastErrorString());
        return 0;
    }
    inst->paused = 1;
    return 1;
}

int TSoundManager::ContinueSound(TSoundInstance* inst)
{
    if (!inst) {
        TraceError("SOUND ERROR in TSoundManager::ContinueSound(): 'inst' is NULL !");
        return 0;
    }
    if (soundOff) return 1;
    if (inst->index < 0) return 0;
    // If the library already plays it, only the flag has to be brought back in line.
    if (soundManager->IsInstancePlaying(inst->index)) {
        inst->paused = 0;
        return 1;
    }
    // Neither playing nor paused means the sound has ended, and it is not started again from here.
    if (!inst->paused) return 0;
    if (!soundManager->ContinueInstance(inst->index)) {
        TraceError("SOUND ERROR in TSoundManager::ContinueSound(): %s", soundManager->GetLastErrorString());
        return 0;
    }
    inst->paused = 0;
    return 1;
}

// Tells whether the record can be released: it never started, or it is silent without being
// paused. A null record also counts as stopped.
int TSoundManager::IsSoundInstStopped(TSoundInstance* inst)
{
    if (!inst) {
        TraceError("SOUND ERROR in TSoundManager::IsSoundInstStopped(): 'inst' is NULL !");
        return 1;
    }
    if (inst->index < 0) return 1;
    if (soundManager->IsInstancePlaying(inst->index)) return 0;
    return inst->paused ? 0 : 1;
}

int TSoundManager::UpdateSoundFreq(TSoundInstance* inst, float frequency)
{
    if (!inst) {
        TraceError("SOUND ERROR in TSoundManager::UpdateSoundFreq(): 'inst' is NULL !");
        return 0;
    }
    if (!soundManager->SetInstanceFrequency(inst->index, WholePart(frequency))) {
        TraceInfo("SOUND WARNING in TSoundManager::UpdateSoundFreq(): %s", soundManager->GetLastErrorString());
        return 0;
    }
    return 1;
}

// Copies the entity's present position to a running instance; UpdateInstances calls it each frame
// for entities that move.
int TSoundManager::Update3DSoundPos(TSoundInstance* inst)
{
    if (!inst) {
        TraceError("SOUND ERROR in TSoundManager::Update3DSoundPos(): 'inst' is NULL !");
        return 0;
    }
    const bool placed = Fill3DPosition(inst);
    if (placed && soundManager->Apply3DParams(inst->index, &inst->params3D)) return 1;
    // An instance can end between the playing test and this call. That case, like a record without
    // an instance, returns 0 without a trace. The placed test comes first because the library's
    // last error says nothing about a missing frame.
    if (inst->index >= 0 && (!placed || soundManager->GetLastError() != SOUND_ERR_INSTANCE_GONE))
        TraceError("SOUND ERROR in TSoundManager::Update3DSoundPos(): %s",
                   placed ? soundManager->GetLastErrorString() : "The entity has no frame !");
    return 0;
}

// --- Freeing ----------------------------------------------------------------------------------

bool TSoundManager::ReleaseStoppedInstance(TSound* sound, TSoundInstance* inst)
{
    // A record that never had a library instance has nothing to release.
    if (inst->index >= 0 && !soundManager->ReleaseInstance(inst->index)) return false;
    sound->instances.Unlink(inst);
    return true;
}

// Frees the sample and then the sound, but does not touch the map. The caller must drop the entry,
// as ClearSoundMap does, or not have added it yet, as in LoadSound.
void TSoundManager::FreeSound(TSound* sound)
{
    // A sample that no loader filled lacks this size mark and is not given to the library.
    if (sound->sample.size == SOUND_SAMPLE_SIZE) {
        soundManager->StopSound(&sound->sample);
        if (!soundManager->FreeSound(&sound->sample))
            TraceError("ERROR in TSound::~TSound(): %s", soundManager->GetLastErrorString());
    }
    delete sound;
}

int TSoundManager::ClearSoundMap()
{
    // The nodes stay linked during the walk, so n->next remains readable; their values are
    // dangling until Clear removes them.
    for (TKeyListNode* n = sounds.head; n; n = n->next) FreeSound(static_cast<TSound*>(n->value));
    sounds.Clear();
    return 1;
}

// Removes every use of an entity that is about to go: as listener, in the 3D instances and in the
// group entries. Otherwise the next Update would read its frame.
void TSoundManager::ForgetEntity(const TEntity* entity)
{
    // Needed for more than the null itself: 2D records have a null entity, so a null argument
    // would match and stop all of them.
    if (!entity) return;
    if (listenerEntity == entity) listenerEntity = nullptr;
    for (TKeyListNode* n = sounds.head; n; n = n->next) {
        TSound* sound = static_cast<TSound*>(n->value);
        for (TSoundInstance* inst = sound->instances.head; inst;) {
            if (inst->entity != entity) {
                inst = inst->next;
                continue;
            }
            // The library instance goes with the record: nothing may place it
            // on the entity again.
            if (inst->index >= 0) {
                soundManager->StopInstance(inst->index);
                soundManager->ReleaseInstance(inst->index);
            }
            inst = sound->instances.Unlink(inst);
        }
    }
    for (TKeyListNode* n = soundGroups.head; n; n = n->next)
        for (TSoundGroupEntry* e = static_cast<TSoundGroup*>(n->value)->entries.head; e; e = e->next) {
            if (e->entity != entity) continue;
            // The entry is emptied but stays linked in its group. The pointers are set to null
            // because the entry's destructor frees both names again later.
            MemFree(e->sampleName);
            MemFree(e->instanceName);
            e->sampleName = e->instanceName = nullptr;
            e->entity = nullptr;
            e->silence = 0;
        }
}

// Stops and releases the instances played without a name. One that cannot be stopped or released
// stays in the list and turns the result to 0, while the walk goes on with the rest. A paused one
// that is not playing goes straight to the release.
int TSoundManager::ClearSoundNoInst()
{
    int ok = 1;
    for (TSoundNoInst* u = noInstances.head; u;) {
        if (soundManager->IsInstancePlaying(u->index) && !soundManager->StopInstance(u->index)) {
            TraceError("SOUND ERROR in TSoundManager::ClearSoundNoInst(): %s", soundManager->GetLastErrorString());
            ok = 0;
            u = u->next;
        } else if (!soundManager->ReleaseInstance(u->index)) {
            TraceError("SOUND ERROR in TSoundManager::ClearSoundNoInst(): %s", soundManager->GetLastErrorString());
            ok = 0;
            u = u->next;
        } else {
            u = noInstances.Unlink(u);
        }
    }
    return ok;
}
