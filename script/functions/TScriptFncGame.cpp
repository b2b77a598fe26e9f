// The game-flow functions: game state and modes, key configurations, text
// grab and chat, the race interface's settings, popups, menu keys and the
// menu selection.
#include "script/functions/TScriptFncGame.h"

#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/core/Trace.h"
#include "game/core/WholeNumber.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"

// Declared outside ScriptFnc so that it refers to the global variable. StartRace writes the game
// mode's number into it, and StartPopup compares it with kMenuState.
extern uint8_t gGameState;

namespace ScriptFnc {

namespace {

constexpr int kMenuState = 1;
// A control counts as pressed only above this reading: 64 gives 0 and 65 gives 1.
constexpr int kPressed = 64;

// Each component keeps only its low byte and is not clamped, so 256 becomes 0 and -1 becomes 255.
RwRGBA Colour(int r, int g, int b, int a)
{
    return RwRGBA{static_cast<RwUInt8>(r), static_cast<RwUInt8>(g), static_cast<RwUInt8>(b), static_cast<RwUInt8>(a)};
}

// Looks at the low byte alone: 257 counts as on, while 2 or -1 counts as off.
bool IsOne(int flag) { return (flag & 0xFF) == 1; }

// Seconds from a script as the interface's milliseconds, held at the ends of
// the 32-bit range rather than overflowing.
uint32_t Ms(int seconds) { return static_cast<uint32_t>(SaturatedProduct(seconds, 1000)); }

// Replaces the current game mode. The old one is destroyed before the new one is created, so the
// two never exist together. The new mode is in gTGameMode before its script is initialised, so
// functions called from that script already work on it. If the creation fails the global stays
// null and the mode functions fall back to 0.
void StartMode(uint8_t mode)
{
    if (gTGameMode) GameModeDestroy(gTGameMode);
    gTGameMode = GameModeCreate(mode);
    if (gTGameMode) GameModeInitScript(gTGameMode);
}

// The popup side: a popup exists and its own objects are being updated.
bool PopupSide()
{
    return gTInterfaceMenu && InterfaceMenuGetPopupManager(gTInterfaceMenu) &&
           !InterfaceMenuGetPopupUpdateFlag(gTInterfaceMenu);
}

// The caller must have checked gTInterfaceMenu, and popup should come from PopupSide so that the
// manager matches the side being updated.
TEntityManager* SideManager(bool popup)
{
    return popup ? InterfaceMenuGetPopupManager(gTInterfaceMenu) : InterfaceMenuGetPageManager(gTInterfaceMenu);
}

int Push(int control)
{
    // While a popup exists with its update flag set, it is not the popup's own objects that are
    // being updated (see PopupSide), so keys read as not pressed. This keeps the page underneath
    // from reacting to keys meant for the popup.
    if (!gTInput || (gTInterfaceMenu && InterfaceMenuGetPopupManager(gTInterfaceMenu) &&
                     InterfaceMenuGetPopupUpdateFlag(gTInterfaceMenu)))
        return 0;
    return InputGetControl(gTInput, control) > kPressed ? 1 : 0;
}

void Stop(int control)
{
    // Has no popup test, so a control can be reset from either side.
    if (gTInput) InputResetControl(gTInput, control);
}

// Returns the value it stored, so 0 means either that the indicator was switched off or that there
// is no race interface.
int SetSwitch(TInterfaceSwitch which, int on)
{
    if (!gTInterfaceGame) return 0;
    const int32_t value = IsOne(on) ? 1 : 0;
    InterfaceGameSetSwitch(gTInterfaceGame, which, value);
    return value;
}

int FadeText(TFadeTextCall call, const TFadeTextRequest& request)
{
    return gTInterfaceGame ? InterfaceGameFadeText(gTInterfaceGame, call, request) : 0;
}

}  // namespace

// ---- Game state and game modes ----

int GetPartGame() { return static_cast<int8_t>(gGameState); }
int GetGameMode() { return gTGameMode ? GameModeGetMode(gTGameMode) : 0; }
// The counter is handled as 16 bits and read as signed: a script that sets 40000 reads back
// -25536.
int GetEtat() { return gTGameMode ? static_cast<int16_t>(GameModeGetCounter(gTGameMode)) : 0; }
void SetEtat(int value)
{
    if (gTGameMode) GameModeSetCounter(gTGameMode, static_cast<uint16_t>(value));
}
void IncrementeEtat()
{
    // The cast makes the counter wrap, so 65535 is followed by 0.
    if (gTGameMode) GameModeSetCounter(gTGameMode, static_cast<uint16_t>(GameModeGetCounter(gTGameMode) + 1));
}

void StartRace(const char* track)
{
    if (!gTGameMode || !track) return;
    // In a race the page holds the race's own indicators, which the frame
    // still draws: the race ends after its frame, then the new one starts.
    if (gTrack) {
        // The name is stored before the race is requested, and gGameState is left alone on this
        // path.
        GameModeSetTrackName(gTGameMode, track);
        GameModeRequestRace(gTGameMode);
        return;
    }
    // With no race running the switch is made at once: the menu's objects are unloaded, the state
    // takes the mode's number and the track name is stored. An absent menu is not an error.
    if (gTInterfaceMenu) InterfaceMenuUnloadObj(gTInterfaceMenu);
    gGameState = GameModeGetMode(gTGameMode);
    GameModeSetTrackName(gTGameMode, track);
}

int PlayerWin() { return gTInterfaceMenu && InterfaceMenuGetWonLastRace(gTInterfaceMenu) ? 1 : 0; }
const char* GetText(int index) { return gTText ? TextGetTextAtIndex(gTText, index) : nullptr; }

// These numbers identify the modes to GameModeCreate. StartRace copies a mode's number into
// gGameState, where 1 stands for the menu, so the race modes must keep clear of 1.
void StartModeArcade() { StartMode(2); }
void StartModeCatastrophe() { StartMode(3); }
void StartModeCarriere() { StartMode(4); }
void StartModePractice() { StartMode(5); }
void StartModeGarage() { StartMode(6); }
void StartModeNetASOLO() { StartMode(7); }
void StartModeNetATEAM() { StartMode(8); }
void StartModeNetAFLAG() { StartMode(9); }
void StartModeNetAFOX() { StartMode(10); }
void StartModeNetCSOLO() { StartMode(11); }
void StartModeNetCTEAM() { StartMode(12); }
void StartModeNetCFLAG() { StartMode(13); }
void StartModeNetCFOX() { StartMode(14); }

// ---- Key configurations, text grab and chat ----

int AssignConfigToPlayer(int configIndex, int playerIndex)
{
    if (!gTInput) return 0;
    // Valid indices run from 0 to the count minus 1: with 4 configurations, 3 is accepted and 4 is
    // traced and refused.
    if (configIndex < 0 || configIndex >= InputGetConfigCount(gTInput)) {
        TraceError("SCRIPT ERROR in AssignConfigToPlayer(): configIndex '%d' is out of range !", configIndex);
        return 0;
    }
    if (playerIndex != 0 && playerIndex != 1) {
        TraceError("SCRIPT ERROR in AssignConfigToPlayer(): playerIndex '%d' is out of range !", playerIndex);
        return 0;
    }
    return InputAssignConfigToPlayer(gTInput, configIndex, playerIndex);
}

const char* GetPlayerConfig(int playerIndex)
{
    // Tested before gTInput, so a wrong player index is traced even when there is no input object.
    // Only players 0 and 1 exist here.
    if (playerIndex != 0 && playerIndex != 1) {
        TraceError("SCRIPT ERROR in GetPlayerConfig(): playerIndex '%d' is out of range !", playerIndex);
        return nullptr;
    }
    return gTInput ? InputGetPlayerConfig(gTInput, playerIndex, nullptr) : nullptr;
}

int GetPlayerConfigIndex(int playerIndex)
{
    if (playerIndex != 0 && playerIndex != 1) {
        TraceError("SCRIPT ERROR in GetPlayerConfigIndex(): playerIndex '%d' is out of range !", playerIndex);
        return -1;
    }
    // Starts at -1 so that a missing input object gives the same answer as a bad player index.
    // Only the index filled in through the pointer is used; the returned name is ignored.
    int index = -1;
    if (gTInput) InputGetPlayerConfig(gTInput, playerIndex, &index);
    return index;
}

int GetPlayerDefaultConfigIndex(int playerIndex)
{
    if (playerIndex != 0 && playerIndex != 1) {
        TraceError("SCRIPT ERROR in GetPlayerDefaultConfigIndex(): playerIndex '%d' is out of range !", playerIndex);
        return -1;
    }
    return gTInput ? InputGetPlayerDefaultConfigIndex(gTInput, playerIndex) : -1;
}

int GetConfigNum() { return gTInput ? InputGetConfigCount(gTInput) : 0; }

const char* GetConfigName(int configIndex)
{
    if (!gTInput) return nullptr;
    if (configIndex < 0 || configIndex >= InputGetConfigCount(gTInput)) {
        TraceError("SCRIPT ERROR in GetConfigName(): configIndex '%d' is out of range !", configIndex);
        return nullptr;
    }
    return InputGetConfigName(gTInput, configIndex);
}

int AddPlayersControls() { return gTInput ? InputAddPlayersControls(gTInput) : 0; }
int SetConfigControl(int configIndex, int slot, int timeOutMs)
{
    // Neither the configuration index nor the slot is checked here, unlike in
    // AssignConfigToPlayer; both go to the input object as given.
    return gTInput ? InputSetConfigControl(gTInput, configIndex, slot, timeOutMs) : 0;
}
const char* GetConfigControl(int configIndex, int slot)
{
    return gTInput ? InputGetConfigControl(gTInput, configIndex, slot) : nullptr;
}
int IsInAcqMode() { return gTInput && InputIsAcquiring(gTInput) ? 1 : 0; }
// The last argument is the only difference between the two grabs: 1 here, 0 for the variant
// without tab.
int StartTextGrab(int maximumLength) { return gTInput ? InputStartTextGrab(gTInput, maximumLength, 1) : 0; }
int StartTextGrabNoTab(int maximumLength) { return gTInput ? InputStartTextGrab(gTInput, maximumLength, 0) : 0; }
int StopTextGrab() { return gTInput ? InputStopTextGrab(gTInput, 1, 1) : 0; }
const char* GetGrabbedText() { return gTInput ? InputGetGrabbedText(gTInput) : nullptr; }
// Without an input object the answer is -1, which keeps that case apart from a 0 result.
int IsGrabbedTextCanceled() { return gTInput ? InputGetGrabResult(gTInput) : -1; }
int ResetChat()
{
    if (!gTInput) return 0;
    InputResetChat(gTInput);
    return 1;
}
// The 5 is fixed here and not asked of the input object; -1 says that there is no input.
int GetMaxLineForChat() { return gTInput ? 5 : -1; }
int GetLastChatLine() { return gTInput ? InputGetLastChatLine(gTInput) : -1; }
const char* GetChatLineAt(int position) { return gTInput ? InputGetChatLine(gTInput, position, nullptr) : nullptr; }
int IsLocalChatLine(int position)
{
    // Set to 0 first and returned only when a line exists at that position, so an empty position
    // reads as not local.
    int32_t local = 0;
    return gTInput && InputGetChatLine(gTInput, position, &local) ? local : 0;
}

// ---- The race interface ----

int SetFadeTextIndexIG(int index, int height, int r, int g, int b, int a, int fadeInS, int stayS, int fadeOutS, int x,
                       int y)
{
    // Times arrive in seconds and leave in milliseconds, so a fadeInS of 2 is sent as 2000. The
    // two closing zeros are the box's width and height, which this form does not use.
    const TFadeTextRequest request{index, static_cast<float>(height), Colour(r, g, b, a),
                                   Ms(fadeInS), Ms(stayS),
                                   Ms(fadeOutS), static_cast<float>(x), static_cast<float>(y),
                                   0, 0};
    return FadeText(kFadeTextSet, request);
}

// Only the fade-in time is given; stay and fade-out are sent as 0. StopFadeTextIG supplies a
// fade-out time later for the same index.
int StartFadeTextIG(int index, int height, int r, int g, int b, int a, int fadeInS, int x, int y)
{
    const TFadeTextRequest request{index, static_cast<float>(height), Colour(r, g, b, a),
                                   Ms(fadeInS), 0, 0, static_cast<float>(x),
                                   static_cast<float>(y), 0, 0};
    return FadeText(kFadeTextStart, request);
}

// The same request as SetFadeTextIndexIG with the width and height filled in. The call code must
// change with them, since it tells the interface which form it receives.
int SetFadeTextIndexBoxIG(int index, int height, int r, int g, int b, int a, int fadeInS, int stayS, int fadeOutS,
                          int x, int y, int width, int boxHeight)
{
    const TFadeTextRequest request{index, static_cast<float>(height), Colour(r, g, b, a),
                                   Ms(fadeInS), Ms(stayS),
                                   Ms(fadeOutS), static_cast<float>(x), static_cast<float>(y),
                                   static_cast<float>(width), static_cast<float>(boxHeight)};
    return FadeText(kFadeTextSetBox, request);
}

int StartFadeTextBoxIG(int index, int height, int r, int g, int b, int a, int fadeInS, int x, int y, int width,
                       int boxHeight)
{
    const TFadeTextRequest request{index, static_cast<float>(height), Colour(r, g, b, a),
                                   Ms(fadeInS), 0, 0, static_cast<float>(x),
                                   static_cast<float>(y), static_cast<float>(width), static_cast<float>(boxHeight)};
    return FadeText(kFadeTextStartBox, request);
}

int StopFadeTextIG(int index, int fadeOutS)
{
    // Everything except the index and the fade-out time stays zero, as stopping needs no colour,
    // position or size.
    TFadeTextRequest request{};
    request.index = index;
    request.fadeOut = Ms(fadeOutS);
    return FadeText(kFadeTextStop, request);
}

int SetColorIG(int colourIndex014, int r, int g, int b, int a)
{
    return gTInterfaceGame && InterfaceGameSetColour(gTInterfaceGame, colourIndex014, Colour(r, g, b, a)) ? 1 : 0;
}

int SetFontIG(const char* fontName)
{
    // The interface is tested first, so a null font name is traced only when there is an interface
    // to set it on.
    if (!gTInterfaceGame) return 0;
    if (!fontName) {
        TraceError("SCRIPT ERROR in SetFontIG(): 'fontName' is NULL !");
        return 0;
    }
    return InterfaceGameSetFont(gTInterfaceGame, fontName);
}

int SetLimitTime(int hours, int minutes, int seconds)
{
    if (!gTInterfaceGame) return 0;
    // The three parts are passed on separately and cast without a range check: -1 would arrive as
    // 4294967295.
    return InterfaceGameSetLimitTime(gTInterfaceGame, static_cast<uint32_t>(hours), static_cast<uint32_t>(minutes),
                                     static_cast<uint32_t>(seconds));
}

int SetFinishTime(int seconds)
{
    return gTInterfaceGame ? InterfaceGameSetFinishTime(gTInterfaceGame, static_cast<uint32_t>(seconds)) : 0;
}

int SetTotalLimitTime(int hours, int minutes, int seconds, int on)
{
    if (!gTInterfaceGame) return 0;
    // The sum is done in 64 bits so that large inputs cannot overflow before Saturated brings the
    // result into the 32-bit range. For example 1 hour, 2 minutes and 3 seconds give 3723 seconds,
    // so 3723000 ms.
    const auto ms = static_cast<uint32_t>(Saturated(((int64_t{hours} * 60 + minutes) * 60 + seconds) * 1000));
    // Compares the whole int with 1, so 257 is off here although SetSwitch would take it as on.
    InterfaceGameSetTotalLimitTime(gTInterfaceGame, ms, on == 1 ? 1 : 0);
    return 1;
}

int SetCalibrateTime(int seconds)
{
    if (!gTInterfaceGame) return 0;
    InterfaceGameSetCalibrateTime(gTInterfaceGame, Ms(seconds));
    return 1;
}

int StopChrono(const char* podName)
{
    TEntity* pod = GetEntityByName(podName);
    // The lookup accepts any entity, so the type is checked before the pod-only call; a name that
    // belongs to something else returns 0.
    if (!pod || EntityGetType(pod) != kEntityPod) return 0;
    return PodStopLapClock(pod) ? 1 : 0;
}

// The six switches below share SetSwitch: only a low byte of 1 turns an indicator on, and the
// value stored is returned.
int SetDrawLap(int on) { return SetSwitch(kShowLap, on); }
int SetDrawRank(int on) { return SetSwitch(kShowRank, on); }
int SetDrawPodName(int on) { return SetSwitch(kShowPodNames, on); }
int SetDrawProgBar(int on) { return SetSwitch(kShowProgressBar, on); }
int SetDrawTarget(int on) { return SetSwitch(kShowTarget, on); }
int SetDrawPercent(int on) { return SetSwitch(kShowPercent, on); }

int SetPercentIG(int value)
{
    if (!gTInterfaceGame) return 0;
    // Narrowed to a signed byte, so 127 is the highest value that survives; 200 would arrive as
    // -56.
    InterfaceGameSetPercent(gTInterfaceGame, static_cast<int8_t>(value));
    return 1;
}

int StartRespawnChrono(const char* podName)
{
    TEntity* pod = GetPodByName(podName);
    if (!gTInterfaceGame || !pod) return 0;
    return InterfaceGameStartRespawnChrono(gTInterfaceGame, pod);
}

int IsFlagOnGround()
{
    TEntity* holder = nullptr;
    // Needs both a flag and no holder. A 0 therefore also covers a race without a flag, and
    // GetPodWithFlag returning null as well tells that case from a carried flag.
    return gTInterfaceGame && InterfaceGameGetFlag(gTInterfaceGame, &holder) && !holder ? 1 : 0;
}

const char* GetPodWithFlag()
{
    TEntity* holder = nullptr;
    if (!gTInterfaceGame || !InterfaceGameGetFlag(gTInterfaceGame, &holder) || !holder) return nullptr;
    return EntityGetName(holder);
}

// ---- Popups ----

void StartPopup(const char* popupName, int value)
{
    // Only one popup at a time: a second request is ignored while the first one's manager still
    // exists.
    if (!gTInterfaceMenu || InterfaceMenuGetPopupManager(gTInterfaceMenu)) return;
    InterfaceMenuStartPopup(gTInterfaceMenu, popupName, value);
    // The starter is the entity currently being processed, so it has to be taken from the manager
    // that is running the caller: the page's in the menu, the track's otherwise. With no manager
    // the starter is recorded as null.
    TEntityManager* manager =
        gGameState == kMenuState ? InterfaceMenuGetPageManager(gTInterfaceMenu) : gTEntityManager;
    InterfaceMenuSetPopupStarter(gTInterfaceMenu, manager ? EntityManagerGetCurrent(manager) : nullptr);
}

int SetValuePopup(int value)
{
    if (!gTInterfaceMenu) return 0;
    InterfaceMenuGetPopupState(gTInterfaceMenu)->value = value;
    return 1;
}

// Reads the value given by SetValuePopup, not the result that ExitPopup stores; the two are
// separate fields.
int GetValuePopup() { return gTInterfaceMenu ? InterfaceMenuGetPopupState(gTInterfaceMenu)->value : 0; }

void ExitPopup(int value)
{
    if (!gTInterfaceMenu) return;
    TPopupState* popup = InterfaceMenuGetPopupState(gTInterfaceMenu);
    // Only marks the popup as finished and keeps its result. Nothing is destroyed here, so the
    // popup's script can go on running after the call.
    popup->running = 0;
    popup->result = value;
}

int IsPopupUsed() { return gTInterfaceMenu && InterfaceMenuGetPopupState(gTInterfaceMenu)->running ? 1 : 0; }

// ---- Menu keys ----

int PushUp() { return Push(20); }
// Controls 20 to 27 are the menu keys, and each Push function must use the same number as its Stop
// function below, or a reset would clear another key.
int PushDown() { return Push(21); }
int PushLeft() { return Push(22); }
int PushRight() { return Push(23); }
int PushEsc() { return Push(24); }
int PushEnter() { return Push(25); }
int PushTab() { return Push(26); }
int PushC() { return Push(27); }
void StopUp() { Stop(20); }
void StopDown() { Stop(21); }
void StopLeft() { Stop(22); }
void StopRight() { Stop(23); }
void StopEsc() { Stop(24); }
void StopEnter() { Stop(25); }
void StopTab() { Stop(26); }
void StopC() { Stop(27); }

// ---- The menu selection ----

int IsSelected()
{
    if (!gTInterfaceMenu) return 0;
    // Worked out once and used for both the manager and the selection, so that an entity of the
    // popup is never compared with the page's selection.
    const bool popup = PopupSide();
    TEntityManager* manager = SideManager(popup);
    TEntity* selection = *InterfaceMenuSelection(gTInterfaceMenu, popup);
    // True when the entity whose script is running is the selected one. The test for a null
    // selection matters: without it, no selection and no current entity would compare as equal.
    return manager && selection && selection == EntityManagerGetCurrent(manager) ? 1 : 0;
}

int IsEntitySelected(const char* entityName)
{
    if (!gTInterfaceMenu) return 0;
    if (!entityName) {
        TraceError("SCRIPT ERROR in IsEntitySelected(): 'entityName' is NULL !");
        return 0;
    }
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) {
        TraceError("SCRIPT ERROR in IsEntitySelected(): Can't find the entity '%s' !", entityName);
        return 0;
    }
    // Compares with the selection of the side being updated, so an entity selected on the page
    // answers 0 when a popup's script asks.
    return *InterfaceMenuSelection(gTInterfaceMenu, PopupSide()) == entity ? 1 : 0;
}

