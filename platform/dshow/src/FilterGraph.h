#pragma once
// The filter graph manager that CoCreateInstance makes for CLSID_FilterGraph.
#include "dshow/ComObject.h"

namespace dshow {

CUnknown* CreateFilterGraph(LPUNKNOWN outer, HRESULT* hr);

} // namespace dshow
