#pragma once
// What the script side calls of the menu interface, the race interface and the
// game camera. Defined by the presentation library; until it has them, by the
// stand-in library (game/standins) or a test double.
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

// The video a script asks for, started by the menu interface when it next
// unloads its page: the flag, the video's name and its sound's name (empty
// for none).
extern int32_t gVideoRequested;
extern char gVideoRequestName[128];
extern char gVideoRequestSound[128];
