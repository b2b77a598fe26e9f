/*
 * Starts and stops the network layer and holds its settings, all of it shared by the whole process
 * rather than kept in the object. The settings live apart from the objects built from them.
 * Setters change them only while the subsystem is not started; the constructor builds the
 * counters, key, encoders and emulation from them and then starts Winsock. The destructor frees
 * those objects but keeps the settings for the next start.
 */
#include "Network/NetworkSubsystem.h"

#include <algorithm>
#include <array>

#include "Network/NetworkErrors.h"
#include "Utility/ErrorTexts.h"
#include "Utility/Trace.h"
#include "platsock/WinSockStartup.h"

namespace netkit {

using namespace platsock;

namespace {

constexpr uint32_t kObjectTraces = 0x10;
constexpr uint32_t kNetworkTraces = 8;

struct Settings {
    uint16_t usPortNumber = 9103;
    uint16_t usMaxRetransmissions = 20;
    uint32_t ulSilenceTimeout = 5000;
    uint32_t ulKeepAliveInterval = 1000;
    uint32_t ulRetransmissionTimeout = 250;
    uint32_t ulRetransmissionDeviation = 0;
    uint16_t usWindowSize = 8;
    uint32_t ulTimerPeriod = 10;
    double dLossRatioThreshold = 0.02;
    bool bUseICMPSocket = true;
    bool bTimeoutsEnabled = true;
    bool bTolerateFaults = false;
    bool bEmulationEnabled = false;
    bool bLimitedBroadcast = false;
    bool bEncryptionEnabled = true;
    bool bEncodingEnabled = true;
    // Zero means not bound to one address: NodeNetwork::Init then uses the machine's host name.
    uint32_t ulBindAddress = 0;
    uint32_t ulProbeAddress = 0;
    double dEmulatedLoss = 0.0;
    // The key is a setting like the others: it outlives a stop and a start,
    // and every station of a session must hold the same bytes.
    std::array<uint8_t, EncryptionKey::DEFAULT_SIZE> aucKey = MakeDefaultKey();

    static std::array<uint8_t, EncryptionKey::DEFAULT_SIZE> MakeDefaultKey()
    {
        std::array<uint8_t, EncryptionKey::DEFAULT_SIZE> key{};
        std::copy_n(EncryptionKey::DEFAULT_KEY, EncryptionKey::DEFAULT_SIZE, key.begin());
        return key;
    }
};

Settings gSettings;

// What the subsystem owns.
struct Owned {
    std::unique_ptr<ErrorTextRegistration> pTexts;
    std::unique_ptr<TransportCounters> pCounters;
    std::unique_ptr<EncryptionKey> pKey;
    std::unique_ptr<EncryptingEncoder> pEncryptingEncoder;
    std::unique_ptr<PacketEncoder> pPacketEncoder;
    std::unique_ptr<QueuedEmulationSettings> pEmulation1;
    std::unique_ptr<EmulationSettings> pEmulation2;
};

Owned gOwned;

}  // namespace

uint32_t NetworkSubsystem::s_ulState = STATE_NOT_STARTED;

// On a Winsock failure the constructor returns normally, with the objects built so far still in
// place and the state still not started. The caller finds the failure in the last error or the
// state, not in an exception. The setters stay usable then, so those for the key and the encoders
// have to deal with existing objects.
NetworkSubsystem::NetworkSubsystem()
{
    NK_TRACE(kObjectTraces, "NetworkSubsystem Created");
    gOwned.pTexts = std::make_unique<ErrorTextRegistration>(SYSTEMERROR_FACILITY_NETWORK, g_apszNetworkErrorTexts,
                                                            g_ulNbNetworkErrorTexts);
    gOwned.pCounters = std::make_unique<TransportCounters>();
    // A key left by a failed start is reused; SetEncryptionKey and ResetSettings have kept it
    // equal to the settings.
    if (!gOwned.pKey) gOwned.pKey = std::make_unique<EncryptionKey>(gSettings.aucKey.data(), EncryptionKey::DEFAULT_SIZE);
    if (gSettings.bEncryptionEnabled) gOwned.pEncryptingEncoder = std::make_unique<EncryptingEncoder>(gOwned.pKey.get());
    if (gSettings.bEncodingEnabled) gOwned.pPacketEncoder = PacketEncoder::Create(PacketEncoder::LZSS);
    // The probability given to SetEmulatedLoss reaches an emulation object only here, and so only
    // with emulation enabled.
    if (gSettings.bEmulationEnabled) {
        gOwned.pEmulation1 = std::make_unique<QueuedEmulationSettings>();
        gOwned.pEmulation1->SetLossProbability(gSettings.dEmulatedLoss);
        gOwned.pEmulation2 = std::make_unique<EmulationSettings>();
    }
    WSADATA oData;
    const int iResult = WSAStartup(MAKEWORD(2, 2), &oData);
    if (iResult != 0) {
        NK_TRACE(kNetworkTraces, "WSAStartup failed with error %d", iResult);
        WSACleanup();
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_WINSOCK_INIT, static_cast<uint32_t>(iResult));
        // Without sockets nothing can run: the subsystem does not count as started.
        return;
    }
    NK_TRACE(kNetworkTraces, "RUNNING WITH WINSOCK %x,%x, MaxSockets = %d", oData.wVersion, oData.wHighVersion,
             static_cast<int>(oData.iMaxSockets));
    s_ulState = STATE_STARTED;
}

