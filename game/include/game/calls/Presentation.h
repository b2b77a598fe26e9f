#pragma once
// What the game core calls of the presentation: the game camera, the player
// controls, the menu and race interfaces, the effects and their per-atomic
// extension, the sound manager, the texts and the full-screen video screen.
// The presentation library defines these; the script side's tests bring
// doubles of their own.
//
// The objects reach the game core only as pointers through these calls, so the
// real classes plug in by defining them.
#include <cstdint>

#include "platwin/WinWindow.h"
#include "rwcore.h"

class TCamera;
class TInputPC;
class TInterfaceMenu;
class TInterfaceGame;
class TSFX;
class TSFXManager;
class TSoundManager;
class TText;
class TEntity;
class TEntityManager;
class TBackupLinks;
class VideoPlayer;
struct TPlayerDefList;
struct RpWorld;
struct RpAtomic;
struct RpClump;
struct RpLight;

// The singletons; created and freed by the game core, which defines them.
extern TInputPC* gTInput;
extern TSoundManager* gTSoundManager;
extern TSFXManager* gTSFXManager;
extern TText* gTText;
extern TInterfaceMenu* gTInterfaceMenu;
extern TInterfaceGame* gTInterfaceGame;
// A full-screen video plays; set and cleared by the video screen.
extern int32_t gVideoPlaying;

// The game camera: an engine camera on its own frame, tied to the world.
TCamera* CameraCreate(RpWorld* world, RwRaster* frameBuffer, RwRaster* zBuffer);
void CameraDestroy(TCamera* camera);
RwCamera* CameraGetEngineCamera(const TCamera* camera);
// The entity it follows, or null.
TEntity* CameraGetEntity(const TCamera* camera);
void CameraSetEntity(TCamera* camera, TEntity* entity);
void CameraNextCameraType(TCamera* camera);
void CameraUpdate(TCamera* camera);
// A clump of the camera's own, drawn after the objects; null when none.
RpClump* CameraGetOwnClump(const TCamera* camera);
// The camera forgets the entity it follows.
void CameraDetachEntity(TCamera* camera);

// What holds entities lets go of one the entity manager is about to delete:
// the camera (followed and aimed at), the sound manager (3D instances, group
// entries, listener), the race interface (shown pod, indicators), the menu
// interface (popup starter, selections, progress bars) and the effects (placed
// on it or following it).
void CameraForgetEntity(TCamera* camera, TEntity* entity);
void SoundManagerForgetEntity(TSoundManager* manager, TEntity* entity);
void InterfaceGameForgetEntity(TInterfaceGame* game, TEntity* entity);
void InterfaceMenuForgetEntity(TInterfaceMenu* menu, TEntity* entity);
void SFXManagerForgetEntity(TSFXManager* manager, TEntity* entity);
// The lock-on-phantom value of the track settings.
void CameraSetLockOnPhantom(TCamera* camera, int32_t value);

// The player controls (TInputPC, 54 controls).
TInputPC* InputCreate();
void InputDestroy(TInputPC* input);
void InputUpdate(TInputPC* input);
void InputResetControls(TInputPC* input);
// Control n's 16-bit state, non-zero when active this frame.
int16_t InputGetControl(const TInputPC* input, int control);
void InputPauseClock(TInputPC* input);
void InputResumeClock(TInputPC* input);

