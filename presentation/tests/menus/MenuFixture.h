#pragma once
// The menu interface on the real game core: the engine wrapper on a device of
// the test's choice inside a temporary data folder, a script host, the player
// controls on a window of their own, and pages and popups written with the
// object-list writer, each entity with a class script of its own.
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LuaChunk.h"
#include "RaceData.h"
#include "TestDir.h"
#include "game/calls/Scripting.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "mgrwriter/MgrWriter.h"
#include "presentation/input/TInputPC.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "script/host/TScriptHost.h"

class MenuTest : public gt::EngineTest, protected RaceData {
protected:
    void SetUp() override { Start(gt::Device::Null); }
    void Start(gt::Device device)
    {
        StartEngine(device);
        ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
        Model("INTERFACES\\knob.dff");
        File("SCRIPTS\\Global.lua", "");
        gTScriptHost = new TScriptHost;
        gGameState = 1;
        controlsWindow_ = WinCreateWindow("menus", 32, 32, 0);
        HWND main = gMainWindow;
        gMainWindow = controlsWindow_;
        gTInput = new TInputPC;
        gMainWindow = main;
        menu = new TInterfaceMenu;
        gTInterfaceMenu = menu;
        menu->InitInterfaceMenu();
    }
    void TearDown() override
    {
        delete menu;
        gTInterfaceMenu = nullptr;
        delete gTInput;
        gTInput = nullptr;
        if (controlsWindow_) DestroyWindow(controlsWindow_);
        delete gTScriptHost;
        gTScriptHost = nullptr;
        gt::EngineTest::TearDown();
    }

    // An interface object (page or popup) of interface objects, each with the
    // class script given ("" for none).
    struct Object {
        std::string name;
        std::string script;
    };
    void Interface(const std::string& name, const std::vector<Object>& objects)
    {
        std::vector<TMgrRecord> records;
        float x = 0;
        for (const Object& o : objects) {
            TMgrRecord r = mgr::Record(kMgrObject, 0, o.name.c_str(), {x, 0, 0});
            std::strcpy(r.model, "knob");
            records.push_back(r);
            if (!o.script.empty()) File("INTERFACES\\" + o.name + ".lua", o.script);
            x += 0.1f;
        }
        File("INTERFACES\\" + name + ".MGR", mgr::ListBytes(records));
    }

    // One menu frame as the game loop runs it: the page step, the popup step
    // and the page entities' update.
    void MenuFrame()
    {
        menu->LoadObj();
        menu->UpdatePopup();
        if (menu->page) menu->page->Update(0.02f);
    }

    // The text of the first result of a chunk run in the script state.
    std::string Lua(const std::string& code) { return RunLuaChunk(gTScriptHost->State(), code); }

    void Press(int control, bool down) { gTInput->controls[control].state = down ? 255 : 0; }

    TestDir dir_;
    TInterfaceMenu* menu = nullptr;

private:
    HWND controlsWindow_ = nullptr;
};
