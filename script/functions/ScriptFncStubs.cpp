// Script functions whose themes are not built yet. Each takes its theme's error path:
// it reports "not available yet" to the error trace and returns the failure value a
// missing object gives. A theme that gets built deletes its block here.
#include "script/functions/ScriptFunctions.h"
#include "ScriptStub.h"

namespace ScriptFnc {


// Texts, fonts, interfaces, information files, garage lists and statistics
int BuildAlphabet(const char*) { return Unavailable<int>(kScriptError, "BuildAlphabet", 0); }
// The template argument sets the return type, and the last argument is the value handed back after
// the trace; no state is read or changed.
int GetAlphaSize() { return Unavailable<int>(kScriptError, "GetAlphaSize", 0); }
// Gives 32 for whatever index is passed, where its neighbours give 0, so a caller can't spot the
// failure by testing for zero.
int GetAlphaChar(int) { return Unavailable<int>(kScriptError, "GetAlphaChar", 32); }
// The parameters are unnamed because they aren't read, but their types still count: inside the
// namespace, a list that differs from the declaration would define a second overload and leave the
// declared one without a body.
int PrintTextAt(int, int, int, const char*, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "PrintTextAt", 0);
}
// Takes a string as third argument where PrintTextAt takes an integer. Neither string is read, so
// null makes no difference.
int PrintStringAt(int, int, const char*, const char*, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "PrintStringAt", 0);
}
// The name given to the trace is kept equal to the function's name by hand. A body copied to
// PrintStringOn without changing that text would compile and report the wrong function.
int PrintTextOn(const char*, int, const char*, int, const char*, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "PrintTextOn", 0);
}
int PrintStringOn(const char*, const char*, const char*, int, const char*, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "PrintStringOn", 0);
}
// Loads nothing, so the two interface name getters below answer null before and after it.
int LoadInterface(const char*) { return Unavailable<int>(kScriptError, "LoadInterface", 0); }
int SetInterfCameraProj(const char*) { return Unavailable<int>(kScriptError, "SetInterfCameraProj", 0); }
// Null, not an empty string, is the failure value for text, so a caller has to test the pointer
// before it prints or compares it.
const char* GetCurrInterfName() { return Unavailable<const char*>(kScriptError, "GetCurrInterfName", nullptr); }
const char* GetPrevInterfName() { return Unavailable<const char*>(kScriptError, "GetPrevInterfName", nullptr); }
int GetGameState() { return Unavailable<int>(kScriptError, "GetGameState", 0); }
// With no result to give, this picks the two-argument overload, which only traces. Control comes
// back to the caller, so code placed after the call still runs.
void QuitGame() { Unavailable(kScriptError, "QuitGame"); }
// The leading float is dropped along with the integers, and the 0 says that nothing was drawn.
int PrintProgressBar(float, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "PrintProgressBar", 0);
}
int PrintProgressBarOn(const char*, float, int, int, int, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "PrintProgressBarOn", 0);
}
// No information is kept, so GetTrackInfo answers null whether or not this was called first.
int LoadTrackInfo(const char*) { return Unavailable<int>(kScriptError, "LoadTrackInfo", 0); }
const char* GetTrackInfo(const char*, const char*)
{
    return Unavailable<const char*>(kScriptError, "GetTrackInfo", nullptr);
}
// The four loaders from here on leave nothing behind for the value getters further down, which
// return 0.0f in any order of calls.
int LoadPodInfo(const char*) { return Unavailable<int>(kScriptError, "LoadPodInfo", 0); }
int LoadAttModInfo(const char*) { return Unavailable<int>(kScriptError, "LoadAttModInfo", 0); }
int LoadDefModInfo(const char*) { return Unavailable<int>(kScriptError, "LoadDefModInfo", 0); }
int LoadVitModInfo(const char*) { return Unavailable<int>(kScriptError, "LoadVitModInfo", 0); }
// Recalculates nothing from its four strings; the getters that follow give the same results after
// it as before.
int UpdateConfAndCombo(const char*, const char*, const char*, const char*)
{
    return Unavailable<int>(kScriptError, "UpdateConfAndCombo", 0);
}
// The float getters fail with 0.0f, which a script can't tell from a real zero; one that divides
// by such a value must allow for it.
float GetAMConso() { return Unavailable<float>(kScriptError, "GetAMConso", 0.0f); }
float GetAMShootValue() { return Unavailable<float>(kScriptError, "GetAMShootValue", 0.0f); }
float GetVMConso() { return Unavailable<float>(kScriptError, "GetVMConso", 0.0f); }
float GetVMTurbo() { return Unavailable<float>(kScriptError, "GetVMTurbo", 0.0f); }
float GetDMConso() { return Unavailable<float>(kScriptError, "GetDMConso", 0.0f); }
float GetDMProtVsMissile() { return Unavailable<float>(kScriptError, "GetDMProtVsMissile", 0.0f); }
// Null for any integer and any pair of strings, so a null here doesn't mean that the module or the
// property is unknown.
const char* GetModInfo(int, const char*, const char*)
{
    return Unavailable<const char*>(kScriptError, "GetModInfo", nullptr);
}
// Each read traces again, so a page that shows all the pod figures reports one error per figure
// every time it is drawn.
float GetPodMaxSpeed() { return Unavailable<float>(kScriptError, "GetPodMaxSpeed", 0.0f); }
float GetPodAccel() { return Unavailable<float>(kScriptError, "GetPodAccel", 0.0f); }
float GetPodAerofrein() { return Unavailable<float>(kScriptError, "GetPodAerofrein", 0.0f); }
float GetPodAerofreinGD() { return Unavailable<float>(kScriptError, "GetPodAerofreinGD", 0.0f); }
float GetPodGrip() { return Unavailable<float>(kScriptError, "GetPodGrip", 0.0f); }
float GetPodMaxLife() { return Unavailable<float>(kScriptError, "GetPodMaxLife", 0.0f); }
float GetPodMaxNrj() { return Unavailable<float>(kScriptError, "GetPodMaxNrj", 0.0f); }
const char* GetPodInfoProp(const char*, const char*)
{
    return Unavailable<const char*>(kScriptError, "GetPodInfoProp", nullptr);
}
// The three iterator calls hold no position. A loop written as while (NextTrack()) ends before its
// first pass, because the step returns 0 at once.
int InitTrackIt() { return Unavailable<int>(kScriptError, "InitTrackIt", 0); }
int NextTrack() { return Unavailable<int>(kScriptError, "NextTrack", 0); }
int PreviousTrack() { return Unavailable<int>(kScriptError, "PreviousTrack", 0); }
// Nothing is added, so the two clear calls below have no list to empty; their 0 is a failure, not
// a count.
int AddTrack(int, const char*) { return Unavailable<int>(kScriptError, "AddTrack", 0); }
int ClearModeTrack(int) { return Unavailable<int>(kScriptError, "ClearModeTrack", 0); }
int ClearTrack() { return Unavailable<int>(kScriptError, "ClearTrack", 0); }
// The index fails with 0 and the name with null, so only the name shows plainly that there is no
// track to use.
int GetUsedTrackIndex() { return Unavailable<int>(kScriptError, "GetUsedTrackIndex", 0); }
const char* GetUsedTrackName() { return Unavailable<const char*>(kScriptError, "GetUsedTrackName", nullptr); }
// Answers 0 even right after SetTrackAvailable, which drops its last argument instead of storing
// it.
int IsTrackAvailable(int, const char*) { return Unavailable<int>(kScriptError, "IsTrackAvailable", 0); }
int SetTrackAvailable(int, const char*, int) { return Unavailable<int>(kScriptError, "SetTrackAvailable", 0); }
// Same contract as the track iterator: no position is held and each step gives 0, so a walk over
// the pods visits none.
int InitPodIt() { return Unavailable<int>(kScriptError, "InitPodIt", 0); }
int NextPod() { return Unavailable<int>(kScriptError, "NextPod", 0); }
int PreviousPod() { return Unavailable<int>(kScriptError, "PreviousPod", 0); }
// None of the four strings is stored, so the GetUsedPod name getters stay at null after this call.
int AddCompletePod(int, const char*, const char*, const char*, const char*)
{
    return Unavailable<int>(kScriptError, "AddCompletePod", 0);
}
int AddPod(int, const char*) { return Unavailable<int>(kScriptError, "AddPod", 0); }
int ClearModePod(int) { return Unavailable<int>(kScriptError, "ClearModePod", 0); }
int ClearPod() { return Unavailable<int>(kScriptError, "ClearPod", 0); }
int GetUsedPodIndex() { return Unavailable<int>(kScriptError, "GetUsedPodIndex", 0); }
const char* GetUsedPodName() { return Unavailable<const char*>(kScriptError, "GetUsedPodName", nullptr); }
// The three module names need separate bodies because each trace has to carry the name of the
// function that was called.
const char* GetUsedPodAttModName() { return Unavailable<const char*>(kScriptError, "GetUsedPodAttModName", nullptr); }
const char* GetUsedPodDefModName() { return Unavailable<const char*>(kScriptError, "GetUsedPodDefModName", nullptr); }
const char* GetUsedPodVitModName() { return Unavailable<const char*>(kScriptError, "GetUsedPodVitModName", nullptr); }
// Gives 0 for any pod, and SetPodAvailable can't change that because it keeps no table.
int IsPodAvailable(int, const char*) { return Unavailable<int>(kScriptError, "IsPodAvailable", 0); }
int SetPodAvailable(int, const char*, int) { return Unavailable<int>(kScriptError, "SetPodAvailable", 0); }
// Att, Def and Vit have separate calls but no separate positions: none of the nine init, next and
// previous functions holds state.
int InitAttModuleIt() { return Unavailable<int>(kScriptError, "InitAttModuleIt", 0); }
int InitDefModuleIt() { return Unavailable<int>(kScriptError, "InitDefModuleIt", 0); }
int InitVitModuleIt() { return Unavailable<int>(kScriptError, "InitVitModuleIt", 0); }
int NextAttModule() { return Unavailable<int>(kScriptError, "NextAttModule", 0); }
int NextDefModule() { return Unavailable<int>(kScriptError, "NextDefModule", 0); }
int NextVitModule() { return Unavailable<int>(kScriptError, "NextVitModule", 0); }
int PreviousAttModule() { return Unavailable<int>(kScriptError, "PreviousAttModule", 0); }
int PreviousDefModule() { return Unavailable<int>(kScriptError, "PreviousDefModule", 0); }
int PreviousVitModule() { return Unavailable<int>(kScriptError, "PreviousVitModule", 0); }
// The module calls take one more integer than their track and pod counterparts. It isn't checked
// against a range here, so a wrong value gets the same 0 as a right one.
int AddModule(int, const char*, int) { return Unavailable<int>(kScriptError, "AddModule", 0); }
int ClearModeModule(int, int) { return Unavailable<int>(kScriptError, "ClearModeModule", 0); }
int ClearModule(int) { return Unavailable<int>(kScriptError, "ClearModule", 0); }
// As with tracks and pods, 0 stands for failure here and must not be taken for a first entry.
int GetUsedModAttIndex() { return Unavailable<int>(kScriptError, "GetUsedModAttIndex", 0); }
int GetUsedModDefIndex() { return Unavailable<int>(kScriptError, "GetUsedModDefIndex", 0); }
int GetUsedModVitIndex() { return Unavailable<int>(kScriptError, "GetUsedModVitIndex", 0); }
const char* GetUsedModAttName() { return Unavailable<const char*>(kScriptError, "GetUsedModAttName", nullptr); }
const char* GetUsedModDefName() { return Unavailable<const char*>(kScriptError, "GetUsedModDefName", nullptr); }
const char* GetUsedModVitName() { return Unavailable<const char*>(kScriptError, "GetUsedModVitName", nullptr); }
int IsModuleAvailable(int, const char*, int) { return Unavailable<int>(kScriptError, "IsModuleAvailable", 0); }
int SetModuleAvailable(int, const char*, int, int) { return Unavailable<int>(kScriptError, "SetModuleAvailable", 0); }
// Null for any rank, so a loop that stops at the first null name ends at the rank it starts with.
const char* GetPodAtRank(int) { return Unavailable<const char*>(kScriptError, "GetPodAtRank", nullptr); }
const char* GetPodStat(const char*, int) { return Unavailable<const char*>(kScriptError, "GetPodStat", nullptr); }
// Fails with -1 and not 0, so a script can tell the failure from a statistic of zero. The integer
// getters below it use 0 instead.
int GetPodStatImmediate(const char*, int) { return Unavailable<int>(kScriptError, "GetPodStatImmediate", -1); }
int GetStatPodAudimat(const char*) { return Unavailable<int>(kScriptError, "GetStatPodAudimat", 0); }
int GetStatRankTime(const char*, int) { return Unavailable<int>(kScriptError, "GetStatRankTime", 0); }
int GetBonusNegNum(const char*, int) { return Unavailable<int>(kScriptError, "GetBonusNegNum", 0); }
int GetBonusPlusNum(const char*, int) { return Unavailable<int>(kScriptError, "GetBonusPlusNum", 0); }

