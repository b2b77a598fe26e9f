// A game server or game client in a process of its own, for the tests that run
// host and players apart: commands on standard input, listener calls printed
// one a line on standard output. Ends, stopping what it runs, when its input ends.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "PeerDriver.h"

int main()
{
    std::mutex outputLock;
    quro_ipd::test::PeerDriver driver([&](const std::string& line) {
        std::lock_guard lock(outputLock);
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    });
    std::string line;
    while (std::getline(std::cin, line))
        if (!driver.Command(line)) std::fprintf(stderr, "inetplay_peer: unknown command: %s\n", line.c_str());
    return 0;
}
