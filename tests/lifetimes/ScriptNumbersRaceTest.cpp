// Numbers from scripts that no pod can hold, on the demo set's race run by the
// program's libraries in this process. A number that is not a finite float
// is refused by the binding before any setter of a pod's speed, position,
// rotation or parameters runs, so every pod stays finite and the race
// interface goes on showing the player's speed; a number beyond an integer's
// range reaches an integer argument held at the range's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DemoRace.h"
#include "DemoRaceSuite.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/core/TKeyList.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"

namespace {

using lifetimes::kRaceTicks;

class ScriptNumbersRace : public lifetimes::DemoRaceSuite {
protected:
    // Every pod's speed, position and orientation, or what is not finite.
    static std::string NotFinite()
    {
        std::string found;
        for (TKeyListNode* n = gTEntityManager->pods.head; n; n = n->next) {
            auto* pod = static_cast<TEntity*>(n->value);
            RwMatrix m{};
            const bool placed = pod->phys && PhyObjectGetMatrix(pod->phys, &m);
            const float values[] = {pod->phys ? PhyObjectGetSpeedKmh(pod->phys) : 0.0f,
                                    m.right.x, m.right.y, m.right.z, m.up.x, m.up.y, m.up.z,
                                    m.at.x, m.at.y, m.at.z, m.pos.x, m.pos.y, m.pos.z};
            for (float v : values)
                if (!std::isfinite(v)) {
                    found += std::string(pod->name) + (placed ? " " : " (no matrix) ");
                    break;
                }
        }
        return found;
    }
};

std::string Given(std::string text, const std::string& number)
{
    for (size_t at; (at = text.find('X')) != std::string::npos;) text.replace(at, 1, number);
    return text;
}

TEST_F(ScriptNumbersRace, NumbersNoFloatHoldsNeverReachThePods)
{
    // The setters of the pods' speed, position and rotation, the forces on
    // them and their parameters, each given X.
    const char* setters[] = {
        "AddDefinitiveSpeed('Player1', X, 0)",
        "AddModuleSpeed('Player1', X, 1)",
        "AddTemporaryAcceleration('Player1', X, 0)",
        "AddBonusGrip('kra', X, 1)",
        "AddDefinitiveSideBrake('kra', X, 0)",
        "DiminishSpeed('Player1', X)",
        "MoveEntity('Player1', 'Player1', '', X, 0, 1)",
        "MoveEntity('kra', 'check_1', '', 0, X, 0)",
        "CreateHitForceField('Player1', X, 10, 0, 0, 0, 1, 500)",
        "CreateHitForceField('kra', 50, 10, 1, X, 0, 1, 500)",
        "UseRepulsionBonus('zil', 1000, X, 0)",
        "PodVibrator('Player1', X, 1, 1, X, 500, 3)",
        "SetPodIaRatrappage('kra', X, X)",
        "AddPodModuleConso('Player1', 1, X, 0, 0, 0)",
        "AddPodModuleTime('Player1', 2, 0, X, 0)",
    };
    for (const char* setter : setters)
        for (const char* number : {"0/0", "1/0", "-1/0", "1e39"}) {
            const std::string call = Given(setter, number);
            ASSERT_TRUE(demorace::EnsureRace(kRaceTicks)) << call;
            const std::string error = demorace::Lua(call);
            EXPECT_NE(error.find("'finite number' expected"), std::string::npos) << call << ": " << error;
            for (int i = 0; i < 2; ++i) demorace::Tick();
            ASSERT_EQ(NotFinite(), "") << "after " << call;
        }
}

// An integer argument a script gives as a float number, beyond what the
// integer holds: held at its ends, and the pods keep finite.
TEST_F(ScriptNumbersRace, NumbersBeyondAnIntegerReachItHeldAtItsEnds)
{
    for (const char* number : {"1e30", "-1e30", "-1", "4294967296", "0/0"}) {
        const std::string call = Given("UseRepulsionBonus('Player1', 1000, 10, X)", number);
        const std::string error = demorace::Lua(call);
        // Only a mode that is not a number is refused, as any number argument.
        EXPECT_EQ(error.empty(), std::string(number) != "0/0") << call << ": " << error;
        for (int i = 0; i < 3; ++i) demorace::Tick();
        ASSERT_EQ(NotFinite(), "") << "after " << call;
    }
}

}  // namespace
