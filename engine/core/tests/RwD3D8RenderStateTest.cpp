// The driver's state caches on the recording back end: what reaches the device
// and when.
#include <string>
#include <vector>

#include "D3D8Fixture.h"
#include "RwD3D8.h"
#include "RwD3D8RenderState.h"
#include "RwTexture.h"
#include "d3d8/D3D8Backend.h"

namespace {

// Sets engine and Direct3D states through the driver and compares what the recording back end
// receives, and in what order. Changes are held in the driver's caches until
// RwD3D8RenderStateFlush, which sends those that differ from what the device has; binding a
// texture is the exception and goes out at once. Most checks therefore set states, flush, compare
// the exact list of calls and clear the record before the next step. Values missing from an
// expected list matter as much as those in it, since they show what the device already had.
class D3D8StateTest : public D3D8Driver {
protected:
    static RwBool Set(RwRenderState state, RwUInt32 value)
    {
        // Goes straight to the device level and returns its answer, so a test can see which states
        // the driver refuses.
        return RwD3D8DeviceRenderStateSet(state, (void *)(uintptr_t)value);
    }
    // The arguments of each call of a method, without the recorded result.
    static std::vector<std::vector<uint64_t>> Sent(const std::string &method)
    {
        std::vector<std::vector<uint64_t>> out;
        // The recorded result is the last entry of args, so the copy stops one short of the end.
        for (const D3D8Call &c : d3d8rec::callsOf(method)) out.emplace_back(c.args.begin(), c.args.end() - 1);
        return out;
    }
    using Args = std::vector<std::vector<uint64_t>>;
    static std::vector<uint64_t> LastTexture()
    {
        auto calls = d3d8rec::callsOf("SetTexture");
        // An empty vector means that no texture call was recorded, which differs from a recorded
        // bind of null, {0, 0}.
        return calls.empty() ? std::vector<uint64_t>{} : Sent("SetTexture").back();
    }
};

TEST_F(D3D8StateTest, ChangesWaitForTheFlushAndRedundantOnesNeverGo)
{
    StartRecorded();
    Set(rwRENDERSTATESHADEMODE, 1);
    Set(rwRENDERSTATESHADEMODE, 1);
    Set(rwRENDERSTATESHADEMODE, 2); // back to what the device has
    Set(rwRENDERSTATESRCBLEND, 2);
    Set(rwRENDERSTATECULLMODE, 1);
    RwD3D8SetRenderState(D3DRS_LIGHTING, 1);
    // Lighting ends at the value the device has, so like the shade mode it drops out of the flush
    // although it was changed twice.
    RwD3D8SetRenderState(D3DRS_LIGHTING, 0);
    EXPECT_EQ(d3d8rec::count("SetRenderState"), 0u);
    RwD3D8RenderStateFlush();
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_SRCBLEND, 2}, {D3DRS_CULLMODE, 1}}));
    d3d8rec::clearCalls();
    // The first flush brought cache and device into agreement, so a second one has nothing to
    // send.
    RwD3D8RenderStateFlush();
    EXPECT_EQ(d3d8rec::count("SetRenderState"), 0u);
}

TEST_F(D3D8StateTest, ManyChangesBetweenFlushesStayInOneBatch)
{
    StartRecorded();
    // Far more changes than the queues have entries.
    for (int round = 0; round < 8; ++round)
        for (RwUInt32 s = 0; s < rwD3D8RENDERSTATECOUNT; ++s) RwD3D8SetRenderState(s, 0x1000 + round);
    // The stage is part of the key: the same state number on two stages makes two entries, and
    // each pair is sent once however many rounds change it.
    for (int round = 0; round < 8; ++round)
        for (RwUInt32 stage = 0; stage < rwD3D8STAGECOUNT; ++stage)
            for (RwUInt32 t = 0; t < rwD3D8STAGESTATECOUNT; ++t) RwD3D8SetTextureStageState(stage, t, 0x2000 + round);
    EXPECT_EQ(d3d8rec::count("SetRenderState"), 0u);
    RwD3D8RenderStateFlush();
    auto sent = Sent("SetRenderState");
    ASSERT_EQ(sent.size(), (size_t)rwD3D8RENDERSTATECOUNT);
    // Only the last of the eight rounds survives, 0x1000 + 7 = 0x1007, and the states arrive in
    // the order in which they were first changed.
    for (RwUInt32 s = 0; s < rwD3D8RENDERSTATECOUNT; ++s) EXPECT_EQ(sent[s], (std::vector<uint64_t>{s, 0x1007}));
    EXPECT_EQ(d3d8rec::count("SetTextureStageState"), (size_t)(rwD3D8STAGECOUNT * rwD3D8STAGESTATECOUNT));
}

