#include "demodata/MenuScripts.h"

#include <cstdio>

#include "demodata/DemoEngine.h"
#include "demodata/RaceInterface.h"
#include "mgrwriter/MgrWriter.h"
#include "rpworld.h"

namespace demo {

namespace {

// A page object always loads "INTERFACES\<model>.dff"; the objects that only
// run a script share a model of a bare frame, which shows nothing.
std::vector<uint8_t> ScriptObjectModel()
{
    RpClump* clump = RpClumpCreate();
    if (!clump) return {};
    RpClumpSetFrame(clump, RwFrameCreate());
    std::vector<uint8_t> bytes = DemoEngine::Written([&](RwStream* s) { RpClumpStreamWrite(clump, s); });
    RpClumpDestroy(clump);
    return bytes;
}

}  // namespace

std::vector<MenuPage> MenuPages(const Options& options)
{
    std::vector<MenuPage> pages = {
        {"menu_intro", {"intro"}},
        {"menu_main", {"menu_main"}},
        {"menu_arcade", {"menu_arcade"}},
        // The network games; a dropped network race comes back to it.
        {"Menu_Multi", {"menu_multi"}},
        // A network game's players until the host starts its next race.
        {"menu_lobby", {"menu_lobby"}},
        // Which key, pad button or stick direction does what in a race.
        {"menu_controls", {"menu_controls"}},
        {"menu_result", {"menu_result"}},
        // A network race's results, between the races of a network game.
        {"menu_netresult", {"menu_netresult"}},
        {"PopupInGame", {"popup_ingame"}},
        {"PopupQuit", {"popup_quit"}},
        // The race interface's page: with an object on it the race view
        // draws the race interface's readouts (countdown, laps, rank, times);
        // its indicators follow (RaceInterface.h).
        {"interface_game", {"hud"}},
    };
    // Nobody is there to leave the unattended race's result page: an object
    // of its own closes the game.
    if (options.autoplay)
        for (MenuPage& page : pages)
            if (page.name == "menu_result") page.objects.push_back("result_quit");
    return pages;
}

void AddMenuPages(DataSet& data, const Options& options)
{
    for (const MenuPage& page : MenuPages(options)) {
        std::vector<TMgrRecord> records;
        for (const std::string& object : page.objects) {
            TMgrRecord record = mgr::Record(kMgrObject, 0, object.c_str(), {});
            std::snprintf(record.model, sizeof record.model, "%s", kScriptObjectModel);
            records.push_back(record);
        }
        if (page.name == "PopupInGame" || page.name == "PopupQuit") records.push_back(PopupBackdropRecord());
        if (page.name == "interface_game") {
            const std::vector<TMgrRecord> indicators = RaceIndicatorRecords();
            records.insert(records.end(), indicators.begin(), indicators.end());
        }
        data.Add("INTERFACES\\" + page.name + ".MGR", mgr::ListBytes(records));
    }
    data.Add(std::string("INTERFACES\\") + kScriptObjectModel + ".dff", ScriptObjectModel());
}

}  // namespace demo
