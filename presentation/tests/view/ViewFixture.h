#pragma once
// The race view's tests run on the real game core, with the engine started
// without a device and the game's atomic extension attached; entities are
// plain game entities with a clump of their own placed by the test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RpCollision.h"
#include "RpRandom.h"
#include "RwNullDriver.h"
#include "game/engine/FrameHelpers.h"
#include "game/entity/TEntity.h"
#include "game/main/GameTick.h"
#include "presentation/effects/AtomicExtInfos.h"
#include "rpworld.h"

extern uint8_t gGameState;

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        static int param = 0;
        RwEngineOpenParams params{&param};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() &&
                    RpAtomicExtInfosPluginAttach() && RwEngineOpen(&params) && RwEngineStart());
        gGameState = 2;
        gFrameTime = 0.02f;
    }
    void TearDown() override
    {
        for (TEntity* e : entities_) {
            if (e->clump) {
                RwFrame* frame = RpClumpGetFrame(e->clump);
                RpClumpDestroy(e->clump);
                e->clump = nullptr;
                (void)frame;
            }
            delete e;
        }
        entities_.clear();
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
    }
    static RwMatrix Pose(RwVector3 position, RwVector3 right = {1, 0, 0}, RwVector3 up = {0, 1, 0},
                         RwVector3 at = {0, 0, 1})
    {
        RwMatrix m{};
        RwMatrixSetIdentity(&m);
        m.right = right;
        m.up = up;
        m.at = at;
        m.pos = position;
        RwMatrixUpdateFlags(&m, 0.00390625f);
        return m;
    }
    // A plain entity on a clump of its own at that pose.
    TEntity* Entity(const char* name, const RwMatrix& pose)
    {
        auto* entity = new TEntity(kEntityPlain, name, nullptr, nullptr, 0);
        entity->clump = RpClumpCreate();
        RwFrame* frame = RwFrameCreate();
        RpClumpSetFrame(entity->clump, frame);
        SetFrameWorldMatrix(frame, &pose);
        entities_.push_back(entity);
        return entity;
    }
    static void Place(TEntity* entity, const RwMatrix& pose) { SetFrameWorldMatrix(RpClumpGetFrame(entity->clump), &pose); }

private:
    std::vector<TEntity*> entities_;
};