TEST_F(D3D8StateTest, VertexAlphaTurnsBlendingAndTheAlphaTestOn)
{
    StartRecorded();
    Set(rwRENDERSTATESRCBLEND, 2);
    ASSERT_TRUE(Set(rwRENDERSTATEVERTEXALPHAENABLE, 1));
    RwD3D8RenderStateFlush();
    // The source blend of 2 set above is missing here: turning vertex alpha on puts it back to 5,
    // which the device still has, so the pending change cancels out.
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_ALPHATESTENABLE, 1}}));
    EXPECT_EQ(Sent("SetTextureStageState"), (Args{{0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}}));
    RwUInt32 v = 0;
    EXPECT_TRUE(RwD3D8DeviceRenderStateGet(rwRENDERSTATESRCBLEND, &v));
    EXPECT_EQ(v, 5u);

    d3d8rec::clearCalls();
    Set(rwRENDERSTATEVERTEXALPHAENABLE, 0);
    RwD3D8RenderStateFlush();
    // Turning it off also resets the blend factors to one and zero, so the picture is opaque by
    // the factors as well as by the enable.
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_SRCBLEND, D3DBLEND_ONE},
                                            {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                                            {D3DRS_ALPHABLENDENABLE, 0},
                                            {D3DRS_ALPHATESTENABLE, 0}}));
}

TEST_F(D3D8StateTest, DepthTestAndWriteShareTheZEnable)
{
    StartRecorded();
    Set(rwRENDERSTATEZTESTENABLE, 0);
    RwD3D8RenderStateFlush();
    // Direct3D writes no depth while D3DRS_ZENABLE is off, so with writing still wanted the test
    // is made to pass always instead.
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_ZFUNC, D3DCMP_ALWAYS}})); // z write keeps z on
    d3d8rec::clearCalls();
    Set(rwRENDERSTATEZWRITEENABLE, 0);
    RwD3D8RenderStateFlush();
    // With neither test nor write wanted, the z enable itself can go off.
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_ZENABLE, 0}, {D3DRS_ZWRITEENABLE, 0}}));
}

