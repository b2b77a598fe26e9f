// Pipeline editing, sorting, compiling and running.
#include <cstring>
#include <string>
#include <vector>

#include "RxTestNodes.h"

namespace {

// Takes small pipelines through their life: nodes are added and connected while locked, unlocking
// checks, sorts and compiles them, and execution passes a packet from body to body. Plain, Counted
// and Build supply the graphs, while the later node bodies write to gLog or gSeen so that a test
// can compare the order of events and the cluster contents. Unlocking may reorder the nodes, so
// tests find them again through p->nodes afterwards. Callback counts and logs are shared globals
// and are reset before use.
RxClusterDefinition gA = {"A.csl", 0, 0, nullptr};
// The 7 is B's creation attribute value, distinct from the 0 of A and C, so the compile test can
// recognise it later.
RxClusterDefinition gB = {"B.csl", 0, 7, nullptr};
RxClusterDefinition gC = {"C.csl", 0, 0, nullptr};

constexpr auto V = rxCLVALID_VALID;
constexpr auto I = rxCLVALID_INVALID;
constexpr auto P = rxCLVALID_NOCHANGE;

// Makes a node that lists no clusters and passes everything on. Its outputs are named Out0, Out1
// and so on; zero outputs make a sink.
TestNode Plain(const std::string &name, int outputs = 1)
{
    std::vector<TestOutput> outs;
    for (int k = 0; k < outputs; ++k) outs.push_back({"Out" + std::to_string(k), {}, P});
    return TestNode(name, PassOnBody, {}, outs);
}

// Returns the pipeline still locked, with output 0 of each node linked to the next. Further
// outputs, and output 0 of the last node, stay unconnected.
RxPipeline *Build(std::initializer_list<RxNodeDefinition *> defs)
{
    RxPipeline *p = RxPipelineCreate();
    RxPipelineLock(p);
    std::vector<RxNodeDefinition *> list(defs);
    // Each node is a fragment of its own, which creates no links; the loop below adds them once
    // all nodes are in place.
    for (RxNodeDefinition *d : list) EXPECT_NE(RxPipelineAddFragment(p, nullptr, d, nullptr), nullptr);
    for (size_t i = 1; i < list.size(); ++i)
        RxPipelineConnectOutputToInput(p, RxPipelineNodeFindOutputByIndex(&p->nodes[i - 1], 0), &p->nodes[i]);
    return p;
}

using PipelineTest = StartedEngine;

TEST_F(PipelineTest, FragmentsChainThroughOutputZero)
{
    TestNode a = Plain("a"), b = Plain("b"), c = Plain("c");
    RxPipeline *p = RxPipelineCreate();
    // A new pipeline starts unlocked, and editing is refused until it is locked.
    EXPECT_EQ(RxPipelineAddFragment(p, nullptr, &a, nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RX_UNLOCKEDPIPE);
    RxPipelineLock(p);
    ASSERT_NE(RxPipelineAddFragment(p, nullptr, &a, &b, nullptr), nullptr);
    // 99 is not a valid result here, so the check shows that the call wrote the index.
    RwUInt32 first = 99;
    ASSERT_NE(RxPipelineAddFragment(p, &first, &a, &b, &c, nullptr), nullptr);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(p->numNodes, 5u);
    EXPECT_EQ(p->nodes[0].outputs[0], 1u);
    // Links are made inside one fragment. The end of the first is not joined to the start of the
    // second.
    EXPECT_EQ(p->nodes[1].outputs[0], RXNODEOUTPUTUNCONNECTED);
    EXPECT_EQ(p->nodes[2].outputs[0], 3u);
    EXPECT_EQ(p->nodes[3].outputs[0], 4u);
    EXPECT_EQ((uintptr_t)p->nodes % 32, 0u);

    RwUInt32 result = 0;
    EXPECT_EQ(RxPipelineFindNodeByName(p, "c", nullptr, &result), &p->nodes[4]);
    // The number agrees with the node's rank among nodes of the same name: node 4 is the first c,
    // and node 3 below is the second b.
    EXPECT_EQ(result, 1u);
    // The search starts after the given node, since node 1 is itself a b.
    EXPECT_EQ(RxPipelineFindNodeByName(p, "b", &p->nodes[1], &result), &p->nodes[3]);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(RxPipelineFindNodeByName(p, "z", nullptr, &result), nullptr);
    EXPECT_EQ(result, 0xFFFFFFFFu);
    EXPECT_EQ(RxPipelineNodeFindOutputByName(&p->nodes[0], "Out0"), &p->nodes[0].outputs[0]);
    RxPipelineDestroy(p);
}

TEST_F(PipelineTest, FailedFragmentKeepsTheOldNodes)
{
    TestNode a = Plain("a"), sink = Plain("sink", 0), c = Plain("c");
    RxPipeline *p = Build({&a});
    // The sink has no output to link to c, so the whole fragment is dropped, including the nodes
    // before the failure.
    EXPECT_EQ(RxPipelineAddFragment(p, nullptr, &a, &sink, &c, nullptr), nullptr);
    EXPECT_EQ(p->numNodes, 1u);

    TestNode wide = Plain("wide", 33);
    EXPECT_EQ(RxPipelineAddFragment(p, nullptr, &wide, nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RX_TOOMANYOUTPUTS);
    EXPECT_EQ(p->numNodes, 1u);
    RxPipelineDestroy(p);
}

TEST_F(PipelineTest, UnlockChecksTheGraph)
{
    TestNode a = Plain("a"), b = Plain("b"), c = Plain("c");
    RxPipeline *empty = RxPipelineLock(RxPipelineCreate());
    // A pipeline without nodes passes the checks.
    EXPECT_EQ(RxPipelineUnlock(empty), empty);
    RxPipelineDestroy(empty);

    struct Case {
        const char *what;
        RwInt32 error;
    };
    // orphan: c has no input; cycle: b -> c -> b; entry: the entry node has an input.
    for (Case k : {Case{"orphan", E_RX_NODEWITHOUTINPUT}, Case{"cycle", E_RX_CYCLICPIPELINE},
                   Case{"entry", E_RX_INVALIDENTRYPOINT}}) {
        SCOPED_TRACE(k.what);
        // The second output lets the cycle case link b to c while output 0 stays free.
        TestNode b2 = Plain("b", 2);
        RxPipeline *p = Build({&a, &b2});
        // Added as a fragment of its own, c has no input. That alone is the orphan case, so it
        // needs no branch below.
        ASSERT_NE(RxPipelineAddFragment(p, nullptr, &c, nullptr), nullptr);
        if (std::string(k.what) == "cycle") {
            RxPipelineConnectOutputToInput(p, &p->nodes[1].outputs[1], &p->nodes[2]);
            RxPipelineConnectOutputToInput(p, &p->nodes[2].outputs[0], &p->nodes[1]);
        } else if (std::string(k.what) == "entry") {
            RxPipelineConnectOutputToInput(p, &p->nodes[1].outputs[0], &p->nodes[2]);
            // This also closes the loop a -> b -> c -> a, but the entry error is the one reported.
            RxPipelineConnectOutputToInput(p, &p->nodes[2].outputs[0], &p->nodes[0]);
        }
        TakeError();
        EXPECT_EQ(RxPipelineUnlock(p), nullptr);
        EXPECT_EQ(TakeError().errorCode, k.error);
        // The pipeline stays locked after a refusal, so it can still be edited.
        EXPECT_TRUE(p->locked);
        RxPipelineDestroy(p);
    }
}

TEST_F(PipelineTest, SortPutsFeedersFirstAndDropsDeletedNodes)
{
    TestNode a = Plain("a", 2), b = Plain("b"), c = Plain("c"), d = Plain("d");
    RxPipeline *p = RxPipelineLock(RxPipelineCreate());
    // Added as d, c, b, a; flow a -> b -> d and a -> c; entry a.
    RxPipelineAddFragment(p, nullptr, &d, nullptr);
    RxPipelineAddFragment(p, nullptr, &c, nullptr);
    RxPipelineAddFragment(p, nullptr, &b, nullptr);
    RxPipelineAddFragment(p, nullptr, &a, nullptr);
    // The nodes sit at d 0, c 1, b 2 and a 3.
    RxPipelineConnectOutputToInput(p, &p->nodes[3].outputs[0], &p->nodes[2]);
    RxPipelineConnectOutputToInput(p, &p->nodes[3].outputs[1], &p->nodes[1]);
    RxPipelineConnectOutputToInput(p, &p->nodes[2].outputs[0], &p->nodes[0]);
    // The entry has to be named because a was added last.
    ASSERT_NE(RxPipelineSetEntryNode(p, &p->nodes[3]), nullptr);
    ASSERT_NE(RxPipelineDeleteNode(p, &p->nodes[1]), nullptr);
    // Deleting c cuts the link that led to it, but a is still at index 3: the gap closes at
    // unlock.
    EXPECT_EQ(p->nodes[3].outputs[1], RXNODEOUTPUTUNCONNECTED);
    ASSERT_EQ(RxPipelineUnlock(p), p);
    ASSERT_EQ(p->numNodes, 3u);
    EXPECT_STREQ(p->nodes[0].nodeDef->name, "a");
    EXPECT_STREQ(p->nodes[1].nodeDef->name, "b");
    EXPECT_STREQ(p->nodes[2].nodeDef->name, "d");
    // Connections are stored as node indices, so sorting has to renumber them along with the entry
    // point.
    EXPECT_EQ(p->nodes[0].outputs[0], 1u);
    EXPECT_EQ(p->nodes[1].outputs[0], 2u);
    EXPECT_EQ(p->entryPoint, 0u);
    RxPipelineDestroy(p);
}

// The counters are static because the callbacks receive just a definition or a node and have
// nowhere else to count.
struct Counts {
    static int defInit, defTerm, nodeInit, nodeTerm, failNodeInitAt;
    // Calls are numbered from 0, so -1 matches none and lets each init succeed. Without a reset
    // the static would start at 0 and fail the first init.
    static void Reset() { defInit = defTerm = nodeInit = nodeTerm = 0, failNodeInitAt = -1; }
};
int Counts::defInit, Counts::defTerm, Counts::nodeInit, Counts::nodeTerm, Counts::failNodeInitAt;

TestNode Counted(const std::string &name)
{
    TestNode n = Plain(name);
    // The comma operator counts the call and then returns TRUE.
    n->nodeInit = [](RxNodeDefinition *) -> RwBool { return ++Counts::defInit, TRUE; };
    n->nodeTerm = [](RxNodeDefinition *) { ++Counts::defTerm; };
    n->pipelineNodeInit = [](RxPipelineNode *) -> RwBool {
        // Compares the number before the increment, so failNodeInitAt = 1 fails the second call. A
        // failed call is counted too.
        return Counts::nodeInit++ != Counts::failNodeInitAt;
    };
    n->pipelineNodeTerm = [](RxPipelineNode *) { ++Counts::nodeTerm; };
    return n;
}

TEST_F(PipelineTest, DefinitionCallbacksFollowTheReferenceCount)
{
    Counts::Reset();
    TestNode shared = Counted("shared");
    RxPipeline *p1 = Build({&shared});
    RxPipeline *p2 = Build({&shared});
    ASSERT_EQ(RxPipelineUnlock(p1), p1);
    ASSERT_EQ(RxPipelineUnlock(p2), p2);
    // The definition is initialised once for both pipelines, while the node callback runs once in
    // each.
    EXPECT_EQ(Counts::defInit, 1);
    EXPECT_EQ(shared->referenceCount, 2);
    EXPECT_EQ(Counts::nodeInit, 2);
    // Locking gives up p1's reference and terminates its node. The definition stays initialised
    // because p2 still uses it.
    RxPipelineLock(p1);
    EXPECT_EQ(Counts::defTerm, 0);
    RxPipelineDestroy(p2);
    // With p2 gone the reference count reaches zero, and the definition is terminated.
    EXPECT_EQ(Counts::defTerm, 1);
    EXPECT_EQ(Counts::nodeTerm, 2);
    RxPipelineDestroy(p1); // locked: no further terms
    EXPECT_EQ(Counts::nodeTerm, 2);
}

TEST_F(PipelineTest, FailedUnlockLeavesNoCountsRaised)
{
    Counts::Reset();
    TestNode a = Counted("a"), b = Counted("b"), c = Counted("c");
    Counts::failNodeInitAt = 1; // inits run from the last node: c succeeds, b fails
    RxPipeline *p = Build({&a, &b, &c});
    EXPECT_EQ(RxPipelineUnlock(p), nullptr);
    EXPECT_TRUE(p->locked);
    EXPECT_EQ(p->compiledBlock, nullptr);
    EXPECT_EQ(a->referenceCount, 0);
    EXPECT_EQ(b->referenceCount, 0);
    EXPECT_EQ(c->referenceCount, 0);
    // Definitions initialised before the failure are terminated again, so the attempt leaves
    // nothing behind.
    EXPECT_EQ(Counts::defInit, Counts::defTerm);
    EXPECT_EQ(Counts::nodeTerm, 1); // c's node init is undone
    Counts::failNodeInitAt = -1;
    // The failed attempt left the pipeline locked with its nodes intact, so the same object can be
    // unlocked again.
    EXPECT_EQ(RxPipelineUnlock(p), p);
    EXPECT_EQ(a->referenceCount, 1);
    RxPipelineDestroy(p);
    EXPECT_EQ(Counts::defInit, Counts::defTerm);
}

// make(A) -> use(A required, makes B) -> end(B required, A invalid)
TEST_F(PipelineTest, CompilerGivesSlotsMasksAndInputRequirements)
{
    // make creates A and requires C. Nobody upstream makes C, so it becomes an input requirement
    // of the whole pipeline.
    TestNode make("make", PassOnBody, {{&gA, rxCLREQ_DONTWANT}, {&gC, rxCLREQ_REQUIRED}}, {{"Out", {V, P}, P}});
    TestNode use("use", PassOnBody, {{&gA, rxCLREQ_REQUIRED}, {&gB, rxCLREQ_DONTWANT}}, {{"Out", {I, V}, P}});
    TestNode end("end", PassOnBody, {{&gB, rxCLREQ_REQUIRED}}, {{"Out", {P}, I}});
    RxPipeline *p = Build({&make, &use, &end});
    ASSERT_EQ(RxPipelineUnlock(p), p);
    // C comes from outside; A ends at use, where B begins, so B cannot take A's slot.
    EXPECT_EQ(p->packetNumClusterSlots, 2u);
    ASSERT_EQ(p->numInputRequirements, 1u);
    EXPECT_EQ(p->inputRequirements[0].clusterDef, &gC);
    EXPECT_EQ(p->inputRequirements[0].requirement, rxCLREQ_REQUIRED);
    RxPipelineNode *n = p->nodes;
    // The index into inputToClusterSlot is the position in that node's cluster list; B is second
    // in use.
    RwUInt32 slotA = n[0].inputToClusterSlot[0], slotB = n[1].inputToClusterSlot[1];
    EXPECT_EQ(n[1].inputToClusterSlot[0], slotA);
    EXPECT_EQ(n[2].inputToClusterSlot[0], slotB);
    EXPECT_NE(slotA, slotB);
    // With two slots, and both B and C kept apart from A, C and B share one. That works because
    // make is the last to use C, before B begins at use.
    EXPECT_NE(p->inputRequirements[0].slotIndex, slotA);
    // The entry for a slot is found at 1 + slot. A nonzero value means that the cluster goes on
    // past the node.
    EXPECT_EQ(n[0].slotsContinue[1 + slotA], 1u);
    EXPECT_EQ(n[1].slotsContinue[1 + slotA], 0u); // A ends at use
    EXPECT_EQ(n[1].slotsContinue[0], 0u);
    EXPECT_EQ(n[1].slotsContinue[1 + slotB], 1u);
    // Reads back the value from gB, showing that the pipeline cluster was set up from its
    // definition.
    EXPECT_EQ(RxPipelineClusterGetCreationAttributes(RxPipelineNodeGetPipelineCluster(&n[1], 1)), 7u);
    // A was invalidated on use's output, so nothing is left in its slot when the packet reaches
    // end.
    EXPECT_EQ(n[2].slotClusterRefs[slotA], nullptr);
    RxPipelineDestroy(p);
}

TEST_F(PipelineTest, CompilerRejectsInvalidatedRequirementsAndBadDefinitions)
{
    // make lists A but marks it invalid on the way out, so need asks for a cluster that cannot
    // arrive.
    TestNode make("make", PassOnBody, {{&gA, rxCLREQ_DONTWANT}}, {{"Out", {I}, P}});
    TestNode need("need", PassOnBody, {{&gA, rxCLREQ_REQUIRED}}, {{"Out", {P}, P}});
    // Here the definition itself is wrong, whatever it is connected to.
    TestNode twice("twice", PassOnBody, {{&gA, rxCLREQ_DONTWANT}, {&gA, rxCLREQ_DONTWANT}}, {{"Out", {P, P}, P}});
    struct Case {
        RxNodeDefinition *first;
        RwInt32 error;
    } cases[] = {{&make, E_RX_INVALIDATEDREQUIREMENT}, {&twice, E_RX_CLUSTERLISTEDTWICE}};
    for (const Case &k : cases) {
        RxPipeline *p = Build({k.first, &need});
        TakeError();
        EXPECT_EQ(RxPipelineUnlock(p), nullptr);
        EXPECT_EQ(TakeError().errorCode, k.error);
        RxPipelineDestroy(p);
    }
}

TEST_F(PipelineTest, OptionalClusterEveryInputInvalidatesGetsNoSlot)
{
    TestNode a = Plain("a"), b = Plain("b");
    // The node names no clusters. Its output's default of invalid covers all of them, including A.
    TestNode killA("kill", PassOnBody, {}, {{"Out", {}, I}});
    RxPipeline *p = Build({&a, &killA, &b});
    // Plain nodes list no clusters, so the request adds A as the first entry, with an optional
    // requirement.
    ASSERT_EQ(RxPipelineNodeRequestCluster(p, &p->nodes[2], &gA), p);
    EXPECT_EQ(RxPipelineNodeRequestCluster(p, &p->nodes[2], &gA), nullptr); // already listed
    // The node now has an editable definition, which can carry the added cluster.
    EXPECT_TRUE(p->nodes[2].nodeDef->editable);
    EXPECT_EQ(p->nodes[2].nodeDef->inputRequirements[0], rxCLREQ_OPTIONAL);
    ASSERT_EQ(RxPipelineUnlock(p), p);
    // A cannot reach b, and since it is optional this is no error: it gets no slot and is not
    // asked for from outside.
    EXPECT_EQ(p->nodes[2].inputToClusterSlot[0], RXNOSLOT);
    EXPECT_EQ(p->numInputRequirements, 0u);
    RxPipelineDestroy(p);
}

TEST_F(PipelineTest, CloneSharesDefinitionsAndRunsOnItsOwn)
{
    TestNode a = Plain("a"), b = Plain("b");
    RxPipeline *p = Build({&a, &b});
    // Copies four characters without the terminator, so the comparison below must use the same
    // length.
    std::memcpy(RxPipelineNodeCreateInitData(&p->nodes[1], 4), "init", 4);
    ASSERT_EQ(RxPipelineUnlock(p), p);
    RxPipeline *clone = RxPipelineClone(p);
    ASSERT_NE(clone, nullptr);
    // The clone comes out already unlocked and can run without another unlock.
    EXPECT_FALSE(clone->locked);
    EXPECT_EQ(clone->nodes[1].nodeDef, p->nodes[1].nodeDef);
    EXPECT_EQ(std::memcmp(RxPipelineNodeGetInitData(&clone->nodes[1]), "init", 4), 0);
    // Init data is copied, so changing it in one pipeline does not alter the other.
    EXPECT_NE(RxPipelineNodeGetInitData(&clone->nodes[1]), RxPipelineNodeGetInitData(&p->nodes[1]));
    // Each unlocked pipeline holds a reference to the shared definition.
    EXPECT_EQ(a->referenceCount, 2);
    EXPECT_EQ(RxPipelineExecute(clone, nullptr, TRUE), clone);
    RxPipelineDestroy(clone);
    RxPipelineDestroy(p);
    // The count returns to zero after both pipelines have released the definition.
    EXPECT_EQ(a->referenceCount, 0);
}

TEST_F(PipelineTest, InsertingBetweenNodesCarriesTheirClusters)
{
    TestNode make("make", PassOnBody, {{&gA, rxCLREQ_DONTWANT}}, {{"Out", {V}, P}});
    TestNode need("need", PassOnBody, {{&gA, rxCLREQ_REQUIRED}}, {{"Out", {P}, P}});
    // mid lists no clusters, yet A has to pass through it to reach need.
    TestNode mid = Plain("mid");
    RxPipeline *p = Build({&make, &need});
    ASSERT_EQ(RxPipelineUnlock(p), p);
    // The call takes an unlocked pipeline and compiles it again, which is why the new node already
    // stands at index 1 between its neighbours.
    ASSERT_EQ(RxPipelineInsertNodeBetween(p, &p->nodes[0], &p->nodes[1], &mid), p);
    ASSERT_EQ(p->numNodes, 3u);
    EXPECT_STREQ(p->nodes[1].nodeDef->name, "mid");
    EXPECT_NE(p->nodes[1].inputToClusterSlot[0], RXNOSLOT); // A was added to its copy
    RxPipelineDestroy(p);
}

TEST_F(PipelineTest, FailedInsertLeavesTheCallersPipeline)
{
    TestNode a = Plain("a"), b = Plain("b"), front = Plain("front");
    RxPipeline *p = Build({&a, &b});
    ASSERT_EQ(RxPipelineUnlock(p), p);
    // In front of the entry node: the entry then has an input and cannot unlock.
    EXPECT_EQ(RxPipelineInsertNodeBetween(p, nullptr, &p->nodes[0], &front), nullptr);
    EXPECT_TRUE(p->locked);
    // The new node is still there; the call does not take it out again.
    EXPECT_EQ(p->numNodes, 3u);
    // The new node sits at the end of the array because the failed unlock did not sort it.
    // Deleting it restores the a -> b graph.
    ASSERT_NE(RxPipelineDeleteNode(p, &p->nodes[2]), nullptr);
    EXPECT_EQ(RxPipelineUnlock(p), p);
    RxPipelineDestroy(p);
}

// Running: each node logs its name and what it finds in the packet.
std::vector<std::string> gLog;
// Lent to cluster A without a copy, so the test can see whether a node wrote through to it.
RwInt32 gPayload[4] = {1, 2, 3, 4};

// Creates the packet, then takes the output number from the execution data: 0 goes on to edit, and
// 1 leads to an unconnected output.
RwBool MakeBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    gLog.push_back("make");
    RxPacket *packet = RxPacketCreate(self);
    RxCluster *a = RxPacketOpenClusterForWrite(packet, 0, self);
    // A refers to the caller's array, whereas B below gets storage of its own.
    RxClusterSetExternalData(a, gPayload, sizeof(RwInt32), 4);
    RxCluster *b = RxPacketOpenClusterForWrite(packet, 1, self);
    RxClusterInitializeData(b, 2, sizeof(RwInt32));
    b->numUsed = 2;
    return RxPacketDispatchAndRun(self, params, *(RwUInt32 *)params->data);
}

RwBool EditBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    gLog.push_back(packet != nullptr ? "edit" : "edit without packet");
    // Opening for write replaces the external data with a copy of all four elements; the logged
    // flag of 0 shows it.
    RxCluster *a = RxPacketOpenClusterForWrite(packet, 0, self);
    ((RwInt32 *)a->data)[0] = 100; // a heap copy, not the caller's array
    gLog.push_back("A" + std::to_string(a->numUsed) + " ext" + std::to_string(a->flags & rxCLFLAGS_EXTERNAL));
    return RxPacketDispatchAndRun(self, params, 0);
}

RwBool EndBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *a = RxPacketOpenClusterForWrite(packet, 0, self);
    int inUse = 0;
    // Counts occupied slots over the whole packet, including clusters this node does not list, so
    // a leftover B would be noticed.
    for (RwUInt32 s = 0; s < packet->numClusters; ++s) inUse += RxPacketGetCluster(packet, s)->clusterRef != nullptr;
    gLog.push_back("end A=" + std::to_string(((RwInt32 *)a->data)[0]) + " clusters " + std::to_string(inUse));
    return RxPacketDispatchAndRun(self, params, 0);
}

