/*
 * Turns plain descriptions of clusters and outputs into pipeline node definitions that a suite can
 * pass to the engine. The constructor fills vectors owned by the node and points the C-style
 * definition into them, so the definition holds only while its TestNode lives and is not copied or
 * moved.
 */
#pragma once
// Node definitions built at run time for the pipeline suites.
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"

struct TestCluster {
    RxClusterDefinition *def;
    RxClusterRequirement req;
    RwUInt32 force = 0;
};

struct TestOutput {
    std::string name;
    std::vector<RxClusterOutputState> states;
    RxClusterOutputState others;
};

class TestNode {
public:
    TestNode(std::string name, RxNodeBodyFn body, std::vector<TestCluster> clusters, std::vector<TestOutput> outputs)
        : name_(std::move(name)), outputs_(std::move(outputs))
    {
        for (const TestCluster &c : clusters) {
            refs_.push_back(RxClusterRef{c.def, c.force, 0});
            reqs_.push_back(c.req);
        }
        // Walks the member, since the names and states pointed at here must outlive the
        // constructor.
        for (TestOutput &o : outputs_) outs_.push_back(RxNodeOutput{o.name.c_str(), o.states.data(), o.others});
        def_.name = name_.c_str();
        def_.nodeBody = body;
        def_.numClustersOfInterest = (RwUInt32)refs_.size();
        def_.clustersOfInterest = refs_.data();
        def_.inputRequirements = reqs_.data();
        def_.numOutputs = (RwUInt32)outs_.size();
        def_.outputs = outs_.data();
    }
    RxNodeDefinition *operator&() { return &def_; }
    RxNodeDefinition *operator->() { return &def_; }

private:
    std::string name_;
    std::vector<TestOutput> outputs_;
    std::vector<RxClusterRef> refs_;
    std::vector<RxClusterRequirement> reqs_;
    std::vector<RxNodeOutput> outs_;
    RxNodeDefinition def_{};
};

inline RwBool PassOnBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    // A packet is created only when none arrives, so the body works with or without an upstream
    // node.
    if (RxPacketFetch(self) == nullptr) RxPacketCreate(self);
    return RxPacketDispatchAndRun(self, params, 0);
}
