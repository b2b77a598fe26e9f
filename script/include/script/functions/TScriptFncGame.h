/*
 * Lets Lua scripts read and change the running game: its state, control configurations, text
 * entry, chat, race texts, popups and menu selection. No object or handle passes between the
 * calls. Related calls meet through an index, a player number or a name, and otherwise through
 * state kept behind the functions. Longer work is split over several calls, such as starting a
 * text grab, reading its text and stopping it. Parameters are plain int or const char*, so the
 * compiler cannot catch two swapped numbers.
 */
#pragma once
// Script functions: game state, control configuration, chat, race display, popups, menus
// and game modes. Each is bound under its own name by the script package; arguments
// arrive converted by the binding.

namespace ScriptFnc {

int GetPartGame();
int GetGameMode();
int GetEtat();
void SetEtat(int value);
void IncrementeEtat();
void StartRace(const char* track);
int PlayerWin();
const char* GetText(int index);
void StartModeArcade();
void StartModeCatastrophe();
void StartModeCarriere();
void StartModePractice();
void StartModeGarage();
void StartModeNetASOLO();
void StartModeNetATEAM();
void StartModeNetAFLAG();
void StartModeNetAFOX();
void StartModeNetCSOLO();
void StartModeNetCTEAM();
void StartModeNetCFLAG();
void StartModeNetCFOX();
// The configuration comes first and the player second: (2, 0) means configuration 2 for player 0.
// The getters below take the player index alone.
int AssignConfigToPlayer(int configIndex, int playerIndex);
const char* GetPlayerConfig(int playerIndex);
int GetPlayerConfigIndex(int playerIndex);
int GetPlayerDefaultConfigIndex(int playerIndex);
int GetConfigNum();
const char* GetConfigName(int configIndex);
int AddPlayersControls();
// The time-out is in milliseconds while the fade times further down are in seconds, so five
// seconds is 5000 here and 5 there.
int SetConfigControl(int configIndex, int slot, int timeOutMs);
const char* GetConfigControl(int configIndex, int slot);
int IsInAcqMode();
int StartTextGrab(int maximumLength);
int StartTextGrabNoTab(int maximumLength);
int StopTextGrab();
const char* GetGrabbedText();
int IsGrabbedTextCanceled();
int ResetChat();
int GetMaxLineForChat();
int GetLastChatLine();
const char* GetChatLineAt(int position);
int IsLocalChatLine(int position);
// All three times are int seconds, so a fraction of a second cannot be passed. The position
// follows the times.
int SetFadeTextIndexIG(int index, int height, int r, int g, int b, int a, int fadeInS, int stayS, int fadeOutS, int x,
                       int y);
// Has no stay or fade-out time; StopFadeTextIG takes the fade-out separately, with an index.
int StartFadeTextIG(int index, int height, int r, int g, int b, int a, int fadeInS, int x, int y);
// Follows the order of SetFadeTextIndexIG up to y, then adds the box; `height` near the front and
// `boxHeight` at the end are separate values.
int SetFadeTextIndexBoxIG(int index, int height, int r, int g, int b, int a, int fadeInS, int stayS, int fadeOutS,
                          int x, int y, int width, int boxHeight);
int StartFadeTextBoxIG(int index, int height, int r, int g, int b, int a, int fadeInS, int x, int y, int width,
                       int boxHeight);
int StopFadeTextIG(int index, int fadeOutS);
int SetColorIG(int colourIndex014, int r, int g, int b, int a);
int SetFontIG(const char* fontName);
int SetLimitTime(int hours, int minutes, int seconds);
int SetFinishTime(int seconds);
// Unlike SetLimitTime this ends in a switch, and the three time values must be supplied even when
// `on` is 0.
int SetTotalLimitTime(int hours, int minutes, int seconds, int on);
int SetCalibrateTime(int seconds);
int StopChrono(const char* podName);
int SetDrawLap(int on);
int SetDrawRank(int on);
int SetDrawPodName(int on);
int SetDrawProgBar(int on);
int SetDrawTarget(int on);
int SetDrawPercent(int on);
int SetPercentIG(int value);
int StartRespawnChrono(const char* podName);
int IsFlagOnGround();
const char* GetPodWithFlag();
void StartPopup(const char* popupName, int value);
int SetValuePopup(int value);
int GetValuePopup();
void ExitPopup(int value);
int IsPopupUsed();
// Push calls return a value and the matching Stop calls do not. The Selected variants further down
// have no form for Tab or C.
int PushUp();
int PushDown();
int PushLeft();
int PushRight();
int PushEsc();
int PushEnter();
int PushTab();
int PushC();
void StopUp();
void StopDown();
void StopLeft();
void StopRight();
void StopEsc();
void StopEnter();
void StopTab();
void StopC();
int IsSelected();
int IsEntitySelected(const char* entityName);
int Selected(const char* entityName);
const char* GetSelectedEntity();
int PushUpSelected();
int PushDownSelected();
int PushLeftSelected();
int PushRightSelected();
int PushEnterSelected();
int PushEscSelected();
int HideInterfaceEntity(const char* entityName);
int ShowInterfaceEntity(const char* entityName);

}  // namespace ScriptFnc