TEST_F(PipelineTest, ExecutionRunsNodesInOrderWithTheirClusters)
{
    // Build links output 0 alone, so Skip stays unconnected.
    TestNode make("make", MakeBody, {{&gA, rxCLREQ_DONTWANT}, {&gB, rxCLREQ_DONTWANT}},
                  {{"Out", {V, V}, P}, {"Skip", {I, I}, P}});
    // B reaches edit and ends there: its slot is cleared when edit hands the packet on.
    TestNode edit("edit", EditBody, {{&gA, rxCLREQ_REQUIRED}, {&gB, rxCLREQ_OPTIONAL}}, {{"Out", {P, I}, I}});
    TestNode end("end", EndBody, {{&gA, rxCLREQ_REQUIRED}}, {{"Out", {P}, P}});
    RxPipeline *p = Build({&make, &edit, &end});
    ASSERT_EQ(RxPipelineUnlock(p), p);

    RwUInt32 output = 0;
    gLog.clear();
    ASSERT_EQ(RxPipelineExecute(p, &output, TRUE), p);
    EXPECT_EQ(gLog, (std::vector<std::string>{"make", "edit", "A4 ext0", "end A=100 clusters 1"}));
    // edit wrote 100 to its copy, and the lent array still holds 1.
    EXPECT_EQ(gPayload[0], 1);
    // The packet is given back at the end of the run, ready for the next one.
    EXPECT_EQ(p->packetState, rxPKST_UNUSED);

    // An unconnected output: nothing runs after the first node.
    output = 1;
    gLog.clear();
    // Ending at an unconnected output still counts as a successful run.
    ASSERT_EQ(RxPipelineExecute(p, &output, TRUE), p);
    EXPECT_EQ(gLog, std::vector<std::string>{"make"});
    EXPECT_EQ(p->packetState, rxPKST_UNUSED);

    // A body run without a dispatch finds no packet.
    p->packetState = rxPKST_INUSE;
    EXPECT_EQ(RxPacketFetch(&p->nodes[1]), nullptr);
    RxPipelineDestroy(p);
}

