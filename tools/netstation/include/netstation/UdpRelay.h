#pragma once
// A seeded UDP relay on loopback between one client and one target: it drops,
// duplicates and reorders datagrams in both directions, so that tests see what
// a real network does to a stream. The client talks to the relay's port; the
// target sees the relay's other socket as the client.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace netstation {

class UdpRelay {
public:
    struct Options {
        double dLoss = 0.0;
        double dDuplicate = 0.0;
        // A held datagram goes out after the next one of its direction.
        double dReorder = 0.0;
        uint32_t ulSeed = 1;
    };
    struct Stats {
        uint64_t ui64Forwarded = 0;
        uint64_t ui64Dropped = 0;
        uint64_t ui64Duplicated = 0;
        uint64_t ui64Reordered = 0;
    };

    UdpRelay(uint16_t usTargetPort, const Options& oOptions);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // The port the client sends to.
    uint16_t GetPort() const { return m_usPort; }
    Stats GetStats();

private:
    struct Held {
        std::vector<uint8_t> bytes;
        int64_t i64Since;
    };
    // What one direction sends next, with one system call: the datagrams'
    // bytes one after the other, and where each ends.
    struct Outgoing {
        std::vector<uint8_t> bytes;
        std::vector<size_t> ends;
    };
    void Run();
    // Takes what waits on one socket, a batch per system call.
    void Drain(int iSocket);
    // Direction 0 goes to the target, 1 to the client.
    void Forward(int iDirection, const uint8_t* pBytes, size_t size);
    void SendOut(int iDirection, const uint8_t* pBytes, size_t size);
    void Flush(int iDirection);
    double Draw();

    // Datagrams taken or sent with one system call, and the room for each.
    static constexpr size_t kBatch = 32;
    static constexpr size_t kDatagramRoom = 65536;

    Options m_oOptions;
    int m_iFront = -1;
    int m_iBack = -1;
    int m_iWake = -1;
    uint16_t m_usPort = 0;
    uint16_t m_usTargetPort;
    uint16_t m_usClientPort = 0;
    std::mt19937 m_oRandom;
    std::optional<Held> m_aHeld[2];
    Outgoing m_aOutgoing[2];
    std::vector<uint8_t> m_vReceived = std::vector<uint8_t>(kBatch * kDatagramRoom);
    std::mutex m_mutex;
    Stats m_oStats;
    std::atomic<bool> m_bStop{false};
    std::thread m_oThread;
};

}  // namespace netstation
