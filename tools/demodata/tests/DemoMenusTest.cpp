// The menu pages and popups: each object list reads back as the game reads an
// interface page, every object it lists has its model and the page's own
// objects their scripts in the set; only the unattended set's result page
// closes the game. Loaded by the game, every object has its model.
#include <gtest/gtest.h>

#include <string>

#include "DemoFixture.h"
#include "demodata/MenuScripts.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TObjectList.h"

namespace {

using demotest::Bytes;
using demotest::FileOf;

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
        for (const char* page : {"menu_intro", "menu_main", "menu_arcade", "Menu_Multi", "menu_lobby", "menu_controls",
                                 "menu_result", "menu_netresult",
                                 "PopupInGame", "PopupQuit", "interface_game"}) {
            const demo::DataFile* list = set.Find(std::string("INTERFACES\\") + page + ".MGR");
            ASSERT_NE(list, nullptr) << page;
            const std::vector<TMgrRecord> objects = ObjectsOf(list->bytes);
            EXPECT_FALSE(objects.empty()) << page;
            // Every object names its model (the game loads one for each);
            // the page's own objects drive it from their scripts.
            bool closes = false;
            for (const TMgrRecord& object : objects) {
                EXPECT_NE(object.model[0], '\0') << page << " lists " << object.name;
                EXPECT_NE(set.Find("INTERFACES\\" + std::string(object.model) + ".dff"), nullptr)
                    << page << " lists " << object.name;
                closes = closes || std::string(object.name) == "result_quit";
            }
            for (const demo::MenuPage& listed : demo::MenuPages({autoplay})) {
                if (listed.name != page) continue;
                for (const std::string& object : listed.objects)
                    EXPECT_NE(set.Find("INTERFACES\\" + object + ".lua"), nullptr) << page << ": " << object;
            }
            EXPECT_EQ(closes, autoplay && std::string(page) == "menu_result") << page;
        }
        // The game mode and the start-up scripts the script host runs.
        for (const char* script : {"SCRIPTS\\Global.lua", "SCRIPTS\\Full_scripts.lua", "SCRIPTS\\Arcade.lua"})
            EXPECT_NE(set.Find(script), nullptr) << script;
    }
}

// Loaded as the game loads a page, every object finds its model file: none
// is left without a clump (the load would trace that the file did not open).
class DemoMenuPages : public demotest::DemoFiles {};

TEST_F(DemoMenuPages, EveryObjectOfEveryPageLoadsItsModel)
{
    for (const demo::MenuPage& page : demo::MenuPages({})) {
        TEntityManager manager;
        ASSERT_EQ(manager.LoadObj(page.name.c_str()), 1) << page.name;
        const std::vector<TMgrRecord> objects = ObjectsOf(FileOf(("INTERFACES\\" + page.name + ".MGR").c_str()));
        ASSERT_FALSE(objects.empty()) << page.name;
        for (const TMgrRecord& object : objects) {
            const TEntity* entity = manager.GetEntity(object.name);
            ASSERT_NE(entity, nullptr) << page.name << ": " << object.name;
            EXPECT_NE(entity->clump, nullptr) << page.name << ": " << object.name << " has no model";
        }
    }
}

}  // namespace
