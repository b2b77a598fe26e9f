/*
 * Lets scripts grant bonuses and maluses to pods and edit the race camera's views. Pods, bonuses
 * and aimed entities are passed by name, while a camera view is picked by its type and, in the
 * OnEvent calls, by an event too.
 */
#pragma once
// Script functions: bonuses; camera. Each is bound under its own name by the script
// package; arguments arrive converted by the binding.

namespace ScriptFnc {

void OffTheBonus(const char* bonusName);
int SelectPodInBonus(const char* bonusName, const char* unused);
const char* GetPodUserName();
void SetBonusDuration(const char* podName, int duration);
void AddBonus(const char* bonusName, const char* podName);
void AddMalus(const char* malusName, const char* podName);
int AddBonusNeg(int kind, const char* podName);
void setCamera(const char* firstEntityName, const char* secondEntityName);
void setCameraOffset(float x, float y, float z);
void setCameraTargetInMode(float x, float y, float z, int type);
void setCameraPositionInMode(float x, float y, float z, int type);
void setCameraAmortiInMode(float damping, int type);
// Event comes before type and both are integers, so swapped arguments still compile. With event 5
// and type 1 the view is valid; swapped, type 5 falls outside the camera's 0 to 3.
void setCameraTargetOnEventInMode(float x, float y, float z, int event, int type);
void setCameraPositionOnEventInMode(float x, float y, float z, int event, int type);
void setCameraAmortiOnEventInMode(float damping, int event, int type);
void setCameraRollOnEventInMode(int rollFlag, int event, int type);
void cloneCameraConfig(int sourceEvent, int destinationEvent);
void setShake(int request, float amplitude);
void setCameraTurboMode(float riseTime, float fallTime, float stretch);
void setCamEffectOnTurbo(int switchValue);

}  // namespace ScriptFnc
