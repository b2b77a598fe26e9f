#include "physics/pilot/TIaPilotParams.h"

TIaPilotParams gIaPilotParams;
