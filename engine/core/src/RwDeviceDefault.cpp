// The driver RwEngineOpen uses unless RwEngineSetDeviceGetFunction names another.
// The Direct3D 8 driver, once built, takes this place; tests, benchmarks and
// fuzz targets name the null device themselves so they keep running headless.
#include "RwEngine.h"
#include "RwNullDriver.h"

RwDevice *RwDeviceGetDefault(void) { return RwNullGetDevice(); }
