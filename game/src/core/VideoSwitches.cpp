/*
 * Holds two process-wide integer switches, both zero at start.
 */
#include "game/core/VideoSwitches.h"

int gNoVideo = 0;
int gVideoTextOff = 0;
