/*
 * Supplies the data through which tests steer and observe RefusingDriver.
 */
#include "EngineFixture.h"

std::set<RwInt32> RefusingDriver::refused;
RwInt32 RefusingDriver::renderStateSets = 0;
RwDevice RefusingDriver::device;
