// The driver RwEngineOpen uses unless RwEngineSetDeviceGetFunction names another:
// the Direct3D 8 driver. Tests, benchmarks and fuzz targets name the null
// device themselves so they keep running headless.
#include "RwD3D8.h"
#include "RwEngine.h"

RwDevice *RwDeviceGetDefault(void) { return RwD3D8GetDevice(); }
