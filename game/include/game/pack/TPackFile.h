#pragma once
// The handle the pack file functions give out. An archive member is a memory
// copy {position, size, data}; a disk file has only `file` set and every call
// passes through to the C stream.
#include <cstdint>
#include <cstdio>

struct TPackFile {
    uint32_t position;
    uint32_t size;
    uint8_t* data;  // ((size >> 11) + 1) x 2048 bytes, always room beyond size
    FILE* file;
    // A disk file opened without "b": CR LF reads as LF and LF writes as CR LF,
    // as on Windows, so loose text files read like archive members.
    bool text;
};

// The whole member or disk file size; a disk file is left at its start.
uint32_t PackFileGetSize(void* handle);

// Member I/O on the memory copy.
uint32_t PackMemRead(void* buffer, uint32_t n, TPackFile* handle);
char* PackMemGets(char* buffer, int n, TPackFile* handle);
int PackMemSeek(TPackFile* handle, long offset, int origin);
int PackMemEof(const TPackFile* handle);
uint32_t PackMemTell(const TPackFile* handle);