TEST_F(D3D8StateTest, EngineStatesAnswerAsTheTableSays)
{
    StartRecorded();
    RwUInt32 v = 0;
    Set(rwRENDERSTATETEXTUREADDRESSU, 1);
    Set(rwRENDERSTATETEXTUREADDRESSV, 3);
    // U is 1 and V is 3, so there is no single addressing mode to report and the combined query
    // fails.
    EXPECT_FALSE(RwD3D8DeviceRenderStateGet(rwRENDERSTATETEXTUREADDRESS, &v));
    Set(rwRENDERSTATEBORDERCOLOR, 0x12345678);
    EXPECT_TRUE(RwD3D8DeviceRenderStateGet(rwRENDERSTATEBORDERCOLOR, &v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_TRUE(Set(rwRENDERSTATETEXTUREPERSPECTIVE, 1));
    // Perspective correction can be confirmed but not turned off, and the query after this has no
    // answer either.
    EXPECT_FALSE(Set(rwRENDERSTATETEXTUREPERSPECTIVE, 0));
    EXPECT_FALSE(RwD3D8DeviceRenderStateGet(rwRENDERSTATETEXTUREPERSPECTIVE, &v));
    EXPECT_FALSE(Set(rwRENDERSTATEFOGTABLE, 1));
    EXPECT_TRUE(Set(rwRENDERSTATEALPHAPRIMITIVEBUFFER, 0));
    // The stencil states end at 28, so 29 is the first number past them and must be refused.
    EXPECT_FALSE(Set((RwRenderState)29, 1));
    Set(rwRENDERSTATETEXTUREFILTER, 6);
    RwD3D8RenderStateFlush();
    // U addressing and the minifying and magnifying filters already have the wanted values, so of
    // the filter change only the mip part is sent.
    EXPECT_EQ(Sent("SetTextureStageState"), (Args{{0, D3DTSS_ADDRESSV, 3},
                                                  {0, D3DTSS_BORDERCOLOR, 0x12345678},
                                                  {0, D3DTSS_MIPFILTER, 2}}));
}

// The engine level swallows a set of the value it already has, so a reset
// must give the device each stencil value again.
TEST_F(D3D8StateTest, StencilStatesAreSentAgainAfterAReset)
{
    StartRecorded();
    // Engine states 21 to 28 in order, and the Direct3D states 52 to 59 they become.
    const RwUInt32 values[8] = {1, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCRSAT,
                                D3DCMP_EQUAL, 7, 0xF0, 0x0F};
    auto setAll = [](const RwUInt32 *v) {
        // Relies on both numberings running in the same order: i = 5 is engine state 26 and
        // Direct3D state 57, the reference value 7.
        for (RwInt32 i = 0; i < 8; ++i) Set((RwRenderState)(rwRENDERSTATESTENCILENABLE + i), v[i]);
        RwD3D8RenderStateFlush();
    };
    setAll(values);
    d3d8rec::clearCalls();
    ASSERT_TRUE(RwD3D8ResetDevice(FALSE));
    Args stencil, expected;
    // The reset sends other states too, so only the stencil range is kept for the comparison.
    for (const auto &args : Sent("SetRenderState"))
        if (args[0] >= D3DRS_STENCILENABLE && args[0] <= D3DRS_STENCILWRITEMASK) stencil.push_back(args);
    for (RwUInt32 i = 0; i < 8; ++i) expected.push_back({D3DRS_STENCILENABLE + i, values[i]});
    EXPECT_EQ(stencil, expected);

    // Engine and device agree again: the same values send nothing.
    d3d8rec::clearCalls();
    setAll(values);
    EXPECT_EQ(d3d8rec::count("SetRenderState"), 0u);
    // The engine keeps stencil values for the whole program: back to its start.
    const RwUInt32 zeros[8] = {};
    setAll(zeros);
}

TEST_F(D3D8StateTest, FogNeedsTheDeviceToFog)
{
    D3D8FakeAdapter plain = d3d8rec::defaultAdapter();
    // Both kinds of fog have to go, so that the device has neither table nor vertex fog left.
    plain.caps.RasterCaps &= ~(D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX);
    StartRecorded(plain);
    EXPECT_TRUE(Set(rwRENDERSTATEFOGENABLE, 1));
    // Starts at 1 so that the 0 expected below must have been written by the query. The set above
    // reports success, yet fog stays off.
    RwUInt32 v = 1;
    EXPECT_TRUE(RwD3D8DeviceRenderStateGet(rwRENDERSTATEFOGENABLE, &v));
    EXPECT_EQ(v, 0u);
    RwD3D8RenderStateFlush();
    EXPECT_EQ(d3d8rec::count("SetRenderState"), 0u);
}

TEST_F(D3D8StateTest, RenderStateVectorsReadTheDriversStates)
{
    StartRecorded();
    RwCamera *camera = RwCameraCreate();
    RWSRCGLOBAL(curCamera) = camera; // render states are set during a camera update
    ASSERT_TRUE(RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSV, (void *)3));
    ASSERT_TRUE(RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void *)1));
    RxRenderStateVector *v = RxRenderStateVectorCreate(TRUE);
    ASSERT_NE(v, nullptr);
    // Only vertex alpha was set here; the depth test and depth write flags come from the driver's
    // starting states.
    EXPECT_EQ(v->flags, (RwUInt32)(rxRENDERSTATEFLAG_ZTEST | rxRENDERSTATEFLAG_ZWRITE | rxRENDERSTATEFLAG_VERTEXALPHA));
    EXPECT_EQ(v->shadeMode, rwSHADEMODEGOURAUD);
    EXPECT_EQ(v->srcBlend, rwBLENDSRCALPHA);
    EXPECT_EQ(v->addressModeU, rwTEXTUREADDRESSWRAP); // U and V differ: read one by one
    EXPECT_EQ(v->addressModeV, rwTEXTUREADDRESSCLAMP);
    EXPECT_EQ(v->filterMode, rwFILTERLINEAR);
    EXPECT_EQ(v->textureRaster, nullptr);
    RxRenderStateVectorDestroy(v);
    // Cleared before the camera is destroyed, so that the global does not point to freed memory.
    RWSRCGLOBAL(curCamera) = nullptr;
    RwCameraDestroy(camera);
}

