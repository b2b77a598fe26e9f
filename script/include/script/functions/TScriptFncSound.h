/*
 * Plays and controls music, samples, voices and sound groups, and lets scripts end a race or set
 * its laps and bonus conditions. A sample can be played under an instance name, and stopping,
 * pausing or continuing it then takes both names. A group is filled by the Ajoute calls before
 * being played and is afterwards controlled by its own name.
 */
#pragma once
// Script functions: sound and music; race control. Each is bound under its own name by
// the script package; arguments arrive converted by the binding.

namespace ScriptFnc {

int Pause();
int Continue();
int muteSound();
int SetMusicOn(int flag);
int IsMusicOn();
int GetVolumeMusique();
int VolumeMusique(int volume);
int SetSoundOn(int flag);
int IsSoundOn();
int GetVolumeSon();
int VolumeSon(int volume);
int IsVoiceOn();
int SetVoice(int value);
int JoueFluxMusique(const char* musicName, int fadeIn, int loop);
int StoppeFluxMusique(const char* musicName, int fadeOut);
int PauseFluxMusique(const char* musicName);
int ContinueFluxMusique(const char* musicName);
int ChargeSon(const char* sampleName);
int ChargeVoice(const char* sampleName);
// Both names are needed to pick out one playing copy of a sample.
int StoppeSon(const char* sampleName, const char* instanceName);
int PauseSon(const char* sampleName, const char* instanceName);
int ContinueSon(const char* sampleName, const char* instanceName);
// Takes no instance name, so there is none to hand to StoppeSon, PauseSon or ContinueSon later.
int JoueSon2DNoInst(const char* sampleName, int loop, int time);
int JoueSon2D(const char* sampleName, const char* instanceName, int loop, int time);
int CameraEcoute();
int EntiteEcoute(const char* entityName);
// The entity is last here, after an instance name, but second in JoueSon3D, which has no instance
// name.
int JoueSon3DOn(const char* sampleName, const char* instanceName, int loop, int time, const char* entityName);
int JoueSon3D(const char* sampleName, const char* entityName, int loop, int time);
int JoueSon3DOnAtomic(const char* sampleName, const char* entityName, const char* atomicName, int loop, int time);
int AjouteSon2DAGroupe(const char* groupName, const char* sampleName, const char* instanceName, int playCount);
int AjouteSon3DAGroupe(const char* groupName, const char* sampleName, const char* entityName, int playCount);
// A silence is added as a group entry with a time; unlike the sound entries it has no play count.
int AjouteBlancAGroupe(const char* groupName, int time);
int JoueGroupe(const char* groupName, int cycles, int pauseBetweenCycles);
int JoueRandomGroupe(const char* groupName, int cycles, int pauseBetweenCycles);
int StoppeGroupe(const char* groupName);
int PauseGroupe(const char* groupName);
int ContinueGroupe(const char* groupName);
int IsZandorSpeaking();
int PlayZandorComment(const char* sampleName);
// Takes a group name, whereas PlayZandorComment takes a single sample.
int JoueZandorRandomComment(const char* groupName, int cycles, int pause);
void AbordTrack();
void StopRace();
void WinRace();
void LooseRace();
void SetNbLap(int laps);
// The count comes before the window, and both are int, so a swap compiles.
int SetBPOvertaking(int count, int window);
int SetBPKill(int count, int window);
int SetBPLoopingSpin(float percent);

}  // namespace ScriptFnc
