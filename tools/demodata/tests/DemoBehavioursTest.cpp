// The computer pilots' behaviours read back by the pilot's own behaviour
// reader from the archive, and driven: a pod short of life takes the shield,
// one with a pod close ahead the attack module, one alone the speed module.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DemoFixture.h"
#include "demodata/Behaviours.h"
#include "physics/behaviour/TComportement.h"

namespace {

using namespace demotest;

const std::string kTactical = std::string("IA\\") + demo::kBehaviourTactical + ".txt";
const std::string kModule = std::string("IA\\") + demo::kBehaviourModule + ".txt";

std::vector<int32_t> Ids(const TBehaviourNetwork& network)
{
    std::vector<int32_t> ids;
    for (const TBehaviourAction* a : network.actions) ids.push_back(a->id);
    return ids;
}

// One decision of the behaviour on a pod of the given life and gaps, in the
// middle of the race, repeated until the networks settle.
void Decide(TComportement& b, int life, int gapAhead, int gapBehind, int32_t* module, int32_t* bits)
{
    for (int step = 0; step < 12; ++step) {
        b.Perceive(life, 90, 0, 0, gapAhead, gapBehind, 50, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   25, 0);
        b.Step();
    }
    b.GetSelection(module, bits);
}

TEST_F(DemoFiles, TheBehavioursReadBackWithEveryActionOnItsPreconditions)
{
    TComportement behaviour(nullptr, "IA\\script.txt", kTactical.c_str(), kModule.c_str());
    // Every value property the pilot feeds is declared, judged by a shape
    // where the networks read it.
    for (int32_t id : {3, 5, 6, 7, 8, 9, 10, 12, 13, 15, 17, 18, 20, 51, 52, 53, 54, 55, 56, 59}) {
        const TBehaviourValueProperty* p = behaviour.FindProperty(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_NE(p->shape, nullptr) << id;
    }
    EXPECT_NE(behaviour.FindProperty(19), nullptr);
    EXPECT_NE(behaviour.FindProperty(57), nullptr);
    EXPECT_EQ(Ids(behaviour.tactical), (std::vector<int32_t>{0x1, 0x2, 0x800, 0x2000, 0x4000, 0x10000}));
    EXPECT_EQ(Ids(behaviour.moduleNetwork), (std::vector<int32_t>{26, 25, 24}));
    for (const TBehaviourNetwork* n : {&behaviour.tactical, &behaviour.moduleNetwork})
        for (const TBehaviourAction* a : n->actions) {
            EXPECT_FALSE(a->inputs.empty()) << a->id;  // an action without one is never selected
            EXPECT_GT(a->threshold, 0) << a->id;
            EXPECT_GT(a->decay, 0) << a->id;
        }
    EXPECT_EQ(behaviour.tactical.p0, 85);
    EXPECT_EQ(behaviour.tactical.p1, 100);
    EXPECT_FLOAT_EQ(behaviour.tactical.p4, 0.6f);

    struct Case {
        int life, gapAhead, gapBehind;
        int32_t module;
    };
    for (const Case& c : {Case{90, 0, 0, 24}, Case{90, 30, 0, 25}, Case{20, 30, 30, 26}}) {
        TComportement b(nullptr, "IA\\script.txt", kTactical.c_str(), kModule.c_str());
        int32_t module = 0, bits = 0;
        Decide(b, c.life, c.gapAhead, c.gapBehind, &module, &bits);
        EXPECT_EQ(module, c.module) << "life " << c.life << ", gap ahead " << c.gapAhead;
    }
}

TEST_F(DemoFiles, ACutBehaviourFileLosesItsLastActionsAndNothingElse)
{
    // The format has no end mark and no messages: a cut file yields the
    // actions whose groups it still holds.
    const Bytes& whole = FileOf(kTactical.c_str());
    const std::string text(whole.begin(), whole.end());
    const size_t cut = text.find("(action", text.find("(action") + 1);
    ASSERT_NE(cut, std::string::npos);
    {
        std::filesystem::create_directories("IA");
        std::ofstream out("IA/cut.txt", std::ios::binary);
        out.write(text.data(), std::streamsize(cut + 9));
    }
    TComportement behaviour(nullptr, "IA\\script.txt", "IA\\cut.txt", kModule.c_str());
    EXPECT_EQ(Ids(behaviour.tactical), (std::vector<int32_t>{0x1}));
    EXPECT_EQ(Ids(behaviour.moduleNetwork).size(), 3u);
}

}  // namespace
