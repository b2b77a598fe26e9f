// The raster context stack: the base raster plus nine pushed contexts.
#include "EngineFixture.h"

using RasterContext = StartedEngine;

TEST_F(RasterContext, NinePushesFitAndTheTenthIsRefused)
{
    RwRaster *base = RwRasterGetCurrentContext();
    // A zero-sized raster without pixels will do, since the test only compares pointers.
    RwRaster *raster = RwRasterCreate(0, 0, 0, rwRASTERTYPENORMAL | rwRASTERDONTALLOCATE);
    ASSERT_NE(raster, nullptr);
    // The stack size counts the base raster, so one push fewer than the size fits.
    for (int i = 0; i < rwRASTERCONTEXTSTACKSIZE - 1; ++i) ASSERT_EQ(RwRasterPushContext(raster), raster);
    // Clears out any earlier error, so that the code checked below comes from the refused push.
    TakeError();
    EXPECT_EQ(RwRasterPushContext(raster), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(RwRasterGetCurrentContext(), raster);
    for (int i = 0; i < rwRASTERCONTEXTSTACKSIZE - 1; ++i) ASSERT_EQ(RwRasterPopContext(), raster);
    EXPECT_EQ(RwRasterGetCurrentContext(), base);
    RwRasterDestroy(raster);
}

TEST_F(RasterContext, PopWithNothingPushedIsRefused)
{
    RwRaster *base = RwRasterGetCurrentContext();
    TakeError();
    EXPECT_EQ(RwRasterPopContext(), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(RwRasterGetCurrentContext(), base);
    EXPECT_FALSE(RwRasterClear(0));
}
