// Bindings, dynamic vertex buffers, draw calls and screen-space drawing on the
// recording back end.
#include <vector>

#include "D3D8Fixture.h"
#include "RwD3D8.h"
#include "RwD3D8Draw.h"
#include "../d3d8/RwD3D8Driver.h"
#include "d3d8/D3D8Backend.h"

namespace {

// Checks the driver's draw helpers on a back end that records device calls instead of drawing. The
// fixture starts the recorded device before each test; a test then calls the driver and compares
// the returned flag, the recorded calls and the buffer positions kept in the shared gD3D8. Those
// positions carry over from one draw to the next within a test, so the order of the draws decides
// the expected numbers.
class D3D8DrawTest : public D3D8Driver {
protected:
    void SetUp() override
    {
        D3D8Driver::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartRecorded());
    }
    void TearDown() override
    {
        D3D8Driver::TearDown();
    }
    static std::vector<RwImm2DVertex> Vertices(int n)
    {
        std::vector<RwImm2DVertex> v(n);
        for (int i = 0; i < n; ++i) v[i] = RwImm2DVertex{(RwReal)i, (RwReal)(i % 2), 0.5f, 1, 0xFFFFFFFFu, 0, 0};
        return v;
    }
};

TEST_F(D3D8DrawTest, DynamicLocksAppendAlignedToTheStride)
{
    IDirect3DVertexBuffer8 *vb = nullptr;
    void *data = nullptr;
    RwUInt32 base = 99;
    struct Case {
        RwUInt32 stride, count, start, base;
    } cases[] = {{24, 100, 0, 0}, {24, 100, 2400, 100}, {28, 100, 4816, 172}};
    // The third case shows the rounding: the buffer is filled up to byte 4800, which is no
    // multiple of 28, so the lock moves on to 172 * 28 = 4816 and returns 172 as the base vertex.
    for (const Case &k : cases) {
        ASSERT_TRUE(RwD3D8DynamicVertexBufferLock(k.stride, k.count, &vb, &data, &base));
        RwD3D8DynamicVertexBufferUnlock(vb);
        EXPECT_EQ(base, k.base);
        EXPECT_EQ(gD3D8.dynamicOffsets[gD3D8.currentDynamicBuffer], k.start + k.stride * k.count);
    }
    // One vertex more than the whole buffer holds at this stride cannot fit at any offset, so the
    // lock must fail.
    EXPECT_FALSE(RwD3D8DynamicVertexBufferLock(28, rwD3D8DYNAMICBUFFERSIZE / 28 + 1, &vb, &data, &base));
}

TEST_F(D3D8DrawTest, BindingsAreCached)
{
    EXPECT_TRUE(RwD3D8SetVertexShader(0x144));
    // A repeated binding still reports success, although it does not reach the device.
    EXPECT_TRUE(RwD3D8SetVertexShader(0x144));
    EXPECT_TRUE(RwD3D8SetStreamSource(0, nullptr, 28));
    EXPECT_TRUE(RwD3D8SetStreamSource(0, nullptr, 28));
    EXPECT_EQ(d3d8rec::count("SetVertexShader"), 1u);
    EXPECT_EQ(d3d8rec::count("SetStreamSource"), 1u);
}

TEST_F(D3D8DrawTest, CountsBelowAPrimitivesMinimumDrawNothing)
{
    EXPECT_FALSE(RwD3D8DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1));
    EXPECT_FALSE(RwD3D8DrawIndexedPrimitive(D3DPT_LINESTRIP, 0, 4, 0, 0));
    std::vector<RwImm2DVertex> v = Vertices(4);
    RwUInt16 one[1] = {0};
    // A strip has two triangles fewer than indices, so one index would give 1 - 2 = -1.
    EXPECT_FALSE(RwD3D8Imm2DRenderIndexedPrimitive(4, v.data(), 4, one, 1));
    EXPECT_FALSE(RwD3D8Imm2DRenderPrimitive(5, v.data(), 1));
    EXPECT_TRUE(RwD3D8Imm2DRenderPrimitive(6, v.data(), 4)); // points: nothing to draw, not a failure
    EXPECT_EQ(d3d8rec::count("DrawPrimitive") + d3d8rec::count("DrawIndexedPrimitive"), 0u);
}

TEST_F(D3D8DrawTest, ScreenSpaceIndexedDrawsUseTheIndexRingOnlyWhenItPays)
{
    std::vector<RwImm2DVertex> v = Vertices(4);
    RwUInt16 six[6] = {0, 1, 2, 2, 1, 3}, three[3] = {0, 1, 2};
    ASSERT_TRUE(RwD3D8Imm2DRenderIndexedPrimitive(3, v.data(), 4, six, 6));
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 1u);
    ASSERT_TRUE(RwD3D8Imm2DRenderIndexedPrimitive(3, v.data(), 4, three, 3));
    EXPECT_EQ(d3d8rec::count("DrawPrimitive"), 1u); // de-indexed into the vertex buffer

    std::vector<RwImm2DVertex> many = Vertices(2);
    std::vector<RwUInt16> indices(10001, 0);
    EXPECT_FALSE(RwD3D8Imm2DRenderIndexedPrimitive(1, many.data(), 2, indices.data(), 10001));
    // This clears the record but not the ring position, which the refused draw must have left at
    // 6.
    d3d8rec::clearCalls();
    indices.resize(6000);
    ASSERT_TRUE(RwD3D8Imm2DRenderIndexedPrimitive(1, many.data(), 2, indices.data(), 6000));
    ASSERT_TRUE(RwD3D8Imm2DRenderIndexedPrimitive(1, many.data(), 2, indices.data(), 6000));
    auto draws = d3d8rec::callsOf("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[3], 6u); // behind the six indices drawn before
    EXPECT_EQ(draws[1].args[3], 0u); // the second does not fit behind the first: the ring restarts
    EXPECT_EQ(gD3D8.imm2DIndexPosition, 6000u);
}

}  // namespace
