// The driver RwEngineOpen uses unless RwEngineSetDeviceGetFunction names another.
#include "RwEngine.h"
#include "RwNullDriver.h"

RwDevice *RwDeviceGetDefault(void) { return RwNullGetDevice(); }
