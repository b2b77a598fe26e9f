#pragma once
// The program instance handle that Win32-style start-up code passes around.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// The program's own instance for a null name; null for any other module.
HINSTANCE GetModuleHandleA(const char* moduleName);