// Game state, control configuration, chat, race display, popups, menus and game modes
int GetPartGame() { return Unavailable<int>(kScriptError, "GetPartGame", 0); }
// A 0 from here is the failure value and says nothing about which mode is running.
int GetGameMode() { return Unavailable<int>(kScriptError, "GetGameMode", 0); }
int GetEtat() { return Unavailable<int>(kScriptError, "GetEtat", 0); }
// The value is dropped, so GetEtat still returns 0 afterwards, as it does after IncrementeEtat. A
// script that waits for the state to change keeps waiting.
void SetEtat(int) { Unavailable(kScriptError, "SetEtat"); }
void IncrementeEtat() { Unavailable(kScriptError, "IncrementeEtat"); }
// No return value reports the failure; only the error trace shows that no race began.
void StartRace(const char*) { Unavailable(kScriptError, "StartRace"); }
int PlayerWin() { return Unavailable<int>(kScriptError, "PlayerWin", 0); }
// Null for any text number, so the result has to be tested before it is passed on as a string.
const char* GetText(int) { return Unavailable<const char*>(kScriptError, "GetText", nullptr); }
// The StartMode calls return nothing, so a script can't learn from them that the mode didn't
// start; GetGameMode gives 0 afterwards as before.
void StartModeArcade() { Unavailable(kScriptError, "StartModeArcade"); }
void StartModeCatastrophe() { Unavailable(kScriptError, "StartModeCatastrophe"); }
void StartModeCarriere() { Unavailable(kScriptError, "StartModeCarriere"); }
void StartModePractice() { Unavailable(kScriptError, "StartModePractice"); }
void StartModeGarage() { Unavailable(kScriptError, "StartModeGarage"); }
// The eight network variants differ only in the name they trace.
void StartModeNetASOLO() { Unavailable(kScriptError, "StartModeNetASOLO"); }
void StartModeNetATEAM() { Unavailable(kScriptError, "StartModeNetATEAM"); }
void StartModeNetAFLAG() { Unavailable(kScriptError, "StartModeNetAFLAG"); }
void StartModeNetAFOX() { Unavailable(kScriptError, "StartModeNetAFOX"); }
void StartModeNetCSOLO() { Unavailable(kScriptError, "StartModeNetCSOLO"); }
void StartModeNetCTEAM() { Unavailable(kScriptError, "StartModeNetCTEAM"); }
void StartModeNetCFLAG() { Unavailable(kScriptError, "StartModeNetCFLAG"); }
void StartModeNetCFOX() { Unavailable(kScriptError, "StartModeNetCFOX"); }
// The assignment isn't stored: for any player, GetPlayerConfig stays null and GetPlayerConfigIndex
// stays 0.
int AssignConfigToPlayer(int, int) { return Unavailable<int>(kScriptError, "AssignConfigToPlayer", 0); }
const char* GetPlayerConfig(int) { return Unavailable<const char*>(kScriptError, "GetPlayerConfig", nullptr); }
int GetPlayerConfigIndex(int) { return Unavailable<int>(kScriptError, "GetPlayerConfigIndex", 0); }
int GetPlayerDefaultConfigIndex(int) { return Unavailable<int>(kScriptError, "GetPlayerDefaultConfigIndex", 0); }
// With a count of 0, a loop that runs while its index is below the count doesn't reach
// GetConfigName, which would give null.
int GetConfigNum() { return Unavailable<int>(kScriptError, "GetConfigNum", 0); }
const char* GetConfigName(int) { return Unavailable<const char*>(kScriptError, "GetConfigName", nullptr); }
int AddPlayersControls() { return Unavailable<int>(kScriptError, "AddPlayersControls", 0); }
// Keeps none of its three integers, so GetConfigControl still answers null for the same pair.
int SetConfigControl(int, int, int) { return Unavailable<int>(kScriptError, "SetConfigControl", 0); }
const char* GetConfigControl(int, int) { return Unavailable<const char*>(kScriptError, "GetConfigControl", nullptr); }
int IsInAcqMode() { return Unavailable<int>(kScriptError, "IsInAcqMode", 0); }
// Starts no capture, so GetGrabbedText answers null and IsGrabbedTextCanceled answers 0. A script
// that waits for either to change keeps waiting.
int StartTextGrab(int) { return Unavailable<int>(kScriptError, "StartTextGrab", 0); }
int StartTextGrabNoTab(int) { return Unavailable<int>(kScriptError, "StartTextGrabNoTab", 0); }
int StopTextGrab() { return Unavailable<int>(kScriptError, "StopTextGrab", 0); }
const char* GetGrabbedText() { return Unavailable<const char*>(kScriptError, "GetGrabbedText", nullptr); }
int IsGrabbedTextCanceled() { return Unavailable<int>(kScriptError, "IsGrabbedTextCanceled", 0); }
int ResetChat() { return Unavailable<int>(kScriptError, "ResetChat", 0); }
// This limit and the last line both come back as 0, and GetChatLineAt gives null for any index, so
// code that draws the chat must accept null even for an index these calls supplied.
int GetMaxLineForChat() { return Unavailable<int>(kScriptError, "GetMaxLineForChat", 0); }
int GetLastChatLine() { return Unavailable<int>(kScriptError, "GetLastChatLine", 0); }
const char* GetChatLineAt(int) { return Unavailable<const char*>(kScriptError, "GetChatLineAt", nullptr); }
int IsLocalChatLine(int) { return Unavailable<int>(kScriptError, "IsLocalChatLine", 0); }
// The integers are discarded, so StartFadeTextIG finds nothing prepared by this call and returns 0
// itself.
int SetFadeTextIndexIG(int, int, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "SetFadeTextIndexIG", 0);
}
int StartFadeTextIG(int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "StartFadeTextIG", 0);
}
// The box forms take two more integers than the plain ones, 13 against 11 here and 11 against 9
// for the start call, so their argument lists can't be swapped.
int SetFadeTextIndexBoxIG(int, int, int, int, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "SetFadeTextIndexBoxIG", 0);
}
int StartFadeTextBoxIG(int, int, int, int, int, int, int, int, int, int, int)
{
    return Unavailable<int>(kScriptError, "StartFadeTextBoxIG", 0);
}
int StopFadeTextIG(int, int) { return Unavailable<int>(kScriptError, "StopFadeTextIG", 0); }
int SetColorIG(int, int, int, int, int) { return Unavailable<int>(kScriptError, "SetColorIG", 0); }
int SetFontIG(const char*) { return Unavailable<int>(kScriptError, "SetFontIG", 0); }
// The time setters neither check nor keep their values, so no limit comes into force and 0 is
// returned for good and bad times alike.
int SetLimitTime(int, int, int) { return Unavailable<int>(kScriptError, "SetLimitTime", 0); }
int SetFinishTime(int) { return Unavailable<int>(kScriptError, "SetFinishTime", 0); }
int SetTotalLimitTime(int, int, int, int) { return Unavailable<int>(kScriptError, "SetTotalLimitTime", 0); }
int SetCalibrateTime(int) { return Unavailable<int>(kScriptError, "SetCalibrateTime", 0); }
int StopChrono(const char*) { return Unavailable<int>(kScriptError, "StopChrono", 0); }
// The SetDraw switches keep no flag, so passing 0 or 1 makes no difference. The 0 that comes back
// is a failure, not the previous setting.
int SetDrawLap(int) { return Unavailable<int>(kScriptError, "SetDrawLap", 0); }
int SetDrawRank(int) { return Unavailable<int>(kScriptError, "SetDrawRank", 0); }
int SetDrawPodName(int) { return Unavailable<int>(kScriptError, "SetDrawPodName", 0); }
int SetDrawProgBar(int) { return Unavailable<int>(kScriptError, "SetDrawProgBar", 0); }
int SetDrawTarget(int) { return Unavailable<int>(kScriptError, "SetDrawTarget", 0); }
int SetDrawPercent(int) { return Unavailable<int>(kScriptError, "SetDrawPercent", 0); }
int SetPercentIG(int) { return Unavailable<int>(kScriptError, "SetPercentIG", 0); }
int StartRespawnChrono(const char*) { return Unavailable<int>(kScriptError, "StartRespawnChrono", 0); }
// Together with a null from GetPodWithFlag, a script is told both that the flag isn't on the
// ground and that no pod has it, so it must not infer one from the other.
int IsFlagOnGround() { return Unavailable<int>(kScriptError, "IsFlagOnGround", 0); }
const char* GetPodWithFlag() { return Unavailable<const char*>(kScriptError, "GetPodWithFlag", nullptr); }
// Opens nothing, so IsPopupUsed returns 0 right after it. A script that waits for the popup to
// close goes on at once and reads 0 from GetValuePopup.
void StartPopup(const char*, int) { Unavailable(kScriptError, "StartPopup"); }
int SetValuePopup(int) { return Unavailable<int>(kScriptError, "SetValuePopup", 0); }
int GetValuePopup() { return Unavailable<int>(kScriptError, "GetValuePopup", 0); }
void ExitPopup(int) { Unavailable(kScriptError, "ExitPopup"); }
int IsPopupUsed() { return Unavailable<int>(kScriptError, "IsPopupUsed", 0); }
// The Push calls answer 0, which reads as no key pressed. They are the kind of call a script
// polls, and each poll traces again.
int PushUp() { return Unavailable<int>(kScriptError, "PushUp", 0); }
int PushDown() { return Unavailable<int>(kScriptError, "PushDown", 0); }
int PushLeft() { return Unavailable<int>(kScriptError, "PushLeft", 0); }
int PushRight() { return Unavailable<int>(kScriptError, "PushRight", 0); }
int PushEsc() { return Unavailable<int>(kScriptError, "PushEsc", 0); }
int PushEnter() { return Unavailable<int>(kScriptError, "PushEnter", 0); }
int PushTab() { return Unavailable<int>(kScriptError, "PushTab", 0); }
int PushC() { return Unavailable<int>(kScriptError, "PushC", 0); }
// There is no pressed state to clear, so a Stop call changes nothing that the matching Push call
// returns.
void StopUp() { Unavailable(kScriptError, "StopUp"); }
void StopDown() { Unavailable(kScriptError, "StopDown"); }
void StopLeft() { Unavailable(kScriptError, "StopLeft"); }
void StopRight() { Unavailable(kScriptError, "StopRight"); }
void StopEsc() { Unavailable(kScriptError, "StopEsc"); }
void StopEnter() { Unavailable(kScriptError, "StopEnter"); }
void StopTab() { Unavailable(kScriptError, "StopTab"); }
void StopC() { Unavailable(kScriptError, "StopC"); }
// Doesn't look at gSelection, so 0 comes back even when SelectEntity has added an entity.
int IsSelected() { return Unavailable<int>(kScriptError, "IsSelected", 0); }
int IsEntitySelected(const char*) { return Unavailable<int>(kScriptError, "IsEntitySelected", 0); }
int Selected(const char*) { return Unavailable<int>(kScriptError, "Selected", 0); }
// Null here doesn't show that the selection is empty, for the same reason.
const char* GetSelectedEntity() { return Unavailable<const char*>(kScriptError, "GetSelectedEntity", nullptr); }
// Doesn't go through PushUp, so a test such as PushUp() || PushUpSelected() evaluates both and
// traces twice.
int PushUpSelected() { return Unavailable<int>(kScriptError, "PushUpSelected", 0); }
int PushDownSelected() { return Unavailable<int>(kScriptError, "PushDownSelected", 0); }
int PushLeftSelected() { return Unavailable<int>(kScriptError, "PushLeftSelected", 0); }
int PushRightSelected() { return Unavailable<int>(kScriptError, "PushRightSelected", 0); }
int PushEnterSelected() { return Unavailable<int>(kScriptError, "PushEnterSelected", 0); }
int PushEscSelected() { return Unavailable<int>(kScriptError, "PushEscSelected", 0); }
// The name isn't looked up, so a 0 from here or from ShowInterfaceEntity doesn't mean that the
// entity is unknown.
int HideInterfaceEntity(const char*) { return Unavailable<int>(kScriptError, "HideInterfaceEntity", 0); }
int ShowInterfaceEntity(const char*) { return Unavailable<int>(kScriptError, "ShowInterfaceEntity", 0); }

}  // namespace ScriptFnc