// A texture brings its own addressing and filtering to the stage it is bound
// to; a second bind of the same texture sends nothing.
TEST_F(D3D8StateTest, TexturesBindWithTheirAddressingAndFilter)
{
    StartRecorded();
    RwRaster *opaque = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    RwRaster *alpha = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwTexture *plain = RwTextureCreate(opaque), *clear = RwTextureCreate(alpha);
    ASSERT_TRUE(plain && clear);
    plain->addressingU = rwTEXTUREADDRESSCLAMP;
    plain->addressingV = rwTEXTUREADDRESSMIRROR;
    plain->filterMode = rwFILTERLINEARMIPLINEAR;
    // Creating the rasters may reach the device as well, so the record starts afresh here.
    d3d8rec::clearCalls();

    ASSERT_TRUE(RwD3D8SetTexture(plain, 1));
    EXPECT_EQ(d3d8rec::count("SetTexture"), 1u); // immediate
    RwD3D8RenderStateFlush();
    // The opaque raster leaves the alpha operation disabled. Clamp goes out as 3 and mirror as 2,
    // and the linear minifying and magnifying filters are missing because the device has them
    // already.
    EXPECT_EQ(Sent("SetTextureStageState"), (Args{{1, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                                  {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                                  {1, D3DTSS_COLORARG2, D3DTA_CURRENT},
                                                  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
                                                  {1, D3DTSS_ADDRESSU, 3},
                                                  {1, D3DTSS_ADDRESSV, 2},
                                                  {1, D3DTSS_MIPFILTER, 2}}));
    EXPECT_EQ(d3d8rec::count("SetRenderState"), 0u); // stage 1 leaves the blending alone
    d3d8rec::clearCalls();
    ASSERT_TRUE(RwD3D8SetTexture(plain, 1));
    RwD3D8RenderStateFlush();
    // Checks the whole record, so not even the texture bind itself may be repeated.
    EXPECT_TRUE(d3d8rec::calls().empty());

    // Stage 0: the texture's alpha turns blending on; its modes become the
    // engine's stage-0 states.
    ASSERT_TRUE(RwD3D8SetTexture(clear, 0));
    RwD3D8RenderStateFlush();
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_ALPHATESTENABLE, 1}}));
    RwUInt32 v = 0;
    RwD3D8DeviceRenderStateGet(rwRENDERSTATETEXTUREFILTER, &v);
    // The filter was never set on this texture, so this is the value RwTextureCreate gave it.
    EXPECT_EQ(v, (RwUInt32)rwFILTERNEAREST);
    RwRaster *bound = nullptr;
    RwD3D8DeviceRenderStateGet(rwRENDERSTATETEXTURERASTER, &bound);
    EXPECT_EQ(bound, alpha);

    // A filter byte the table does not know (streams carry any) is not sent.
    clear->filterMode = 200;
    d3d8rec::clearCalls();
    ASSERT_TRUE(RwD3D8SetTexture(clear, 0));
    RwD3D8RenderStateFlush();
    EXPECT_EQ(d3d8rec::count("SetTextureStageState"), 0u);

    d3d8rec::clearCalls();
    ASSERT_TRUE(RwD3D8SetTexture(nullptr, 0));
    // Checked before the flush, since unbinding is as immediate as binding: stage 0, null texture.
    EXPECT_EQ(LastTexture(), (std::vector<uint64_t>{0, 0}));
    RwD3D8RenderStateFlush();
    // Without a texture there is no alpha left to blend by, so the states return to the opaque
    // set, just as when vertex alpha is turned off.
    EXPECT_EQ(Sent("SetRenderState"), (Args{{D3DRS_SRCBLEND, D3DBLEND_ONE},
                                            {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                                            {D3DRS_ALPHABLENDENABLE, 0},
                                            {D3DRS_ALPHATESTENABLE, 0}}));
    // Each texture takes its raster with it, so the two rasters are not destroyed separately.
    RwTextureDestroy(plain);
    RwTextureDestroy(clear);
}

}  // namespace
