#pragma once
// Turns a communication problem into a verdict: the node that cannot reach
// another asks more and more nodes to declare it failed; a node that is asked
// and still knows it declares it failed and tells every node.
#include <cstdint>

#include "DC/DCAlgorithm.h"

namespace netkit {

class FaultRecoveryAlgo : public DCAlgorithm {
public:
    enum MessageType : uint32_t { COMMUNICATION_PROBLEM = 1, NODE_FAILURE = 2 };
    // Reports go to node IDs up to this one.
    static constexpr uint32_t MAX_TARGET_ID = 1024;

    bool ProcessMessage(Message* pMessage) override;
    void NodeFailure(uint32_t ulNodeID) override;
    // True once the wanted number of nodes was told; false when every other
    // node was tried or the targets ran out first.
    bool ReportCommunicationProblem(uint32_t ulFaultyID, uint32_t ulWanted);
};

}  // namespace netkit
