// A script the game needs and that is there, of every kind the game holds
// objects of (a track's, the tracks' shared one, a mode's, a pod's, a pod
// module's, a bonus's, a missile's, a menu page's): when it does not load (a
// syntax error, an error as it runs, no class table) or its Init fails, the
// game ends with status 1 and the player is told which file; nothing of it is
// raced or shown half set up. A class without an Init has nothing to set up
// and is no failure. The two start-up scripts that every script state runs
// first are needed as well: one that does not compile or stops as it runs
// ends the game; they define no class, and an Init of theirs is never called.
#include <cctype>
#include <functional>

#include "PodFixture.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"

namespace {

struct Kind {
    const char* what;
    const char* file;
    const char* className;
    // Makes the game load the script and set its object up.
    std::function<void()> load;
    bool startUp = false;
};

// Which scripts a fault ends the game for.
enum class Ends { Every, Class, None };

struct Fault {
    const char* what;
    const char* text;  // '@' stands for the class name
    Ends ends;
};

// The race start's new script state.
void ResetScripts()
{
    ScriptHostClear(gTScriptHost);
    ScriptHostInit(gTScriptHost);
}

// The object list's start of a race: every entity's Init.
void InitEntities() { gTEntityManager->InitScripts(); }

void Entity(uint8_t type, const char* model, const char* script)
{
    ASSERT_NE(gTEntityManager->CreateEntity(type, "it", model, script, kEntityPlaced), nullptr);
    InitEntities();
}

void StartTrack()
{
    ASSERT_NE(CreateRaceTrack("T1"), nullptr);
    gTrack->InitScripts();
}

const Kind kKinds[] = {
    {"a track's", "CIRCUITS\\T1\\T1lua.lua", "T1lua", StartTrack},
    {"the tracks' shared", "CIRCUITS\\GlobalTracks.lua", "GlobalTracks", StartTrack},
    {"a mode's", "SCRIPTS\\Catastrophe.lua", "Catastrophe",
     [] {
         TGameMode mode(kModeCatastrophe);
         mode.InitScript();
     }},
    {"a pod's", "PODS\\vul\\vul.lua", "vul",
     [] {
         RaceData::Model("PODS\\vul\\vul.dff");
         ASSERT_NE(PodCreators::CreatePodPlayer("Player1", "vul.dff", "vul", 1, "Att", "Def", "Vit"), nullptr);
         InitEntities();
     }},
    {"a pod module's", "PODS\\MODULES\\Att.lua", "Att",
     [] {
         RaceData::Model("PODS\\vul\\vul.dff");
         TEntityPod* pod = PodCreators::CreatePodPlayer("Player1", "vul.dff", "vul", 1, "Att", "Def", "Vit");
         ASSERT_NE(pod, nullptr);
         // The race start's set-up of the modules.
         for (TPodModule* module : pod->modules)
             if (module) module->Init();
     }},
    {"a bonus's", "BONUS\\life.lua", "life", [] { Entity(kEntityBonus, nullptr, "life"); }},
    {"a missile's", "MISSILES\\Rocket.lua", "Rocket",
     [] {
         RaceData::Model("MISSILES\\Rocket.dff", 0.2f);
         Entity(kEntityMissile, "Rocket.dff", "Rocket");
     }},
    {"a menu page's", "INTERFACES\\menu_x.lua", "menu_x",
     [] { Entity(kEntityInterfaceObject, nullptr, "menu_x"); }},
    {"the first start-up", "SCRIPTS\\Global.lua", "Global", ResetScripts, true},
    {"the second start-up", "SCRIPTS\\Full_scripts.lua", "Full_scripts", ResetScripts, true},
};

const Fault kFaults[] = {
    {"that does not compile", "@ = {}\nfunction @.Init(o) x = end\n", Ends::Every},
    {"that fails as it runs", "@ = {}\nfunction @.Init(o) end\nerror('broken on purpose')\n", Ends::Every},
    {"that defines no class", "something = 1\n", Ends::Class},
    {"whose Init fails", "@ = {}\nfunction @.Init(o) local t = nil; t.x = 1 end\n", Ends::Class},
    {"without an Init", "@ = {}\n", Ends::None},
    {"that is whole", "@ = {}\nfunction @.Init(o) end\n", Ends::None},
};

std::string Text(const Fault& fault, const char* className)
{
    std::string text = fault.text;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, className);
    return text;
}

class ScriptFailure : public PodTest, public ::testing::WithParamInterface<std::tuple<Kind, Fault>> {};

TEST_P(ScriptFailure, EndsTheGameNamingTheFileWhenANeededScriptDoesNotRun)
{
    const auto& [kind, fault] = GetParam();
    bfz::BfzWriter pack;
    TrackFiles(pack, "", false);
    Mount(pack);
    File(kind.file, Text(fault, kind.className));
    testing::internal::CaptureStderr();
    kind.load();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string told = std::string("kolvanta3: ") + kind.file + " does not run: the game cannot go on";
    if (fault.ends == Ends::Every || (fault.ends == Ends::Class && !kind.startUp)) {
        EXPECT_NE(said.find(told), std::string::npos) << said;
        EXPECT_EQ(said.find(told), said.rfind(told)) << "told more than once:\n" << said;
        EXPECT_EQ(gQuitRequested, 1);
        EXPECT_EQ(gExitStatus, kStartUpFailed);
    } else {
        EXPECT_EQ(said.find("does not run"), std::string::npos) << said;
        EXPECT_EQ(gQuitRequested, 0);
        EXPECT_EQ(gExitStatus, 0);
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Kind, Fault>>& info)
{
    std::string name = std::string(std::get<0>(info.param).what) + " script " + std::get<1>(info.param).what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ScriptFailure, ::testing::Combine(::testing::ValuesIn(kKinds),
                                                                      ::testing::ValuesIn(kFaults)),
                         CaseName);

}  // namespace
