/*
 * Defines the shared stopwatches that time phases of a frame.
 */
#include "game/core/TClock.h"

TClock GameStopwatch[kGameStopwatchCount];
