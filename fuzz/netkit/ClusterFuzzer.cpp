// Feeds cluster messages to the dispatcher of a primary node that knows two
// peer nodes. The first byte of the input picks the sender (peer 2, peer 3 or
// an address the cluster does not know); the rest is the message body, which
// begins with the algorithm key. Every message off the wire has a source.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>

#include "ClusterRig.h"
#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/PeerNode.h"

using namespace netkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClusterRig* pRig = [] {
        static ClusterRig* pMade = new ClusterRig;
        // The rig's threads must stop before the kit's own statics go at exit.
        std::atexit([] { delete pMade; });
        return pMade;
    }();
    if (size < 1 || size > 4000 || !pRig->IsReady()) return 0;
    Cluster* pCluster = pRig->GetCluster();

    auto* pBuffer = new Buffer(4096);
    const uint32_t ulLength = static_cast<uint32_t>(size - 1);
    pBuffer->Write(&ulLength, 4);
    pBuffer->Write(data + 1, ulLength);
    auto* pMessage = new Message(*pBuffer);
    pBuffer->Release();
    const InetAddress oStranger(0x7F000001, 1);
    switch (data[0] & 3) {
    case 0:
    case 1: {
        PeerNode* pPeer = pCluster->GetPeerNode(2 + (data[0] & 1));
        if (pPeer) {
            pMessage->SetSourceAddress(&pPeer->GetConnectionAddress());
            pCluster->ReleasePeerNode(pPeer);
        }
        break;
    }
    default: pMessage->SetSourceAddress(&oStranger); break;
    }
    if (pCluster->GetDispatcher()->HandleMessage(pMessage)) delete pMessage;
    pRig->Restore();
    return 0;
}
