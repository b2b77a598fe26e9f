// Numbers a script passes far beyond what the values hold: sums and products
// are held at the ends of the 32-bit range instead of overflowing (which the
// sanitizer reports as undefined behaviour), and a number that is not one is
// refused, leaving the value as it was.
#include <filesystem>

#include "PodScriptFixture.h"
#include "game/backup/TBackupPC.h"
#include "game/pod/TPodModule.h"

namespace {

class ScriptNumberRangeTest : public PodScriptTest {
protected:
    void TearDown() override
    {
        delete gTBackup;
        gTBackup = nullptr;
        PodScriptTest::TearDown();
    }
};

TEST_F(ScriptNumberRangeTest, SumsAndProductsHoldAtTheEndsOfTheRange)
{
    gTBackup = new TBackupPC;
    Lua("CreatePodPlayer('Player1', 'vul.dff', 'vul', 2, 'Att', 'Def', 'Vit')");
    TEntityPod* pod = Find("Player1");
    ASSERT_NE(pod, nullptr);
    ASSERT_NE(pod->modules[1], nullptr);
    Manager().current = pod;
    gCurrentModule = pod->modules[1];
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"ResetCompetitorTab() AddPointTo('kra', 2e9) AddPointTo('kra', 2e9) return GetPodScoreAtRank(1)",
         "2147483647"},
        {"AddPointTo('kra', -3e9) AddPointTo('kra', -3e9) return GetPodScoreAtRank(1)", "-2147483648"},
        {"AddPodModuleValTir('Player1', 1, 2e9) AddPodModuleValTir('Player1', 1, 2e9) return GetModuleValTir()",
         "2147483647"},
        {"AddPodModuleValTir('Player1', 1, -3e9) AddPodModuleValTir('Player1', 1, -3e9) return GetModuleValTir()",
         "-2147483648"},
        {"SetModuleValTirDelayedMin(5) pcall(SetModuleValTirDelayedMin, 0/0) return GetModuleValTirDelayedMin()",
         "5"},
        {"SetModuleValTirDelayedMin(1e30) return GetModuleValTirDelayedMin()", "2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
}

}  // namespace
