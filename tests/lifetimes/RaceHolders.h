#pragma once
// The demo set's race run by the program's libraries in this process, shared
// by the lifetime tests: one game, started once for the whole suite.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DemoRace.h"
#include "DemoRaceSuite.h"
#include "RaceData.h"
#include "colwriter/ColWriter.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"

namespace lifetimes {

using demorace::Lua;
using demorace::Tick;

// The pod's creation as the Arcade script makes it: the player's, or a
// computer pilot's.
inline std::string Create(const std::string& pod) { return demorace::CreatePodLua(pod); }

inline std::string With(std::string text, const std::string& pod)
{
    for (size_t at; (at = text.find("POD")) != std::string::npos;) text.replace(at, 3, pod);
    return text;
}

inline void Ticks(int n)
{
    for (int i = 0; i < n; ++i) Tick();
}

// A rocket for the missiles' rows, and a scripted effect with a mesh of its
// own that hangs on the entity it is loaded for.
inline void WriteMissileAndEffect()
{
    RaceData::Model("MISSILES\\Rocket.dff", 0.2f);
    col::Part part;
    part.ledges = {col::Box({0, 0, 0}, {0.2f, 1, 0.2f})};
    col::ColWriter writer;
    writer.Add(std::move(part));
    ASSERT_TRUE(writer.WriteFile("MISSILES/Rocket.COL"));
    RaceData::File("MISSILES\\Rocket.INI", "Masse 10\r\nLongueurRayons 5\r\nRayDirectionZ -1\r\nFlagDirOS 1\r\n"
                                           "FlagPosOS 1\r\nHauteurFlottaison 1\r\nVitesseMax 50\r\nHitRange 2\r\n"
                                           "Portee 500\r\n");
    RaceData::File("MISSILES\\Rocket.lua", "Rocket = {}\nfunction Rocket.Update(o) end\nfunction Rocket.Fnc1(o) end\n");
    RaceData::Model("SFX\\cube.dff", 0.3f);
    RaceData::File("SFX\\lifetimefx.lua", "mesh('cube.dff')\n");
}

class RaceHolders : public DemoRaceSuite {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(DemoRaceSuite::SetUpTestSuite());
        ASSERT_NO_FATAL_FAILURE(WriteMissileAndEffect());
        ASSERT_TRUE(demorace::EnsureRace(kRaceTicks));
    }

    static TEntity* Entity(const std::string& name) { return gTEntityManager->GetEntity(name.c_str()); }
    // The rockets of the track's missile templates, made once per race.
    static void Rockets()
    {
        if (gTEntityManager->missiles.count) return;
        TUsedMissileType rocket{};
        std::snprintf(rocket.name, sizeof rocket.name, "Rocket");
        rocket.count = 2;
        gUsedMissileTypes.push_back(rocket);
        ASSERT_EQ(gTrack->CreateMissileTemplates(), 1);
    }
};

}  // namespace lifetimes
