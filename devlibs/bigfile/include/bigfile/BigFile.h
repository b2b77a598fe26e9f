/*
 * Gives callers numbered slots to read from instead of streams, whether the bytes come from an
 * archive or from disk. Init must run before entries are opened, since it builds the slot table;
 * Open then loads an archive's directory, and the slot number that OpenEntry stores is what the
 * read, seek and close calls take.
 */
#pragma once
// Flat interface over one archive object; every call forwards to it.
#include "bigfile/BigFileArchive.h"

BigFileArchive* BigFile_Create();  // 256 slots; null when memory is short
void BigFile_Destroy(BigFileArchive* archive);
int BigFile_Init(BigFileArchive* archive, int headerVersion);
int BigFile_Open(BigFileArchive* archive, const char* path);
int BigFile_Close(BigFileArchive* archive);

int BigFile_OpenEntry(BigFileArchive* archive, const char* path, int* slot);
int BigFile_OpenTextEntry(BigFileArchive* archive, const char* path, int* slot);
int BigFile_Read(BigFileArchive* archive, int slot, void* buffer, uint32_t count, uint32_t* read);
int BigFile_Seek(BigFileArchive* archive, int slot, int32_t offset, int origin);
int64_t BigFile_Tell(BigFileArchive* archive, int slot);
int64_t BigFile_Length(BigFileArchive* archive, int slot);
int BigFile_Eof(BigFileArchive* archive, int slot);
int BigFile_CloseEntry(BigFileArchive* archive, int slot);

// Mode 0 makes later entry opens go to plain disk files; any other value uses the archive. It
// returns the mode just set, not success, and BigFile_Open puts it back to 1.
int BigFile_SetArchiveMode(BigFileArchive* archive, int archiveMode);
// Set it before BigFile_Open, which makes the progress calls while it loads the directory.
void BigFile_SetProgress(BigFileArchive* archive, BigFileProgressFn callback, uint32_t interval);
FILE* BigFile_GetStream(BigFileArchive* archive);
const char* BigFile_GetName(BigFileArchive* archive);
int BigFile_IsOpen(BigFileArchive* archive);
int BigFile_IsBigFile(BigFileArchive* archive, const char* path);

int32_t BigFile_GetErrorCode(BigFileArchive* archive);
uint32_t BigFile_GetErrorDetail(BigFileArchive* archive);
const char* BigFile_GetErrorText(BigFileArchive* archive, int32_t code, uint32_t detail);
const char* BigFile_GetLastErrorText(BigFileArchive* archive);
const char* BigFile_GetVersion(BigFileArchive* archive);

int BigFile_FindFirst(BigFileArchive* archive, BigFileFindData* findData);
int BigFile_FindNext(BigFileArchive* archive, BigFileFindData* findData);
int BigFile_PushDir(BigFileArchive* archive);
int BigFile_PopDir(BigFileArchive* archive);
int BigFile_DropDir(BigFileArchive* archive);
int BigFile_ChangeDir(BigFileArchive* archive, const char* path);
int BigFile_EnterDir(BigFileArchive* archive, const char* name);
