#include <cstring>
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
            } else {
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
    EventHandler oEvents(1);
    AsyncIOContext oContext;
    oContext.SetEvent(oEvents.AddEvent(0));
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
    uint32_t ulBytes = 0;
    if (const uint32_t ulError = oSocket.Broadcast(oProbeDatagram, usPort, ulBytes, oContext)) {
        NK_TRACE(kDiscoveryTraces, "Broadcast failed with error %x", static_cast<unsigned>(ulError));
        return 0;
    }
    Stopwatch oStopwatch;
    oStopwatch.Start();

    bool bPending = false;
    while (oStopwatch.GetElapsed() < kCollectionLimitMs && oList.size() < kMaxSessions) {
        if (!bPending) {
            oContext.Reset();
            oDatagram.Clear();
            if (oSocket.RecvFrom(oDatagram, oSource, ulBytes, oContext) != 0) {
                // A reception that cannot start is tried again after a step.
                Platform::Sleep(kWaitStepMs);
                if (oStopwatch.GetElapsed() > kQuietMs) break;
                continue;
            }
            bPending = true;
        }
        uint32_t ulError = 0;
        if (!oSocket.Wait(oContext, kWaitStepMs, ulError)) {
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
