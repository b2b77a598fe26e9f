/*
 * Checks startup, cleanup and the address and name helpers, whose addresses are in network byte
 * order.
 */
#include "platsock/WinSockAddress.h"
#include "platsock/WinSockStartup.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platsock;

TEST(WinSockTest, StartupSucceedsWithoutWork)
{
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // Major and minor version each fill one byte.
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(WinSockTest, DottedAddressesAndNames)
{
    EXPECT_EQ(inet_addr("192.168.0.7"), htonl(0xC0A80007));
    EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
    IN_ADDR address{htonl(0x7F000001)};
    EXPECT_STREQ(inet_ntoa(address), "127.0.0.1");

    HOSTENT* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    uint32_t first;
    std::memcpy(&first, host->h_addr_list[0], 4);
    // The top byte is the first octet, so any 127.x.x.x address passes.
    EXPECT_EQ(ntohl(first) >> 24, 127u);
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_NE(WSAGetLastError(), 0);

    char name[256];
    EXPECT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
}
