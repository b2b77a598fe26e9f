// Behaviour files cut into groups and tokens and read by both grammars: sound
// files, the sections' order, parameters, shapes and properties, and damaged
// files that load what is sound without reading past the data.
#include <gtest/gtest.h>

#include <functional>

#include "BehaviourFixture.h"
#include "physics/behaviour/TComportement.h"

namespace {

using namespace phytest;
using bhv::GroupText;

// The tokenizer is tested apart from both grammars, as each case pairs a raw text with the exact
// token lists it must give. No group gives an empty result rather than an error.
TEST(BehaviourTextTest, GroupsAndTokens)
{
    struct Case {
        const char* text;
        std::vector<TBehaviourTokens> groups;
    };
    // In the first text with groups, the ")" before any "(" is skipped, and a run of blanks or a
    // tab counts as one separator. In the line-break case "1\r\n2" has nothing left between its
    // digits and becomes "12", while the tab after "y\n" still parts y from z.
    const std::vector<Case> cases = {
        {"no group here", {}},
        {"free ) text (a  b\t c) more text (d)", {{"a", "b", "c"}, {"d"}}},
        // Line breaks are dropped, not turned into separators.
        {"(x 1\r\n2 y\n\tz)", {{"x", "12", "y", "z"}}},
        // An empty group ends the reading.
        {"(a)()(b)", {{"a"}}},
        // A "(" ends the group before it; an unclosed group runs to the end.
        {"(a b (c d) (e", {{"a", "b"}, {"c", "d"}, {"e"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadBehaviourGroups(c.text), c.groups) << c.text;
}

// Over-long input is shortened, not refused, and what follows the cut must still be read.
TEST(BehaviourTextTest, LongGroupsAndTokensAreCut)
{
    // The token alone exceeds its limit. Its surplus characters must neither start a second token
    // nor swallow the "y", hence exactly two tokens.
    const std::string token(1500, 'x');
    auto groups = ReadBehaviourGroups(("(" + token + " y)").c_str());
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0].size(), kBehaviourTokenMax);

    // 1200 times " b" makes the group overrun its own limit while its tokens stay tiny, so only
    // the group cut is at work here.
    std::string group = "(a";
    for (int k = 0; k < 1200; ++k) group += " b";
    groups = ReadBehaviourGroups((group + " z) (next)").c_str());
    ASSERT_EQ(groups.size(), 2u);
    // The "a" takes one character and each " b" two, so the kept text holds 1 + (limit - 1) / 2
    // tokens. A limit of 11, for instance, would keep "a" and five "b", six tokens.
    EXPECT_EQ(groups[0].size(), 1 + (kBehaviourGroupMax - 1) / 2);
    // The "z" lay beyond the cut. The rest of the group is dropped up to the next "(", so "next"
    // is still a group of its own.
    EXPECT_EQ(groups[0].back(), "b");
    EXPECT_EQ(groups[1], TBehaviourTokens{"next"});
}

// A network with the switches 3 and 17 that its preconditions may name.
struct Net {
    // Declared before the two properties because their constructors take its address; members are
    // built in this order.
    TBehaviourNetwork net{nullptr, 30, 0, nullptr};
    TBehaviourProperty three{&net, 3};
    TBehaviourProperty seventeen{&net, 17};

    // The members exist before this body runs, so the conditions "3" and "!17" can be resolved
    // while the groups load.
    explicit Net(const std::string& text) { net.LoadGroups(ReadBehaviourGroups(text.c_str())); }
    // Gives null for an id that was not loaded. The callers here dereference the result at once,
    // so ask only for actions the text is expected to yield.
    TBehaviourAction* Action(int id) const
    {
        for (TBehaviourAction* a : net.actions)
            if (a->id == id) return a;
        return nullptr;
    }
    // The precondition links of an action: +id plain, -id negated.
    std::vector<int> Conditions(int id) const
    {
        std::vector<int> out;
        for (TBehaviourNode* n : Action(id)->inputs) {
            // The cast relies on an action's inputs being links. The sign then comes from the
            // link's dynamic type, so "!17" shows as -17.
            auto* link = static_cast<TBehaviourLink*>(n);
            const bool negated = dynamic_cast<TBehaviourNegatedCondition*>(link) != nullptr;
            out.push_back(negated ? -link->target->id : link->target->id);
        }
        return out;
    }
    // Keeps the order of the network's action list, which lets the cases check file order as well
    // as presence.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const TBehaviourAction* a : net.actions) ids.push_back(a->id);
        return ids;
    }
};

TEST(BehaviourNetworkFileTest, Grammar)
{
    const bhv::Action one{"un", 1, {"3", "!17"}, {"x"}, 0.5f, 0.1f};
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const Net&)> check;
    };
    // Each case checks one rule of the network grammar; the later ones feed it incomplete groups,
    // where the sound parts must still load.
    const std::vector<Case> cases = {
        {"sections in order", bhv::NetworkText({one}),
         [](const Net& n) {
             EXPECT_EQ(n.Ids(), std::vector<int>{1});
             EXPECT_EQ(n.Conditions(1), (std::vector<int>{3, -17}));
             EXPECT_FLOAT_EQ(n.Action(1)->threshold, 0.5f);
             EXPECT_FLOAT_EQ(n.Action(1)->decay, 0.1f);
         }},
        {"activate before the conditions",
         GroupText({"action", "un", "1", ":activate", "0.5", ":condition-list", "3", "!17", ":decay", "0.1"}),
         [](const Net& n) {
             // The sections are read in a fixed order: conditions, activate, decay. A condition
             // list after ":activate" comes too late and is ignored, and the decay behind it stays
             // 0 as well.
             EXPECT_TRUE(n.Conditions(1).empty());
             EXPECT_FLOAT_EQ(n.Action(1)->threshold, 0.5f);
             EXPECT_FLOAT_EQ(n.Action(1)->decay, 0.0f);
         }},
        {"actions in file order, free text and other groups between",
         "comment\r\n" + GroupText({"action", "b", "8"}) + "more ) words\n" + GroupText({"other", "9"}) +
             GroupText({"action", "a", "4", ":condition-list", "3"}),
         [](const Net& n) {
             EXPECT_EQ(n.Ids(), (std::vector<int>{8, 4}));
             EXPECT_EQ(n.Conditions(4), std::vector<int>{3});
         }},
        {"shared links", bhv::NetworkText({{"a", 1, {"3", "3"}, {}, {}, {}}, {"b", 2, {"!3", "3"}, {}, {}, {}}}),
         [](const Net& n) {
             // Four conditions are written but only two links exist, plain 3 and negated 3. A
             // repeated condition adds the same link again to the inputs, and the property lists
             // each link once, so it has two outputs, not four.
             EXPECT_EQ(n.net.links.size(), 2u);
             EXPECT_EQ(n.Action(1)->inputs[0], n.Action(1)->inputs[1]);
             EXPECT_EQ(n.Action(1)->inputs[0], n.Action(2)->inputs[1]);
             EXPECT_EQ(n.three.outputs.size(), 2u);
         }},
        {"six parameters", bhv::NetworkText({}, {"10", "60", "20", "80", "0.7", "95"}),
         [](const Net& n) {
             const TBehaviourNetwork& t = n.net;
             EXPECT_EQ(std::vector<int>({t.p0, t.p1, t.p2, t.p3, t.p5}), std::vector<int>({10, 60, 20, 80, 95}));
             EXPECT_FLOAT_EQ(t.p4, 0.7f);
         }},
        {"one parameter, then a second group of seven",
         GroupText({"parameter", "10"}) + GroupText({"parameter", "1", "2", "3", "4", "5", "6", "7"}),
         [](const Net& n) {
             // The later group overwrites the 10 of the first, and its seventh value is ignored.
             EXPECT_EQ(n.net.p0, 1);
             EXPECT_EQ(n.net.p3, 4);
             EXPECT_FLOAT_EQ(n.net.p4, 5.0f);
             EXPECT_EQ(n.net.p5, 6);
         }},
        {"a lone parameter value", GroupText({"parameter", "10"}),
         [](const Net& n) {
             // Values that are not given keep their defaults, 0 for p1 and 1.0 for p4.
             EXPECT_EQ(n.net.p0, 10);
             EXPECT_EQ(n.net.p1, 0);
             EXPECT_FLOAT_EQ(n.net.p4, 1.0f);
         }},
        {"no group", "just words",
         [](const Net& n) {
             EXPECT_TRUE(n.net.actions.empty());
             EXPECT_FLOAT_EQ(n.net.p4, 1.0f);
         }},
        {"line break inside the id", "(action a 1\r\n2 :activate 0.25)",
         [](const Net& n) {
             EXPECT_EQ(n.Ids(), std::vector<int>{12});
             EXPECT_FLOAT_EQ(n.Action(12)->threshold, 0.25f);
         }},
        {"malformed groups",
         GroupText({"action", "nameonly"}) + GroupText({"action", "a", "2", ":condition-list", "3", "99", "!x",
                                                        ":activate"}) +
             GroupText({"action", "b", "5", ":activate", "0.3", ":decay"}) + "(action c 6 :condition-list !17",
         [](const Net& n) {
             // "nameonly" has no id and makes no action. A keyword without a value leaves its
             // field at 0, and the unclosed last group still loads with its condition.
             EXPECT_EQ(n.Ids(), (std::vector<int>{2, 5, 6}));
             EXPECT_EQ(n.Conditions(2), std::vector<int>{3});  // 99 and "x" name no property
             EXPECT_FLOAT_EQ(n.Action(2)->threshold, 0.0f);
             EXPECT_FLOAT_EQ(n.Action(5)->threshold, 0.3f);
             EXPECT_FLOAT_EQ(n.Action(5)->decay, 0.0f);
             EXPECT_EQ(n.Conditions(6), std::vector<int>{-17});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh network for every case, so that no parameter or link carries over from the one
        // before.
        Net n(c.text);
        c.check(n);
    }
}

using BehaviourPropertyFileTest = BehaviourFiles;

TEST_F(BehaviourPropertyFileTest, ShapesAndProperties)
{
    // The intervals s, t and the second s are sound. The float one, the trapeze with three values
    // and those lacking a shape or a name are not. Property 5 is a float, 6 has no type, and 7
    // names its shape before its type; none of them loads.
    const std::string text =
        // named before it exists: no shape
        GroupText({"property", "1", ":type", "int", ":satisfied", "s"}) +
        GroupText({"interval", "s", ":type", "int", ":shape", "simple", ":values", "0", "30"}) +
        GroupText({"interval", "f", ":type", "float", ":shape", "simple", ":values", "0", "30"}) +
        GroupText({"interval", "t", ":values", "1", ":shape", "trapeze", "junk", ":values", "2", "3", "4", "5",
                   ":type", "int"}) +
        GroupText({"interval", "short", ":type", "int", ":shape", "trapeze", ":values", "1", "2", "3"}) +
        GroupText({"interval", "noshape", ":type", "int", ":values", "1", "2"}) +
        GroupText({"interval", "s", ":type", "int", ":shape", "simple", ":values", "5", "5", ":type"}) +
        GroupText({"interval"}) + GroupText({"property", "2", ":type", "int", ":satisfied", "s"}) +
        GroupText({"property", "3", ":type", "int", ":satisfied", "t"}) +
        GroupText({"property", "4", ":type", "int", ":satisfied", "f"}) +
        GroupText({"property", "5", ":type", "float"}) + GroupText({"property", "6"}) + GroupText({"property"}) +
        GroupText({"property", "7", ":satisfied", "s", ":type", "int"});
    TComportement b(nullptr, Write("script.txt", text).c_str(), nullptr, nullptr);

    // The second "s" is added beside the first rather than replacing it, which gives the order s,
    // t, s.
    ASSERT_EQ(b.shapes.size(), 3u);
    char name[8];
    b.shapes[1]->GetName(name, sizeof name);
    EXPECT_STREQ(name, "t");
    auto* t = dynamic_cast<TBehaviourTrapezeShape*>(b.shapes[1]);
    ASSERT_TRUE(t);
    // Values add up over both ":values" sections: 1 from the first, then 2, 3, 4 from the second.
    // The 5 is surplus and "junk" is skipped.
    EXPECT_EQ(std::vector<int>({t->a, t->b, t->c, t->d}), std::vector<int>({1, 2, 3, 4}));
    // The last "s" (5, 5) wins over the first (0, 30).
    auto* s = dynamic_cast<TBehaviourIntervalShape*>(b.shapes[2]);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->a, 5);

    std::vector<int> ids;
    for (const TBehaviourValueProperty* p : b.properties) ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    // Shapes are looked up when the property is read, so 1 stays without one although "s" follows
    // later. Property 4 has none because the float interval "f" was never made.
    EXPECT_EQ(b.FindProperty(1)->shape, nullptr);
    EXPECT_EQ(b.FindProperty(2)->shape, b.shapes[2]);
    EXPECT_EQ(b.FindProperty(3)->shape, b.shapes[1]);
    EXPECT_EQ(b.FindProperty(4)->shape, nullptr);
    EXPECT_EQ(b.FindProperty(1)->owner, &b.tactical);
    // The networks must hold the very objects FindSwitch returns, not copies, so that a condition
    // sees the value set on the switch. The ids of the two lists do not overlap.
    for (int id : {21, 22, 23, 27, 28, 29, 31, 33, 34, 35, 37})
        EXPECT_EQ(b.tactical.FindChild(id), b.FindSwitch(id)) << id;
    for (int id : {9, 10, 12, 13, 15, 17, 18, 19, 20, 54, 56})
        EXPECT_EQ(b.moduleNetwork.FindChild(id), b.FindSwitch(id)) << id;
}

