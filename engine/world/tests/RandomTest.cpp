// The engine's random numbers against a generator written here from the
// rule: 31 words seeded by x * 1103515245 + 12345, each draw adding the word
// three behind into the current one and giving it shifted right by one, the
// first 310 draws discarded.
#include "CollisionFixture.h"

namespace {

using namespace ct;

class Reference {
public:
    explicit Reference(RwUInt32 seed)
    {
        word_[0] = seed;
        for (int i = 1; i < 31; ++i) word_[i] = word_[i - 1] * 1103515245u + 12345u;
        for (int i = 0; i < 310; ++i) Next();
    }
    RwUInt32 Next()
    {
        word_[front_] += word_[(front_ + 31 - 3) % 31];
        const RwUInt32 value = word_[front_] >> 1;
        front_ = (front_ + 1) % 31;
        return value;
    }

private:
    RwUInt32 word_[31];
    int front_ = 3;
};

class Random : public CollisionEngine {
protected:
    RpRandomState &State() { return *RWENGINEMODULE(RwEngineGetPluginOffset(rwID_RANDOMPLUGIN), RpRandomState); }
};

TEST_F(Random, DrawsFollowTheFeedbackRuleFromEverySeed)
{
    // The open function's seed first, then a seed of 0 and the game's kind.
    for (RwUInt32 seed : {0x9A319039u, 0u, 123456789u}) {
        if (seed != 0x9A319039u) RpRandomSetSeed(seed);
        Reference expected(seed);
        for (int i = 0; i < 2000; ++i) {
            const RwUInt32 value = RpRandomNext();
            ASSERT_EQ(value, expected.Next()) << "seed " << seed << " draw " << i;
            ASSERT_EQ(value >> 31, 0u);
        }
    }
}

TEST_F(Random, FrontStaysThreeWordsAheadOfRear)
{
    RpRandomSetSeed(42);
    RpRandomState &s = State();
    EXPECT_EQ(s.end - s.table, 31);
    for (int draw = 0; draw <= 62; ++draw) {
        EXPECT_EQ((s.front - s.rear + 31) % 31, 3) << draw;
        if (draw % 31 == 0) {
            EXPECT_EQ(s.front - s.table, 3);
            EXPECT_EQ(s.rear - s.table, 0);
        }
        RpRandomNext();
    }
}

TEST(RandomEngine, AStartWithoutRoomForTheTableFails)
{
    static const RwMemoryFunctions memory = {Memory::Malloc, Memory::Free, Memory::Realloc, Memory::Calloc};
    static int window = 0;
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    RwEngineOpenParams params{&window};
    ASSERT_TRUE(RwEngineInit(&memory, 0) && RpRandomPluginAttach() && RwEngineOpen(&params));
    Memory::failSize = 31 * sizeof(RwUInt32);
    EXPECT_FALSE(RwEngineStart());
    Memory::failSize = 0;
    EXPECT_TRUE(RwEngineStart());
    StopWorldEngine();
}

}  // namespace
