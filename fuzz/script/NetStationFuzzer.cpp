// The session's players as the network manager hands them over: arbitrary
// bytes over the station table's teams, a player record, a result record and
// a pod name. Names must end inside their fields, and a pod name's player
// digit must give a station team or the failure value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeGame.h"
#include "FakeNetGame.h"
#include "script/functions/TScriptFncNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = sizeof fakenet::stationTeams + sizeof(TNetPlayerEntry) + sizeof(TNetResultEntry);
    if (size < kHead) return 0;
    fakenet::Reset();
    // The fake keeps every trace line: only this input's, or a long run
    // grows without end.
    fake::traces.clear();
    std::memcpy(fakenet::stationTeams, data, sizeof fakenet::stationTeams);
    size_t at = sizeof fakenet::stationTeams;
    fakenet::players.resize(1);
    std::memcpy(&fakenet::players[0], data + at, sizeof(TNetPlayerEntry));
    at += sizeof(TNetPlayerEntry);
    fakenet::totalRanking.resize(1);
    std::memcpy(&fakenet::totalRanking[0], data + at, sizeof(TNetResultEntry));
    at += sizeof(TNetResultEntry);

    if (ScriptFnc::getFirstPlayer() != 1 || std::strlen(ScriptFnc::getPlayerName()) >= kNetPlayerNameBytes)
        std::abort();
    if (ScriptFnc::getFirstTotalResult() != 1 ||
        std::strlen(ScriptFnc::getResultPlayerName()) >= kNetPlayerNameBytes)
        std::abort();
    ScriptFnc::getResultTotalTime();
    ScriptFnc::getResultTeamTime(ScriptFnc::getResultPlayerTeam());
    ScriptFnc::getWinTeam();

    TEntity pod(std::string(reinterpret_cast<const char*>(data + at), size - at).c_str(), 1);
    const int team = ScriptFnc::getNetTeam(&pod);
    bool known = team == -1;
    for (int32_t stationTeam : fakenet::stationTeams) known = known || team == stationTeam;
    if (!known) std::abort();
    return 0;
}
