// What the script functions ask of the game mode, the player controls, the
// texts and the menu and race interfaces, for the script tests, which have
// none of them: no game mode is created and nothing else is ever reached
// (the singletons stay null).
#include "game/calls/Presentation.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"

// Answers each call with a fixed value and reads none of its arguments, so null managers can be
// passed throughout. Queries give zero, false or null, apart from a few numbers that give -1 and
// the menu state, which is 1. Setters store nothing, so a value set is not read back by its
// getter. Two functions return pointers to static objects instead of null, and what callers write
// there is the only state kept between calls.
void GameModeDestroy(TGameMode*) {}
TGameMode* GameModeCreate(uint8_t) { return nullptr; }
void GameModeInitScript(TGameMode*) {}
uint16_t GameModeGetCounter(const TGameMode*) { return 0; }
void GameModeSetCounter(TGameMode*, uint16_t) {}
uint8_t GameModeGetMode(const TGameMode*) { return 0; }
void GameModeSetTrackName(TGameMode*, const char*) {}
void GameModeRequestRace(TGameMode*) {}
void EntitySetVisible(TEntity*, int32_t) {}
// The view is left unwritten, so a caller must test the result before it reads any member.
bool PodGetStatsView(const TEntity*, TPodStatsView*) { return false; }
bool PodStopLapClock(TEntity*) { return false; }

int16_t InputGetControl(const TInputPC*, int) { return 0; }
void InputResetControl(TInputPC*, int) {}
int InputAssignConfigToPlayer(TInputPC*, int, int) { return 0; }
const char* InputGetPlayerConfig(TInputPC*, int, int*) { return nullptr; }
// No index is on offer: -1 here agrees with the count of 0 from the next function, while 0 would
// name a first configuration that does not exist.
int InputGetPlayerDefaultConfigIndex(const TInputPC*, int) { return -1; }
int InputGetConfigCount(const TInputPC*) { return 0; }
const char* InputGetConfigName(TInputPC*, int) { return nullptr; }
int InputAddPlayersControls(TInputPC*) { return 0; }
int InputSetConfigControl(TInputPC*, int, int, int) { return 0; }
const char* InputGetConfigControl(TInputPC*, int, int) { return nullptr; }
int InputIsAcquiring(const TInputPC*) { return 0; }
int InputStartTextGrab(TInputPC*, int, int) { return 0; }
int InputStopTextGrab(TInputPC*, int, int) { return 0; }
const char* InputGetGrabbedText(const TInputPC*) { return nullptr; }
// Stays -1 whatever InputStartTextGrab was asked before, as no grab is remembered; a loop that
// waits for this value to change would not end.
int InputGetGrabResult(const TInputPC*) { return -1; }
void InputResetChat(TInputPC*) {}
int InputGetLastChatLine(const TInputPC*) { return -1; }
const char* InputGetChatLine(const TInputPC*, int, int32_t*) { return nullptr; }

const char* TextGetTextAtIndex(const TText*, int) { return nullptr; }
int TextPrintText(TText*, int, const char*, int, int, RwRGBA, RwRGBA, float, float, TEntity*) { return 0; }
int TextPrintString(TText*, const char*, const char*, int, int, RwRGBA, RwRGBA, float, float, TEntity*) { return 0; }
int TextLoadAlphabet(TText*, const char*) { return 0; }
int TextGetAlphabet(const TText*, const char**) { return 0; }
bool InterfaceCameraSetProjection(int) { return false; }

TGarageCatalogue* InterfaceMenuGetGarage(TInterfaceMenu*) { return nullptr; }
TInfoSlots* InterfaceMenuGetInfoSlots(TInterfaceMenu*) { return nullptr; }
void InterfaceMenuSetObjName(TInterfaceMenu*, const char*) {}
const char* InterfaceMenuGetCurrentName(const TInterfaceMenu*) { return nullptr; }
const char* InterfaceMenuGetPreviousName(const TInterfaceMenu*) { return nullptr; }
// Code that branches on the menu state takes the branch for 1 in each test, since nothing here can
// change it.
uint8_t InterfaceMenuGetState(const TInterfaceMenu*) { return 1; }
void InterfaceMenuUnloadObj(TInterfaceMenu*) {}
int InterfaceMenuAddProgressBar(TInterfaceMenu*, TEntity*, float, float, float, float, float, RwRGBA, RwRGBA, RwRGBA)
{
    return 0;
}
const char* InterfaceMenuGetPodAtRank(const TInterfaceMenu*, int) { return nullptr; }
const char* InterfaceMenuGetPodStat(TInterfaceMenu*, const char*, int) { return nullptr; }
int InterfaceMenuGetStatPodAudimat(const TInterfaceMenu*, const char*) { return 0; }
int InterfaceMenuGetStatRankTime(const TInterfaceMenu*, const char*, int) { return 0; }
int InterfaceMenuGetBonusNegNum(const TInterfaceMenu*, const char*, int) { return -1; }
int InterfaceMenuGetBonusPlusNum(const TInterfaceMenu*, const char*, int) { return -1; }
void InterfaceMenuStartPopup(TInterfaceMenu*, const char*, int) {}
TPopupState* InterfaceMenuGetPopupState(TInterfaceMenu*)
{
    // Static, so that the pointer outlives the call. One object serves every menu, and nothing
    // here resets it: what one test writes in it is still there for the next.
    static TPopupState state;
    return &state;
}
int InterfaceMenuGetWonLastRace(const TInterfaceMenu*) { return 0; }
void InterfaceMenuSetPopupStarter(TInterfaceMenu*, TEntity*) {}
TEntity** InterfaceMenuSelection(TInterfaceMenu*, int)
{
    // One slot for every menu and every index: an entity written through the pointer for index 0
    // is read back for index 1 too. The slot does not own the entity, so it has to be emptied
    // before that entity is deleted.
    static TEntity* selection = nullptr;
    return &selection;
}

int InterfaceGameFadeText(TInterfaceGame*, TFadeTextCall, const TFadeTextRequest&) { return 0; }
bool InterfaceGameSetColour(TInterfaceGame*, int, RwRGBA) { return false; }
int InterfaceGameSetFont(TInterfaceGame*, const char*) { return 0; }
int InterfaceGameSetLimitTime(TInterfaceGame*, uint32_t, uint32_t, uint32_t) { return 0; }
int InterfaceGameSetFinishTime(TInterfaceGame*, uint32_t) { return 0; }
void InterfaceGameSetTotalLimitTime(TInterfaceGame*, uint32_t, int32_t) {}
void InterfaceGameSetCalibrateTime(TInterfaceGame*, uint32_t) {}
void InterfaceGameSetSwitch(TInterfaceGame*, TInterfaceSwitch, int32_t) {}
void InterfaceGameSetPercent(TInterfaceGame*, int8_t) {}
int InterfaceGameStartRespawnChrono(TInterfaceGame*, TEntity*) { return 0; }
// The entity pointer is not written, so the caller has to set it beforehand or go by the 0.
int InterfaceGameGetFlag(const TInterfaceGame*, TEntity**) { return 0; }
