// Reliable 64-byte messages between two processes on loopback, through the
// seeded relay at 0 % and 5 % loss: the kit's channel (the netstation program)
// side by side with ENet. Each run reports messages per second and the echo
// round trip's p50 and p99; "pipelined" keeps 64 messages unanswered (both
// senders let the next message go as each echo comes back), "ping-pong" one.
// This program is also ENet's two stations:
//   netkit_transport_bench --enet-echo            echoes, then leaves with its peer
//   netkit_transport_bench --enet-send PORT N K   sends N messages, K unanswered at most
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "netstation/UdpRelay.h"

namespace {

// Used by the ENet sender and passed to the kit's station as --size, so both transports carry
// equal payloads. EnetSend stores a 4-byte number in front, so it cannot go below 4.
constexpr size_t kMessageSize = 64;

// Microseconds on the steady clock, which never runs backwards. Only differences between two
// readings in the same process are used.
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The receiving station: it prints its port for RunPair, returns each message to its sender and
// ends when its peer disconnects. Exit code 2 means that no host could be created.
int EnetEcho()
{
    enet_initialize();
    // Port 0 lets the system choose a free port; the call after the creation reads back which one
    // it was.
    ENetAddress address{ENET_HOST_ANY, 0};
    ENetHost* pHost = enet_host_create(&address, 4, 1, 0, 0);
    if (!pHost) return 2;
    enet_socket_get_address(pHost->socket, &address);
    std::printf("listening port=%u\n", address.port);
    // Standard output is a pipe here and so is buffered. Without the flush RunPair would wait for
    // the port line while this station waits for a peer.
    std::fflush(stdout);
    bool bConnected = false;
    for (;;) {
        ENetEvent event;
        // Zero means that 100 ms passed without an event and a negative value is an error; both go
        // back to waiting.
        if (enet_host_service(pHost, &event, 100) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) bConnected = true;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            // The echo is a new packet with its own copy of the data, handed to ENet for sending.
            // The received packet still belongs to this program and is destroyed below.
            enet_peer_send(event.peer, 0,
                           enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
            enet_packet_destroy(event.packet);
            // Sends the echo at once instead of at the next service call, which keeps that delay
            // out of the measured round trip.
            enet_host_flush(pHost);
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && bConnected) break;
    }
    enet_host_destroy(pHost);
    enet_deinitialize();
    return 0;
}

// Sends numbered messages, keeps at most ulInflight of them unanswered and prints one result line
// for RunPair. It returns 2 without a connection and 1 after a wrong echo. A connection lost
// midway can still return 0 with ok=0 in the line, so the caller checks both.
int EnetSend(uint16_t usPort, uint32_t ulCount, uint32_t ulInflight)
{
    enet_initialize();
    ENetHost* pHost = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = usPort;
    ENetPeer* pPeer = enet_host_connect(pHost, &address, 1, 0);
    ENetEvent event;
    if (enet_host_service(pHost, &event, 5000) <= 0 || event.type != ENET_EVENT_TYPE_CONNECT) return 2;
    // Message numbers start at 1, so index 0 stays unused and the vector needs one more place.
    std::vector<int64_t> sendTimes(ulCount + 1);
    std::vector<int64_t> latencies;
    latencies.reserve(ulCount);
    uint32_t ulSent = 0, ulEchoed = 0, ulErrors = 0;
    const int64_t i64Start = NowUs();
    while (ulEchoed < ulCount) {
        // The window: with 64 allowed, 64 messages leave at the start and each echo lets one more
        // go. With 1 allowed, this becomes ping-pong.
        while (ulSent < ulCount && ulSent - ulEchoed < ulInflight) {
            uint8_t payload[kMessageSize] = {};
            ++ulSent;
            std::memcpy(payload, &ulSent, 4);
            // Taken before the message is queued; the flush after the loop puts it on the wire, so
            // time spent waiting in the queue counts as latency.
            sendTimes[ulSent] = NowUs();
            enet_peer_send(pPeer, 0, enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE));
        }
        enet_host_flush(pHost);
        // The short wait also gives ENet its chance to resend lost packets; with no event the
        // window is simply tested again.
        if (enet_host_service(pHost, &event, 1) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            uint32_t ulNumber = 0;
            // An echo of the wrong size leaves the number at 0, which no sent message has. It then
            // counts as an error and adds no latency.
            if (event.packet->dataLength == kMessageSize) std::memcpy(&ulNumber, event.packet->data, 4);
            // A reliable channel delivers in order, so the number must be one above the echoes
            // counted so far: after 1 echo, number 3 is an error.
            if (ulNumber != ulEchoed + 1) ++ulErrors;
            ++ulEchoed;
            // The range test keeps a damaged number from indexing outside sendTimes.
            if (ulNumber >= 1 && ulNumber <= ulCount) latencies.push_back(NowUs() - sendTimes[ulNumber]);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            break;
        }
    }
    const double dSeconds = static_cast<double>(NowUs() - i64Start) / 1e6;
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted vector and rounds the index down: of 2000 latencies, p50 is index 999 and
    // p99 is index 1979. An empty vector gives 0.
    auto percentile = [&](double dShare) {
        return latencies.empty() ? 0 : latencies[static_cast<size_t>(dShare * static_cast<double>(latencies.size() - 1))];
    };
    // RunPair looks these fields up by name, so the names must match there and in the output of
    // the kit's station.
    std::printf("result ok=%d echoed=%u msgs_per_s=%.1f p50_us=%lld p99_us=%lld\n", ulErrors == 0 && ulEchoed == ulCount,
                ulEchoed, ulEchoed / dSeconds, static_cast<long long>(percentile(0.5)),
                static_cast<long long>(percentile(0.99)));
    std::fflush(stdout);
    enet_peer_disconnect(pPeer, 0);
    // The disconnect is sent while the host is serviced. Leaving at once could keep it from the
    // echo station, which waits for that event to end.
    while (enet_host_service(pHost, &event, 1000) > 0)
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
    enet_host_destroy(pHost);
    enet_deinitialize();
    return ulErrors == 0 ? 0 : 1;
}

