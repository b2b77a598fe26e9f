#pragma once
// A race of the real game core whose menu interface is in its race state, with
// a race interface and module scripts that log their hooks.
#include <cstring>

#include "PodFixture.h"
#include "game/calls/NetPlay.h"
#include "game/core/NameKey.h"
#include "script/calls/Presentation.h"

class PodScriptTest : public PodTest {
protected:
    void SetUp() override
    {
        PodTest::SetUp();
        gTInterfaceMenu = InterfaceMenuCreate();
        gTInterfaceGame = InterfaceGameCreate();
        doubles::menuState = kMenuStateRace;
        Model("PODS\\vul\\vul.dff");
        // Module scripts that log the hooks of death and resurrection.
        for (const char* name : {"Att", "Def", "Vit", "Att_sfx"}) {
            std::string text = std::string(name) + " = {}\n";
            for (const char* hook : {"Init", "Update", "Fnc1", "Fnc2", "ReInit", "KillSfx"})
                text += "function " + std::string(name) + "." + hook + "(o) log = log .. '" + name + "." + hook +
                        ";' end\n";
            File(std::string("PODS\\MODULES\\") + name + ".lua", text);
        }
    }
    void TearDown() override
    {
        InterfaceGameDestroy(gTInterfaceGame);
        gTInterfaceGame = nullptr;
        InterfaceMenuDestroy(gTInterfaceMenu);
        gTInterfaceMenu = nullptr;
        doubles::playerDefs.Clear();
        PodTest::TearDown();
    }
    TEntityPod* Find(const char* name) { return AsPod(Manager().GetPod(name)); }
    const TPlayerDef* Def(const char* name)
    {
        TPlayerDefNode* node = doubles::playerDefs.Find(NameKey(0, name));
        return node ? &node->def : nullptr;
    }
};

