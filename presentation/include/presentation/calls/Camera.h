#pragma once
// The one thing the sound manager reads of the game camera: the engine camera
// whose frame places the listener. The game camera defines it.
class TCamera;
struct RwCamera;

RwCamera* CameraGetEngineCamera(const TCamera* camera);
