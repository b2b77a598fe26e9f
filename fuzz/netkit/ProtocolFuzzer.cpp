// The update channel's protocol on a live store: each record of the input is
// one message body, handed to the protocol as received from a peer (flag bit
// 0: from an address no peer sends from, where it waits in the bounded hold
// for a station that never joins; bit 1: from station 5, a member
// that masters the seeds' objects; neither: as dispatched locally, from this
// station, a member that masters none of them).
#include <cstdint>
#include <memory>

#include "FuzzRecords.h"
#include "LiveStore.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;

namespace {
// The seeds' objects have IDs below it.
constexpr uint32_t kLastGrantedID = 1000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LiveStore* s_pLive = [] {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        // Kept for the whole run: the node's threads outlive each input.
        return new LiveStore(static_cast<uint16_t>(23000 + getpid() % 2000));
    }();
    static const InetAddress s_oStranger(0x7F000001, 9);
    static const InetAddress* s_pMember = [] {
        const InetAddress* pMember = s_pLive->AddPeerStation(StationHandle(5));
        // The objects it masters were given their IDs.
        s_pLive->GrantIDs(StationHandle(5), kLastGrantedID);
        return pMember;
    }();
    for (const fuzz::Record& record : fuzz::SplitRecords(data, size)) {
        const InetAddress* pSource = (record.ucFlags & 1) ? &s_oStranger : (record.ucFlags & 2) ? s_pMember : nullptr;
        s_pLive->ReceiveBytes(std::vector<uint8_t>(record.pucBytes, record.pucBytes + record.ulSize), pSource);
    }
    return 0;
}
