// Behaviour networks: shapes, properties and links, the activation update and
// the selection; and the pod behaviour's perception, steps and selection.
#include <gtest/gtest.h>

#include <cmath>

#include "BehaviourFixture.h"
#include "physics/behaviour/TComportement.h"

namespace {

using namespace phytest;

// Tests the behaviour code from its smallest part upward. Shapes turn a number into a degree and a
// yes or no; small networks made in code show how switches feed links, links feed actions and a
// step picks an action; last, a whole pod behaviour is built from text files. A network updates
// its nodes before it selects, because the selection reads the fresh degrees. In the pod behaviour
// Perceive sets the properties, Step runs the networks and GetSelection reads out the result.
TEST(BehaviourShapeTest, DegreesAndSatisfaction)
{
    // The degree climbs from 0 to 10, stays 1 up to 20 and falls to 30, so 5 and 25 both give 0.5.
    // The two ends are satisfied although their degree is 0: satisfaction is an inclusive range
    // test, not a degree above 0.
    const TBehaviourTrapezeShape trapeze("t", 0, 10, 20, 30);
    // Equal first bounds leave no rising side, so 5 gives 1 at once instead of a division by zero
    // width; 9 gives (10 - 9) / (10 - 8) = 0.5.
    const TBehaviourTrapezeShape steep("s", 5, 5, 8, 10);
    const TBehaviourIntervalShape point("p", 5, 5);
    struct Case {
        const TBehaviourShape& shape;
        float x, degree;
        bool satisfied;
    };
    const Case cases[] = {
        {trapeze, -1, 0, false}, {trapeze, 0, 0, true}, {trapeze, 5, 0.5f, true}, {trapeze, 10, 1, true},
        {trapeze, 20, 1, true},  {trapeze, 25, 0.5f, true}, {trapeze, 30, 0, true}, {trapeze, 31, 0, false},
        {steep, 5, 1, true},     {steep, 9, 0.5f, true},    {point, 4.5f, 0, false}, {point, 5, 1, true},
        {point, 5.5f, 0, false},
    };
    for (const Case& c : cases) {
        char name[2];
        c.shape.GetName(name, sizeof name);
        EXPECT_FLOAT_EQ(c.shape.Degree(c.x), c.degree) << name << " " << c.x;
        EXPECT_EQ(c.shape.IsSatisfied(c.x), c.satisfied) << name << " " << c.x;
    }
    char name[16];
    const TBehaviourIntervalShape unnamed(nullptr, 0, 1);
    unnamed.GetName(name, sizeof name);
    EXPECT_STREQ(name, "UNNAMED");
}

// A network built in code: switch properties and actions with preconditions.
struct Built {
    TBehaviourNetwork net{nullptr, 30, 0, nullptr};
    std::vector<std::unique_ptr<TBehaviourNode>> props;

