/*
 * Turns each flat call into a method call on the archive it is given. No state is kept here; the
 * archive object holds the slots, the current directory and the last error. Apart from
 * BigFile_Destroy and BigFile_GetErrorText, the calls that take an archive use the pointer
 * unchecked, so a null result from BigFile_Create must not be passed on.
 */
#include "bigfile/BigFile.h"

#include <new>

// Only the object is allocated here. The 256 slots are made by Init, which can still run out of
// memory and return 0.
BigFileArchive* BigFile_Create() { return new (std::nothrow) BigFileArchive(256); }
// Null is accepted, as delete allows. The destructor closes an open archive and any files left in
// slots.
void BigFile_Destroy(BigFileArchive* archive) { delete archive; }
int BigFile_Init(BigFileArchive* archive, int headerVersion) { return archive->Init(headerVersion); }
int BigFile_Open(BigFileArchive* archive, const char* path) { return archive->Open(path); }
int BigFile_Close(BigFileArchive* archive) { return archive->Close(); }

int BigFile_OpenEntry(BigFileArchive* archive, const char* path, int* slot)
{
    return archive->OpenEntry(path, slot, BIGFILE_MODE_BINARY);
}
int BigFile_OpenTextEntry(BigFileArchive* archive, const char* path, int* slot)
{
    // The mode is fixed for as long as the slot is open; reads then fold line ends, so they can
    // deliver fewer bytes than BigFile_Length reports.
    return archive->OpenEntry(path, slot, BIGFILE_MODE_TEXT);
}
int BigFile_Read(BigFileArchive* archive, int slot, void* buffer, uint32_t count, uint32_t* read)
{
    return archive->ReadEntry(slot, buffer, count, read);
}
int BigFile_Seek(BigFileArchive* archive, int slot, int32_t offset, int origin)
{
    return archive->SeekEntry(slot, offset, origin);
}
int64_t BigFile_Tell(BigFileArchive* archive, int slot) { return archive->TellEntry(slot); }
int64_t BigFile_Length(BigFileArchive* archive, int slot) { return archive->GetEntryLength(slot); }
int BigFile_Eof(BigFileArchive* archive, int slot) { return archive->IsEntryEof(slot); }
int BigFile_CloseEntry(BigFileArchive* archive, int slot) { return archive->CloseEntry(slot); }

int BigFile_SetArchiveMode(BigFileArchive* archive, int archiveMode) { return archive->SetArchiveMode(archiveMode); }
void BigFile_SetProgress(BigFileArchive* archive, BigFileProgressFn callback, uint32_t interval)
{
    archive->SetProgress(callback, interval);
}
// Null while no archive is open. The archive keeps ownership, and entry reads rely on the position
// they last recorded, so a caller that moves this stream must put it back.
FILE* BigFile_GetStream(BigFileArchive* archive) { return archive->GetStream(); }
const char* BigFile_GetName(BigFileArchive* archive) { return archive->GetName(); }
int BigFile_IsOpen(BigFileArchive* archive) { return archive->IsOpen(); }
int BigFile_IsBigFile(BigFileArchive* archive, const char* path) { return archive->IsBigFile(path); }

int32_t BigFile_GetErrorCode(BigFileArchive* archive) { return archive->GetErrorCode(); }
uint32_t BigFile_GetErrorDetail(BigFileArchive* archive) { return archive->GetErrorDetail(); }
const char* BigFile_GetErrorText(BigFileArchive*, int32_t code, uint32_t detail)
{
    // The archive is not used, so the text of any code can be asked for without one.
    return BigFileTree::GetErrorText(code, detail);
}
const char* BigFile_GetLastErrorText(BigFileArchive* archive) { return archive->GetLastErrorText(); }
const char* BigFile_GetVersion(BigFileArchive* archive) { return archive->GetVersionText(); }

int BigFile_FindFirst(BigFileArchive* archive, BigFileFindData* findData) { return archive->FindFirst(findData); }
int BigFile_FindNext(BigFileArchive* archive, BigFileFindData* findData) { return archive->FindNext(findData); }
int BigFile_PushDir(BigFileArchive* archive) { return archive->PushDir(); }
int BigFile_PopDir(BigFileArchive* archive) { return archive->PopDir(); }
int BigFile_DropDir(BigFileArchive* archive) { return archive->DropDir(); }
int BigFile_ChangeDir(BigFileArchive* archive, const char* path) { return archive->ChangeDir(path); }
int BigFile_EnterDir(BigFileArchive* archive, const char* name) { return archive->EnterDir(name); }