int Selected(const char* entityName)
{
    // InterfaceMenuSelection gives access to the stored selection itself, so the assignment below
    // replaces it in place. An unknown name returns 0 without a trace and leaves the previous
    // selection.
    if (!gTInterfaceMenu) return 0;
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) return 0;
    *InterfaceMenuSelection(gTInterfaceMenu, PopupSide()) = entity;
    return 1;
}

const char* GetSelectedEntity()
{
    if (!gTInterfaceMenu) return nullptr;
    TEntity* selection = *InterfaceMenuSelection(gTInterfaceMenu, PopupSide());
    return selection ? EntityGetName(selection) : nullptr;
}

// These combine two tests in order: the key is read only when the running entity is the selected
// one. Push does not reset the control, so a script that wants one reaction per press has to call
// the matching Stop function.
int PushUpSelected() { return IsSelected() && PushUp(); }
int PushDownSelected() { return IsSelected() && PushDown(); }
int PushLeftSelected() { return IsSelected() && PushLeft(); }
int PushRightSelected() { return IsSelected() && PushRight(); }
int PushEnterSelected() { return IsSelected() && PushEnter(); }
int PushEscSelected() { return IsSelected() && PushEsc(); }

int HideInterfaceEntity(const char* entityName)
{
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) return 0;
    // Changes visibility only; a hidden entity that was selected stays selected.
    EntitySetVisible(entity, 0);
    return 1;
}

int ShowInterfaceEntity(const char* entityName)
{
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) return 0;
    EntitySetVisible(entity, 1);
    return 1;
}

}  // namespace ScriptFnc
