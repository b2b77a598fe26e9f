#include "game/backup/TBackupPC.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "SaveFormat.h"
#include "game/core/PlayerMessage.h"
#include "game/core/Trace.h"
#include "game/main/GameFailure.h"
#include "game/pack/PackFileFunctions.h"
#include "platwin/FileAccess.h"
#include "platwin/FileReplace.h"
#include "platwin/FindFile.h"
#include "platwin/PathResolver.h"

namespace {

const char kGameSavePath[] = "SAVE\\game.dat";
const char kDamagedGameSavePath[] = "SAVE\\game.dat.bad";
// Damaged game files kept: the newest under the name above, the older ones
// under it followed by ".1" (the next older) to ".9".
constexpr int kKeptDamagedGameSaves = 10;
const char kSaveFolder[] = "SAVE\\";
const char kSaveExtension[] = ".sav";
const char kPlayerSavePattern[] = "SAVE\\*.sav";


std::string SavePath(const char* name) { return std::string(kSaveFolder) + name + kSaveExtension; }

void RemoveFile(const std::string& path) { std::remove(plat::ResolvePath(path).c_str()); }

std::string DamagedGameSavePath(int age)
{
    return age == 0 ? kDamagedGameSavePath : kDamagedGameSavePath + ("." + std::to_string(age));
}

// Frees the newest damaged file's name by moving each kept one a number
// older, up to the first free number; with every number taken the oldest is
// replaced. False when a move fails: nothing kept has been replaced then.
bool MakeRoomForDamagedGameSave()
{
    int free = 0;
    while (free < kKeptDamagedGameSaves - 1 && _access(DamagedGameSavePath(free).c_str(), 0) == 0) ++free;
    for (int age = free; age > 0; --age)
        if (!plat::ReplaceFile(DamagedGameSavePath(age - 1), DamagedGameSavePath(age))) return false;
    return true;
}

enum class IoResult { Ok, OpenFailed, Failed };

// Nothing is written once the game ends on a failure (a script it needs that
// did not run, data it cannot use): what it holds then may come from a race
// run without its scripts, which its last scripts would save on the way out.
bool WriteRefused(const std::string& path)
{
    if (gExitStatus == 0) return false;
    TraceError("BACKUP_PC ERROR: the game ends on a failure: '%s' is not written !", path.c_str());
    return true;
}

// Writes the whole file beside `path` and renames it over `path` only once it
// is complete, so the previous file survives any failure.
IoResult WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temporary = path + ".tmp";
    void* f = gFileInterface->open(temporary.c_str(), "wb");
    if (!f) return IoResult::OpenFailed;
    bool written = gFileInterface->write(bytes.data(), 1, bytes.size(), f) == bytes.size();
    bool closed = gFileInterface->close(f) == 0;
    if (!written || !closed || !plat::ReplaceFile(temporary, path)) {
        RemoveFile(temporary);
        return IoResult::Failed;
    }
    return IoResult::Ok;
}

// Reads the start of the file into `out`, at most its size, which is then
// cut to what was read.
IoResult ReadStart(const std::string& path, std::vector<uint8_t>* out)
{
    void* f = gFileInterface->open(path.c_str(), "rb");
    if (!f) return IoResult::OpenFailed;
    out->resize(gFileInterface->read(out->data(), 1, out->size(), f));
    return gFileInterface->close(f) == 0 ? IoResult::Ok : IoResult::Failed;
}

// Reads exactly `n` bytes from the start of the file; a shorter file fails.
IoResult ReadExactly(const std::string& path, uint8_t* out, size_t n)
{
    std::vector<uint8_t> bytes(n);
    IoResult result = ReadStart(path, &bytes);
    if (result != IoResult::Ok) return result;
    if (bytes.size() != n) return IoResult::Failed;
    std::memcpy(out, bytes.data(), n);
    return IoResult::Ok;
}

void SetName(char (&field)[kBackupNameBytes], const char* name)
{
    size_t n = strnlen(name, kBackupNameBytes - 1);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, kBackupNameBytes - n);
}

}  // namespace

