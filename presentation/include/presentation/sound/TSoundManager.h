#pragma once
// The game's side of sound: the sound library's manager, the samples the game
// loaded with their parameters and their playing instances, the musics, the
// sound groups, the 3D listener, the host's comments and the switches and
// volumes the player sets. Every operation reports failure by its result and a
// trace; nothing throws.
//
// Sound times are in hundredths of a second; -1 keeps a sample's own duration.
#include <cstdint>

#include "game/core/TKeyList.h"
#include "game/core/TListBase.h"
#include "presentation/sound/TMusique.h"
#include "presentation/sound/TSound.h"
#include "presentation/sound/TSoundGroup.h"
#include "sound/SoundManager.h"

class TCamera;
struct RwFrame;
class TEntity;

// A 2D instance played without an instance name: it is only released once it
// has ended.
struct TSoundNoInst {
    int32_t index;
    int32_t paused;
    TSoundNoInst* next;
    TSoundNoInst* previous;
};

struct TSoundNoInstList : TListBase<TSoundNoInst> {
    using TListBase<TSoundNoInst>::LinkNew;
    using TListBase<TSoundNoInst>::Unlink;
};

// The flags the device is opened with: 3D, stopped instances kept until
// released, streams fed from a periodic timer, and bit 20.
constexpr uint32_t kSoundOpenFlags = 0x1000d1;

class TSoundManager {
public:
    TSoundManager();
    ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // --- Life cycle --------------------------------------------------------
    // Opens the device as "Game.ini" says: 1, or 0 when the game must run silent.
    int InitSoundManager();
    // The fixed samples and sound groups of a race: 1.
    int LoadInternalSounds();
    // Forgets the host comment and frees musics, samples, groups and unnamed
    // instances; the device stays open. 1.
    int ClearAll();
    int BeginFrame();
    // Runs Update.
    int EndFrame();
    // The listener, the musics, the instances, the unnamed instances and the
    // groups, in this order: 1, or 0 when a step failed.
    int Update();

    // --- Samples and instances -----------------------------------------------
    // From VOICES\ (voice) or SONS\: the APC file, else the WAV file.
    TSound* LoadSound(const char* name, int voice);
    int ReadSoundIniFile(TSound* sound, int voice);
    // The sample for a named instance; 0 for an unnamed one (which plays
    // nonetheless) and on failure.
    TSound* Play2DSound(const char* soundName, const char* instName, int loop, int time);
    // The instance is named after the entity when no name is given.
    TSound* Play3DSound(const char* soundName, const char* instName, TEntity* entity, const char* atomicName, int loop,
                        int time);
    // "CURRENT" names the instance after the current entity.
    TSoundInstance* GetSoundInst(const char* soundName, const char* instName);
    int StopSound(TSoundInstance* inst);
    int PauseSound(TSoundInstance* inst);
    int ContinueSound(TSoundInstance* inst);
    int IsSoundInstStopped(TSoundInstance* inst);
    int UpdateSoundFreq(TSoundInstance* inst, float frequency);
    int Update3DSoundPos(TSoundInstance* inst);
    int ClearSoundMap();
    int ClearSoundNoInst();
    // An entity about to be deleted: the instances it carries stop and go,
    // group entries played on it become silences, and it stops being the
    // listener.
    void ForgetEntity(const TEntity* entity);

    // --- Listener, switches and volumes -----------------------------------------
    int SetCameraAsListener();
    int SetEntityAsListener(TEntity* entity);
    int SetSoundOn(int flag);
    int IsSoundOn() const { return soundOff == 0; }
    int GetSoundVolume() const { return soundVolume; }
    int SetSoundVolume(int volume);
    int PauseAllSounds();
    int ContinueAllSounds();

    // --- Music --------------------------------------------------------------------
    int PlayStreamMusic(const char* name, int fadeInTime, int loop);
    int StopStreamMusic(const char* name, int fadeOutTime);
    int PauseStreamMusic(const char* name);
    int ContinueStreamMusic(const char* name);
    int ReadMusicIniFile(TMusique* music);
    int SetMusicOn(int flag);
    int IsMusicOn() const { return musicOff == 0; }
    int GetMusicVolume() const { return musicVolume; }
    int SetMusicVolume(int volume);
    int ClearMusicMap();
    // A looping music playing when the manager goes comes back with the next one.
    int RememberLoopingMusic();
    int ReplayRememberedMusic();

