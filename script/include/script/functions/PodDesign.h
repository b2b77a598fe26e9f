#pragma once
// The pod design another station sends names files and a script class: each
// name must be a plain file name of its field (no folder, drive or parent, no
// format character) and the script a valid identifier, else the pod is not made.
#include <cstddef>

#include "game/calls/NetPlay.h"

// A name of 1 to `bytes` - 1 characters ending within its field, without
// separators, drive, "..", '%' or control characters.
bool IsPlainFileName(const char* name, size_t bytes);
// A Lua identifier: a letter or '_' then letters, digits or '_'.
bool IsScriptIdentifier(const char* name, size_t bytes);
bool IsPlainPodDesign(const TNetPodDesign& design);