// The menu interface.
TInterfaceMenu* InterfaceMenuCreate();
void InterfaceMenuDestroy(TInterfaceMenu* menu);
void InterfaceMenuInit(TInterfaceMenu* menu);
// The page the next LoadObj loads.
void InterfaceMenuSetObjName(TInterfaceMenu* menu, const char* pageName);
// The name of the page loaded last (a race started from it keeps it); empty
// before the first.
const char* InterfaceMenuGetCurrentName(const TInterfaceMenu* menu);
// Loads a requested page, tears a finished or refused race down and applies
// a pending video-mode change.
void InterfaceMenuLoadObj(TInterfaceMenu* menu);
void InterfaceMenuUpdatePopup(TInterfaceMenu* menu);
void InterfaceMenuPrintProgressBarOnCamera(TInterfaceMenu* menu, RwCamera* camera);
// Non-zero while a popup is open.
int InterfaceMenuHasPopup(const TInterfaceMenu* menu);
// The page's own entity manager and the open popup's; either may be null.
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu* menu);
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu* menu);
void InterfaceMenuPauseClock(TInterfaceMenu* menu);
void InterfaceMenuResumeClock(TInterfaceMenu* menu);
// Frees the menu's 2D brush and path and its ambient light (before the engine
// stops); setting the menu up again brings them back.
void InterfaceMenuReleaseDrawing(TInterfaceMenu* menu);
// Frees its eight parameter readers, its player list and the menus' two global lists.
void InterfaceMenuReleaseSettings(TInterfaceMenu* menu);
// Whether its player list holds a record of that key.
int InterfaceMenuHasPlayer(const TInterfaceMenu* menu, uint64_t key);
// Adds the record its constructor builds for "Player1", with those control flags.
void InterfaceMenuAddDefaultPlayer(TInterfaceMenu* menu, uint32_t controlFlags);
// The menus take over again: the menu state byte back to 1.
void InterfaceMenuSetRaceEnded(TInterfaceMenu* menu);
// The menu's player-definition list; null when it has none.
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu* menu);

// The race interface.
TInterfaceGame* InterfaceGameCreate();
int InterfaceGameCreateRatSFX(TInterfaceGame* game);
void InterfaceGameDestroy(TInterfaceGame* game);
void InterfaceGameUpdateIG(TInterfaceGame* game);
void InterfaceGameDisplay(TInterfaceGame* game);
// A text in 640 x 480 screen units.
void InterfaceGamePrintTextAt(TInterfaceGame* game, const char* text, float height, float x, float y,
                              RwRGBA colour);
// The pod the interface follows (its first field), and the flag that says it changed.
void InterfaceGameFollowPod(TInterfaceGame* game, TEntity* pod);
// The malus-icon slots the bonus entities fill.
enum TMalusIconSlot { kMalusNoTurn, kMalusSteal, kMalusTopSpeed, kMalusInverseCommand, kMalusBlockModule, kMalusBlind };
void InterfaceGameSetMalusIcon(TInterfaceGame* game, TMalusIconSlot slot, RwTexture* icon);

// The effects.
TSFXManager* SFXManagerCreate();
void SFXManagerDestroy(TSFXManager* manager);
void SFXManagerDeleteAll(TSFXManager* manager);
void SFXManagerUpdate(TSFXManager* manager);
void SFXManagerRender(TSFXManager* manager, RwCamera* camera);
// The shadows, in the race camera's update once the track is drawn.
void SFXManagerRenderShadows(TSFXManager* manager, RwCamera* camera);
// The owner's drawing-state byte.
void SFXSetDrawingState(TSFX* effect, uint8_t state);
// Active and visible, and, when it clips by distance, not beyond its clip distance.
int SFXIsShown(const TSFX* effect);
// The billboard matrix the effects share.
const RwMatrix* SFXGetBillboardMatrix();
// The pods' light table: slot 0 takes the interface ambient light; the count
// restarts at 1 when the engine starts again.
void SFXPodLightSetInterfaceAmbient(RpLight* light);
void SFXPodLightResetCount();

// The game's per-atomic extension.
struct RpAtomicExtInfos {
    int32_t renderMode;  // 0 not installed; 1, 2, 4, 8, 16, 17
    uint32_t flags;      // bit 0 shown, 1 scaled, 2 transparent materials, 3 axis facing
    int32_t blendKind;
    int32_t facing;
    RwVector3 scale;
    RpAtomic* (*savedRender)(RpAtomic* atomic);
    RwVector2 uvOffset;  // kept by the texture-coordinate modifier, not drawn
    TSFX* owner;
};
RwBool RpAtomicExtInfosPluginAttach(void);
// The atomic's record; null before the plugin is attached.
RpAtomicExtInfos* RpAtomicGetExtInfos(const RpAtomic* atomic);
// Sets (1) or clears (0) the render flag: an atomic whose flag is clear is not
// drawn. The record, or null when the extension is not attached.
RpAtomicExtInfos* RpAtomicSetExtInfosRender(RpAtomic* atomic, RwBool on);