    // --- Sound groups -----------------------------------------------------------------
    int AddSoundToGroup(const char* groupName, const char* soundName, TEntity* entity, const char* soundInst,
                        int playCount);
    int AddWhiteSoundToGroup(const char* groupName, int time);
    // What starting the first entry returned: its sample, or 0 (also for a silence).
    TSound* PlaySoundGroup(const char* groupName, int cycles, int pauseTime, int random);
    int PauseSoundGroup(const char* groupName);
    int ContinueSoundGroup(const char* groupName);
    int StopSoundGroup(const char* groupName);
    TSoundGroupEntry* GetRandomSoundFromSoundGroup(TSoundGroup* group);
    int UpdateSoundGroup();
    int ClearSoundGroups();

    // --- Host comments ------------------------------------------------------------------
    // One voice sample as the 2D instance "Zandor": 1 when it started, 0 when
    // voices are off, the host is speaking or it could not start.
    int PlayZandorComment(const char* soundName);
    // One random entry of a group, as PlayZandorComment.
    int JoueZandorRandomComment(const char* groupName, int cycles, int pauseTime);
    // The current comment's sample still has an instance.
    int IsZandorSpeaking() const;

    // --- State, in this order -------------------------------------------------------------
    SoundManager* soundManager = nullptr;  // owned
    int32_t deviceCount = 0;
    int32_t deviceIndex = 0;
    SoundDeviceInfo* device = nullptr;  // the library's record of device 0
    TKeyList soundGroups;               // TSoundGroup, owned
    TKeyList musics;                    // TMusique, owned
    TKeyList sounds;                    // TSound, owned
    TSoundNoInstList noInstances;
    TCamera* listenerCamera = nullptr;  // at most one of the two is set
    TEntity* listenerEntity = nullptr;
    int32_t soundVolume = 100;
    int32_t musicVolume = 100;
    int32_t musicOff = 0;
    int32_t soundOff = 0;
    int32_t voiceOff = 0;
    int32_t noLoadingOnDemand = 1;  // playing a sample not loaded fails
    TSound* currentComment = nullptr;
    int32_t raceFlag = 0;  // set by the race start

private:
    // The initialisation went through: the switches and volumes are the
    // player's, and the destructor keeps them for the next manager.
    bool started_ = false;

    TSound* FindSound(const char* name) const;
    TMusique* FindMusic(const char* name) const;
    TSoundGroup* FindGroup(const char* name) const;
    // The sample, loaded on demand when that is allowed; `who` names the caller
    // in the traces.
    TSound* FindOrLoadSound(const char* name, const char* who);
    // Gives the instance the length `time` by its frequency.
    void RescaleDuration(int32_t index, int time, const char* who);
    // Position and cone of a 3D instance from its entity's frame; false when
    // the entity has no frame.
    bool Fill3DPosition(TSoundInstance* inst);
    // Frees the record of an instance that has stopped, releasing its library
    // instance first; false when the library refuses the release.
    bool ReleaseStoppedInstance(TSound* sound, TSoundInstance* inst);
    void FreeSound(TSound* sound);
    void FreeMusic(TMusique* music);
    // Places the listener at the frame, facing its at axis.
    int ApplyListener(RwFrame* frame);
    int UpdateMusics();
    int UpdateInstances();
    int UpdateNoInstances();
    // The pitch of a pod's sound from its speed.
    int FollowPodSpeed(TSound* sound, TSoundInstance* inst);
    // Starts the group's current entry.
    TSound* StartGroupEntry(TSoundGroup* group);
    bool GroupEntryEnded(TSoundGroupEntry* entry);
    // The sample and instance of a group's current sample entry, traced when
    // missing; `who` names the caller.
    TSoundInstance* GroupEntryInstance(TSoundGroupEntry* entry, const char* who);
};
