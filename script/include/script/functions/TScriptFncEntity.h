/*
 * Lets scripts create pods, equip and steer them, animate, link, move and kill entities, and ask
 * where they are. Entities are passed and returned as names instead of pointers, so an entity has
 * to exist under its name before a later call can reach it.
 */
#pragma once
// Script functions: entities, pods, modules, behaviours, animations, death and
// resurrection. Each is bound under its own name by the script package; arguments arrive
// converted by the binding.

namespace ScriptFnc {

void NotifyToEntity(const char* name, int event, int value);
// Has the same parameters as NotifyToEntity. Both spellings are bound, so a script that calls this
// one breaks if it is renamed or dropped.
void NotifyToEntiy(const char* name, int event, int value);
int HideEntity(const char* name);
int ShowEntity(const char* name);
const char* GetNameTypeEntitee(const char* name);
const char* GetEntityName();
const char* GetNamePlayer1();
const char* GetNamePlayer2();
int IsAPlayer(const char* name);
const char* GetFirstSelectedEntity();
// Continues the walk begun by GetFirstSelectedEntity. It takes no argument, so the place in the
// list has to be held outside the call.
const char* GetNextSelectedEntity();
void CreatePodPlayer(const char* name, const char* model, const char* script, int startNumber, const char* attackModule,
                     const char* defenceModule, const char* speedModule);
// The first seven parameters match CreatePodPlayer, with modules in the order attack, defence,
// speed. Swapped names still compile because they are all text.
void CreatePodIa(const char* name, const char* model, const char* script, int startNumber, const char* attackModule,
                 const char* defenceModule, const char* speedModule, const char* behaviourA, const char* behaviourB,
                 int movementPercentage);
void CreatePodNetwork(int playerNumber, const char* name);
int PlacePodGrille(const char* name, int startNumber);
int AttacheModule1(const char* name, const char* module);
int AttacheModule2(const char* name, const char* module);
int AttacheModule3(const char* name, const char* module);
int AttacheComportement(const char* name, const char* behaviourA, const char* behaviourB);
int SetIaDeplacement(const char* name, int movementPercentage);
int SetPodIaRatrappage(const char* name, float first, float second);
int EntityGoToEntity(const char* podName, const char* targetName);
void LoadEntityAnim(const char* entity, const char* animation);
void SetAnimFinishMode(const char* entity, int mode);
void StartEntityAnim(const char* entity, const char* animation, int value, int playCount, float speed);
// The last argument is a duration, where StartEntityAnim takes a speed. The two lists are
// otherwise alike, so 2 means a speed of 2 there and a duration of 2 here.
void StartEntityTimedAnim(const char* entity, const char* animation, int value, int playCount, float duration);
void StopEntityAnim(const char* entity, const char* text);
void PauseEntityAnim(const char* entity);
void ResumeEntityAnim(const char* entity);
void KillEntityRespawn(const char* name, int keepFlag);
void KillEntity(const char* name);
void ResurectEntity(const char* name, int collisionFlag, int keepFlag);
// The child comes first; swapping the two entity names asks for the reverse link.
int LinkEntities(const char* child, const char* parent, const char* parentAtomic);
int MoveEntity(const char* entity, const char* reference, const char* referenceAtomic, float dx, float dy, float dz);
float DistanceEntityToEntity(const char* a, const char* b);
// The atomic's name comes before its owner's here, while LinkEntities, MoveEntity and
// ChangeTexture put the entity before its atomic.
int IsEntityInAtomic(const char* entity, const char* atomic, const char* owner);
int IsEntityIn(const char* entity, const char* container);
void ChangeTexture(const char* entity, const char* atomic, const char* texture);

}  // namespace ScriptFnc
