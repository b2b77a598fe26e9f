#pragma once
// The file-version query with the shapes of the Win32 calls. There are no
// version resources on Linux: the system modules that our platform layers
// stand in for answer the version of the layer ("dsound.dll" the sound
// layer's); any other file has no version information.
#include "platwin/WinTypes.h"

// Size of the version block of the file, 0 (with ENOENT) when it has none.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);
// Copies the version block into data; FALSE when the file has none or length is too small.
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD length, void* data);
// Looks up "\VarFileInfo\Translation" (language and code page, two WORDs) or
// "\StringFileInfo\<language><code page>\<name>" (a string) in a block.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);
