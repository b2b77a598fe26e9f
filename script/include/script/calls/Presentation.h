#pragma once
// What the script side calls of the menu interface, the race interface and the
// game camera. The presentation library defines these; the script tests bring
// doubles.
#include <cstdint>

#include "RwTypes.h"

class TEntityManager;
class TInterfaceMenu;
class TInterfaceGame;
class TEntity;

// The menu interface; none before it is created.
extern TInterfaceMenu* gTInterfaceMenu;
// The race interface; none outside races.
extern TInterfaceGame* gTInterfaceGame;

// The menu page's and the popup's entity managers; either may be none.
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu* menu);
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu* menu);
// Clear while the popup's entities are being started or updated.
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu* menu);
// The menu interface's state: 3 (kMenuStateRace) from the race start to the
// race's end; the pod creators then act on the race, else on the menus'
// player definitions (InterfaceMenuGetPlayerDefs, game/calls/Presentation.h).
constexpr uint8_t kMenuStateRace = 3;
uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu);
// The last race's result (1 won, 0 lost) after the previous one takes the
// last; TInterfaceMenu::SaveRaceStats records every pod's statistics.
void InterfaceMenuSetRaceResult(TInterfaceMenu* menu, int32_t won);
void InterfaceMenuSaveRaceStats(TInterfaceMenu* menu);

// The race interface's wrong-way-allowed and wrong-way display flags (1 or 0).
void InterfaceGameSetWrongWayAllowed(TInterfaceGame* game, int32_t flag);
void InterfaceGameSetWrongWayDisplay(TInterfaceGame* game, int32_t flag);

// The race camera's current position; false when there is no race camera.
bool RaceCameraGetPosition(RwVector3* position);

// The race camera as the camera script functions edit it; each does nothing
// while no race camera exists. Types outside 0-3 and events outside 0-7 are
// refused by the camera.
class TCamera;
TCamera* RaceCamera();
// The second entity becomes the aim entity; camera type 3 and its current view.
void CameraAimAtPair(TCamera* camera, TEntity* first, TEntity* second);
// Writes one field of view (type, event): 0 position, 1 target (x, y, z),
// 2 damping (x), 3 roll (the integer).
void CameraSetViewField(TCamera* camera, int field, float x, float y, float z, int roll, int event, int type);
void CameraCloneConfig(TCamera* camera, int fromEvent, int toEvent);
void CameraSetShake(TCamera* camera, int request, float amplitude);
void CameraSetTurbo(TCamera* camera, float rise, float fall, float stretch);
// ORs the value into the turbo-effect switch.
void CameraAddTurboEffect(TCamera* camera, int value);

// The pod the race interface shows, and the display of a negative bonus of
// that kind (0-5) with its count.
TEntity* InterfaceGameGetShownPod(const TInterfaceGame* game);
void InterfaceGameShowBonusNeg(TInterfaceGame* game, int kind, uint8_t count);

// Blinds the race interface (flag set: the bonus icons "B01" to "B03" hidden,
// the power gauge, life gauge, progress bar, target icon, pod names and module
// label switches saved in that order, and all but the module label cleared)
// or gives it its sight back (the six switches restored, the bonus icons
// redrawn). The saved switches are kept across races, 0 at program start.
void InterfaceGameSetBlind(TInterfaceGame* game, int32_t flag);

// ======== the menus: the garage catalogue and information slots the menu
// interface keeps for the interface script functions, its pages and popups,
// the player controls, the texts and the race interface's settings.
class TIniFile;
class TInputPC;
class TText;

constexpr int kGarageNameBytes = 64;
constexpr int kGaragePods = 16;
constexpr int kGarageModules = 32;
constexpr int kGarageTracks = 16;

