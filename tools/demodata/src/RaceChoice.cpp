#include <string>

#include "demodata/Scripts.h"
#include "demodata/Settings.h"
#include "demodata/Track.h"

namespace demo {

namespace {

// The committed script at that path with a line added at its end.
void AddWithLine(DataSet& data, const std::string& path, const std::string& line)
{
    for (const CommittedScript& script : CommittedScripts())
        if (path == script.path) data.AddText(path, std::string(script.text) + "\r\n" + line + "\r\n");
}

}  // namespace

void AddRaceChoice(DataSet& data, const Options& options)
{
    if (!options.track.empty())
        AddWithLine(data, "SCRIPTS\\Full_scripts.lua", "DEMO_TRACK = \"" + options.track + "\"");
    if (options.laps > 0) {
        const std::string track = options.track.empty() ? std::string(kTrackName) : options.track;
        AddWithLine(data, "CIRCUITS\\" + track + "\\" + track + "lua.lua",
                    track + "lua.kLaps = " + std::to_string(options.laps));
    }
    // A stopped station's wait for the others stays 15 s beyond the grace.
    if (options.graceSeconds > 0)
        AddWithLine(data, "CIRCUITS\\GlobalTracks.lua",
                    "GlobalTracks.kGraceSeconds = " + std::to_string(options.graceSeconds) +
                        "\r\nGlobalTracks.kStopWaitSeconds = GlobalTracks.kGraceSeconds + 15");
}

}  // namespace demo