// Splits a line into its name=value words and skips the others: "result ok=1 echoed=2000" gives ok
// and echoed. A repeated name keeps its last value.
std::map<std::string, std::string> Fields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        if (const size_t equals = word.find('='); equals != std::string::npos)
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    return fields;
}

// The first line of a command's output that starts with the prefix.
std::string FirstLine(FILE* pOutput, const char* szPrefix)
{
    char line[2048];
    while (std::fgets(line, sizeof line, pOutput))
        if (std::strncmp(line, szPrefix, std::strlen(szPrefix)) == 0) return line;
    // Reached when the output ends without a match; Fields then returns an empty map.
    return {};
}

// Path of this executable, set in main before any benchmark runs, so that RunPair can start it
// again as an ENet station.
std::string g_sSelf;

enum Transport { KIT = 0, ENET = 1 };

// The kit's station program; KV_NETSTATION names another build of it, so that
// two builds can be compared in one run beside the same ENet.
std::string StationProgram()
{
    const char* szProgram = std::getenv("KV_NETSTATION");
    return szProgram && *szProgram ? szProgram : NETSTATION_PROGRAM;
}

// One run: an echoing station, the relay and a sending station.
void RunPair(benchmark::State& state, Transport eTransport, double dLoss, uint32_t ulCount, uint32_t ulInflight)
{
    for (auto _ : state) {
        const std::string echoCommand =
            eTransport == KIT ? StationProgram() + " listen 0 --peers 1" : g_sSelf + " --enet-echo";
        FILE* pEcho = popen(echoCommand.c_str(), "r");
        // The echo station must be running first, because the relay needs its port. With no such
        // line the lookup yields an empty string and the port becomes 0.
        const uint16_t usPort = static_cast<uint16_t>(std::atoi(Fields(FirstLine(pEcho, "listening"))["port"].c_str()));
        netstation::UdpRelay relay(usPort, {dLoss, 0.0, 0.0, 42});
        // The sender gets the relay's port, not the echo station's, so its traffic passes through
        // the simulated loss.
        const std::string port = std::to_string(relay.GetPort());
        const std::string sendCommand =
            eTransport == KIT ? StationProgram() + " connect 127.0.0.1:" + port + " --send " +
                                    std::to_string(ulCount) + " --size " + std::to_string(kMessageSize) +
                                    " --inflight " + std::to_string(ulInflight)
                              : g_sSelf + " --enet-send " + port + " " + std::to_string(ulCount) + " " +
                                    std::to_string(ulInflight);
        FILE* pSend = popen(sendCommand.c_str(), "r");
        const auto fields = Fields(FirstLine(pSend, "result"));
        // pclose waits for the process to end. The sender comes first, since its disconnect is
        // what lets the echo station leave.
        const int iSendExit = pclose(pSend);
        pclose(pEcho);
        // The count test stands before at(), which throws when the field is absent.
        if (iSendExit != 0 || fields.count("ok") == 0 || fields.at("ok") != "1") {
            state.SkipWithError("the run failed");
            return;
        }
        const double dRate = std::atof(fields.at("msgs_per_s").c_str());
        // The time comes from the sender's own rate, so starting processes and connecting are left
        // out: 20000 messages at 40000 per second give 0.5 s. The lower bound avoids a division by
        // zero.
        state.SetIterationTime(ulCount / std::max(dRate, 1e-9));
        state.counters["msgs_per_s"] = dRate;
        state.counters["p50_us"] = std::atof(fields.at("p50_us").c_str());
        state.counters["p99_us"] = std::atof(fields.at("p99_us").c_str());
    }
}

void Register()
{
    struct Case {
        const char* szName;
        uint32_t ulInflight;
        double dLoss;
        uint32_t ulCount;
    };
    const Case cases[] = {
        {"pipelined/loss:0%", 64, 0.0, 20000},
        {"pipelined/loss:5%", 64, 0.05, 10000},
        {"ping-pong/loss:0%", 1, 0.0, 2000},
        {"ping-pong/loss:5%", 1, 0.05, 1000},
    };
    // The transport is the inner loop, so the kit and ENet run directly after each other for each
    // case.
    for (const Case& oCase : cases)
        for (Transport eTransport : {KIT, ENET}) {
            const std::string name = std::string(eTransport == KIT ? "Kit/" : "ENet/") + oCase.szName;
            // The lambda runs after Register has returned, so it captures the case and the
            // transport by value.
            benchmark::RegisterBenchmark(name.c_str(),
                                         [oCase, eTransport](benchmark::State& state) {
                                             RunPair(state, eTransport, oCase.dLoss, oCase.ulCount, oCase.ulInflight);
                                         })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    // The station roles are handled before the benchmark library starts, so a child process does
    // its one job and runs no benchmarks.
    if (argc >= 2 && std::strcmp(argv[1], "--enet-echo") == 0) return EnetEcho();
    if (argc >= 5 && std::strcmp(argv[1], "--enet-send") == 0)
        return EnetSend(static_cast<uint16_t>(std::atoi(argv[2])), static_cast<uint32_t>(std::atoi(argv[3])),
                        static_cast<uint32_t>(std::atoi(argv[4])));
    char szSelf[4096];
    const ssize_t length = readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    // readlink writes no terminating zero, so the length it returns sets the string's end; a
    // failure leaves the path empty.
    g_sSelf.assign(szSelf, length > 0 ? static_cast<size_t>(length) : 0);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
