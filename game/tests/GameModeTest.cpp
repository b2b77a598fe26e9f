// The game mode: an Arcade race start on fixture track T1 with the menus'
// players, the pods on their start matrices, a start-position clash, the
// countdown to the track's race-start event, a failed start that the next
// tick retries, and the pods of a network game, the local one driven by the
// computer on an unattended station.
#include "PodFixture.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityMissile.h"
#include "game/mode/TGameMode.h"
#include "mgrwriter/MgrWriter.h"

namespace {

class GameModes : public PodTest {
protected:
    GameModes() { device_ = gt::Device::Recording; }
    void SetUp() override
    {
        PodTest::SetUp();
        gTInterfaceMenu = InterfaceMenuCreate();
        Script("SCRIPTS\\", "Arcade");
        Script("SCRIPTS\\", "Network");
    }
    void TearDown() override
    {
        delete mode_;
        mode_ = nullptr;
        if (gTInterfaceGame) InterfaceGameDestroy(gTInterfaceGame);
        gTInterfaceGame = nullptr;
        InterfaceMenuDestroy(gTInterfaceMenu);
        gTInterfaceMenu = nullptr;
        doubles::networkGame = 0;
        PodTest::TearDown();
    }

    // T1 with start places 1 and 2 in its Arcade object list.
    void ArcadeTrack(const char* gameIni = "CompteARebourd 1\r\n")
    {
        bfz::BfzWriter pack;
        TrackPack(pack);
        std::vector<TMgrRecord> records;
        for (int n = 1; n <= 8; ++n) {
            TMgrRecord start = mgr::Record(kMgrStartPlace, 0, ("start" + std::to_string(n)).c_str(),
                                           {static_cast<float>(4 * n), 0, 0});
            start.startNumber = static_cast<uint16_t>(n);
            records.push_back(start);
        }
        pack.Add("CIRCUITS\\T1\\T1mgrA.MGR", mgr::ListBytes(records));
        Mount(pack);
        File("Game.ini", gameIni);
        Model("PODS\\vul\\vul.dff");
    }
    static void Player(const char* name, uint8_t start, uint16_t controlFlags)
    {
        TPlayerDef def{};
        def.startPosition = start;
        std::strcpy(def.playerName, name);
        std::strcpy(def.modelFile, "vul.dff");
        std::strcpy(def.scriptName, "vul");
        std::strcpy(def.modules[0], "Att");
        std::strcpy(def.modules[1], "Def");
        std::strcpy(def.modules[2], "Vit");
        def.controlFlags = controlFlags;
        const uint64_t key = NameKey(0, name);
        AddPlayerDef(&doubles::playerDefs, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), def);
    }
    TGameMode& Mode(uint8_t number)
    {
        mode_ = new TGameMode(number);
        mode_->SetTrackName("T1");
        return *mode_;
    }
    // Where the start place of that number put a pod.
    static RwVector3 StartAt(int number)
    {
        TKeyListNode* node = gTrack->startPositions.Find(static_cast<uint64_t>(number));
        return node ? static_cast<RwMatrix*>(node->value)->pos : RwVector3{-1, -1, -1};
    }
    static RwVector3 PodAt(const char* name)
    {
        TEntity* pod = gTEntityManager->GetEntity(name);
        return pod && pod->phys ? doubles::BodyOf(pod->phys)->matrix.pos : RwVector3{-2, -2, -2};
    }
    static void Age(TGameMode& mode, uint32_t ms)
    {
        mode.clock.Start();
        mode.clock.start -= ms;
    }
    // An Arcade race, or a network one of two stations, started on T1 after
    // `leave` has set what a race before left.
    void RaceAfter(bool network, void (*leave)())
    {
        ArcadeTrack();
        Player("Player1", 1, 1);
        doubles::networkGame = network ? 1 : 0;
        if (network) {
            doubles::networkStations = 2;
            TNetPodDesign design{};
            std::strcpy(design.model, "vul.dff");
            std::strcpy(design.script, "vul");
            design.startPosition = 2;
            doubles::networkDesigns = {design, design};
        }
        leave();
        ASSERT_EQ(Mode(network ? kModeNetwork : kModeArcade).StartTrack(), 1);
    }
    // The race goes as the menus tear it down.
    void EndRace()
    {
        delete mode_;
        mode_ = nullptr;
        Manager().Clear();
        delete gTrack;
        gTrack = nullptr;
        doubles::networkGame = 0;
    }

    TGameMode* mode_ = nullptr;
};

#define EXPECT_AT(a, b)         \
    do {                        \
        const RwVector3 p = (a);    \
        const RwVector3 q = (b);    \
        EXPECT_EQ(p.x, q.x);    \
        EXPECT_EQ(p.y, q.y);    \
        EXPECT_EQ(p.z, q.z);    \
    } while (0)