struct TGaragePodEntry {
    char podName[kGarageNameBytes];
    char modules[3][kGarageNameBytes];  // attack, defence, speed
    int32_t available;
};
struct TGarageEntry {
    char name[kGarageNameBytes];
    int32_t available;
};
struct TGarageCatalogue {
    TGaragePodEntry pods[kGaragePods];
    int32_t podCount;
    TGarageEntry modules[3][kGarageModules];  // attack, defence, speed
    int32_t moduleCounts[3];
    TGarageEntry tracks[kGarageTracks];
    int32_t trackCount;
    int32_t podCursor;
    int32_t moduleCursors[3];
    int32_t trackCursor;
};

// The information slots, in this order.
enum TInfoSlotIndex { kInfoTrack, kInfoPod, kInfoAttack, kInfoDefence, kInfoSpeed, kInfoCombo, kInfoConfig, kInfoSlots };
struct TInfoSlot {
    char name[kGarageNameBytes];
    TIniFile* reader;  // created on first use
};
struct TInfoSlots {
    TInfoSlot slots[kInfoSlots];
    TIniFile* podProperties;  // the pod slot's second reader
};

TGarageCatalogue* InterfaceMenuGetGarage(TInterfaceMenu* menu);
TInfoSlots* InterfaceMenuGetInfoSlots(TInterfaceMenu* menu);
// TInterfaceMenu::SetObjName; the current and previous page names.
void InterfaceMenuSetObjName(TInterfaceMenu* menu, const char* pageName);
const char* InterfaceMenuGetCurrentName(const TInterfaceMenu* menu);
const char* InterfaceMenuGetPreviousName(const TInterfaceMenu* menu);
uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu);
// TInterfaceMenu::UnloadObj, before a race.
void InterfaceMenuUnloadObj(TInterfaceMenu* menu);
int InterfaceMenuAddProgressBar(TInterfaceMenu* menu, TEntity* entity, float value, float x, float y, float width,
                                float height, RwRGBA colour1, RwRGBA colour2, RwRGBA colour3);
// The race rank table and the recorded statistics.
const char* InterfaceMenuGetPodAtRank(const TInterfaceMenu* menu, int rank);
const char* InterfaceMenuGetPodStat(TInterfaceMenu* menu, const char* pod, int statistic);
int InterfaceMenuGetStatPodAudimat(const TInterfaceMenu* menu, const char* pod);
int InterfaceMenuGetStatRankTime(const TInterfaceMenu* menu, const char* pod, int position);
int InterfaceMenuGetBonusNegNum(const TInterfaceMenu* menu, const char* pod, int type);
int InterfaceMenuGetBonusPlusNum(const TInterfaceMenu* menu, const char* pod, int type);

// The popup: open one, its value, result and running flag, the entity that
// opened it, and the two selections (page and popup side).
void InterfaceMenuStartPopup(TInterfaceMenu* menu, const char* name, int value);
struct TPopupState {
    int32_t running;
    int32_t value;
    int32_t result;
};
TPopupState* InterfaceMenuGetPopupState(TInterfaceMenu* menu);
// The last race was won (WinRace) or lost (LooseRace).
int InterfaceMenuGetWonLastRace(const TInterfaceMenu* menu);
void InterfaceMenuSetPopupStarter(TInterfaceMenu* menu, TEntity* starter);
// The selection of the page (0) or the popup (1).
TEntity** InterfaceMenuSelection(TInterfaceMenu* menu, int popupSide);