int TBackupPC::WriteGameSave()
{
    if (WriteRefused(kGameSavePath)) return -1;
    RefreshOptions();
    std::vector<uint8_t> bytes;
    WriteGameSaveBytes(*this, bytes);
    switch (WriteWhole(kGameSavePath, bytes)) {
    case IoResult::Ok: return 1;
    case IoResult::OpenFailed:
        TraceError("BACKUP_PC ERROR in TBackupPC::WriteGameSave(): Cannot open the file '%s' in write mode !", kGameSavePath);
        return -1;
    case IoResult::Failed: break;
    }
    TraceError("BACKUP_PC ERROR in TBackupPC::WriteGameSave(): Cannot close the file '%s' !", kGameSavePath);
    return -1;
}

int TBackupPC::ReadGameSave()
{
    // One byte more than the format tells a longer file from a whole one.
    std::vector<uint8_t> bytes(kGameSaveBytes + 1);
    switch (ReadStart(kGameSavePath, &bytes)) {
    case IoResult::Ok: break;
    case IoResult::OpenFailed:
        TraceError("BACKUP_PC ERROR in TBackupPC::ReadGameSave(): Cannot open the file '%s' in read mode !", kGameSavePath);
        return -5;
    case IoResult::Failed:
        TraceError("BACKUP_PC ERROR in TBackupPC::ReadGameSave(): Cannot close the file '%s' !", kGameSavePath);
        return -1;
    }
    if (!GameSaveIsWhole(bytes.data(), bytes.size())) {
        SetAsideDamagedGameSave();
        return -5;
    }
    ReadGameSaveBytes(*this, bytes.data());
    ApplyOptions();
    return 1;
}

void TBackupPC::SetAsideDamagedGameSave()
{
    // Nothing of it is trusted: the options and bests start afresh, and the
    // next save writes a new file. The player is told once, since the file is
    // no longer there to be read again.
    const bool kept = MakeRoomForDamagedGameSave() && plat::ReplaceFile(kGameSavePath, kDamagedGameSavePath);
    if (!kept) RemoveFile(kGameSavePath);
    std::memset(lastSaveName, 0, sizeof lastSaveName);
    InitOptions();
    ResetTrackBests();
    ApplyOptions();
    if (kept)
        ShowPlayerMessagef("%s is damaged: it is kept as %s, and a new saved game begins.", kGameSavePath,
                           kDamagedGameSavePath);
    else
        ShowPlayerMessagef("%s is damaged and could not be kept aside: a new saved game begins.", kGameSavePath);
}

int TBackupPC::WritePlayerSave(const char* fileName)
{
    if (!fileName || !IsSaveFileName(fileName)) {
        TraceError("BACKUP_PC ERROR in TBackupPC::WritePlayerSave(): 'fileName' is NULL !");
        return -1;
    }
    std::string path = SavePath(fileName);
    if (WriteRefused(path)) return -1;
    UpdateAvailableCounts();
    std::vector<uint8_t> bytes;
    WritePlayerSaveBytes(*this, bytes);
    switch (WriteWhole(path, bytes)) {
    case IoResult::Ok: break;
    case IoResult::OpenFailed:
        TraceError("BACKUP_PC ERROR in TBackupPC::WritePlayerSave(): Cannot open the file '%s' in write mode !", path.c_str());
        return -1;
    case IoResult::Failed:
        TraceError("BACKUP_PC ERROR in TBackupPC::WritePlayerSave(): Cannot close the file '%s' !", path.c_str());
        return -1;
    }
    SetName(lastSaveName, fileName);
    WriteGameSave();
    return 1;
}

