#pragma once
// The engine plugins the game attaches that the engine world does not have yet,
// and the calls the frame rendering makes of them. The engine world defines
// them as each plugin arrives; until then the stand-in library registers each
// plugin without data and gives its calls the behaviour of a world without the
// plugin's data (everything visible, no level-of-detail choice).
#include "rwcore.h"

struct RpWorld;
struct RpWorldSector;

RwBool RpSplinePluginAttach(void);
RwBool RpMatFXPluginAttach(void);
RwBool RpLODAtomicPluginAttach(void);
RwBool RpParticlesAtomicPluginAttach(void);
RwBool RpMorphPluginAttach(void);
RwBool RpUserDataPluginAttach(void);
RwBool RpPVSPluginAttach(void);

// The camera from which level-of-detail choices are made.
void RpLODAtomicSetCamera(RwCamera *camera);
// Makes the world current for the visibility tests and finds the sector that
// holds the position.
RpWorld *RpPVSSetViewPosition(RpWorld *world, const RwVector3 *position);
// TRUE when the sector is visible from the current view sector.
RwBool RpPVSWorldSectorIsVisible(const RpWorldSector *sector);
