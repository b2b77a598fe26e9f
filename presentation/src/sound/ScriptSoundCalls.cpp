// The sound manager as the sound script functions call it.
#include "presentation/sound/TSoundManager.h"
#include "script/calls/Sound.h"

// Plain functions through which script code drives the sound manager: switches and volumes,
// musics, single samples, groups and the host's comments. Most pass straight to one method; the
// others turn a returned pointer into 1 or 0, or choose a method from an action number. They keep
// no state of their own, and each uses the manager without testing it for null.
int SoundPauseAll(TSoundManager* manager) { return manager->PauseAllSounds(); }
int SoundContinueAll(TSoundManager* manager) { return manager->ContinueAllSounds(); }
void SoundMute(TSoundManager* manager)
{
    // Only the flags change here. Open musics are stopped by the next UpdateMusics, and
    // PlaySoundGroup starts nothing while soundOff is set.
    manager->musicOff = 1;
    manager->soundOff = 1;
}
int SoundSetMusicOn(TSoundManager* manager, int flag) { return manager->SetMusicOn(flag); }
int SoundIsMusicOn(const TSoundManager* manager) { return manager->IsMusicOn(); }
int SoundGetMusicVolume(const TSoundManager* manager) { return manager->GetMusicVolume(); }
int SoundSetMusicVolume(TSoundManager* manager, int volume) { return manager->SetMusicVolume(volume); }
int SoundSetSoundOn(TSoundManager* manager, int flag) { return manager->SetSoundOn(flag); }
int SoundIsSoundOn(const TSoundManager* manager) { return manager->IsSoundOn(); }
int SoundGetSoundVolume(const TSoundManager* manager) { return manager->GetSoundVolume(); }
int SoundSetSoundVolume(TSoundManager* manager, int volume) { return manager->SetSoundVolume(volume); }
int32_t SoundGetVoiceOff(const TSoundManager* manager) { return manager->voiceOff; }
void SoundSetVoiceOff(TSoundManager* manager, int32_t off) { manager->voiceOff = off; }

int SoundPlayMusic(TSoundManager* manager, const char* name, int fadeIn, int loop)
{
    return manager->PlayStreamMusic(name, fadeIn, loop);
}
int SoundStopMusic(TSoundManager* manager, const char* name, int fadeOut)
{
    // A fadeOut of 0 or less stops the music at once; 150 fades it over 1500 ms, carried out by
    // UpdateMusics.
    return manager->StopStreamMusic(name, fadeOut);
}
int SoundPauseMusic(TSoundManager* manager, const char* name) { return manager->PauseStreamMusic(name); }
int SoundContinueMusic(TSoundManager* manager, const char* name) { return manager->ContinueStreamMusic(name); }

int SoundLoad(TSoundManager* manager, const char* name, int voice) { return manager->LoadSound(name, voice) != nullptr; }
int SoundInstanceControl(TSoundManager* manager, const char* sample, const char* instance, int action)
{
    TSoundInstance* inst = manager->GetSoundInst(sample, instance);
    // An instance that isn't found gives 0 whatever the action.
    if (!inst) return 0;
    // 0 stops and 1 pauses; any other value continues, so 2 and -1 do the same.
    switch (action) {
    case 0: return manager->StopSound(inst);
    case 1: return manager->PauseSound(inst);
    default: return manager->ContinueSound(inst);
    }
}
int SoundPlay2D(TSoundManager* manager, const char* sample, const char* instance, int loop, int time)
{
    return manager->Play2DSound(sample, instance, loop, time) != nullptr;
}
int SoundPlay3D(TSoundManager* manager, const char* sample, const char* instance, TEntity* entity, const char* atomic,
                int loop, int time)
{
    return manager->Play3DSound(sample, instance, entity, atomic, loop, time) != nullptr;
}
int SoundCameraListens(TSoundManager* manager) { return manager->SetCameraAsListener(); }
int SoundEntityListens(TSoundManager* manager, TEntity* entity) { return manager->SetEntityAsListener(entity); }

int SoundAddToGroup(TSoundManager* manager, const char* group, const char* sample, TEntity* entity,
                    const char* instance, int plays)
{
    return manager->AddSoundToGroup(group, sample, entity, instance, plays);
}
int SoundAddSilenceToGroup(TSoundManager* manager, const char* group, int time)
{
    return manager->AddWhiteSoundToGroup(group, time);
}
int SoundPlayGroup(TSoundManager* manager, const char* group, int cycles, int pause, int random)
{
    // A 0 doesn't prove that the group is idle: when its first entry is a silence, no sound is
    // returned although the group is now playing.
    return manager->PlaySoundGroup(group, cycles, pause, random) != nullptr;
}
int SoundGroupControl(TSoundManager* manager, const char* group, int action)
{
    // Same action numbers as SoundInstanceControl. While soundOff is set, all three methods return
    // 1 and leave the group as it is.
    switch (action) {
    case 0: return manager->StopSoundGroup(group);
    case 1: return manager->PauseSoundGroup(group);
    default: return manager->ContinueSoundGroup(group);
    }
}

int SoundIsHostSpeaking(const TSoundManager* manager) { return manager->IsZandorSpeaking(); }
// Gives 0 without playing when voices are off or a comment is still being spoken, so a refused
// line is dropped, not queued.
int SoundPlayHostComment(TSoundManager* manager, const char* sample) { return manager->PlayZandorComment(sample); }
int SoundPlayHostRandomComment(TSoundManager* manager, const char* group, int cycles, int pause)
{
    return manager->JoueZandorRandomComment(group, cycles, pause);
}
void SoundClearAll(TSoundManager* manager) { manager->ClearAll(); }