// Runs the next node first and then returns FALSE, so the failure comes from this body and not
// from anything after it.
RwBool FailBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacketCreate(self);
    RxPacketDispatchAndRun(self, params, 0);
    return FALSE;
}

TEST_F(PipelineTest, AFailingBodyFailsTheRun)
{
    TestNode fail("fail", FailBody, {}, {{"Out", {}, P}});
    TestNode after = Plain("after");
    RxPipeline *p = Build({&fail, &after});
    ASSERT_EQ(RxPipelineUnlock(p), p);
    // Execute reports failure even though the node after it completed.
    EXPECT_EQ(RxPipelineExecute(p, nullptr, TRUE), nullptr);
    RxPipelineDestroy(p);
}

TEST_F(PipelineTest, DefaultRenderStateVectorHoldsTheEngineDefaults)
{
    RxRenderStateVector *v = RxRenderStateVectorGetDefaultRenderStateVector();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags, 0x7u);
    EXPECT_EQ(v->shadeMode, rwSHADEMODEGOURAUD);
    EXPECT_EQ(v->srcBlend, rwBLENDSRCALPHA);
    EXPECT_EQ(v->destBlend, rwBLENDINVSRCALPHA);
    EXPECT_EQ(v->filterMode, rwFILTERLINEAR);
    EXPECT_EQ(v->borderColor, 0xFFFFFFFFu);
    RxRenderStateVector copy{};
    // Despite its name the call fills the caller's vector from the defaults and returns that same
    // pointer.
    EXPECT_EQ(RxRenderStateVectorSetDefaultRenderStateVector(&copy), &copy);
    EXPECT_EQ(std::memcmp(&copy, v, sizeof copy), 0);
    EXPECT_NE(RxHeapGetGlobalHeap(), nullptr);
}