TEST_F(BehaviourPropertyFileTest, FilesReadThroughTheGame)
{
    // A missing property file still gives the switches; a missing network file
    // leaves its network empty.
    {
        TComportement b(nullptr, "IA\\script.txt", "IA\\none.txt", "IA\\none.txt");
        EXPECT_TRUE(b.properties.empty());
        for (TBehaviourProperty* s : b.switches) ASSERT_NE(s, nullptr);
        EXPECT_TRUE(b.tactical.actions.empty());
        // With no properties or actions loaded, a full perceive and step must still run and set
        // the switches.
        b.Perceive(100, 100, 0, 0, 0, 0, 50, 1, 4, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 25, 1);
        b.Step();
        EXPECT_EQ(b.FindSwitch(37)->value, 1);
    }
    // CR LF files, a NUL byte ending the text.
    const std::string props = Write("script.txt", FullPropertyText());
    // The NUL is appended as a one-character string because a "\0" literal would add nothing.
    // Action b stands behind it and must not load.
    const std::string tact = Write("tact.txt", bhv::NetworkText({{"a", 1, {"3", "!37"}, {}, 0.5f, 0.1f}}) +
                                                   std::string(1, '\0') + GroupText({"action", "b", "2"}));
    const std::string mod = Write("mod.txt", bhv::NetworkText({{"m", 24, {"!13"}, {}, {}, {}}}, {"0", "60"}));
    TComportement b(nullptr, props.c_str(), tact.c_str(), mod.c_str());
    EXPECT_EQ(b.properties.size(), 22u);
    ASSERT_EQ(b.tactical.actions.size(), 1u);
    // Both conditions resolve only if the properties are there before the network is read: 3 comes
    // from the property file, 37 is a built-in switch.
    EXPECT_EQ(b.tactical.actions[0]->inputs.size(), 2u);
    ASSERT_EQ(b.moduleNetwork.actions.size(), 1u);
    EXPECT_EQ(b.moduleNetwork.actions[0]->inputs.size(), 1u);
    EXPECT_EQ(b.moduleNetwork.p1, 60);
}

}  // namespace
