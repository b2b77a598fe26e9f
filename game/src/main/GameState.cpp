// The tick's process-wide state, apart from the tick itself.
#include "game/main/GameTick.h"

uint8_t gGameState = 0;
float gFrameTime = 0;
float gFrameTimeRing[kFrameTimeRingSize] = {};
int16_t gFrameTimeFill = 0;
uint32_t gFrameTimeSamples = 0;
TClock gFrameClock;
TClock gFrameRateClock;
int8_t gLogoStep = 0;
int32_t gLogoAltPlayed = 0;
int32_t gCheckPodsInSegments = 0;
int32_t gDisplayInfo = 0;
int32_t gInterfaceGameOff = 0;
int32_t gPaused = 0;
