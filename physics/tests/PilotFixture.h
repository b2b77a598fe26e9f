#pragma once
// What the pilot suites share: path points and graphs built in code, track
// segments as inward-facing boxes in a clump of their own, and pod entities
// whose frames follow their pods as the entity manager's update makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PodFixture.h"
#include "SegmentBox.h"
#include "game/core/NameKey.h"
#include "game/engine/FrameHelpers.h"
#include "game/main/GameTick.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pilot/TIaPilotParams.h"

namespace phytest {

inline TIaPathPoint Point(float x, float y, float z, uint16_t speed = 0, TSegmentNode* segment = nullptr)
{
    return TIaPathPoint{{x, y, z}, {0, 1, 0}, speed, segment, -1};
}

// The ids of the nodes a link list or a look-ahead holds, in order.
template <class List>
std::vector<uint32_t> Ids(const List& list)
{
    std::vector<uint32_t> ids;
    for (const TPtrListNode* l = list.head; l; l = l->next) ids.push_back(static_cast<TIaPathNode*>(l->value)->id);
    return ids;
}

// The ids of the graph's nodes in index order.
inline std::vector<uint32_t> IndexIds(const TIaPathGraph& graph)
{
    std::vector<uint32_t> ids;
    for (const TIaPathIndexEntry* e = graph.index.head; e; e = e->next) ids.push_back(e->id);
    return ids;
}

// Links a -> b both ways.
inline void LinkNodes(TIaPathNode* a, TIaPathNode* b)
{
    a->next.Append(b);
    b->previous.Append(a);
}

class PilotFixture : public PodFixture {
protected:
    void SetUp() override
    {
        PodFixture::SetUp();
        gCheckPodsInSegments = 0;
        gGameState = 2;
        gIaPilotParams = TIaPilotParams{};
        TIaPilot::gPathRecording = 0;
        clump_ = RpClumpCreate();
        RpClumpSetFrame(clump_, RwFrameCreate());
    }

    void TearDown() override
    {
        for (TEntity* e : seams::entities)
            if (e->frame) {
                RwFrameDestroy(e->frame);
                e->frame = nullptr;
            }
        seams::Reset();
        segmentNodes_.clear();
        RpClumpDestroy(clump_);
        gCheckPodsInSegments = 0;
        gGameState = 0;
        PodFixture::TearDown();
    }

    TIaPathGraph& Graph() { return seams::pathGraph; }

    // A segment whose mesh is the box between the corners, its faces inwards.
    TSegmentNode* AddSegment(const char* name, RwVector3 min, RwVector3 max, uint8_t tolerance = 10)
    {
        RpAtomic* atomic = SegmentBox(clump_, min, max);
        auto node = std::make_unique<SegmentDouble>();
        node->key = NameKey(0, name);
        node->name = name;
        node->tolerance = tolerance;
        node->atomic = atomic;
        seams::segments.Add(node->key, node.get());
        segmentNodes_.push_back(std::move(node));
        return segmentNodes_.back()->AsNode();
    }

    // Gives the entity a frame at the matrix; it joins the race's entities.
    void Place(TEntity& e, const RwMatrix& m)
    {
        if (!e.frame) e.frame = RwFrameCreate();
        SetFrameWorldMatrix(e.frame, &m);
        if (std::find(seams::entities.begin(), seams::entities.end(), &e) == seams::entities.end())
            seams::entities.push_back(&e);
    }
    void PlaceAt(TEntity& e, Vec3 at)
    {
        RwMatrix m;
        LevelPose(&m, at);
        Place(e, m);
    }
    // The entity manager's update: every pod's frame follows its physics.
    void SyncFrames()
    {
        for (TEntity* e : seams::entities)
            if (e->physics && e->frame) {
                RwMatrix m;
                e->physics->GetMatrix(&m);
                SetFrameWorldMatrix(e->frame, &m);
            }
    }

    RpClump* clump_ = nullptr;
    std::vector<std::unique_ptr<SegmentDouble>> segmentNodes_;
};

}  // namespace phytest
