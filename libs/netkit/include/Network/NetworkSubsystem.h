#pragma once
// The process-wide network layer: starts and stops the sockets, owns the
// encoders, the transport counters and the emulation settings, and keeps the
// network settings, which may change only while the subsystem is not started.
#include <cstdint>
#include <memory>

#include "Network/EmulationSettings.h"
#include "Network/Encoders.h"
#include "Network/TransportCounters.h"
#include "Utility/SystemError.h"

namespace netkit {

class NetworkSubsystem {
public:
    static constexpr uint32_t STATE_NOT_STARTED = 1;
    static constexpr uint32_t STATE_STARTED = 2;

    // Starting and stopping.
    NetworkSubsystem();
    ~NetworkSubsystem();
    NetworkSubsystem(const NetworkSubsystem&) = delete;
    NetworkSubsystem& operator=(const NetworkSubsystem&) = delete;

    static bool IsStarted() { return s_ulState == STATE_STARTED; }

    static uint16_t GetPortNumber();
    static uint16_t GetMaxRetransmissions();
    static uint32_t GetSilenceTimeout();
    static uint32_t GetKeepAliveInterval();
    static uint32_t GetRetransmissionTimeout();
    static uint32_t GetRetransmissionDeviation();
    static uint16_t GetWindowSize();
    static uint32_t GetTimerPeriod();
    static double GetLossRatioThreshold();
    static bool GetUseICMPSocket();
    static bool AreTimeoutsEnabled();
    static bool GetTolerateFaults();
    static bool IsEmulationEnabled();
    static bool IsLimitedBroadcast();
    static bool IsEncryptionEnabled();
    static bool IsEncodingEnabled();
    // The local address every socket of the kit binds, host byte order; 0
    // binds any address. Stations that share one machine and the kit's port
    // each take an address of their own (127.0.0.x on loopback).
    static uint32_t GetBindAddress();
    // Where session discovery sends its probe, host byte order; 0 broadcasts
    // it. A host probed directly answers as it does a broadcast.
    static uint32_t GetProbeAddress();
    // The share of received datagrams the emulating input link drops from
    // the start, when emulation is enabled.
    static double GetEmulatedLoss();

    // Every setter fails with "Illegal operation, network subsystem is already
    // initialized" once started.
    static bool SetPortNumber(uint16_t usPort);
    static bool SetMaxRetransmissions(uint16_t usCount);
    static bool SetSilenceTimeout(uint32_t ulMs);
    static bool SetKeepAliveInterval(uint32_t ulMs);
    static bool SetRetransmissionTimeout(uint32_t ulMs);
    static bool SetRetransmissionDeviation(uint32_t ulDeviation);
    static bool SetWindowSize(uint16_t usPackets);
    static bool SetTimerPeriod(uint32_t ulMs);
    static bool SetLossRatioThreshold(double dRatio);
    static bool SetUseICMPSocket(bool bUse);
    static bool DisableTimeouts();
    static bool SetTolerateFaults(bool bTolerate);
    static bool EnableEmulation();
    static bool UseLimitedBroadcast();
    static bool EnableEncryption();
    static bool DisableEncryption();
    static bool EnableEncoding();
    static bool SetBindAddress(uint32_t ulHostAddress);
    static bool SetProbeAddress(uint32_t ulHostAddress);
    static bool SetEmulatedLoss(double dProbability);
    static bool DisableEncoding();
    // 1 LZSS, 2 run-and-match, 3 splay tree; the start installs kind 1.
    static bool SetEncoderKind(uint32_t ulKind);
    // The five key bytes every station of a session must share: a setting,
    // kept across stops and starts, whose default is the built-in key.
    static bool SetEncryptionKey(const uint8_t aucKey[EncryptionKey::DEFAULT_SIZE]);
    static bool ResetSettings();

    static ScramblingEncoder* GetEncryptingEncoder();
    static PacketEncoder* GetPacketEncoder();
    static TransportCounters* GetTransportCounters();
    static QueuedEmulationSettings* GetEmulationSettings1();
    static EmulationSettings* GetEmulationSettings2();
    static const EncryptionKey* GetEncryptionKey();

private:
    static bool CheckNotStarted();
    static uint32_t s_ulState;
};

}  // namespace netkit
