/*
 * Lets scripts create track events, put entities into them and run them. Each call finds its event
 * by the name in its first argument, so creation comes first and later calls repeat that name. The
 * first functions manage events in general, and the later groups each deal with one kind of event.
 * Most calls on entities name one entity, but those with Selected in their name take none and rely
 * on the process-wide selection, which has to be filled beforehand.
 */
#pragma once
// Script functions: track events. Each is bound under its own name by the script
// package; arguments arrive converted by the binding.

namespace ScriptFnc {

int StartEvent(const char* event);
int StopEvent(const char* event);
int ReInitEvent(const char* event);
int IsEventActivated(const char* event);
// Events are reached by name, so after renaming "A" to "B" a script has to pass "B" to StartEvent
// and the other calls.
int RenameEvent(const char* event, const char* newName);
int DeleteEvent(const char* event);
int SelectEntityFromEvent(const char* eventName);
int CreateEventPichnette(const char* event, const char* owner, float pushX, float y, float z, float value);
int CreateEventJumper(const char* event, const char* owner, const char* animation, float duration, int flag,
                      float number1, float number2, float number3, float number4, float number5);
// Only the model, zone trigger and count are given here. The launch and touch properties have
// their own setters below, to be called once the event exists.
int CreateEventFallingObjects(const char* event, const char* owner, const char* model, const char* zoneTrigger,
                              int count);
int CreateEventAlternateCollision(const char* event, const char* owner, int mode);
int JumpCreateEvent(const char* event, const char* trigger, int noGravityFlag, int gravityMode, float gravityValue,
                    float gravityDirectionX, float y, float z, int cameraFlag);
// The force, establish speed, central flag, direction and mask given here can each be changed
// later through a ForceFieldSet function. The direction is the only one of them without a getter.
int ForceFieldCreateEvent(const char* event, const char* trigger, float force, float establishSpeed, int centralFlag,
                          float directionX, float y, float z, int mask);
// Takes no force, direction or key frame. Forces and directions are handled for each entity in the
// Translation functions, and key frames are added to the event by TranslationAddKeyFrame.
int CreateEventTranslation(const char* event, const char* owner);
// The vector is set for the whole event here and no function below changes it. Each entity brings
// only its own single value, through RotativeObjectAttachEntity.
int CreateEventRotativeObject(const char* event, const char* owner, float x, float y, float z);
int PichnetteStart(const char* event, const char* entity);
int PichnetteStop(const char* event, const char* entity);
int PichnetteReInit(const char* event, const char* entity);
// The second entity and the text sit between two groups of floats: x, y, z and value come before
// them, the three numbers after.
int PichnetteInsertEntity(const char* event, const char* entity, float x, float y, float z, float value,
                          const char* secondEntity, const char* text, float number1, float number2, float number3);
int PichnetteRemoveEntity(const char* event, const char* entity);
int PichnetteUpdate(const char* event);
int JumperUpdate(const char* event);
// Select the entities before this call; JumperInsertEntity does the same job for one entity given
// by name.
int JumperInsertSelected(const char* event);
int JumperInsertEntity(const char* event, const char* entity);
int JumperGetNumAnimatedPod(const char* event);
float JumperGetDuration(const char* event);
// Replaces the duration given to CreateEventJumper, so the event need not be created again to
// change it.
int JumperSetDuration(const char* event, float duration);
int FallingObjectsUpdate(const char* event);
int FallingObjectsPause(const char* event);
// This getter and those that follow return the setting itself, so a 0 does not tell by itself
// whether the call failed. The matching setters return a separate integer result.
int FallingObjectsGetLaunchPptiesFlagGenerationPointArray(const char* event);
int FallingObjectsSetLaunchPptiesFlagGenerationPointArray(const char* event, int value);
float FallingObjectsGetLaunchPptiesGenerationDensity(const char* event);
int FallingObjectsSetLaunchPptiesGenerationDensity(const char* event, float value);
int FallingObjectsGetLaunchPptiesGenerationStyle(const char* event);
int FallingObjectsSetLaunchPptiesGenerationStyle(const char* event, int value);
float FallingObjectsGetLaunchPptiesLaunchRate(const char* event);
int FallingObjectsSetLaunchPptiesLaunchRate(const char* event, float value);
float FallingObjectsGetLaunchPptiesLifeTime(const char* event);
int FallingObjectsSetLaunchPptiesLifeTime(const char* event, float value);
float FallingObjectsGetLaunchPptiesCheckSpeed(const char* event);
int FallingObjectsSetLaunchPptiesCheckSpeed(const char* event, float value);
int FallingObjectsGetTouchPptiesFlagSurvive(const char* event);
int FallingObjectsSetTouchPptiesFlagSurvive(const char* event, int value);
int FallingObjectsGetTouchPptiesFlagStayTrigger(const char* event);
int FallingObjectsSetTouchPptiesFlagStayTrigger(const char* event, int value);
int FallingObjectsGetTouchPptiesFlagDestroyable(const char* event);
int FallingObjectsSetTouchPptiesFlagDestroyable(const char* event, int value);
float FallingObjectsGetTouchPptiesTriggerLifeTime(const char* event);
int FallingObjectsSetTouchPptiesTriggerLifeTime(const char* event, float value);
// Unlike the launch and touch properties, gravity is addressed by event and entity together.
// Direction and value are changed by separate calls, and only the value can be read back.
int FallingObjectsChangeGravityDirection(const char* event, const char* entity, float x, float y, float z);
float FallingObjectsGetGravityValue(const char* event, const char* entity);
int FallingObjectsChangeGravityValue(const char* event, const char* entity, float value);
int AlternateCollisionUpdate(const char* event);
int AlternateCollisionAttachEntity(const char* event, const char* entity);
int AlternateCollisionDetachEntity(const char* event, const char* entity);
int AlternateCollisionSwitchCollisions(const char* event);
// The flag states the wanted setting, so repeating the call asks for the same thing.
// AlternateCollisionSwitchCollisions takes no flag, so what it leads to depends on the state
// before it.
int EnableCollisions(const char* event, int flag);
int IsCollisionEnable(const char* event);
// Gives the script no result, whereas JumpInsertEntity returns one for its single named entity.
void InsertSelectedIntoJump(const char* event);
void RemoveSelectedFromJump(const char* event);
int JumpInsertEntity(const char* event, const char* entity);
int JumpRemoveEntity(const char* event, const char* entity);
// JumpCreateEvent has no parameter for a restart trigger, so it is given here after creation. The
// IA variant below is a separate call with its own trigger.
int JumpSetRestartTrigger(const char* event, const char* trigger);
int JumpSetRestartTriggerIA(const char* event, const char* trigger);
void ForceFieldCheckSelectedInto(const char* event);
void ForceFieldCheckSelectedOutOf(const char* event);
int ForceFieldInsertEntity(const char* event, const char* entity);
int ForceFieldRemoveEntity(const char* event, const char* entity);
// Takes no mask of its own, so the event's mask has to be set beforehand, at creation or with
// ForceFieldSetForceFieldMask.
int ForceFieldControlEntityWithMask(const char* event, const char* entity);
int ForceFieldGetForceFieldMask(const char* event);
void ForceFieldSetForceFieldMask(const char* event, int mask);
float ForceFieldGetForceValue(const char* event);
void ForceFieldSetForceValue(const char* event, float force);
float ForceFieldGetEstablishSpeed(const char* event);
void ForceFieldSetEstablishSpeed(const char* event, float speed);
int ForceFieldGetFlagDirectionCentral(const char* event);
void ForceFieldSetFlagDirectionCentral(const char* event, int flag);
void ForceFieldSetForceFieldDirection(const char* event, float x, float y, float z);
int TranslationRestart(const char* event);
int TranslationStartEntity(const char* event, const char* entity);
int TranslationStopEntity(const char* event, const char* entity);
int TranslationRestartEntity(const char* event, const char* entity);
int TranslationAttachEntity(const char* event, const char* entity, float number1, float number2, float number3,
                            float number4);
int TranslationDetachEntity(const char* event, const char* entity);
float TranslationGetForceValue(const char* event, const char* entity);
int TranslationChangeForceValue(const char* event, const char* entity, float force);
int TranslationChangeForceDirection(const char* event, const char* entity, float x, float y, float z);
// Names no entity, so a key frame belongs to the event as a whole and not to one attached entity.
int TranslationAddKeyFrame(const char* event, float number1, float number2, float number3, float number4, float number5,
                           int value);
int RotativeObjectStartEntity(const char* event, const char* entity);
int RotativeObjectStopEntity(const char* event, const char* entity);
int RotativeObjectAttachEntity(const char* event, const char* entity, float value);
int RotativeObjectDetachEntity(const char* event, const char* entity);
float RotativeObjectGetForceValue(const char* event, const char* entity);
int RotativeObjectSetForceValue(const char* event, const char* entity, float force);

}  // namespace ScriptFnc