// The player controls (gTInput): controls, key configurations, key
// acquisition, text grab and chat lines. Player 0 is player 1.
extern TInputPC* gTInput;
int16_t InputGetControl(const TInputPC* input, int control);
void InputResetControl(TInputPC* input, int control);
int InputAssignConfigToPlayer(TInputPC* input, int configIndex, int player);
// The player's second configuration and its list position (-1 when none).
const char* InputGetPlayerConfig(TInputPC* input, int player, int* index);
int InputGetPlayerDefaultConfigIndex(const TInputPC* input, int player);
int InputGetConfigCount(const TInputPC* input);
const char* InputGetConfigName(TInputPC* input, int configIndex);
int InputAddPlayersControls(TInputPC* input);
int InputSetConfigControl(TInputPC* input, int configIndex, int slot, int timeOutMs);
const char* InputGetConfigControl(TInputPC* input, int configIndex, int slot);
int InputIsAcquiring(const TInputPC* input);
// On the main keyboard.
int InputStartTextGrab(TInputPC* input, int maximumLength, int tabFlag);
int InputStopTextGrab(TInputPC* input, int resultCode, int notify);
const char* InputGetGrabbedText(const TInputPC* input);
int InputGetGrabResult(const TInputPC* input);
void InputResetChat(TInputPC* input);
int InputGetLastChatLine(const TInputPC* input);
// The chat line at a position 0-4 and its local flag; null outside.
const char* InputGetChatLine(const TInputPC* input, int position, int32_t* local);

// The text table and fonts.
extern TText* gTText;
const char* TextGetTextAtIndex(const TText* text, int index);
int TextPrintText(TText* text, int index, const char* font, int height, int justification, RwRGBA colourA,
                  RwRGBA colourB, float x, float y, TEntity* entity);
int TextPrintString(TText* text, const char* string, const char* font, int height, int justification,
                    RwRGBA colourA, RwRGBA colourB, float x, float y, TEntity* entity);
int TextLoadAlphabet(TText* text, const char* metric);
// The alphabet's length and characters.
int TextGetAlphabet(const TText* text, const char** characters);

// The engine wrapper's interface camera's projection: 1 perspective, 2
// parallel; false when the engine refuses.
bool InterfaceCameraSetProjection(int projection);

// The race interface's settings the game-flow functions change.
struct TFadeTextRequest {
    int32_t index;
    float height;
    RwRGBA colour;
    uint32_t fadeIn, stay, fadeOut;  // ms
    float x, y, width, boxHeight;
};
enum TFadeTextCall { kFadeTextSet, kFadeTextStart, kFadeTextSetBox, kFadeTextStartBox, kFadeTextStop };
int InterfaceGameFadeText(TInterfaceGame* game, TFadeTextCall call, const TFadeTextRequest& request);
// Colour 0-14 of the race interface's table; false for another index.
bool InterfaceGameSetColour(TInterfaceGame* game, int index, RwRGBA colour);
int InterfaceGameSetFont(TInterfaceGame* game, const char* fontName);
int InterfaceGameSetLimitTime(TInterfaceGame* game, uint32_t hours, uint32_t minutes, uint32_t seconds);
int InterfaceGameSetFinishTime(TInterfaceGame* game, uint32_t seconds);
void InterfaceGameSetTotalLimitTime(TInterfaceGame* game, uint32_t ms, int32_t on);
void InterfaceGameSetCalibrateTime(TInterfaceGame* game, uint32_t ms);
enum TInterfaceSwitch { kShowLap, kShowRank, kShowPodNames, kShowProgressBar, kShowTarget, kShowPercent };
void InterfaceGameSetSwitch(TInterfaceGame* game, TInterfaceSwitch which, int32_t on);
void InterfaceGameSetPercent(TInterfaceGame* game, int8_t value);
int InterfaceGameStartRespawnChrono(TInterfaceGame* game, TEntity* pod);
// In network flag and fox games: 1 and the holder (null while the flag lies
// on the ground); 0 in other games.
int InterfaceGameGetFlag(const TInterfaceGame* game, TEntity** holder);
// Pauses a pod's lap clock unless it is paused; false for an entity that is not a pod.
bool PodStopLapClock(TEntity* pod);
// The video a script asks for, started by the menu interface when it next
// unloads its page: the flag, the video's name and its sound's name (empty
// for none).
extern int32_t gVideoRequested;
extern char gVideoRequestName[128];
extern char gVideoRequestSound[128];