// One pipeline hands its packet to another: only what the other's entry needs moves.
RxPipeline *gOther = nullptr;
// Receives entries from both pipelines, in the order in which their bodies reach them.
std::vector<std::string> gSeen;

// Writes 10 to A and 11 to B, then runs the pipeline in gOther with the same packet.
RwBool HandOverBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketCreate(self);
    for (RwUInt32 i = 0; i < 2; ++i) {
        RxCluster *c = RxPacketOpenClusterForWrite(packet, i, self);
        RxClusterInitializeData(c, 1, sizeof(RwInt32));
        *(RwInt32 *)c->data = 10 + (RwInt32)i;
        c->numUsed = 1;
    }
    // The nested run makes another pipeline current, so the first one is noted here to check that
    // it is restored.
    RxPipeline *mine = RxPipelineGetCurrent();
    RxPacketRunPipeline(gOther, params);
    gSeen.push_back(RxPipelineGetCurrent() == mine ? "back" : "lost");
    // There is no dispatch of its own, because the packet has been handed to the other pipeline.
    return TRUE;
}

RwBool ReceiveBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *a = RxPacketOpenClusterForWrite(packet, 0, self);
    // "none" makes a lost cluster show up as a failed comparison.
    gSeen.push_back(a != nullptr && a->data != nullptr ? std::to_string(*(RwInt32 *)a->data) : "none");
    return RxPacketDispatchAndRun(self, params, 0);
}

