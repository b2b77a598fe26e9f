/*
 * Gives scripts their general tools: debug output, name checks, clocks, global variables, chance
 * and trigger tests. Entities and triggers are passed by name. Trigger tests come in two shapes,
 * one asking about a given entity and one selecting from a group by part of a name.
 */
#pragma once
// Script functions: general functions and triggers. Each is bound under its own name by
// the script package; arguments arrive converted by the binding.

namespace ScriptFnc {

void PrintDebug(const char* text);
int IsEntity(const char* name);
int IsPod(const char* name);
int IsTrigger(const char* name);
// The host's clocks fire once: 2.5 and 3 give one Clock call with number 3 after 2.5 seconds. A
// repeating action has to start a new clock each time.
void StartClock(const char* entityName, float periodInSeconds, int clockNumber);
void StartClockTrack(float period, int clockNumber);
void StartClockTrackGlobal(float period, int clockNumber);
void AutoriseWrongWay(int flag);
int PLayerInWrongWay();
void AfficheWrongWay(int flag);
unsigned int CurrentSystemTime();
int GetPlatform();
int GetGlobalVariable(const char* name);
void SetGlobalVariable(const char* name, int value);
int IsLucky(int a, int b);
int IsProbable(float p);
void CreatUsedMissileType(const char* missileTypeName);
int GetPadConfig();
void SetPadConfig(int value);
// The argument is const, so the shortened text comes back only through the return value.
const char* EraseSpaceAtEnd(const char* text);
int SetOptimTestTrigger(const char* name, int flag);
int IsEntityInTrigger(const char* entity, const char* trigger);
// The trigger comes first here but second in IsEntityInTrigger; both are strings, so a swap still
// compiles.
int SelectEntityInTrigger(const char* trigger, const char* group, const char* namePart);
int IsEntityEnterInTrigger(const char* entity, const char* trigger);
int SelectEntityEnterInTrigger(const char* trigger, const char* group, const char* namePart);
int SelectSelectedEnterInTrigger(const char* trigger, const char* text1, const char* text2);
int IsEntityLeaveTrigger(const char* entity, const char* trigger);
int SelectEntityLeaveTrigger(const char* trigger, const char* group, const char* namePart);
int IsCameraInTrigger(const char* trigger);

}  // namespace ScriptFnc