TEST_F(GameModes, AnArcadeStartPutsThePlayersOnTheGridAndCountsDown)
{
    ArcadeTrack();
    Player("Player1", 1, 1);
    Player("IA1", 2, 0);
    TGameMode& mode = Mode(kModeArcade);
    ASSERT_NE(mode.script, nullptr);
    EXPECT_EQ(mode.mode, kModeArcade);
    Log();
    ASSERT_EQ(mode.StartTrack(), 1);
    ASSERT_NE(gTrack, nullptr);
    ASSERT_NE(gTInterfaceGame, nullptr);
    EXPECT_EQ(mode.countdownActive, 1);
    EXPECT_EQ(mode.countdownStep, 0);

    TEntityPod* player = AsPod(Manager().GetEntity("Player1"));
    TEntityPod* computer = AsPod(Manager().GetEntity("IA1"));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(computer, nullptr);
    EXPECT_TRUE(player->flags & kEntityPlayer1);
    EXPECT_TRUE(computer->flags & kEntityComputer);
    EXPECT_EQ(Manager().player1, player);
    EXPECT_EQ(InterfaceGameGetShownPod(gTInterfaceGame), player);
    EXPECT_AT(PodAt("Player1"), StartAt(1));
    EXPECT_AT(PodAt("IA1"), StartAt(2));
    EXPECT_EQ(player->rank, 1);
    EXPECT_EQ(computer->rank, 2);
    // Each pod's modules were initialised, and nothing clashed.
    EXPECT_EQ(Log(), "Att.Init;Att_sfx.Init;Def.Init;Vit.Init;Att.Init;Att_sfx.Init;Def.Init;Vit.Init;");
    EXPECT_TRUE(doubles::Traced("|    THE  RACE BEGINS                                            |"));
    for (const std::string& trace : doubles::traces) EXPECT_EQ(trace.find("Erreur Position Grille"), std::string::npos);
    EXPECT_TRUE(player->raceClock.paused) << "the pods wait for the countdown";

    // The countdown: three, two, one, go, then the race starts.
    struct Step {
        uint32_t ms;
        uint8_t step;
        int32_t active;
    };
    for (const Step& s : {Step{400, 0, 1}, Step{600, 1, 1}, Step{1600, 2, 1}, Step{2600, 3, 1}, Step{3500, 3, 1}}) {
        Age(mode, s.ms);
        mode.Update();
        EXPECT_EQ(mode.countdownStep, s.step) << s.ms;
        EXPECT_EQ(mode.countdownActive, s.active) << s.ms;
    }
    EXPECT_EQ(Log(), "Arcade.Update;Arcade.Update;Arcade.Update;Arcade.Update;Arcade.Update;");
    EXPECT_EQ(doubles::fadeTexts, (std::vector<std::string>{"402@0", "401@0", "400@0"}));
    Age(mode, 3600);
    mode.Update();
    EXPECT_EQ(mode.countdownStep, 4);
    EXPECT_EQ(mode.countdownActive, 0);
    EXPECT_EQ(Log(), "t2=nil;Arcade.Update;");
    EXPECT_EQ(doubles::fadeTexts.back(), "403@1000");
    EXPECT_FALSE(player->raceClock.paused);
    EXPECT_FALSE(computer->raceClock.paused);
    mode.Update();
    EXPECT_EQ(Log(), "Arcade.Update;") << "once over, the countdown stays over";
}

TEST_F(GameModes, ALateTickSkipsTheTextsItMissedAndNoCountdownStartsAtOnce)
{
    ArcadeTrack();
    TGameMode& mode = Mode(kModeArcade);
    ASSERT_EQ(mode.StartTrack(), 1);
    Age(mode, 1700);
    mode.Update();
    EXPECT_EQ(mode.countdownStep, 2);
    EXPECT_EQ(doubles::fadeTexts, std::vector<std::string>{"401@0"});

    // The race ends: its entities and track go.
    delete mode_;
    mode_ = nullptr;
    Manager().Clear();
    delete gTrack;
    gTrack = nullptr;
    File("Game.ini", "CompteARebourd 0\r\n");
    Player("Player1", 1, 1);
    TGameMode& quick = Mode(kModeArcade);
    ASSERT_EQ(quick.StartTrack(), 1);
    EXPECT_EQ(quick.countdownActive, 0);
    const TEntityPod* player = AsPod(Manager().GetEntity("Player1"));
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->raceClock.paused) << "the race, and the pods' clocks, start at once";
    EXPECT_FALSE(player->lapClock.paused);
    Log();
    Age(quick, 5000);
    quick.Update();
    EXPECT_EQ(quick.countdownStep, 0);
    EXPECT_EQ(Log(), "Arcade.Update;");
}

