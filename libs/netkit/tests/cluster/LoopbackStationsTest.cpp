// Stations that share one machine and the kit's port, each bound to a
// loop-back address of its own, found by a probe sent to the host directly.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

std::unique_ptr<NodeProcess> Station(std::vector<std::string> args)
{
    return std::make_unique<NodeProcess>(args);
}

}  // namespace

TEST(LoopbackStations, ShareThePortAndAreFoundAndJoinedAtTheirOwnAddresses)
{
    const std::string port = std::to_string(NextPort());
    // Two hosts on one port: each holds it on its own address.
    auto pAlpha = Station({"primary", port, "--bind", "127.0.0.2", "--name", "Alpha", "--extra", "one"});
    auto pBeta = Station({"primary", port, "--bind", "127.0.0.3", "--name", "Beta", "--extra", "two"});
    ASSERT_NE(pAlpha->Take("READY"), "");
    ASSERT_NE(pBeta->Take("READY"), "");

    // Each probe reaches one host only, and the answer names the address it came from.
    for (const auto& [address, name, extra] : {std::tuple{"127.0.0.2", "Alpha", "one"},
                                                std::tuple{"127.0.0.3", "Beta", "two"}}) {
        auto pScan = Station({"discover", port, "--bind", "127.0.0.4", "--probe", address});
        const std::string session = pScan->Take("SESSION");
        EXPECT_EQ(Field(session, "name"), name);
        EXPECT_EQ(Field(session, "host"), address);
        EXPECT_EQ(Field(session, "port"), port);
        EXPECT_EQ(Field(session, "extra"), extra);
        EXPECT_EQ(pScan->Take("FOUND"), "FOUND 1");
    }

    // A joiner bound to a third address is reached there by the host: both
    // see the two members, and a user message crosses each way.
    auto pJoiner = Station({"join", "127.0.0.2", port, "--bind", "127.0.0.4"});
    EXPECT_EQ(Number(pJoiner->Take("READY"), "nodes"), 2u);
    EXPECT_EQ(Field(pAlpha->Ask("members", "MEMBERS"), "ids"), "1,2");
    EXPECT_EQ(Field(pJoiner->Ask("members", "MEMBERS"), "ids"), "1,2");
    EXPECT_EQ(Field(pAlpha->Ask("send 2 64", "SENT"), "ok"), "1");
    EXPECT_EQ(Field(pJoiner->Take("MSG"), "whole"), "1");
    EXPECT_EQ(Field(pJoiner->Ask("send 1 64", "SENT"), "ok"), "1");
    EXPECT_EQ(Field(pAlpha->Take("MSG"), "whole"), "1");
    // The other host was left alone.
    EXPECT_EQ(Field(pBeta->Ask("members", "MEMBERS"), "ids"), "1");
}

TEST(LoopbackStations, AProbeToAnAddressWithoutAHostFindsNothing)
{
    auto pScan = Station({"discover", std::to_string(NextPort()), "--bind", "127.0.0.4", "--probe", "127.0.0.5"});
    EXPECT_EQ(pScan->Take("FOUND"), "FOUND 0");
}
