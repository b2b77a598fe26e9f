#include "demodata/MenuScripts.h"

#include "demodata/RaceInterface.h"
#include "mgrwriter/MgrWriter.h"

namespace demo {

std::vector<MenuPage> MenuPages(const Options& options)
{
    std::vector<MenuPage> pages = {
        {"menu_intro", {"intro"}},
        {"menu_main", {"menu_main"}},
        {"menu_arcade", {"menu_arcade"}},
        // The network games; a dropped network race comes back to it.
        {"Menu_Multi", {"menu_multi"}},
        {"menu_result", {"menu_result"}},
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
        for (const std::string& object : page.objects) records.push_back(mgr::Record(kMgrObject, 0, object.c_str(), {}));
        if (page.name == "interface_game") {
            const std::vector<TMgrRecord> indicators = RaceIndicatorRecords();
            records.insert(records.end(), indicators.begin(), indicators.end());
        }
        data.Add("INTERFACES\\" + page.name + ".MGR", mgr::ListBytes(records));
    }
}

}  // namespace demo
