#pragma once
// Everything of the filter-graph layer.
#include "dshow/Allocator.h"
#include "dshow/BaseFilter.h"
#include "dshow/BaseRenderer.h"
#include "dshow/Com.h"
#include "dshow/ComObject.h"
#include "dshow/ControlWindow.h"
#include "dshow/ImageAllocator.h"
#include "dshow/Interfaces.h"
#include "dshow/MediaTypes.h"