NetworkSubsystem::~NetworkSubsystem()
{
    WSACleanup();
    gOwned.pEmulation1.reset();
    gOwned.pEmulation2.reset();
    // The encoder was given the key's address, so it goes before the key.
    gOwned.pEncryptingEncoder.reset();
    gOwned.pKey.reset();
    gOwned.pPacketEncoder.reset();
    gOwned.pCounters.reset();
    gOwned.pTexts.reset();
    s_ulState = STATE_NOT_STARTED;
    NK_TRACE(kObjectTraces, "NetworkSubsystem Deleted");
}

// Sets the last error itself, so a setter can return false at once without reporting the reason
// again.
bool NetworkSubsystem::CheckNotStarted()
{
    if (s_ulState == STATE_NOT_STARTED) return true;
    SystemError::SetLast(0, 0, SYSTEMERROR_NET_ALREADY_INITIALIZED, 0);
    return false;
}

// These report the settings, not the running objects, and may be called in any state: with the
// defaults and before the first start, IsEncryptionEnabled is true while GetEncryptingEncoder is
// still null.
uint16_t NetworkSubsystem::GetPortNumber() { return gSettings.usPortNumber; }
uint16_t NetworkSubsystem::GetMaxRetransmissions() { return gSettings.usMaxRetransmissions; }
uint32_t NetworkSubsystem::GetSilenceTimeout() { return gSettings.ulSilenceTimeout; }
uint32_t NetworkSubsystem::GetKeepAliveInterval() { return gSettings.ulKeepAliveInterval; }
uint32_t NetworkSubsystem::GetRetransmissionTimeout() { return gSettings.ulRetransmissionTimeout; }
uint32_t NetworkSubsystem::GetRetransmissionDeviation() { return gSettings.ulRetransmissionDeviation; }
uint16_t NetworkSubsystem::GetWindowSize() { return gSettings.usWindowSize; }
uint32_t NetworkSubsystem::GetTimerPeriod() { return gSettings.ulTimerPeriod; }
double NetworkSubsystem::GetLossRatioThreshold() { return gSettings.dLossRatioThreshold; }
bool NetworkSubsystem::GetUseICMPSocket() { return gSettings.bUseICMPSocket; }
bool NetworkSubsystem::AreTimeoutsEnabled() { return gSettings.bTimeoutsEnabled; }
bool NetworkSubsystem::GetTolerateFaults() { return gSettings.bTolerateFaults; }
bool NetworkSubsystem::IsEmulationEnabled() { return gSettings.bEmulationEnabled; }
bool NetworkSubsystem::IsLimitedBroadcast() { return gSettings.bLimitedBroadcast; }
bool NetworkSubsystem::IsEncryptionEnabled() { return gSettings.bEncryptionEnabled; }
bool NetworkSubsystem::IsEncodingEnabled() { return gSettings.bEncodingEnabled; }
uint32_t NetworkSubsystem::GetBindAddress() { return gSettings.ulBindAddress; }
uint32_t NetworkSubsystem::GetProbeAddress() { return gSettings.ulProbeAddress; }
double NetworkSubsystem::GetEmulatedLoss() { return gSettings.dEmulatedLoss; }

namespace {
// Returns true so that it can end an && chain. T is deduced from both arguments, so a value whose
// type differs from its field's does not compile instead of being narrowed.
template <class T>
bool Store(T& field, T value)
{
    field = value;
    return true;
}
}  // namespace