    TBehaviourProperty* Switch(int id, bool on)
    {
        auto* p = new TBehaviourProperty(&net, id);
        p->Notify(on ? kBehaviourSwitchOn : kBehaviourSwitchOff);
        props.emplace_back(p);
        return p;
    }
    // An action reading the properties: +id plain, -id negated.
    TBehaviourAction* Action(int id, std::vector<int> conditions, float threshold = 0, float decay = 0)
    {
        // The action comes from new and is handed back as a plain pointer; unlike the switches, it
        // is not put in props.
        std::vector<TBehaviourNetwork::ActionRecord> records{{id, new TBehaviourAction(&net, id), {}, {}, threshold, decay}};
        for (int c : conditions) records[0].conditions.push_back((c < 0 ? "!" : "") + std::to_string(std::abs(c)));
        net.ResolveConditions(records);
        return records[0].action;
    }
    void Step()
    {
        net.UpdateNodes();
        net.SelectAction();
    }
    ~Built()
    {
        // Detaching comes first, while the network still exists; only afterwards are the members
        // destroyed, props before net.
        for (auto& p : props) p->Detach(true);
    }
};

TEST(BehaviourNetworkTest, ActivationFollowsTheDecay)
{
    Built b;
    b.Switch(1, true);
    TBehaviourAction* a = b.Action(7, {1}, 0, 0.1f);
    float expected = 0;
    for (int step = 0; step < 30; ++step) {
        // Each step takes the decay share off the old degree and adds the input, here 1: 1, 1.9,
        // 2.71 and so on towards 10, where the loss of 10 x 0.1 equals the gain.
        expected = expected - expected * 0.1f + 1;
        b.Step();
        EXPECT_FLOAT_EQ(a->degree, expected) << step;
    }
    EXPECT_NEAR(a->degree, 10, 0.5f);
    // The closed form of the loop: the distance to 10 is 9 after the first step and shrinks by 0.9
    // in each of the 29 that follow, leaving about 0.42.
    EXPECT_FLOAT_EQ(a->degree, 10 - 9 * std::pow(0.9f, 29.0f));
    EXPECT_EQ(b.net.GetCurrentAction(), a);
    EXPECT_EQ(b.net.value, 7);
}

TEST(BehaviourNetworkTest, Selection)
{
    // Equal activations: the first registered wins; a negated precondition on
    // a switch that is off gives 1 and holds.
    {
        Built b;
        b.Switch(1, true);
        b.Switch(2, false);
        TBehaviourAction* first = b.Action(10, {1});
        TBehaviourAction* second = b.Action(11, {-2});
        b.Step();
        EXPECT_FLOAT_EQ(second->degree, 1);
        EXPECT_TRUE(second->IsExecutable());
        EXPECT_EQ(b.net.GetCurrentAction(), first);
        EXPECT_FLOAT_EQ(b.net.degree, 1);
    }
    // Activation equal to the threshold is not enough; a later step that
    // selects nothing keeps the earlier choice.
    {
        Built b;
        TBehaviourProperty* on = b.Switch(1, true);
        // With a decay of 1 nothing of the old degree is left, so one step gives exactly the
        // input, 1. That only equals this threshold, but it passes the 0.5 of the next action.
        TBehaviourAction* edge = b.Action(10, {1}, 1.0f, 1.0f);
        TBehaviourAction* low = b.Action(11, {1}, 0.5f, 1.0f);
        b.Step();
        EXPECT_FLOAT_EQ(edge->degree, 1);
        EXPECT_FALSE(edge->IsEligible());
        EXPECT_EQ(b.net.GetCurrentAction(), low);
        on->Notify(kBehaviourSwitchOff);
        b.Step();
        EXPECT_FLOAT_EQ(low->degree, 0);
        EXPECT_FALSE(low->IsExecutable());
        // The current action is no proof that it can run now: low has fallen to 1 - 1 + 0 = 0 and
        // is still reported. FirstExecutableAction looks at the present state and gives 0 for
        // none.
        EXPECT_EQ(b.net.GetCurrentAction(), low);
        EXPECT_EQ(b.net.value, 11);
        EXPECT_EQ(b.net.FirstExecutableAction(), 0);
    }
    // Without preconditions: never selected, yet executable; a disabled
    // action is passed over.
    {
        Built b;
        b.Switch(1, true);
        TBehaviourAction* bare = b.Action(4, {});
        TBehaviourAction* off = b.Action(5, {1});
        off->enabled = 0;
        b.Step();
        // Without inputs there is no mean to take and the degree is NaN. A NaN is not greater than
        // any threshold, so the action cannot win the selection.
        EXPECT_TRUE(std::isnan(bare->degree));
        EXPECT_EQ(b.net.GetCurrentAction(), nullptr);
        EXPECT_EQ(b.net.FirstExecutableAction(), 4);
    }
}

TEST(BehaviourNetworkTest, NodesDropEachOther)
{
    Built b;
    TBehaviourProperty* p = b.Switch(1, true);
    TBehaviourAction* a = b.Action(3, {1, 1, -1});
    // Links are shared per property and sign, while each mention gets its own connection: three
    // conditions make two links, three inputs on the action and two outputs on the plain link.
    ASSERT_EQ(b.net.links.size(), 2u);
    EXPECT_EQ(b.net.FindLink(p, TBehaviourLinkKind::All), b.net.positiveLinks[0]);
    EXPECT_EQ(b.net.FindLink(p, TBehaviourLinkKind::Negated), b.net.negatedLinks[0]);
    EXPECT_EQ(a->inputs.size(), 3u);
    EXPECT_EQ(b.net.positiveLinks[0]->outputs.size(), 2u);
    delete a;
    // The list still holds the pointer to the deleted action, so it is emptied by hand.
    b.net.actions.clear();
    EXPECT_TRUE(b.net.positiveLinks[0]->outputs.empty());
    EXPECT_TRUE(b.net.negatedLinks[0]->outputs.empty());
    p->Detach(false);
    EXPECT_TRUE(p->flags & kBehaviourDetached);
    EXPECT_EQ(b.net.FindChild(1), nullptr);
    EXPECT_TRUE(b.net.positiveLinks[0]->inputs.empty());
}

// ---- the pod behaviour

class ComportementTest : public BehaviourFiles {
protected:
    std::unique_ptr<TComportement> Make(const std::vector<bhv::Action>& tactical,
                                        const std::vector<std::string>& parameters,
                                        const std::vector<bhv::Action>& module = {},
                                        const std::string& properties = FullPropertyText())
    {
        return std::make_unique<TComportement>(nullptr, Write("script.txt", properties).c_str(),
                                               Write("t.txt", bhv::NetworkText(tactical, parameters)).c_str(),
                                               Write("m.txt", bhv::NetworkText(module)).c_str());
    }
    struct In {
        int life = 100, energy = 100, gapAhead = 0, gapBehind = 0;
        float progress = 50;
        int rank = 1, pods = 4, zoneA = 0, zoneB = 0, held7 = 0, held10 = 0, heldOther = 0;
        uint8_t malus = 0;
    };
    static void Perceive(TComportement& b, const In& i)
    {
        b.Perceive(i.life, i.energy, 0, 0, i.gapAhead, i.gapBehind, i.progress, i.rank, i.pods, 0, i.zoneA,
                   i.zoneB, 0, 0, 0, 0, i.heldOther, 0, 0, 0, 0, 0, i.held7, 0, i.held10, 0, 25, i.malus);
    }
};

TEST_F(ComportementTest, PerceptionRules)
{
    auto b = Make({}, {"0", "60", "20", "80", "0.5", "80"});
    struct Case {
        const char* what;
        In in;
        int life, energy, gapAhead, gapBehind;
    };
    // The cap lowers life and energy to 30 but does not raise them: an energy of 20 stays 20. It
    // is gone at progress 60, and a life of 20 switches it off for energy too. At progress 95 a
    // gap behind of 70 clears both gaps, the 40 ahead included; with 69, or at progress 90, both
    // pass through.
    const Case cases[] = {
        {"late-race cap", {100, 100, 0, 0, 50}, 30, 30, 0, 0},
        {"the cap spares what is lower", {60, 20, 0, 0, 50}, 30, 20, 0, 0},
        {"no cap from progress 60", {100, 100, 0, 0, 60}, 100, 100, 0, 0},
        {"no cap while weak", {20, 100, 0, 0, 50}, 20, 100, 0, 0},
        {"end of race", {100, 100, 40, 70, 95}, 100, 100, 0, 0},
        {"end of race, gap 69", {100, 100, 40, 69, 95}, 100, 100, 40, 69},
        {"gap 70 before the end", {100, 100, 40, 70, 90}, 100, 100, 40, 70},
    };
    for (const Case& c : cases) {
        Perceive(*b, c.in);
        // One perceived value goes to several properties, and the same object serves all the
        // cases, so each call has to overwrite what the last one left.
        for (int id : {9, 10, 12}) EXPECT_EQ(b->FindProperty(id)->value, c.life) << c.what;
        for (int id : {13, 15, 17}) EXPECT_EQ(b->FindProperty(id)->value, c.energy) << c.what;
        for (int id : {18, 54}) EXPECT_EQ(b->FindProperty(id)->value, c.gapAhead) << c.what;
        for (int id : {20, 56}) EXPECT_EQ(b->FindProperty(id)->value, c.gapBehind) << c.what;
    }
}

TEST_F(ComportementTest, ZonesRestrictTheActions)
{
    auto b = Make({{"smoke", 1048576, {}, {}, {}, {}}, {"mines", 65536, {}, {}, {}, {}}, {"other", 2, {}, {}, {}, {}}},
                  {"0", "0", "20", "80"});
    auto enabled = [&] {
        std::vector<int> e;
        for (const TBehaviourAction* a : b->tactical.actions) e.push_back(a->enabled);
        return e;
    };
    struct Case {
        const char* what;
        In in;
        std::vector<int> enabled;
    };
    In smoke;
    smoke.zoneA = 1, smoke.held10 = 1;
    In smokeEmpty = smoke;
    // Still first of 4 at progress 50, but holding no mines, so the rule by rank does not apply
    // and all three actions are enabled again.
    smokeEmpty.held10 = 0;
    In mines;
    mines.zoneB = 1, mines.held7 = 2;
    In minesLate = mines;  // rank 1 of 4, progress 50, holding mines: zone B though not inside
    minesLate.zoneB = 0;
    In minesLast = minesLate;
    minesLast.rank = 2;
    const Case cases[] = {
        {"zone A holding smoke", smoke, {1, 0, 0}},
        {"zone A holding none", smokeEmpty, {1, 1, 1}},
        {"zone B holding mines", mines, {0, 1, 0}},
        {"zone B by rank and progress", minesLate, {0, 1, 0}},
        {"rank 2 of 4 is no zone B", minesLast, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Perceive(*b, c.in);
        EXPECT_EQ(enabled(), c.enabled) << c.what;
    }
}

TEST_F(ComportementTest, ModuleCodesAndSelection)
{
    // Module network: speed (23) while energy is low (switch 13, mirrored from
    // the tactical value property), else 30, which names no module. Tactical:
    // action 1 needs the speed module and can never be selected (threshold 1
    // over a mean of at most 1); action 4 needs a held attack bonus.
    auto b = Make({{"one", 1, {"21"}, {}, 1.0f, 1.0f}, {"four", 4, {"27"}, {}, 0.5f, {}}}, {},
                  {{"speed", 23, {"13"}, {}, {}, 1.0f}, {"none", 30, {"!13"}, {}, {}, 1.0f}});
    int32_t code = -1, bits = -1;
    b->GetSelection(&code, &bits);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bits, 0);

    struct Case {
        const char* what;
        int energy, heldOther;
        int32_t code, bits;
    };
    // Energy 100 leaves switch 13 off, so action 30 wins in the module network and the code is 0.
    // Energy 10 turns 13 on: 23 wins, the code is 24, switch 21 goes on and action 1 becomes
    // executable beside the kept 4, giving 5. In the first case 4 is both selected and executable,
    // yet counts once.
    const Case cases[] = {
        {"4 selected and the first executable", 100, 1, 0, 4},
        {"4 kept, nothing executable", 100, 0, 0, 4},
        {"4 kept, 1 executable", 10, 0, 24, 4 + 1},
    };
    for (const Case& c : cases) {
        In in;
        in.energy = c.energy;
        in.heldOther = c.heldOther;
        Perceive(*b, in);
        b->Step();
        b->GetSelection(&code, &bits);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
        EXPECT_EQ(b->FindSwitch(21)->value, c.code == 24 ? 1 : 0) << c.what;
    }
    // The network keeps the id of its action, 23, while GetSelection reports that module as 24.
    EXPECT_EQ(b->moduleNetwork.value, 23);
}

TEST_F(ComportementTest, MissingBoundPropertiesLeaveTheirSwitchesOff)
{
    // Only 13 is declared: energy reaches it; life (9, 10, 12) goes nowhere.
    auto b = Make({}, {}, {},
                  bhv::PropertyText({{"low", "simple", {0, 40}}}, {{13, "low"}, {9, ""}}));
    In weak;
    weak.life = weak.energy = 10;
    Perceive(*b, weak);
    b->Step();
    EXPECT_EQ(b->FindProperty(13)->value, 10);
    EXPECT_EQ(b->FindSwitch(13)->value, 1);
    EXPECT_EQ(b->FindProperty(9)->value, 10);
    EXPECT_EQ(b->FindSwitch(9)->value, 0);  // no shape: never satisfied
    // 10 and 15 are not declared as properties, yet their switches exist and stay at 0.
    EXPECT_EQ(b->FindSwitch(10)->value, 0);
    EXPECT_EQ(b->FindSwitch(15)->value, 0);
}

}  // namespace
