// The menu pages and popups: each object list reads back as the game reads an
// interface page, and every object it lists has its script in the set; only
// the unattended set's result page closes the game.
#include <gtest/gtest.h>

#include <string>

#include "DemoFixture.h"
#include "demodata/MenuScripts.h"
#include "game/entity/TObjectList.h"

namespace {

using demotest::Bytes;

// A list's objects, read record by record as the game reads them.
std::vector<TMgrRecord> ObjectsOf(const Bytes& list)
{
    std::vector<TMgrRecord> records;
    if (list.size() < 4) return records;
    const int32_t count = int32_t(list[0] | list[1] << 8 | list[2] << 16 | uint32_t(list[3]) << 24);
    EXPECT_EQ(list.size(), 4 + size_t(count) * kMgrRecordBytes);
    for (int32_t i = 0; i < count && 4 + size_t(i + 1) * kMgrRecordBytes <= list.size(); ++i) {
        const TMgrRecord record = ParseMgrRecord(list.data() + 4 + size_t(i) * kMgrRecordBytes);
        EXPECT_EQ(record.kind, uint32_t(kMgrObject));
        records.push_back(record);
    }
    return records;
}

TEST(DemoMenus, EveryPageListsObjectsWhoseScriptsAreInTheSet)
{
    for (bool autoplay : {false, true}) {
        demo::DataSet set;
        std::string error;
        ASSERT_TRUE(demo::BuildDataSet({autoplay}, &set, &error)) << error;
        for (const char* page : {"menu_intro", "menu_main", "menu_arcade", "Menu_Multi", "menu_result", "PopupInGame",
                                 "PopupQuit", "interface_game"}) {
            const demo::DataFile* list = set.Find(std::string("INTERFACES\\") + page + ".MGR");
            ASSERT_NE(list, nullptr) << page;
            const std::vector<TMgrRecord> objects = ObjectsOf(list->bytes);
            EXPECT_FALSE(objects.empty()) << page;
            // An object either drives the page from its script or shows a model.
            bool closes = false;
            for (const TMgrRecord& object : objects) {
                const std::string file = object.model[0] ? std::string(object.model) + ".dff" : std::string(object.name) + ".lua";
                EXPECT_NE(set.Find("INTERFACES\\" + file), nullptr) << page << " lists " << object.name;
                closes = closes || std::string(object.name) == "result_quit";
            }
            EXPECT_EQ(closes, autoplay && std::string(page) == "menu_result") << page;
        }
        // The game mode and the start-up scripts the script host runs.
        for (const char* script : {"SCRIPTS\\Global.lua", "SCRIPTS\\Full_scripts.lua", "SCRIPTS\\Arcade.lua"})
            EXPECT_NE(set.Find(script), nullptr) << script;
    }
}

}  // namespace
