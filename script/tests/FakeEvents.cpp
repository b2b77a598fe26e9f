// The track events of the script tests: none is ever built.
#include "script/calls/Events.h"

// Every EvNew function below returns null, so there is no event to act on. The functions leave
// their arguments unread and accept null.
void EvStart(TEventObject*) {}
void EvStop(TEventObject*) {}
void EvReInit(TEventObject*) {}
uint32_t EvKind(const TEventObject*) { return 0; }
uint32_t EvActive(const TEventObject*) { return 0; }
void EvRename(TEventObject*, const char*) {}
// Null and not an empty string: a caller has to check before it reads the name.
const char* EvName(const TEventObject*) { return nullptr; }
void EvDestroy(TEventObject*) {}
// The list is left as it is; entries a test put there itself would still be in it afterwards.
void EvDestroyAll(TKeyList*) {}
// Nothing here keeps an entity pointer, so a deleted entity needs no clearing on the event side.
void EvForgetEntity(TEventObject*, TEntity*) {}
// Null is the answer of all the EvNew functions, so script code under test takes the path where no
// event could be made.
TEventObject* EvNewPichnette(const char*, TEntity*, float, float, float, float) { return nullptr; }
TEventObject* EvNewJumper(const char*, TEntity*, const char*, float, uint32_t, float, float, float, float, float) { return nullptr; }
TEventObject* EvNewFallingObjects(const char*, TEntity*, TEntity*, TEntity*, uint16_t) { return nullptr; }
TEventObject* EvNewAlternateCollision(const char*, TEntity*, uint8_t) { return nullptr; }
TEventObject* EvNewJump(const char*, TEntity*, uint32_t, uint32_t, float, float, float, float, uint8_t) { return nullptr; }
TEventObject* EvNewForceField(const char*, TEntity*, float, float, uint32_t, float, float, float, uint32_t) { return nullptr; }
TEventObject* EvNewTranslation(const char*, TEntity*) { return nullptr; }
TEventObject* EvNewRotativeObject(const char*, TEntity*, float, float, float) { return nullptr; }
void EvPichnetteEntity(TEventObject*, TEntity*, int) {}
// The entity, the name and the numbers are all dropped, so no later call can read them back.
void EvPichnetteInsert(TEventObject*, TEntity*, float, float, float, float, TEntity*, const char*, float, float, float) {}
void EvPichnetteUpdate(TEventObject*) {}
void EvJumperUpdate(TEventObject*) {}
void EvJumperInsert(TEventObject*, TEntity*) {}
uint16_t EvJumperCount(const TEventObject*) { return 0; }
// Does not reflect EvJumperSetDuration: after setting 2.5 the answer is still 0.
float EvJumperGetDuration(const TEventObject*) { return 0.0f; }
void EvJumperSetDuration(TEventObject*, float) {}
void EvFallingUpdate(TEventObject*) {}
void EvFallingPause(TEventObject*) {}
// The properties are not written, so the caller's structure keeps what it held before the call. It
// must be initialised if it is read afterwards.
void EvFallingGetProperties(const TEventObject*, TScriptFallingProperties*) {}
void EvFallingSetProperties(TEventObject*, const TScriptFallingProperties&) {}
uint32_t EvFallingGravityDirection(TEventObject*, TEntity*, float, float, float) { return 0; }
float EvFallingGetGravityValue(TEventObject*, TEntity*) { return 0.0f; }
// The 0 says that no entity was changed, and EvFallingGetGravityValue keeps reading 0 too.
uint32_t EvFallingGravityValue(TEventObject*, TEntity*, float) { return 0; }
void EvAlternateUpdate(TEventObject*) {}
uint32_t EvAlternateAttach(TEventObject*, TEntity*, int) { return 0; }
uint32_t EvAlternateSwitch(TEventObject*) { return 0; }
uint32_t EvAlternateEnable(TEventObject*, uint32_t) { return 0; }
// Stays 0 even after EvAlternateEnable with 1, as no state is stored.
uint32_t EvAlternateEnabled(const TEventObject*) { return 0; }
uint32_t EvJumpEntity(TEventObject*, TEntity*, int) { return 0; }
void EvJumpSetRestart(TEventObject*, TEntity*, int) {}
uint32_t EvForceFieldEntity(TEventObject*, TEntity*, int) { return 0; }
// As with the falling properties, the output structure is left untouched.
void EvForceFieldGet(const TEventObject*, TScriptForceField*) {}
void EvForceFieldSet(TEventObject*, int, float, uint32_t) {}
void EvForceFieldDirection(TEventObject*, float, float, float) {}
void EvTranslationRestart(TEventObject*) {}
uint32_t EvTranslationEntity(TEventObject*, TEntity*, int) { return 0; }
uint32_t EvTranslationAttach(TEventObject*, TEntity*, float, float, float, float) { return 0; }
// A force given to EvTranslationSetForce is not kept, so this reads 0 whatever was set.
float EvTranslationGetForce(TEventObject*, TEntity*) { return 0.0f; }
uint32_t EvTranslationSetForce(TEventObject*, TEntity*, float) { return 0; }
uint32_t EvTranslationDirection(TEventObject*, TEntity*, float, float, float) { return 0; }
void EvTranslationKeyFrame(TEventObject*, float, float, float, float, float, uint32_t) {}
uint32_t EvRotativeEntity(TEventObject*, TEntity*, int) { return 0; }
uint32_t EvRotativeAttach(TEventObject*, TEntity*, float) { return 0; }
float EvRotativeGetForce(TEventObject*, TEntity*) { return 0.0f; }
// Unlike the translation's setter this one returns nothing, so a caller cannot tell that the force
// was dropped.
void EvRotativeSetForce(TEventObject*, TEntity*, float) {}
// The link is not stored, so the getter below answers null even after a set.
void EntitySetEventLink(TEntity*, TEventObject*) {}
TEventObject* EntityGetEventLink(const TEntity*) { return nullptr; }
