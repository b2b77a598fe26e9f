// A raster made on a device that keeps no raster of its own (the null
// device) holds the type and format asked for, whatever its memory held
// before: the texture chunk written from it reads them.
#include "EngineFixture.h"

using RasterCreate = StartedEngine;

TEST_F(RasterCreate, ARasterHoldsTheTypeAndFormatAskedForWhereTheDeviceSetsNone)
{
    const RwInt32 flags = rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP;
    // A raster's record comes back from the free list as the last one left it.
    RwRaster *stale = RwRasterCreate(4, 4, 0, rwRASTERTYPENORMAL);
    ASSERT_NE(stale, nullptr);
    stale->cType = 0x5;
    stale->cFormat = 0x0;
    RwRasterDestroy(stale);
    RwRaster *raster = RwRasterCreate(4, 4, 0, flags);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->cType, rwRASTERTYPETEXTURE);
    EXPECT_EQ(raster->cFormat << 8, rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
    RwRasterDestroy(raster);
}
