// The video a script asks for, before the menu interface that starts it
// exists: kept, never played.
#include "script/calls/Presentation.h"

int32_t gVideoRequested = 0;
char gVideoRequestName[128] = {};
char gVideoRequestSound[128] = {};