// CheckNotStarted comes first in each of these setters, and && skips the store when it fails: on a
// running subsystem SetPortNumber(9200) returns false and the port stays. Values are stored as
// given, without a range check.
bool NetworkSubsystem::SetPortNumber(uint16_t v) { return CheckNotStarted() && Store(gSettings.usPortNumber, v); }
bool NetworkSubsystem::SetMaxRetransmissions(uint16_t v) { return CheckNotStarted() && Store(gSettings.usMaxRetransmissions, v); }
bool NetworkSubsystem::SetSilenceTimeout(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulSilenceTimeout, v); }
bool NetworkSubsystem::SetKeepAliveInterval(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulKeepAliveInterval, v); }
bool NetworkSubsystem::SetRetransmissionTimeout(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulRetransmissionTimeout, v); }
bool NetworkSubsystem::SetRetransmissionDeviation(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulRetransmissionDeviation, v); }
bool NetworkSubsystem::SetWindowSize(uint16_t v) { return CheckNotStarted() && Store(gSettings.usWindowSize, v); }
bool NetworkSubsystem::SetTimerPeriod(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulTimerPeriod, v); }
bool NetworkSubsystem::SetLossRatioThreshold(double v) { return CheckNotStarted() && Store(gSettings.dLossRatioThreshold, v); }
bool NetworkSubsystem::SetUseICMPSocket(bool v) { return CheckNotStarted() && Store(gSettings.bUseICMPSocket, v); }
bool NetworkSubsystem::DisableTimeouts() { return CheckNotStarted() && Store(gSettings.bTimeoutsEnabled, false); }
bool NetworkSubsystem::SetTolerateFaults(bool v) { return CheckNotStarted() && Store(gSettings.bTolerateFaults, v); }
bool NetworkSubsystem::EnableEmulation() { return CheckNotStarted() && Store(gSettings.bEmulationEnabled, true); }
bool NetworkSubsystem::UseLimitedBroadcast() { return CheckNotStarted() && Store(gSettings.bLimitedBroadcast, true); }
bool NetworkSubsystem::EnableEncryption() { return CheckNotStarted() && Store(gSettings.bEncryptionEnabled, true); }
bool NetworkSubsystem::EnableEncoding() { return CheckNotStarted() && Store(gSettings.bEncodingEnabled, true); }
bool NetworkSubsystem::SetBindAddress(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulBindAddress, v); }
bool NetworkSubsystem::SetProbeAddress(uint32_t v) { return CheckNotStarted() && Store(gSettings.ulProbeAddress, v); }

bool NetworkSubsystem::SetEmulatedLoss(double dProbability)
{
    if (!CheckNotStarted()) return false;
    // Written as a negated range so that NaN is refused too: its comparisons are false, which
    // makes the whole condition true.
    if (!(dProbability >= 0.0 && dProbability <= 1.0)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_PARAMETER, 0);
        return false;
    }
    gSettings.dEmulatedLoss = dProbability;
    return true;
}

bool NetworkSubsystem::DisableEncryption()
{
    if (!CheckNotStarted()) return false;
    gSettings.bEncryptionEnabled = false;
    // An encoder can remain from a start that failed, and the next constructor would not clear it
    // with encryption off.
    gOwned.pEncryptingEncoder.reset();
    return true;
}

bool NetworkSubsystem::DisableEncoding()
{
    if (!CheckNotStarted()) return false;
    gSettings.bEncodingEnabled = false;
    // Drops an encoder placed by SetEncoderKind as well; the constructor leaves this pointer alone
    // when encoding is off, so GetPacketEncoder would go on returning it.
    gOwned.pPacketEncoder.reset();
    return true;
}

bool NetworkSubsystem::SetEncoderKind(uint32_t ulKind)
{
    if (!CheckNotStarted()) return false;
    // Create the new encoder before giving up the old one, so that a refused kind leaves the
    // present one in place.
    std::unique_ptr<PacketEncoder> pEncoder = PacketEncoder::Create(ulKind);
    if (!pEncoder) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_PARAMETER, 0);
        return false;
    }
    gOwned.pPacketEncoder = std::move(pEncoder);
    return true;
}

// Expects DEFAULT_SIZE bytes: the array parameter is really a pointer, so the length cannot be
// checked here. The settings keep a copy for later starts.
bool NetworkSubsystem::SetEncryptionKey(const uint8_t aucKey[EncryptionKey::DEFAULT_SIZE])
{
    if (!CheckNotStarted()) return false;
    std::copy_n(aucKey, EncryptionKey::DEFAULT_SIZE, gSettings.aucKey.begin());
    // An existing key is changed in place, not replaced, since an encoder may have been given its
    // address.
    if (gOwned.pKey) gOwned.pKey->Set(aucKey, EncryptionKey::DEFAULT_SIZE);
    return true;
}

// Also puts the default key back, both in the settings and in a key object left from a failed
// start.
bool NetworkSubsystem::ResetSettings()
{
    if (!CheckNotStarted()) return false;
    gSettings = Settings{};
    if (gOwned.pKey) gOwned.pKey->Set(gSettings.aucKey.data(), EncryptionKey::DEFAULT_SIZE);
    return true;
}

// These pointers stay owned by the subsystem and can be null, for example when a feature is off or
// nothing has been started. They must not be used after the destructor has run.
ScramblingEncoder* NetworkSubsystem::GetEncryptingEncoder() { return gOwned.pEncryptingEncoder.get(); }
PacketEncoder* NetworkSubsystem::GetPacketEncoder() { return gOwned.pPacketEncoder.get(); }
TransportCounters* NetworkSubsystem::GetTransportCounters() { return gOwned.pCounters.get(); }
QueuedEmulationSettings* NetworkSubsystem::GetEmulationSettings1() { return gOwned.pEmulation1.get(); }
EmulationSettings* NetworkSubsystem::GetEmulationSettings2() { return gOwned.pEmulation2.get(); }
const EncryptionKey* NetworkSubsystem::GetEncryptionKey() { return gOwned.pKey.get(); }

}  // namespace netkit
