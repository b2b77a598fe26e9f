#pragma once
// What the behaviour suites share: a scratch folder the game's file interface
// reads from, behaviour files written there by the behaviour writer, and the
// property file of a full behaviour (every value property the pilot feeds).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "behaviourwriter/BehaviourWriter.h"

namespace phytest {

// Writes IA/<name> with CR LF line ends; the game's path for it.
inline std::string WriteBehaviour(const std::string& name, const std::string& text)
{
    EXPECT_TRUE(bhv::SaveBehaviourText("IA/" + name, text));
    return "IA\\" + name;
}

class BehaviourFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.Made());
        std::filesystem::create_directory("IA");
    }
    static std::string Write(const std::string& name, const std::string& text) { return WriteBehaviour(name, text); }

    ScratchFolder scratch_{"kv_bhv_"};
};

// The value properties a behaviour binds, with shapes that make each satisfied
// over a range: bonus rates from 50, life and energy low (below 40), gaps close
// (1 to 79), deviation large.
inline std::string FullPropertyText()
{
    std::vector<bhv::Property> props;
    for (int id : {3, 5, 6, 7, 8, 51, 52, 53, 59}) props.push_back({id, "rate"});
    for (int id : {9, 10, 12, 13, 15, 17}) props.push_back({id, "low"});
    for (int id : {18, 20, 54, 56}) props.push_back({id, "close"});
    for (int id : {19, 57}) props.push_back({id, ""});
    props.push_back({55, "wide"});
    return bhv::PropertyText({{"rate", "simple", {50, 100}},
                              {"low", "trapeze", {0, 0, 20, 40}},
                              {"close", "simple", {1, 79}},
                              {"wide", "simple", {5, 1000}}},
                             props);
}

}  // namespace phytest