// The game's sound manager.
TSoundManager* SoundManagerCreate();
// TSoundManager::InitSoundManager: 0 when no sound can be played.
int SoundManagerInit(TSoundManager* manager);
void SoundManagerDestroy(TSoundManager* manager);
int SoundManagerBeginFrame(TSoundManager* manager);
int SoundManagerEndFrame(TSoundManager* manager);
void SoundManagerSetCameraAsListener(TSoundManager* manager);
// A host-comment probability of Setup.ini ("ProbGoodShoot", ...), 1.0 when absent.
float SoundManagerGetProbability(const TSoundManager* manager, const char* key);

// The text table and fonts.
TText* TextCreate();
void TextDestroy(TText* text);
void TextLoadTextTable(TText* text);
void TextInit(TText* text);
void TextPrintTextOnCamera(TText* text, RwCamera* camera);
void TextPrintPopupTextOnCamera(TText* text, RwCamera* camera);
// Removes every queued text attached to the entity.
void TextRemoveEntityTexts(TText* text, TEntity* entity);

// The full-screen video screen.
LRESULT HandleVideoMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void StopVideo();
// The player asked to skip the running video.
int VideoScreenStopRequested();
// The video player, or null when there is none.
VideoPlayer* VideoScreenGetPlayer();

// What the career asks of the sound manager and the player controls; null
// while there are none.
TBackupLinks* PresentationBackupLinks();

// ======== what the race start and the pods ask of the presentation.
// The race camera.
// TCamera::OnEvent: 7 a speed module starts, 8 it is cancelled.
void CameraNotifyEvent(TCamera* camera, int32_t event, float value);
// The camera's lock word, set while the pod it follows crashes.
void CameraSetLock(TCamera* camera, int32_t lock);
void CameraCreateCameraSFX(TCamera* camera);

// The race interface.
TInterfaceGame* InterfaceGameCreate();
// TInterfaceGame::CreateRatSFX: 0 on failure.
int InterfaceGameCreateRatSFX(TInterfaceGame* game);
// The pod it follows (its first field), or null.
TEntity* InterfaceGameGetShownPod(const TInterfaceGame* game);
RwRGBA InterfaceGameGetTextColour(const TInterfaceGame* game);
// TInterfaceGame::SetFadeText: a text of the text table fading in, held and
// fading out (ms), centred for a negative x, in 640 x 480 units.
void InterfaceGameSetFadeText(TInterfaceGame* game, int32_t text, float height, RwRGBA colour, int32_t fadeIn,
                              int32_t hold, int32_t fadeOut, float x, float y, int32_t flags);
// The three bonus icons are redrawn at the next update.
void InterfaceGameSetBonusDirty(TInterfaceGame* game, int32_t flag);
// The bonus-point display slots and their counts.
enum TBonusPointSlot : int { kBonusPointLoop, kBonusPointSpin, kBonusPointOvertake, kBonusPointKill, kBonusPointDefence };
void InterfaceGameShowBonusNeg(TInterfaceGame* game, int slot, uint8_t count);
// The total time limit and the calibration time of the end score (ms).
int32_t InterfaceGameGetTotalLimitTime(const TInterfaceGame* game);
int32_t InterfaceGameGetCalibrateTime(const TInterfaceGame* game);

// The effects: the registered effect of that name, or null, and whether it is active.
TSFX* SFXManagerFind(TSFXManager* manager, const char* name);
int SFXIsActive(const TSFX* effect);

// The menu interface at the race start: the request to create the sound
// manager again after a video (taken and cleared), the pending video-mode
// change (taken and cleared: 1 with its size), the two race fields reset at
// the start, and its state byte (3 while a race is set up and runs).
int InterfaceMenuTakeSoundRequest(TInterfaceMenu* menu);
int InterfaceMenuTakeModeChange(TInterfaceMenu* menu, int* width, int* height, int* depth);
void InterfaceMenuResetRaceFields(TInterfaceMenu* menu);
void InterfaceMenuSetState(TInterfaceMenu* menu, uint8_t state);

// The sound manager at the race start and for the pods.
void SoundManagerClearAll(TSoundManager* manager);
void SoundManagerSetRaceFlag(TSoundManager* manager, int32_t flag);
// 0 on failure.
int SoundManagerLoadInternalSounds(TSoundManager* manager);
// TSoundManager::Play3DSound with the entity's name as the instance.
void SoundManagerPlay3DSound(TSoundManager* manager, const char* sound, const char* instance, TEntity* entity,
                             int loop);
// The Game.ini switch "NoVoice".
int SoundManagerNoVoice(const TSoundManager* manager);
