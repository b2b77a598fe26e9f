// station [--port P] [--dir D] [--loss P] [--latency MS] [--jitter MS]
// Runs in directory D (where network.ini is read) with the kit on port P.
// "quit" ends network play and the program; "exit" ends the program through
// the game's shutdown, as the game program does.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "Network/EmulationSettings.h"
#include "Network/NetworkSubsystem.h"
#include "Station.h"
#include "game/main/GameInit.h"
#include "game/pack/PackFileFunctions.h"
#include "netplay/TNetworkManager.h"

namespace station {

namespace {

console::Commands& Commands()
{
    static console::Commands commands;
    return commands;
}

}  // namespace

Emulation gEmulation;

void ApplyEmulation()
{
    netkit::QueuedEmulationSettings* input = netkit::NetworkSubsystem::GetEmulationSettings1();
    if (!gEmulation.enabled || !input) return;
    input->SetLossProbability(gEmulation.loss);
    input->SetLatency(static_cast<uint16_t>(gEmulation.latency));
    input->SetJitter(static_cast<uint16_t>(gEmulation.jitter));
}

CommandRegistration::CommandRegistration(const char* name, Command command) { Commands().Add(name, std::move(command)); }

bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace station

int main(int argc, char** argv)
{
    bool emulate = false;
    double loss = 0;
    int latency = 0, jitter = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--port") netkit::NetworkSubsystem::SetPortNumber(static_cast<uint16_t>(std::atoi(value)));
        else if (option == "--dir" && chdir(value) != 0) return 2;
        else if (option == "--loss") emulate = true, loss = std::atof(value);
        else if (option == "--latency") emulate = true, latency = std::atoi(value);
        else if (option == "--jitter") emulate = true, jitter = std::atoi(value);
    }
    // The emulation records exist once init has started the kit's network.
    // The loss is a setting, so that the kit a failed join starts afresh
    // keeps it; latency and jitter are applied to each kit (ApplyEmulation).
    if (emulate) {
        netkit::NetworkSubsystem::EnableEmulation();
        netkit::NetworkSubsystem::SetEmulatedLoss(loss);
        station::gEmulation = {true, loss, latency, jitter};
    }
    // Files are read as the game reads them: through the pack functions.
    static RwFileFunctions files;
    PackInstallFileFunctions(&files);
    gFileInterface = &files;
    bool shutDown = false;
    console::Commands& commands = station::Commands();
    commands.AddFinal("quit", [](std::istringstream&) {});
    // Ends the way the game program ends: its shutdown, with network play
    // left running by the commands.
    commands.AddFinal("exit", [&shutDown](std::istringstream&) {
        ShutdownGame();
        station::Say("BYE initialised=%u", netplay::TNetworkManager::isInitialized());
        shutDown = true;
    });
    commands.Run(std::cin);
    if (shutDown) return 0;
    if (netplay::TNetworkManager::isInitialized()) netplay::TNetworkManager::terminate();
    station::Say("BYE");
    return 0;
}
