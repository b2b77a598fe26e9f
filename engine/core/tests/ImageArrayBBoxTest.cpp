/*
 * Tests engine helpers that need little setup: image gamma tables, the time text, growable arrays,
 * bounding boxes and string functions. The image and array tests run on a started engine, while
 * the box and string tests call their functions without one.
 */
#include <cstring>

#include "EngineFixture.h"

using ImageModule = StartedEngine;
using Arrays = StartedEngine;

TEST_F(ImageModule, GammaTablesFollowTheGamma)
{
    RwImageModuleData *d = RwImageGetModuleData();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(d->gammaTable[i], i);
        ASSERT_EQ(d->invGammaTable[i], i);
    }
    EXPECT_EQ(d->imagePath[0], 0);
    EXPECT_EQ(d->imagePathSize, 256);
    EXPECT_EQ(d->scratchMemSize, 256);
    ASSERT_TRUE(RwImageSetGamma(2.0f));
    // The table holds 255 * (i / 255)^(1 / gamma), rounded: 128 gives 255 * sqrt(0.502) = 180.7,
    // so 181. The inverse squares instead: 255 * 0.252 = 64.2, so 64.
    EXPECT_EQ(d->gammaTable[128], 181);
    EXPECT_EQ(d->invGammaTable[128], 64);
    EXPECT_EQ(d->gammaTable[0], 0);
    EXPECT_EQ(d->gammaTable[255], 255);

    const RwRGBA src[2] = {{128, 0, 255, 7}, {64, 128, 1, 200}};
    RwRGBA dst[2];
    RwImageGammaCorrectPixels(dst, src, 2);
    EXPECT_EQ(dst[0].red, 181);
    // Alpha is carried over and not corrected.
    EXPECT_EQ(dst[0].alpha, 7);
    RwImageGammaUncorrectPixels(dst, src, 2);
    EXPECT_EQ(dst[1].green, 64);
    EXPECT_EQ(dst[1].alpha, 200);
}

TEST_F(ImageModule, TimeTextNeedsRoomForTheWholeLine)
{
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(RwGetCurrentTimeText(buffer, 26), nullptr);
    // A refused call leaves the buffer untouched.
    EXPECT_EQ(buffer[0], 'x');
    ASSERT_EQ(RwGetCurrentTimeText(buffer, sizeof buffer), buffer);
    EXPECT_EQ(std::strlen(buffer), 25u);
    EXPECT_EQ(buffer[24], '\n');
}

TEST_F(Arrays, GrowByAQuarterAndKeepTheirEntries)
{
    RwArray *a = RwArrayCreate(12);
    ASSERT_NE(a, nullptr);
    // No storage exists until the first entry is added.
    EXPECT_EQ(RwArrayGetData(a), nullptr);
    for (RwInt32 i = 0; i < 20; ++i) *(RwInt32 *)RwArrayAddEntry(a) = i;
    EXPECT_EQ(a->numAllocated, 20);
    *(RwInt32 *)RwArrayAddEntry(a) = 20;
    // A full array grows by a quarter in whole entries: 20 + 5 = 25, then 25 + 6 = 31.
    EXPECT_EQ(a->numAllocated, 25);
    for (RwInt32 i = 21; i < 26; ++i) *(RwInt32 *)RwArrayAddEntry(a) = i;
    EXPECT_EQ(a->numAllocated, 31);
    EXPECT_EQ(RwArrayGetCount(a), 26);

    RwArrayRemoveEntry(a, 3);
    // Later entries move down by one, so index 3 now holds 4.
    EXPECT_EQ(*(RwInt32 *)RwArrayGetEntry(a, 3), 4);
    EXPECT_EQ(*(RwInt32 *)RwArrayGetEntry(a, 24), 25);
    RwArrayRemoveLastEntries(a, 5);
    EXPECT_EQ(RwArrayGetCount(a), 20);
    RwInt32 *many = (RwInt32 *)RwArrayAddEntries(a, 40);
    ASSERT_NE(many, nullptr);
    // A bulk add that does not fit grows by the requested count plus a quarter of the old
    // capacity, 31 / 4 = 7.
    EXPECT_EQ(a->numAllocated, 31 + 40 + 7);
    EXPECT_EQ(*(RwInt32 *)RwArrayGetEntry(a, 19), 20);
    RwArrayEmpty(a);
    EXPECT_EQ(RwArrayGetData(a), nullptr);
    EXPECT_TRUE(RwArrayDestroy(a));

    a = RwArrayCreate(4);
    *(RwInt32 *)RwArrayAddEntry(a) = 9;
    RwInt32 *data = (RwInt32 *)RwArrayDetachData(a);
    EXPECT_EQ(data[0], 9);
    // Detached data belongs to the caller, who frees it.
    RwFree(data);
    EXPECT_EQ(RwArrayDetachData(RwArrayCreate(4)), nullptr);
}

TEST(BBoxes, CoverTheirPoints)
{
    const RwVector3 points[2] = {{1, 2, 3}, {-1, 5, 0}};
    RwBBox box{{9, 9, 9}, {9, 9, 9}};
    RwBBoxCalculate(&box, points, 0);
    // With no points the box keeps its old contents.
    EXPECT_EQ(box.sup.x, 9);
    RwBBoxCalculate(&box, points, 2);
    EXPECT_EQ(box.sup.x, 1);
    EXPECT_EQ(box.sup.y, 5);
    EXPECT_EQ(box.sup.z, 3);
    EXPECT_EQ(box.inf.x, -1);
    EXPECT_EQ(box.inf.y, 2);
    EXPECT_EQ(box.inf.z, 0);
    // The first point touches the box at x = 1 and z = 0, and the limits count as inside. The
    // second exceeds the top y of 5.
    const RwVector3 onSurface{1, 3, 0}, outside{0, 6, 1};
    EXPECT_TRUE(RwBBoxContainsPoint(&box, &onSurface));
    EXPECT_FALSE(RwBBoxContainsPoint(&box, &outside));
    RwBBoxAddPoint(&box, &outside);
    EXPECT_TRUE(RwBBoxContainsPoint(&box, &outside));
    // Shrinks the box to this single point.
    RwBBoxInitialize(&box, &outside);
    EXPECT_FALSE(RwBBoxContainsPoint(&box, &onSurface));
}

TEST(Strings, FoldCaseAndFindCharacters)
{
    EXPECT_EQ(RwStringCompareNoCase("Track", "tRACK"), 0);
    EXPECT_LT(RwStringCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(RwStringCompareNoCase("abc", "AB"), 0);
    // A null string compares as equal to anything here, so 0 does not prove a match.
    EXPECT_EQ(RwStringCompareNoCase(nullptr, "x"), 0);
    // An array and not a literal pointer, because the case functions write in place.
    char text[] = "Pod_01.dff";
    EXPECT_STREQ(RwStringToUpper(text), "POD_01.DFF");
    EXPECT_STREQ(RwStringToLower(text), "pod_01.dff");
    EXPECT_EQ(RwStringToUpper(nullptr), nullptr);
    const char path[] = "a\\b\\c";
    EXPECT_EQ(RwStringFindChar(path, '\\'), path + 1);
    EXPECT_EQ(RwStringFindLastChar(path, '\\'), path + 3);
    // Searching for 0 finds the terminator.
    EXPECT_EQ(RwStringFindChar(path, 0), path + 5);
    EXPECT_EQ(RwStringFindLastChar(path, 'z'), nullptr);
}
