#pragma once
// An engine started with the visibility, morph, level-of-detail, spline and
// user-data plugins attached beside the world library.
#include "RpLODAtomic.h"
#include "RpMorph.h"
#include "RpPVS.h"
#include "RpSpline.h"
#include "RpUserData.h"
#include "WorldFixture.h"

namespace wt {

inline RwBool AttachWorldPlugins()
{
    return RpPVSPluginAttach() && RpMorphPluginAttach() && RpLODAtomicPluginAttach() && RpSplinePluginAttach() &&
           RpUserDataPluginAttach();
}

class WorldPluginsEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWorldEngine(RwNullGetDevice, nullptr, AttachWorldPlugins));
        TakeError();
    }
    void TearDown() override { StopWorldEngine(); }
};

// The body of the first sub-chunk of `id` in `bytes` (found by its header).
inline Bytes SubChunkBody(const Bytes &bytes, RwUInt32 id, size_t from = 0)
{
    const size_t at = FindHeader(bytes, id, from);
    if (at == SIZE_MAX) return {};
    return Bytes(bytes.begin() + (long)at + 12, bytes.begin() + (long)at + 12 + Get32(bytes, at + 4));
}

}  // namespace wt
