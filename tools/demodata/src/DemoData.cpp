#include "demodata/DemoData.h"

#include "demodata/Behaviours.h"
#include "demodata/DemoEngine.h"
#include "demodata/MenuScripts.h"
#include "demodata/NetworkSet.h"
#include "demodata/PodScripts.h"
#include "demodata/RaceInterface.h"
#include "demodata/Pods.h"
#include "demodata/Scripts.h"
#include "demodata/Sounds.h"
#include "demodata/Texts.h"
#include "demodata/Track.h"
#include "demodata/Video.h"
#include "demodata/Weapons.h"

namespace demo {

bool BuildDataSet(const Options& options, DataSet* out, std::string* error)
{
    DataSet data;
    {
        DemoEngine engine;
        if (!engine.Started()) {
            if (error) *error = "the engine did not start";
            return false;
        }
        AddSettings(data, options);
        // Before the other scripts: the unattended network race's lobby takes
        // the start-up mode's script name.
        AddNetworkSet(data, options);
        AddTexts(data);
        AddFont(data, engine);
        AddTrack(data, engine);
        AddPods(data, engine);
        AddWeapons(data, engine);
        AddPodProperties(data);
        AddPodScripts(data);
        AddBehaviours(data);
        AddScripts(data);
        AddMenuPages(data, options);
        AddRaceInterface(data, engine);
        AddSounds(data);
        AddVideo(data, engine.Scratch());
    }
    // Every builder reports a file it could not make as an empty one.
    for (const DataFile& file : data.Files()) {
        if (!file.bytes.empty()) continue;
        if (error) *error = "could not build " + file.path;
        return false;
    }
    *out = std::move(data);
    return true;
}

bool WriteDemoData(const std::string& folder, const Options& options, std::string* error)
{
    DataSet data;
    return BuildDataSet(options, &data, error) && data.Write(folder, error);
}

}  // namespace demo
