#pragma once
// The game's frame, matrix and trigonometry helpers and model walks that the
// engine wrapper and the start-up call. The game core's helper files define
// them; until they land, the stand-in library has them.
#include "rwcore.h"

struct RpClump;
struct RpMaterial;

// The 4,096-entry cosine table of CosDeg and SinDeg.
void BuildCosineTable();
// Turns the frame so that its at axis points at the world point.
void FrameAimAt(RwFrame* frame, const RwVector3* point);
// The far clipping distance from the engine's base distance and the
// view-distance option of the saves; at least 100.
RwReal ComputeFarClipDistance(RwReal base, RwReal setting);
// The point projected by the camera, in pixels of its frame buffer.
RwVector2 WorldToScreen(const RwVector3* point, const RwCamera* camera);
// 1 when the material's alpha is below 255 or its texture has a mask name.
RwInt32 IsMaterialTransparent(const RpMaterial* material);
// Clears the render flag of the clump's marker atomics (names beginning with
// "emitter" or "dynalight").
void CheckClumpAtomics(RpClump* clump);
