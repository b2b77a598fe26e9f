/*
 * Gives script code free functions to create, drive and destroy track events without seeing their
 * classes. An EvNew function makes the event, the calls of the same family then act on it and on
 * the entities it is handed, and EvDestroy ends it. Since each kind travels as the same
 * TEventObject pointer, the compiler accepts a jumper passed to a force-field call; EvKind lets a
 * caller tell kinds apart first. Two plain structs carry property values across.
 */
#pragma once
// What the track-event script functions call of the physics' track events
// (the physics defines these; the script tests give them a double). An event
// stays a pointer; each function is handed an event of the kind it names.
#include <cstdint>

class TEntity;
class TEventObject;
struct TKeyList;

// A falling-objects event's launch and touch properties, as scripts read and
// write them.
struct TScriptFallingProperties {
    uint32_t flagGenerationPointArray;
    float generationDensity;
    // Eight bits wide: a script number converted to it keeps its low byte, so 256 becomes 0 and
    // 257 becomes 1.
    uint8_t generationStyle;
    float launchRate;
    float lifeTime;
    float checkSpeed;
    uint32_t flagSurvive;
    uint32_t flagStayTrigger;
    uint32_t flagDestroyable;
    float triggerLifeTime;
};
// A force field's mask, force, establish speed and central-direction flag.
struct TScriptForceField {
    uint32_t mask;
    float forceValue;
    float establishSpeed;
    uint32_t flagDirectionCentral;
};

void EvStart(TEventObject* e);
void EvStop(TEventObject* e);
void EvReInit(TEventObject* e);
uint32_t EvKind(const TEventObject* e);
uint32_t EvActive(const TEventObject* e);
void EvRename(TEventObject* e, const char* name);
const char* EvName(const TEventObject* e);
// The pointer comes by value, so the caller's own copy still holds the old address afterwards and
// must be dropped.
void EvDestroy(TEventObject* e);
void EvDestroyAll(TKeyList* registry);
// The event lets go of an entity about to be deleted.
void EvForgetEntity(TEventObject* e, TEntity* entity);
TEventObject* EvNewPichnette(const char* name, TEntity* owner, float x, float y, float z, float value);
TEventObject* EvNewJumper(const char* name, TEntity* owner, const char* animation, float duration, uint32_t flag, float a, float b, float c, float d, float f);
// count is 16 bits: 65535 is the largest that fits, and 65537 would arrive as 1.
TEventObject* EvNewFallingObjects(const char* name, TEntity* owner, TEntity* model, TEntity* zone, uint16_t count);
TEventObject* EvNewAlternateCollision(const char* name, TEntity* owner, uint8_t mode);
TEventObject* EvNewJump(const char* name, TEntity* trigger, uint32_t noGravity, uint32_t gravityMode, float value, float x, float y, float z, uint8_t camera);
TEventObject* EvNewForceField(const char* name, TEntity* trigger, float force, float speed, uint32_t central, float x, float y, float z, uint32_t mask);
TEventObject* EvNewTranslation(const char* name, TEntity* owner);
TEventObject* EvNewRotativeObject(const char* name, TEntity* owner, float x, float y, float z);
void EvPichnetteEntity(TEventObject* e, TEntity* entity, int op);
void EvPichnetteInsert(TEventObject* e, TEntity* entity, float x, float y, float z, float value, TEntity* second, const char* text, float a, float b, float c);
void EvPichnetteUpdate(TEventObject* e);
void EvJumperUpdate(TEventObject* e);
void EvJumperInsert(TEventObject* e, TEntity* entity);
uint16_t EvJumperCount(const TEventObject* e);
float EvJumperGetDuration(const TEventObject* e);
void EvJumperSetDuration(TEventObject* e, float duration);
void EvFallingUpdate(TEventObject* e);
void EvFallingPause(TEventObject* e);
void EvFallingGetProperties(const TEventObject* e, TScriptFallingProperties* out);
// Takes the whole set with nothing to mark which fields are meant. To change just lifeTime, fill
// the struct with EvFallingGetProperties, alter that field and pass it back; a fresh local struct
// would hand over indeterminate values in the others.
void EvFallingSetProperties(TEventObject* e, const TScriptFallingProperties& in);
uint32_t EvFallingGravityDirection(TEventObject* e, TEntity* entity, float x, float y, float z);
float EvFallingGetGravityValue(TEventObject* e, TEntity* entity);
uint32_t EvFallingGravityValue(TEventObject* e, TEntity* entity, float value);
void EvAlternateUpdate(TEventObject* e);
uint32_t EvAlternateAttach(TEventObject* e, TEntity* entity, int attach);
uint32_t EvAlternateSwitch(TEventObject* e);
uint32_t EvAlternateEnable(TEventObject* e, uint32_t flag);
uint32_t EvAlternateEnabled(const TEventObject* e);
uint32_t EvJumpEntity(TEventObject* e, TEntity* entity, int insert);
void EvJumpSetRestart(TEventObject* e, TEntity* trigger, int computer);
uint32_t EvForceFieldEntity(TEventObject* e, TEntity* entity, int op);
void EvForceFieldGet(const TEventObject* e, TScriptForceField* out);
// field selects what is set, and value and bits match the float and uint32_t members of
// TScriptForceField. Integer bits need their own parameter because a float is exact only up to
// 2^24: 16777217 would come out as 16777216.
void EvForceFieldSet(TEventObject* e, int field, float value, uint32_t bits);
void EvForceFieldDirection(TEventObject* e, float x, float y, float z);
void EvTranslationRestart(TEventObject* e);
uint32_t EvTranslationEntity(TEventObject* e, TEntity* entity, int op);
uint32_t EvTranslationAttach(TEventObject* e, TEntity* entity, float a, float b, float c, float d);
// Force is addressed by event and entity together, unlike the single forceValue of a force field.
float EvTranslationGetForce(TEventObject* e, TEntity* entity);
uint32_t EvTranslationSetForce(TEventObject* e, TEntity* entity, float force);
uint32_t EvTranslationDirection(TEventObject* e, TEntity* entity, float x, float y, float z);
// Five floats in a row: swapped arguments still compile, so check their order at each call.
void EvTranslationKeyFrame(TEventObject* e, float a, float b, float c, float d, float f, uint32_t stop);
uint32_t EvRotativeEntity(TEventObject* e, TEntity* entity, int op);
uint32_t EvRotativeAttach(TEventObject* e, TEntity* entity, float value);
float EvRotativeGetForce(TEventObject* e, TEntity* entity);
// Returns nothing, so unlike EvTranslationSetForce it gives the caller no result to test.
void EvRotativeSetForce(TEventObject* e, TEntity* entity, float force);
void EntitySetEventLink(TEntity* entity, TEventObject* e);
TEventObject* EntityGetEventLink(const TEntity* entity);
