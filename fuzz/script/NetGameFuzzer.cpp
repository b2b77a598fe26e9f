// The game list as other stations publish it: arbitrary bytes cut into 84-byte
// records, walked by the listing and read by every property getter. Titles
// must end inside their field and kind names must be the listed ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FakeGame.h"
#include "FakeNetGame.h"
#include "script/functions/TScriptFncNetwork.h"

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

bool OneOf(const char* text, std::initializer_list<const char*> names)
{
    if (!text || !*text) return true;  // an unknown kind reads as nil, no record as ""
    for (const char* name : names)
        if (std::strcmp(text, name) == 0) return true;
    return false;
}

void ReadCurrentGame()
{
    using namespace ScriptFnc;
    Check(std::strlen(getNetGameTitle()) < kNetGameTitleBytes);
    Check(OneOf(getNetGameMode(), {"ARCADE", "CARRIERE"}));
    Check(OneOf(getNetGameType(), {"SOLO", "TEAM", "FLAG", "FOX"}));
    Check(OneOf(getNetGameState(), {"WAITING", "ACTIVE", "PROBLEM"}));
    Check(std::atoi(getNetGameStatus()) < 256 && std::atoi(getNetNbPlayers()) < 256 &&
          std::atoi(getNetNbMaxPlayers()) < 256);
    const int track = getNetGameTrack();
    Check(track >= -128 && track < 128);
    getNetGameIsBonus();
    getNetGameIsFF();
    getNetGameDuration();
    isNetGameMultiRaces();
    isPasswordGame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kModes[] = {"ALL", "ARCADE", "CARRIERE", "arcade"};
    static const char* const kTypes[] = {"ALL", "SOLO", "TEAM", "FLAG", "FOX", "fox"};
    if (size < 1) return 0;
    const char* mode = kModes[data[0] & 3];
    const char* type = kTypes[(data[0] >> 2) % 6];
    fakenet::Reset();
    // The fake keeps every trace line: only this input's, or a long run
    // grows without end.
    fake::traces.clear();
    fakenet::initialised = true;
    for (size_t at = 1; at + kNetGameRecordBytes <= size && fakenet::records.size() < 16;
         at += kNetGameRecordBytes) {
        fakenet::records.emplace_back();
        std::memcpy(fakenet::records.back().data(), data + at, kNetGameRecordBytes);
    }
    for (int more = ScriptFnc::getFirstGame(mode, type, "", 0); more; more = ScriptFnc::getNextGame(mode, type))
        ReadCurrentGame();
    ReadCurrentGame();  // past the list: no record
    return 0;
}