TEST_F(GameModes, TwoPodsOnOneStartPositionAreOnlyReported)
{
    ArcadeTrack();
    Player("Player1", 3, 1);
    Player("IA1", 3, 0);
    ASSERT_EQ(Mode(kModeArcade).StartTrack(), 1);
    EXPECT_TRUE(doubles::Traced("Erreur Position Grille : erreur Position Grille IA1 pos 3 déja occupé par Player1"));
    EXPECT_TRUE(doubles::Traced("Erreur Position Grille : erreur Position Grille Player1 pos 3 déja occupé par IA1"));
    EXPECT_AT(PodAt("Player1"), StartAt(3));
    EXPECT_AT(PodAt("IA1"), StartAt(3));
}

TEST_F(GameModes, AFailedStartLeavesNoTrackAndTheNextTickStartsOver)
{
    // A track that does not load is refused: with no menu page to go back
    // to, the game ends rather than load it again and again.
    File("Game.ini", "CompteARebourd 1\r\n");
    TGameMode& mode = Mode(kModeArcade);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mode.StartTrack(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kolvanta3: The track T1 cannot be loaded."),
              std::string::npos);
    EXPECT_EQ(gTrack, nullptr);
    EXPECT_TRUE(doubles::Traced("Pb dans TTrack(T1)"));
    EXPECT_EQ(gQuitRequested, 1);
    EXPECT_EQ(gExitStatus, kStartUpFailed);
    gQuitRequested = gExitStatus = 0;
    ArcadeTrack();
    Player("Player1", 1, 1);
    // The race interface's effects fail: the start is undone, and the next
    // tick starts over.
    doubles::raceEffectsFail = true;
    EXPECT_EQ(mode.StartTrack(), 0);
    EXPECT_EQ(gTrack, nullptr);
    EXPECT_EQ(gQuitRequested, 0);
    doubles::raceEffectsFail = false;
    EXPECT_EQ(mode.StartTrack(), 1);
    EXPECT_NE(gTrack, nullptr);
    EXPECT_NE(Manager().GetEntity("Player1"), nullptr);
}

TEST_F(GameModes, AModeScriptThatIsThereButDoesNotRunEndsTheGame)
{
    // Without its class the mode would do nothing and the game idle for ever;
    // a mode without a script file at all keeps going as before.
    File("SCRIPTS\\Catastrophe.lua", "Catastrophe = {}\nfunction Catastrophe.Init(o) x = end\n");
    testing::internal::CaptureStderr();
    Mode(kModeCatastrophe);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("lua error: SCRIPTS\\Catastrophe.lua:2:"), std::string::npos) << said;
    EXPECT_NE(said.find("kolvanta3: SCRIPTS\\Catastrophe.lua does not run: the game cannot go on"), std::string::npos)
        << said;
    EXPECT_EQ(gQuitRequested, 1);
    EXPECT_EQ(gExitStatus, kStartUpFailed);
    gQuitRequested = gExitStatus = 0;
    for (uint8_t other : {kModeCarriere, kModeArcade}) {
        delete mode_;
        Mode(other);
    }
    EXPECT_EQ(gQuitRequested, 0);
}

TEST_F(GameModes, ADamagedPathFileRefusesTheTrackAsAFailedLoadDoes)
{
    // A missing path file only leaves the pilots without paths; a damaged one
    // would leave them standing still in a race that never ends. Without a
    // menu page to go back to (the unattended start) the game ends.
    ArcadeTrack();
    Player("Player1", 1, 1);
    File("CIRCUITS\\T1\\T1che.che", std::string("\x03\0\0\0", 4) + "three nodes, but no records");
    TGameMode& mode = Mode(kModeArcade);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mode.StartTrack(), 0);
    EXPECT_EQ(gTrack, nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kolvanta3: CIRCUITS\\T1\\T1che.che is damaged: the track T1 cannot be raced."),
              std::string::npos)
        << said;
    EXPECT_TRUE(doubles::Traced("Pb dans LoadPath(T1\\T1che)"));
    EXPECT_EQ(gQuitRequested, 1);
    EXPECT_EQ(gExitStatus, kStartUpFailed);
    gQuitRequested = gExitStatus = 0;
    // Mended, the track starts.
    std::filesystem::remove(ToDisk("CIRCUITS\\T1\\T1che.che"));
    EXPECT_EQ(mode.StartTrack(), 1);
}

