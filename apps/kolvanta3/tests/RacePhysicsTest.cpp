// A race with the real physics: a fixture track with its collision file and an
// object list whose object has a physical object of its own. The race ticks
// step the physics through the game core's calls, the object falls onto the
// track and its frame follows its body; the shutdown frees the bodies before
// the physics manager and the track before the engine wrapper.
#include <cmath>

#include "ProgramFixture.h"
#include "RaceData.h"
#include "colwriter/ColWriter.h"
#include "game/calls/Race.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"
#include "mgrwriter/MgrWriter.h"

namespace {

using namespace pt;

constexpr float kGravity = 9.81f;
constexpr float kTickSeconds = 0.05f;

void WriteCol(const std::string& path, col::Ledge ledge)
{
    col::Part part;
    part.ledges = {std::move(ledge)};
    col::ColWriter writer;
    writer.Add(std::move(part));
    ASSERT_TRUE(writer.WriteFile(RaceData::ToDisk(path)));
}

// Track T1 lies on the engine world's origin (0, 0, 5): its collision file is
// a slab whose top is at the origin. The crate, a 1 m cube of 10 kg, is placed
// 3 m above it.
void WriteTrackT1()
{
    RaceData::File("CIRCUITS\\T1\\T1bsp.bsp", RaceData::WorldBytes(50, {0, 0, 5}));
    RaceData::File("CIRCUITS\\T1\\T1.INI", "Friction 0.5\r\nFlagDImmobilite 1\r\nGraviteZ -9.81\r\n");
    WriteCol("CIRCUITS\\T1\\T1col.col", col::Box({0, 0, -0.5f}, {50, 50, 0.5f}));
    RaceData::Model("OBJETS3D\\T1\\crate.dff", 0.5f);
    WriteCol("OBJETS3D\\T1\\crate.COL", col::Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
    RaceData::File("OBJETS3D\\T1\\crate.INI", "Masse 10\r\nFriction 0.5\r\n");
    TMgrRecord crate = mgr::Record(kMgrObject, 0, "crate1", {0, 0, 3});
    std::strcpy(crate.model, "crate");
    ASSERT_TRUE(mgr::WriteFile(RaceData::ToDisk("CIRCUITS\\T1\\T1mgrA.MGR"), {crate}));
}

// One race tick whose frame lasted kTickSeconds.
void RaceTick()
{
    gFrameClock.Stop();
    gFrameClock.elapsed = static_cast<uint32_t>(kTickSeconds * 1000);
    GameTick();
}

float BodyHeight(TEntity* entity)
{
    RwMatrix body;
    EXPECT_TRUE(PhyObjectGetMatrix(entity->phys, &body));
    return body.pos.z;
}

TEST_F(Program, ARaceDropsAPhysicalObjectOntoTheTrackAndItsFrameFollowsItsBody)
{
    WriteData("StartInterface 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    WriteTrackT1();

    gTEntityManager = new TEntityManager;
    ASSERT_NE(CreateRaceTrack("T1"), nullptr);
    ASSERT_NE(gTrack->phys, nullptr);
    ASSERT_EQ(gTEntityManager->LoadObj("T1\\T1mgrA"), 1);
    TEntity* crate = gTEntityManager->GetObjet("crate1");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->phys, nullptr);
    EXPECT_TRUE(crate->flags & kEntityPhysical);
    // The list's placement moved the body onto the object's pose.
    EXPECT_FLOAT_EQ(BodyHeight(crate), 8);

    // A free fall while it lasts, with the frame on the body after each tick.
    gGameState = 2;
    const int fallTicks = 6;
    for (int i = 0; i < fallTicks; ++i) {
        RaceTick();
        RwMatrix body;
        ASSERT_TRUE(PhyObjectGetMatrix(crate->phys, &body));
        const RwMatrix* frame = RwFrameGetMatrix(RpClumpGetFrame(crate->clump));
        EXPECT_FLOAT_EQ(frame->pos.x, body.pos.x);
        EXPECT_FLOAT_EQ(frame->pos.y, body.pos.y);
        EXPECT_FLOAT_EQ(frame->pos.z, body.pos.z);
        EXPECT_FLOAT_EQ(crate->position[0].z, body.pos.z);
    }
    const float t = fallTicks * kTickSeconds;
    EXPECT_NEAR(8 - BodyHeight(crate), kGravity * t * t / 2, 0.05f);

    // It comes to rest on the track's slab, placed from the world's origin.
    for (int i = 0; i < 30; ++i) RaceTick();
    EXPECT_NEAR(BodyHeight(crate), 5.5f, 0.1f);
    EXPECT_NEAR(RwFrameGetMatrix(RpClumpGetFrame(crate->clump))->pos.z, 5.5f, 0.1f);
}

}  // namespace
