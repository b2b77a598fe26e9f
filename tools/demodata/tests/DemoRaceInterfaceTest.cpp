// The race interface's page read back the way the race interface loads it:
// every indicator it looks up by name is there with its model and texture;
// a bar's texture shows filled at the interface's offset 0 and empty at -0.5;
// the progress bar has a length and its markers start at its bottom.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "DemoFixture.h"
#include "game/engine/FrameHelpers.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"

namespace {

using namespace demotest;

constexpr const char* kIndicators[] = {"lg01", "lg02bis", "eg10", "eg03bis", "eg03ter", "eg02bis", "B01", "B02",
                                       "B03",  "NB01",    "NB02", "NB03",    "target",  "eg05bis", "pod", "ia1",
                                       "ia02", "ia03",    "ia04", "ia05",    "ia06",    "ia07",    "rat"};

RpAtomic* FirstAtomic(RpClump* clump)
{
    const std::vector<RpAtomic*> atomics = Atomics(clump);
    return atomics.empty() ? nullptr : atomics[0];
}

// The texture of an indicator's (one) material, or null.
RwTexture* TextureOf(RpGeometry* geometry)
{
    if (!geometry || geometry->matList.numMaterials < 1) return nullptr;
    return geometry->matList.materials[0]->texture;
}

class DemoRaceInterface : public DemoFiles {
protected:
    void SetUp() override
    {
        DemoFiles::SetUp();
        page = std::make_unique<TEntityManager>();
        ASSERT_EQ(page->LoadObj("interface_game"), 1);
    }
    // The page's models go before the engine.
    void TearDown() override
    {
        page.reset();
        DemoFiles::TearDown();
    }
    std::unique_ptr<TEntityManager> page;
};

TEST_F(DemoRaceInterface, EveryIndicatorIsOnThePageWithItsModelAndTexture)
{
    for (const char* name : kIndicators) {
        TEntity* entity = page->GetEntity(name);
        ASSERT_NE(entity, nullptr) << name;
        ASSERT_NE(entity->clump, nullptr) << name;
        RpAtomic* atomic = FirstAtomic(entity->clump);
        ASSERT_NE(atomic, nullptr) << name;
        RwTexture* texture = TextureOf(atomic->geometry);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_NE(texture->raster, nullptr) << name << ": its texture file";
    }
}

TEST_F(DemoRaceInterface, ABarIsFullAtOffsetZeroAndEmptyAtMinusAHalf)
{
    for (const char* name : {"lg02bis", "eg03bis", "eg03ter", "eg02bis"}) {
        TEntity* entity = page->GetEntity(name);
        ASSERT_TRUE(entity && entity->clump) << name;
        RpGeometry* geometry = FirstAtomic(entity->clump)->geometry;
        float least = 1e9f, most = -1e9f;
        for (RwInt32 i = 0; i < geometry->numVertices; ++i) {
            least = std::min(least, geometry->texCoords[0][i].u);
            most = std::max(most, geometry->texCoords[0][i].u);
        }
        ASSERT_NE(TextureOf(geometry), nullptr) << name;
        const std::string texture = TextureOf(geometry)->name;
        RwImageSetPath("INTERFACES\\TEXTURES\\");
        RwImage* image = RwImageRead((texture + ".png").c_str());
        ASSERT_NE(image, nullptr) << name;
        // The texel a u shows (wrapped, as the texture repeats), half way down.
        const auto alphaAt = [image](float u) {
            const int x = int(std::floor((u - std::floor(u)) * float(image->width)));
            return image->cpPixels[size_t(image->height / 2) * size_t(image->stride) + size_t(x) * 4 + 3];
        };
        for (float across : {0.1f, 0.5f, 0.9f}) {
            const float u = least + (most - least) * across;
            EXPECT_EQ(alphaAt(u), 255) << name << " full, " << across << " across";
            EXPECT_LT(alphaAt(u - 0.5f), 160) << name << " empty, " << across << " across";
        }
        RwImageDestroy(image);
    }
}

TEST_F(DemoRaceInterface, TheProgressMarkersStartAtTheBottomOfABarWithALength)
{
    TEntity* bar = page->GetEntity("eg05bis");
    ASSERT_TRUE(bar && bar->clump);
    RwBBox box{};
    ASSERT_NE(bar->ComputeBBox(&box), nullptr);
    const float length = std::abs(box.sup.z - box.inf.z);
    EXPECT_GT(length, 100.0f) << "a bar of some length on the page";
    // The markers move up the page from their start by the share of the lap.
    const RwMatrix* barPlace = GetFrameLTM(bar->GetFrame());
    EXPECT_NEAR(barPlace->at.y, 1, 1e-5f) << "the bar's length runs up the page";
    for (const char* name : {"pod", "ia1", "ia07", "rat"}) {
        TEntity* marker = page->GetEntity(name);
        ASSERT_NE(marker, nullptr) << name;
        EXPECT_NEAR(GetFrameLTM(marker->GetFrame())->pos.y, barPlace->pos.y, 1e-3f) << name;
    }
}

}  // namespace
