#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "Network/AsyncIOContext.h"
#include "Network/Datagram.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "Network/Socket.h"
#include "Utility/EventHandler.h"
#include "Utility/Platform.h"
#include "Utility/Stopwatch.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

constexpr uint32_t kDiscoveryTraces = 8;
// Answers are awaited in steps of this; the collection ends after the first
// silent step past the quiet time.
constexpr uint32_t kWaitStepMs = 100;
constexpr uint32_t kQuietMs = 500;
// The probe goes again at these times within the quiet time, so that one
// lost probe or answer does not hide a session; a host that answers more
// than one is listed once.
constexpr uint32_t kProbeAtMs[] = {0, 150, 300};
// Stations that keep answering cannot hold the caller longer than this, nor
// fill the list beyond the count.
constexpr uint32_t kCollectionLimitMs = 3000;
constexpr size_t kMaxSessions = 256;
constexpr uint32_t kReceiveSize = 8192;
constexpr uint32_t kLoopbackAddress = 0x7F000001;

// Keeps the session as a network interface reported it rather than through
// the loop-back interface.
void RemoveLoopbackDoubles(NetworkSignatureList& oList)
{
    for (auto it = oList.begin(); it != oList.end();) {
        NetworkSignature* pSignature = *it;
        bool bDouble = false;
        if (pSignature->GetHostAddress() == kLoopbackAddress) {
            for (NetworkSignature* pOther : oList)
                if (pOther != pSignature && std::strcmp(pOther->GetTitle(), pSignature->GetTitle()) == 0 &&
                    std::strcmp(pOther->GetGameName(), pSignature->GetGameName()) == 0) {
                    bDouble = true;
                    break;
                }
        }
        if (bDouble) {
            delete pSignature;
            it = oList.erase(it);
        } else {
            ++it;
        }
    }
}

// A host answers each probe it hears.
bool Listed(const NetworkSignatureList& oList, const InetAddress& oSource)
{
    return std::any_of(oList.begin(), oList.end(), [&](const NetworkSignature* pSignature) {
        return pSignature->GetHostAddress() == oSource.GetAddress() && pSignature->GetHostPort() == oSource.GetPort();
    });
}

// One answer: a probe packet whose payload is a signature.
void TakeAnswer(Buffer& oDatagram, const InetAddress& oSource, bool bSameTitleOnly, NetworkSignatureList& oList)
{
    PacketIn* pPacket = ParseDatagram(oDatagram, oSource, 0);
    if (!pPacket) return;
    if (pPacket->GetType() == PROBE && pPacket->GetPayload()) {
        Message oMessage(*pPacket->GetPayload());
        NK_TRACE(kDiscoveryTraces, "Creating new network signature");
        auto pSignature = std::make_unique<NetworkSignature>();
        if (pSignature->Read(oMessage)) {
            pSignature->SetHostAddress(oSource.GetAddress());
            pSignature->SetHostPort(oSource.GetPort());
            const NetworkSignature* pLocal = NetworkSignature::GetInstance();
            if (bSameTitleOnly && pLocal && std::strcmp(pSignature->GetTitle(), pLocal->GetTitle()) != 0) {
                pSignature.reset();
            } else if (!Listed(oList, oSource)) {
                NK_TRACE(kDiscoveryTraces, "Adding Network signature");
                oList.push_back(pSignature.release());
            }
        }
    }
    pPacket->Release();
}

}  // namespace

uint32_t SessionDiscovery(NetworkSignatureList& oList, bool bSameTitleOnly, uint16_t usPort)
{
    // What a pending operation writes to is made before the socket, so that
    // closing the socket on the way out aborts it while they still exist.
    InetAddress oLocal(NetworkSubsystem::GetBindAddress(), 0);
    InetAddress oSource;
    EventHandler oEvents(2);
    // The receive's and the probes' own, so that a probe sent again leaves
    // the pending receive alone.
    AsyncIOContext oContext;
    oContext.SetEvent(oEvents.AddEvent(0));
    AsyncIOContext oSendContext;
    oSendContext.SetEvent(oEvents.AddEvent(1));
    Buffer oProbeDatagram(Packet::MAX_TOTAL_LENGTH);
    Buffer oDatagram(kReceiveSize);
    Socket oSocket(Socket::PROTOCOL_UDP);
    NK_TRACE(kDiscoveryTraces, "Scanning Interfaces . . .");
    if (!oSocket.Create() || !oSocket.Bind(oLocal) || !oSocket.SetBroadcast(true)) {
        SystemError::SignalLast(0);
        return 0;
    }

    PacketOut oProbe(PROBE);
    BuildDatagram(oProbe, oProbeDatagram);
    const auto SendProbe = [&] {
        uint32_t ulSent = 0;
        const uint32_t ulError = oSocket.Broadcast(oProbeDatagram, usPort, ulSent, oSendContext);
        if (ulError) NK_TRACE(kDiscoveryTraces, "Broadcast failed with error %x", static_cast<unsigned>(ulError));
        return ulError == 0;
    };
    if (!SendProbe()) return 0;
    Stopwatch oStopwatch;
    oStopwatch.Start();
    size_t nProbes = 1;
    // The wait until the next probe is due, a step at the most.
    const auto NextStep = [&] {
        if (nProbes == std::size(kProbeAtMs)) return kWaitStepMs;
        const uint32_t ulElapsed = oStopwatch.GetElapsed();
        return ulElapsed >= kProbeAtMs[nProbes] ? 0 : std::min(kWaitStepMs, kProbeAtMs[nProbes] - ulElapsed);
    };

    uint32_t ulBytes = 0;
    bool bPending = false;
    while (oStopwatch.GetElapsed() < kCollectionLimitMs && oList.size() < kMaxSessions) {
        // A probe sent again that fails leaves the answers to the others.
        if (nProbes < std::size(kProbeAtMs) && oStopwatch.GetElapsed() >= kProbeAtMs[nProbes]) {
            SendProbe();
            ++nProbes;
        }
        if (!bPending) {
            oContext.Reset();
            oDatagram.Clear();
            if (oSocket.RecvFrom(oDatagram, oSource, ulBytes, oContext) != 0) {
                // A reception that cannot start is tried again after a step.
                Platform::Sleep(NextStep());
                if (oStopwatch.GetElapsed() > kQuietMs) break;
                continue;
            }
            bPending = true;
        }
        uint32_t ulError = 0;
        if (!oSocket.Wait(oContext, NextStep(), ulError)) {
            if (oStopwatch.GetElapsed() > kQuietMs) break;
            continue;
        }
        bPending = false;
        // A failed reception is skipped; the next one starts at once.
        if (ulError != 0) continue;
        oDatagram.SetContentSize(oContext.GetBytes());
        NK_TRACE(kDiscoveryTraces, "Got something of %d bytes", static_cast<int>(oContext.GetBytes()));
        TakeAnswer(oDatagram, oSource, bSameTitleOnly, oList);
    }

    RemoveLoopbackDoubles(oList);
    NK_TRACE(kDiscoveryTraces, "Closing broadcast socket");
    oSocket.Close();
    return static_cast<uint32_t>(oList.size());
}

}  // namespace netkit
