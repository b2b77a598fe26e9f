// Races side by side never share loop-back addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SubnetClaim.h"

using netrace::SubnetClaim;

namespace {

// Subnets no race test uses, and a port of their own.
constexpr int kFirst = 240;
constexpr uint16_t kPort = 9193;

TEST(SubnetClaim, ARaceSkipsTheAddressesAnotherHoldsAndTakesThemOnceFree)
{
    {
        const SubnetClaim first(kFirst, 4, kPort);
        ASSERT_EQ(first.Subnet(), kFirst);
        const SubnetClaim second(kFirst, 4, kPort);
        EXPECT_EQ(second.Subnet(), kFirst + 1) << "a subnet claimed by another race";
    }
    EXPECT_EQ(SubnetClaim(kFirst, 4, kPort).Subnet(), kFirst) << "given back with its claim";

    // A station's port taken by a process outside any claim (a station left
    // running by a killed run): its subnet is skipped.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(kFirst) << 8 | 3u);
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(SubnetClaim(kFirst, 4, kPort).Subnet(), kFirst + 1);
    EXPECT_EQ(SubnetClaim(kFirst, 2, kPort).Subnet(), kFirst) << "two stations stop short of .3";
    close(s);

    EXPECT_EQ(SubnetClaim(255, 4, kPort).Subnet(), -1);
}

}  // namespace
