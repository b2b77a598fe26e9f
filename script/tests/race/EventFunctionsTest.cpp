// The track-event script functions' registry on a race of the real game core:
// creation under a name, renaming, linked entities, deletion and the kind
// checks.
#include "PodScriptFixture.h"
#include "game/calls/Scripting.h"
#include "script/functions/TScriptFncEvent.h"

namespace {

class EventFunctionsTest : public PodScriptTest {
protected:
    void TearDown() override
    {
        DropEventRegistry();
        PodScriptTest::TearDown();
    }
};

TEST_F(EventFunctionsTest, RegistryAndKinds)
{
    Pod("Player1", 1);
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return CreateEventAlternateCollision('A', 'Player1', 1)", "1"},
        {"return CreateEventAlternateCollision('A', 'Player1', 2)", "0"},  // the name is taken
        {"return CreateEventAlternateCollision('B', 'Nobody', 1)", "0"},
        {"return CreateEventPichnette('P', 'Player1', 0, 0, 1, 5)", "0"},  // a pod is no trigger
        {"return StartEvent('A')", "1"},
        {"return IsEventActivated('A')", "1"},
        {"return StopEvent('A')", "1"},
        {"return IsEventActivated('A')", "0"},
        {"return StartEvent('Nobody')", "0"},
        {"return PichnetteStart('A', 'Player1')", "0"},  // another kind
        {"return ForceFieldGetForceValue('A')", "0"},
        {"return IsCollisionEnable('Nobody')", "1"},
        {"return IsCollisionEnable('A')", "1"},
        {"StartEvent('A') return EnableCollisions('A', 256)", "0"},  // the low byte: off, the operation's 0
        {"return IsCollisionEnable('A')", "0"},
        {"return JumperInsertSelected('A')", "0"},
        {"return RenameEvent('A', 'B')", "1"},
        {"return StartEvent('B')", "0"},  // the registry keeps the creation name
        {"return StartEvent('A')", "1"},
        {"return SelectEntityFromEvent('B')", "1"},
        {"return GetFirstSelectedEntity()", "Player1"},
        {"return SelectEntityFromEvent('A')", "0"},
        {"return DeleteEvent('Never')", "0"},
        {"return DeleteEvent('A')", "1"},
        {"return SelectEntityFromEvent('B')", "0"},  // the link went with the event
        {"return CreateEventAlternateCollision('A', 'Player1', 1)", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
}

}  // namespace
