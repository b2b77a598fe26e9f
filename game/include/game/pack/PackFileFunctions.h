#pragma once
// The pack file system's file functions, in the slot order and with the
// meanings of the engine's file-function table, and the table the game reads
// its files through.
#include <cstddef>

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

struct PackFileFunctions {
    int (*exists)(const char* path);
    void* (*open)(const char* path, const char* mode);
    int (*close)(void* handle);
    size_t (*read)(void* buffer, size_t size, size_t count, void* handle);
    size_t (*write)(const void* buffer, size_t size, size_t count, void* handle);
    char* (*gets)(char* buffer, int size, void* handle);
    int (*puts)(const char* text, void* handle);
    int (*eof)(void* handle);
    int (*seek)(void* handle, long offset, int origin);
    int (*flush)(void* handle);
    long (*tell)(void* handle);
};

// Puts the pack file functions into every slot of `table`.
void PackInstallFileFunctions(PackFileFunctions* table);

// The table every game file access goes through.
extern PackFileFunctions* gFileInterface;
