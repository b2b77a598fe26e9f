#pragma once
// Frames and matrices as the game moves things about: world matrices brought
// up to date on demand, turning an axis towards a point, moving points
// between frame spaces, placing a frame at a world matrix, and the signed
// heading angle between two frames.
#include "rwcore.h"

// Recomputes the frame's world matrix from the root down while its hierarchy
// waits for synchronisation; the pending flags stay for the engine's own sync.
void UpdateFrameLTM(RwFrame *frame);
// The frame's world matrix after UpdateFrameLTM; null for a null frame.
RwMatrix *GetFrameLTM(RwFrame *frame);

// Turn the frame (its modelling matrix) so that its at axis, or its up axis,
// points from its position at a world point. A point at the frame's own
// position changes nothing.
void FrameAimAt(RwFrame *frame, const RwVector3 *point);
void FrameAimUpAt(RwFrame *frame, const RwVector3 *point);
// The same on a matrix, the point in the matrix's own space.
void MatrixAimAt(RwMatrix *matrix, const RwVector3 *point);
void MatrixAimUpAt(RwMatrix *matrix, const RwVector3 *point);

// The point of the `from` space in the `to` space (a null frame or matrix is
// the world); a null point gives the zero vector. `out` may be `point`.
RwVector3 *TransformPointBetweenFrames(RwVector3 *out, const RwVector3 *point, RwFrame *from, RwFrame *to);
RwVector3 *TransformPointBetweenMatrices(RwVector3 *out, const RwVector3 *point, const RwMatrix *from,
                                         const RwMatrix *to);

// Places the frame so that its world matrix is `matrix`; returns the frame's
// world matrix, which holds a copy of it.
RwMatrix *SetFrameWorldMatrix(RwFrame *frame, const RwMatrix *matrix);

// The heading of a's at axis seen from b, in degrees from -180 to 180,
// negative towards b's +x (right); positions are ignored, null is the world.
RwReal GetFrameAngleTo(RwFrame *a, RwFrame *b);
RwReal GetMatrixAngleTo(const RwMatrix *a, const RwMatrix *b);

RwReal V3dLengthSquared(const RwVector3 *vector);

// The far clipping distance for the view-distance option: the setting 0.5
// gives `base`, 1.0 ten times it; never below 100.
RwReal ComputeFarClipDistance(RwReal base, RwReal setting);

// Gives the camera the view window of that height whose shape is its frame
// buffer's (4:3 without one), so that a picture keeps its proportions in
// every screen mode; the engine's answer.
RwCamera *SetViewWindowForRaster(RwCamera *camera, RwReal height);

// The point's place on the camera's frame buffer, in pixels for a perspective
// camera (no test of the depth: points behind the camera come out mirrored),
// in view space for a parallel one; zeros for null arguments.
RwVector2 WorldToScreen(const RwVector3 *point, const RwCamera *camera);