int TBackupPC::LoadPlayerSave(const char* fileName)
{
    if (!fileName || !IsSaveFileName(fileName)) {
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSave(): 'fileName' is NULL !");
        return -1;
    }
    std::string path = SavePath(fileName);
    std::vector<uint8_t> bytes(kPlayerSaveBytes);
    switch (ReadExactly(path, bytes.data(), bytes.size())) {
    case IoResult::Ok: break;
    case IoResult::OpenFailed:
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSave(): Cannot open the file '%s' in read mode !", path.c_str());
        return -1;
    case IoResult::Failed:
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSave(): Cannot close the file '%s' !", path.c_str());
        return -1;
    }
    ReadPlayerSaveBytes(*this, bytes.data());
    SetName(lastSaveName, fileName);
    ApplyPlayerInput();
    return 1;
}

int TBackupPC::LoadPlayerSaveInfo(const char* fileName, TPlayerSaveInfo* info)
{
    if (!fileName) {
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSaveInfo(): 'fileName' is NULL !");
        return 0;
    }
    if (!info) {
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSaveInfo(): 'backupInfo' is NULL !");
        return 0;
    }
    if (!IsSaveFileName(fileName)) return 0;
    // Only saves that would load are listed: the whole file must be there.
    std::string path = SavePath(fileName);
    std::vector<uint8_t> bytes(kPlayerSaveBytes);
    switch (ReadExactly(path, bytes.data(), bytes.size())) {
    case IoResult::Ok: break;
    case IoResult::OpenFailed:
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSaveInfo(): Cannot open the file '%s' in read mode !", path.c_str());
        return 0;
    case IoResult::Failed:
        TraceError("BACKUP_PC ERROR in TBackupPC::LoadPlayerSaveInfo(): Cannot close the file '%s' !", path.c_str());
        return 0;
    }
    SetName(info->fileName, fileName);
    ReadPlayerSaveHeader(*info, bytes.data());
    info->flag = 0;
    return 1;
}

int TBackupPC::BuildPlayerSaveList(int)
{
    ClearSaveList();
    _finddata_t found;
    intptr_t search = _findfirst(kPlayerSavePattern, &found);
    for (int more = search == -1 ? -1 : 0; more == 0; more = _findnext(search, &found)) {
        char name[kBackupNameBytes];
        size_t n = std::strcspn(found.name, ".");
        if (n > kBackupNameBytes - 1) n = kBackupNameBytes - 1;
        std::memcpy(name, found.name, n);
        name[n] = '\0';

        auto* info = new (std::nothrow) TPlayerSaveInfo{};
        if (!info) {
            TraceError("BACKUP_PC ERROR in TBackupPC::BuildPlayerSaveList(): Cannot allocate memory for a new player "
                       "backup info !");
            break;
        }
        if (!LoadPlayerSaveInfo(name, info) || !saveList.Append(info)) delete info;
    }
    if (search != -1) _findclose(search);
    saveCursor = saveList.head;
    return static_cast<int>(saveList.count);
}

int TBackupPC::DeletePlayerSave(const char* fileName)
{
    if (!fileName || !IsSaveFileName(fileName)) {
        TraceError("BACKUP_PC ERROR in TBackupPC::DeletePlayerSave(): 'fileName' is NULL !");
        return -1;
    }
    return std::remove(plat::ResolvePath(SavePath(fileName)).c_str()) == 0 ? 1 : -1;
}

int TBackupPC::IsPlayerSaveFree(const char* fileName)
{
    if (!fileName || !IsSaveFileName(fileName)) return 0;
    return _access(SavePath(fileName).c_str(), 0) != 0 ? 1 : 0;
}

int TBackupPC::GetFreeSaveNumber()
{
    long largest = 0;
    _finddata_t found;
    intptr_t search = _findfirst(kPlayerSavePattern, &found);
    for (int more = search == -1 ? -1 : 0; more == 0; more = _findnext(search, &found)) {
        found.name[std::strcspn(found.name, ".")] = '\0';
        long number = std::strtol(found.name, nullptr, 10);
        if (number > largest) largest = number;
    }
    if (search != -1) _findclose(search);
    // Numbers are ints; a name beyond the range counts as the largest one.
    if (largest >= INT_MAX) largest = INT_MAX - 1;
    return static_cast<int>(largest) + 1;
}
