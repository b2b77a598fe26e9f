#pragma once
// The pack file system's file functions, in the slot order and with the
// meanings of the engine's file-function table, and the table the game reads
// its files through: the engine's own, once the pack functions are in it.
#include <cstddef>

#include "RwEngine.h"

int PackFileExists(const char* path);
void* PackFileOpen(const char* path, const char* mode);
int PackFileClose(void* handle);
size_t PackFileRead(void* buffer, size_t size, size_t count, void* handle);
size_t PackFileWrite(const void* buffer, size_t size, size_t count, void* handle);
char* PackFileGets(char* buffer, int size, void* handle);
int PackFilePuts(const char* text, void* handle);
int PackFileEof(void* handle);
int PackFileSeek(void* handle, long offset, int origin);
int PackFileFlush(void* handle);
long PackFileTell(void* handle);

// Puts the pack file functions into every slot of `table`.
void PackInstallFileFunctions(RwFileFunctions* table);

// The table every game file access goes through: the engine's, from
// RwEngineGetFileFunctions, set by game initialisation.
extern RwFileFunctions* gFileInterface;
