#pragma once
// Pods of a race: the player controls of the doubles, a script host whose
// module scripts log their hooks into the global `log`, pods made by the
// creators with modules Att, Def and Vit, and a fake clock that ages the pod's
// clocks before each update.
#include <initializer_list>
#include <string>

#include "RaceFixture.h"
#include "game/calls/Presentation.h"
#include "game/main/GameTick.h"
#include "game/pod/PodCreators.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"

class PodTest : public RaceTest {
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        gTInput = InputCreate();
        gModuleChargeStart = 1;
        Host("log = ''\nTS_POD_NEWLAP = {}\nTS_ENTITY_MORT = {}\n"
             "function InitPodNewLap(name, time) TS_POD_NEWLAP.name = name TS_POD_NEWLAP.time = time end\n"
             "function InitEntityMort(name) TS_ENTITY_MORT.name = name end\n");
        for (const char* name : {"Att", "Def", "Vit", "Att_sfx"}) Script("PODS\\MODULES\\", name);
    }
    void TearDown() override
    {
        InputDestroy(gTInput);
        gTInput = nullptr;
        gCurrentModule = nullptr;
        gFrameTime = 0;
        RaceTest::TearDown();
    }

    // Track T1 whose script logs its events as "t<event>=<name><time>;".
    TTrack* Track()
    {
        bfz::BfzWriter pack;
        TrackPack(pack);
        Mount(pack);
        return CreateRaceTrack("T1");
    }
    void TrackPack(bfz::BfzWriter& pack)
    {
        TrackFiles(pack, "", false);
        pack.Add("CIRCUITS\\T1\\T1lua.lua", "T1lua = {}\nfunction T1lua.Notify(o, event, param)\n"
                                            "  log = log .. 't' .. event .. '=' .. (param and ((param.name or '') .."
                                            " (param.time or '')) or 'nil') .. ';'\nend\n");
    }
    // A class whose hooks append "<class>.<hook>;" to `log`.
    void Script(const std::string& folder, const std::string& name)
    {
        std::string text = name + " = {}\n";
        for (const char* hook : {"Init", "Update", "Fnc1", "Fnc2", "Fnc3", "Notify"})
            text += "function " + name + "." + hook + "(o) log = log .. '" + name + "." + hook + ";' end\n";
        File(folder + name + ".lua", text);
    }
    std::string Log() { return Lua("local l = log; log = ''; return l"); }

    TEntityPod* Pod(const char* name = "Player1", int start = 1)
    {
        Model("PODS\\vul\\vul.dff");
        return PodCreators::CreatePodPlayer(name, "vul.dff", "vul", start, "Att", "Def", "Vit");
    }
    TEntityPod* ComputerPod(const char* name, int start)
    {
        Model("PODS\\vul\\vul.dff");
        return PodCreators::CreatePodIa(name, "vul.dff", "vul", start, "Att", "Def", "Vit", "", "", 0);
    }
    // Full life and energy without regeneration.
    static void Fill(TEntityPod* pod, float life = 100, float energy = 100)
    {
        pod->podMaxLife = pod->podLife = life;
        pod->maxEnergy = pod->energy = energy;
        pod->SaveProperties();
    }

    // The clock held at `ms`: what reads it gets that, however long the test takes.
    static void Stopped(TClock& clock, uint32_t ms)
    {
        clock.Stop();
        clock.elapsed = ms;
    }

    // Ages the module clocks by `ms` and runs one update lasting as long.
    static void Frame(TEntityPod* pod, uint32_t ms)
    {
        for (TClock* clock : {&pod->changeClock, &pod->cooldownClock, &pod->activationClock, &pod->effectClock,
                              &pod->respawnClock, &pod->wrongWayClock})
            clock->start -= ms;
        gFrameTime = static_cast<float>(ms) * 0.001f;
        pod->Update();
    }
};
