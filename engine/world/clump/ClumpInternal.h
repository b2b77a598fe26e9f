#pragma once
// Shared by the clump module's sources.
#include "RpClump.h"

RwPluginRegistry *rpClumpRegistry(void);