TEST_F(PipelineTest, DispatchToAnotherPipelineMovesWhatItsEntryNeeds)
{
    TestNode hand("hand", HandOverBody, {{&gA, rxCLREQ_DONTWANT, 1}, {&gB, rxCLREQ_DONTWANT, 1}}, {});
    TestNode receive("receive", ReceiveBody, {{&gA, rxCLREQ_REQUIRED}}, {{"Out", {P}, P}});
    RxPipeline *first = Build({&hand});
    RxPipeline *second = Build({&receive});
    ASSERT_EQ(RxPipelineUnlock(first), first);
    ASSERT_EQ(RxPipelineUnlock(second), second);
    // The one requirement is A, which receive reads at index 0.
    ASSERT_EQ(second->numInputRequirements, 1u);
    // HandOverBody reads this global, so it has to be set before the first pipeline runs.
    gOther = second;
    gSeen.clear();
    ASSERT_EQ(RxPipelineExecute(first, nullptr, TRUE), first);
    // The value comes first because the receiving pipeline runs inside the call, before control
    // returns to HandOverBody.
    EXPECT_EQ(gSeen, (std::vector<std::string>{"10", "back"}));
    // Handing the packet over also leaves the first pipeline without one in use.
    EXPECT_EQ(first->packetState, rxPKST_UNUSED);
    RxPipelineDestroy(first);
    RxPipelineDestroy(second);
}

TEST_F(PipelineTest, ReplacingANodeKeepsItsPlaceAndConnections)
{
    TestNode a = Plain("a", 2), b = Plain("b"), c = Plain("c"), one = Plain("one", 1);
    RxPipeline *p = Build({&a, &b});
    RxPipelineAddFragment(p, nullptr, &c, nullptr);
    RxPipelineConnectOutputToInput(p, &p->nodes[0].outputs[1], &p->nodes[2]);
    ASSERT_EQ(RxPipelineReplaceNode(p, &p->nodes[0], &one), p);
    EXPECT_STREQ(p->nodes[0].nodeDef->name, "one");
    EXPECT_EQ(p->nodes[0].numOutputs, 1u);
    EXPECT_EQ(p->nodes[0].outputs[0], 1u); // the first connection survives; the second had no room
    // c lost its feeder along with a's second output. Left in place, it would make the unlock fail
    // as a node without input.
    ASSERT_EQ(RxPipelineDeleteNode(p, &p->nodes[2]), p);
    ASSERT_EQ(RxPipelineUnlock(p), p);
    EXPECT_EQ(p->numNodes, 2u);
    RxPipelineDestroy(p);
}

}  // namespace
