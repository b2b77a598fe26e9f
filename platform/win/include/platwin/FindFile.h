#pragma once
// The run time's file search (_findfirst/_findnext/_findclose) over a pattern
// such as "SAVE\\*.sav": the folder resolves like every data path, the name
// pattern matches without regard to case, and names come in alphabetical order.
#include <cstdint>

struct _finddata_t {
    unsigned attrib;  // 0x10 for a folder, else 0
    uint32_t size;
    char name[260];
};

constexpr unsigned _A_SUBDIR = 0x10;

// A search handle, or -1 when nothing matches.
intptr_t _findfirst(const char* spec, _finddata_t* data);
// 0 with the next match, -1 when there is none.
int _findnext(intptr_t handle, _finddata_t* data);
int _findclose(intptr_t handle);