// What a race leaves reaches no race after it, local or network: the keys of
// its missiles and mines still flying, which network play reads as this
// station's own, and the low-energy voice's next time, a mark on a race clock
// that the next race starts again (the voice stayed silent until its race
// time passed the mark).
TEST_F(GameModes, ANewRaceListsNoMissileOfTheRaceBeforeAsLaunched)
{
    for (bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "Arcade");
        RaceAfter(network, [] {
            for (const char* missile : {"MISSILE3_0", "MINE1_2"}) {
                const uint64_t key = NameKey(0, missile);
                gLaunchedMissiles.Add(key, int32_t(key), int32_t(key >> 32));
            }
        });
        EXPECT_EQ(gLaunchedMissiles.count, 0u);
        EndRace();
    }
}

TEST_F(GameModes, ANewRaceLetsTheLowEnergyVoiceSpeakFromItsStart)
{
    for (bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "Arcade");
        RaceAfter(network, [] { gLowEnergyVoiceTime = 95000; });
        EXPECT_EQ(gLowEnergyVoiceTime, 0u);
        EndRace();
    }
}

// Three stations, the local one second: the other stations' pods come from
// their designs and follow the network; the local pod is Player2 on start 7.
TEST_F(GameModes, ANetworkStartNamesThePodsByStation)
{
    ArcadeTrack();
    doubles::networkGame = 1;
    doubles::networkStations = 3;
    TNetPodDesign design{};
    std::strcpy(design.model, "vul.dff");
    std::strcpy(design.script, "vul");
    std::strcpy(design.modules[0], "Att");
    std::strcpy(design.modules[1], "Def");
    std::strcpy(design.modules[2], "Vit");
    design.startPosition = 8;
    doubles::networkDesigns = {design, design, design};
    // The local pod stands where the host placed its player.
    doubles::networkDesigns[1].startPosition = 5;
    doubles::networkDesigns[2].startPosition = 6;
    // A peer's names that would reach outside their folders are not taken.
    std::strcpy(doubles::networkDesigns[2].model, "..\\..\\x.dff");
    std::strcpy(doubles::networkDesigns[2].modules[1], "A/B");
    Player("Ignored", 1, 1);
    TGameMode& mode = Mode(kModeNetwork);
    ASSERT_EQ(mode.StartTrack(), 1);
    TEntityPod* local = AsPod(Manager().GetEntity("Player2"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(Manager().player1, local);
    EXPECT_AT(PodAt("Player2"), StartAt(5));
    for (const char* name : {"POD_NET1", "POD_NET3"}) {
        TEntityPod* remote = AsPod(Manager().GetEntity(name));
        ASSERT_NE(remote, nullptr) << name;
        EXPECT_EQ(remote->remote, 1);
        EXPECT_EQ(doubles::BodyOf(remote->phys)->networkControl, 0);
    }
    EXPECT_AT(PodAt("POD_NET1"), StartAt(8));
    EXPECT_AT(PodAt("POD_NET3"), StartAt(6));
    TEntityPod* third = AsPod(Manager().GetEntity("POD_NET3"));
    EXPECT_STREQ(third->modelFile, "vul.dff");
    EXPECT_STREQ(third->modules[kModuleDefence]->name, "Module02");
    EXPECT_STREQ(third->modules[kModuleSpeed]->name, "Vit");
    EXPECT_EQ(Manager().GetEntity("Ignored"), nullptr) << "the menus' list is emptied";
    EXPECT_TRUE(doubles::Traced("player Player2 created"));
}

TEST_F(GameModes, AnUnattendedNetworkStationGivesItsOwnPodToTheComputerPilot)
{
    ArcadeTrack();
    doubles::networkGame = 1;
    doubles::networkStations = 2;
    TNetPodDesign design{};
    std::strcpy(design.model, "vul.dff");
    std::strcpy(design.script, "vul");
    design.startPosition = 8;
    doubles::networkDesigns = {design, design};
    doubles::networkDesigns[1].startPosition = 3;
    // The menus' first player, driven by the computer (PlayerIA).
    Player("Player1", 1, 3);
    TGameMode& mode = Mode(kModeNetwork);
    ASSERT_EQ(mode.StartTrack(), 1);
    TEntityPod* local = AsPod(Manager().GetEntity("Player2"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(Manager().player1, local);
    EXPECT_NE(local->flags & kEntityComputer, 0);
    EXPECT_NE(local->flags & kEntityPlayer1, 0);
    EXPECT_AT(PodAt("Player2"), StartAt(3));
    EXPECT_EQ(Manager().GetEntity("Player1"), nullptr);
    EXPECT_NE(AsPod(Manager().GetEntity("POD_NET1")), nullptr);
}

}  // namespace
