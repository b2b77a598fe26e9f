/*
 * Serves the menus: it draws texts and bars, loads interfaces and information, and walks the lists
 * of tracks, pods and modules. Each list keeps its own current position behind the calls, moved by
 * the Init, Next and Previous functions and read by the GetUsed functions. Information follows a
 * load-then-read pattern, in which the getters either name the item and a key or take no argument
 * and depend on what was set earlier. Drawing calls carry their whole appearance in their
 * arguments, with each colour as four ints in the order red, green, blue, alpha.
 */
#pragma once
// Script functions: texts, fonts, interfaces, information files, garage lists and
// statistics. Each is bound under its own name by the script package; arguments arrive
// converted by the binding.

namespace ScriptFnc {

int BuildAlphabet(const char* metric);
int GetAlphaSize();
int GetAlphaChar(int index);
// Takes the text by number, where PrintStringAt takes the characters themselves. Colour A is given
// completely before colour B.
int PrintTextAt(int x, int y, int textIndex, const char* font, int size, int colourARed, int colourAGreen,
                int colourABlue, int colourAAlpha, int colourBRed, int colourBGreen, int colourBBlue, int colourBAlpha);
int PrintStringAt(int x, int y, const char* text, const char* font, int size, int colourARed, int colourAGreen,
                  int colourABlue, int colourAAlpha, int colourBRed, int colourBGreen, int colourBBlue,
                  int colourBAlpha);
// The entity replaces the x and y of PrintTextAt, and a justification is added between the size
// and the colours.
int PrintTextOn(const char* entity, int textIndex, const char* font, int size, const char* justification,
                int colourARed, int colourAGreen, int colourABlue, int colourAAlpha, int colourBRed, int colourBGreen,
                int colourBBlue, int colourBAlpha);
int PrintStringOn(const char* entity, const char* text, const char* font, int size, const char* justification,
                  int colourARed, int colourAGreen, int colourABlue, int colourAAlpha, int colourBRed, int colourBGreen,
                  int colourBBlue, int colourBAlpha);
int LoadInterface(const char* name);
int SetInterfCameraProj(const char* projection);
const char* GetCurrInterfName();
const char* GetPrevInterfName();
int GetGameState();
void QuitGame();
// The value comes before the rectangle, and three complete colours follow it.
int PrintProgressBar(float value, int x, int y, int width, int height, int colour1Red, int colour1Green,
                     int colour1Blue, int colour1Alpha, int colour2Red, int colour2Green, int colour2Blue,
                     int colour2Alpha, int colour3Red, int colour3Green, int colour3Blue, int colour3Alpha);
// The entity stands in for the whole rectangle and moves to the front, which makes the value the
// second argument.
int PrintProgressBarOn(const char* entity, float value, int colour1Red, int colour1Green, int colour1Blue,
                       int colour1Alpha, int colour2Red, int colour2Green, int colour2Blue, int colour2Alpha,
                       int colour3Red, int colour3Green, int colour3Blue, int colour3Alpha);
int LoadTrackInfo(const char* track);
const char* GetTrackInfo(const char* track, const char* key);
int LoadPodInfo(const char* pod);
int LoadAttModInfo(const char* module);
int LoadDefModInfo(const char* module);
int LoadVitModInfo(const char* module);
// Modules go in the order attack, defence, speed, as in AddCompletePod. All are strings, so a
// wrong order is not noticed by the compiler.
int UpdateConfAndCombo(const char* pod, const char* attackModule, const char* defenceModule, const char* speedModule);
// Neither this nor the other argument-free getters below say which pod or module is meant; the
// answer depends on what earlier calls set up.
float GetAMConso();
float GetAMShootValue();
float GetVMConso();
float GetVMTurbo();
float GetDMConso();
float GetDMProtVsMissile();
// One function covers the module kinds through `type`, whereas loading has a separate function for
// each kind.
const char* GetModInfo(int type, const char* module, const char* key);
float GetPodMaxSpeed();
float GetPodAccel();
float GetPodAerofrein();
float GetPodAerofreinGD();
float GetPodGrip();
float GetPodMaxLife();
float GetPodMaxNrj();
const char* GetPodInfoProp(const char* pod, const char* key);
// The walk has a single position and no handle, so a second walk of the tracks started inside a
// first one moves the first one too.
int InitTrackIt();
int NextTrack();
int PreviousTrack();
// The first argument has no effect but holds its place: dropping it would shift the name to
// another position for every script that calls this.
int AddTrack(int ignored, const char* name);
int ClearModeTrack(int ignored);
int ClearTrack();
int GetUsedTrackIndex();
const char* GetUsedTrackName();
int IsTrackAvailable(int ignored, const char* name);
int SetTrackAvailable(int ignored, const char* name, int value);
int InitPodIt();
int NextPod();
int PreviousPod();
int AddCompletePod(int ignored, const char* pod, const char* attackModule, const char* defenceModule,
                   const char* speedModule);
int AddPod(int ignored, const char* pod);
int ClearModePod(int ignored);
int ClearPod();
int GetUsedPodIndex();
const char* GetUsedPodName();
const char* GetUsedPodAttModName();
const char* GetUsedPodDefModName();
const char* GetUsedPodVitModName();
int IsPodAvailable(int ignored, const char* pod);
int SetPodAvailable(int ignored, const char* pod, int value);
// Walking has one set of functions per module kind, so the three positions are separate; adding
// and clearing share functions that choose the kind by `type`.
int InitAttModuleIt();
int InitDefModuleIt();
int InitVitModuleIt();
int NextAttModule();
int NextDefModule();
int NextVitModule();
int PreviousAttModule();
int PreviousDefModule();
int PreviousVitModule();
int AddModule(int ignored, const char* name, int type);
int ClearModeModule(int ignored, int type);
int ClearModule(int type);
int GetUsedModAttIndex();
int GetUsedModDefIndex();
int GetUsedModVitIndex();
const char* GetUsedModAttName();
const char* GetUsedModDefName();
const char* GetUsedModVitName();
int IsModuleAvailable(int ignored, const char* name, int type);
// The type comes before the value. Both are int, so exchanging them addresses another kind of
// module instead of failing to compile.
int SetModuleAvailable(int ignored, const char* name, int type, int value);
const char* GetPodAtRank(int rank);
// Gives the statistic as text, while GetPodStatImmediate gives a number.
const char* GetPodStat(const char* pod, int statistic);
int GetPodStatImmediate(const char* entity, int statistic);
int GetStatPodAudimat(const char* pod);
int GetStatRankTime(const char* pod, int position);
int GetBonusNegNum(const char* pod, int type);
int GetBonusPlusNum(const char* pod, int type);

}  // namespace ScriptFnc
