// Unlock's two steps: a topological sort from the entry node, then the compiler
// that works out where each cluster lives and gives it one packet slot from the
// node that creates it to the last node that reads it.
#include <algorithm>
#include <cstring>

#include "RwError.h"
#include "RwMemory.h"
#include "RxPipelineInternal.h"

// Turns an edited node graph into a runnable pipeline in two stages, called one after the other.
// The sort reorders the nodes so that each one follows its inputs, rewrites their output indices
// and sets the entry point to 0. The compiler depends on that order: needs are gathered from the
// last node back to the first, presence is then worked out from the first node on, and matching
// entries of linked nodes are joined into slot sets. Each set is given one slot number, and the
// results are written into a single memory block. The stages share the per-node compile records,
// reached through topSortData and freed before the compiler returns.
struct rxSlotSet;
struct rxCompileRecord;

struct rxCompileEntry {
    RxClusterDefinition *clusterDef;
    RxClusterRequirement requirement; // 0: the node only produces it
    RwUInt32 remainingInputs;         // inputs that may still deliver an optional cluster
    // Null until BuildSets runs. It may name a set that has since been merged into another, so go
    // through Root before comparing two of these.
    rxSlotSet *set;
    rxCompileEntry *nextInSet;
    // Records are allocated separately from their entry arrays, so this pointer stays good when
    // the array is reallocated.
    rxCompileRecord *owner;
    RwUInt32 outputMask;              // bit k: continues through output k
    // RXNOSLOT until AssignSlots fills it in.
    RwUInt32 slot;
    // The node whose demand is recorded here, possibly far downstream. It is named in the error
    // when a required cluster is invalidated on the way.
    RxPipelineNode *requester;
};

struct rxCompileRecord {
    RwUInt32 numEntries;
    RwUInt32 capacity;
    RwUInt32 growth;
    // Bit s is set once a cluster present at this node has taken slot s, which stops two clusters
    // here from sharing one.
    RwUInt32 slotMask;
    rxCompileEntry *entries;
    RxPipelineNode *node;
};

// Union-find over entries that must share a slot.
struct rxSlotSet {
    // Holds only the entries that joined this set directly. Those of merged sets stay on their own
    // lists, so use ForEachMember to reach them all.
    rxCompileEntry *first;
    rxSlotSet *merged;     // first set merged into this one
    rxSlotSet *mergedNext; // next set merged into the same parent
    // Links root sets only; Merge takes a set off this list when it gains a parent.
    rxSlotSet *nextTop;
    rxSlotSet *parent;
    rxSlotSet *allNext;    // every set, for freeing
};

namespace {

// ---- sort ----

struct SortContext {
    RxPipeline *pipeline;
    RwUInt32 numPlaced;
    // Together with nodeAt this forms a pair of inverse maps: position[nodeAt[x]] == x holds for
    // each x. Swap must update both, because output indices still use the old numbering while
    // nodes move.
    RwUInt32 *position; // by pre-sort index
    RwUInt32 *nodeAt;   // pre-sort index by position
};

void Swap(SortContext &ctx, RwUInt32 a, RwUInt32 b)
{
    if (a == b) return;
    std::swap(ctx.pipeline->nodes[a], ctx.pipeline->nodes[b]);
    RwUInt32 origA = ctx.nodeAt[a], origB = ctx.nodeAt[b];
    ctx.nodeAt[a] = origB;
    ctx.nodeAt[b] = origA;
    ctx.position[origA] = b;
    ctx.position[origB] = a;
}

// Depth-first placement. The node at pos already has its final position, and each of its outputs
// counts as one visited input of the target. A target is placed only when its last input has been
// counted, so it lands after all of them. With edges A to B, A to C and B to C, the visit through
// B raises C from 0 to 1 or from 1 to 2, and whichever visit reaches 2 places it.
void Visit(SortContext &ctx, RwUInt32 pos)
{
    RxPipeline *p = ctx.pipeline;
    for (RwUInt32 k = 0; k < p->nodes[pos].numOutputs; ++k) {
        RwUInt32 target = p->nodes[pos].outputs[k];
        if (target >= p->numNodes) continue;
        // Looked up afresh for each output, since the recursive call below may have moved nodes
        // that are not yet placed.
        RwUInt32 tpos = ctx.position[target];
        RxPipelineNodeEditRecord *edit = p->nodes[tpos].topSortData;
        if (++edit->numInputsVisited == edit->numInputs) {
            RwUInt32 place = ctx.numPlaced++;
            // The target must be in its final place before the recursion, which reads its outputs
            // from there.
            Swap(ctx, tpos, place);
            Visit(ctx, place);
        }
    }
}

// Expects the nodes to keep at the front and their outputs already renumbered. The copy is
// shallow, so memory the nodes point to is still shared with the old array until that array is
// freed.
void ShrinkToPlaced(RxPipeline *p, RwUInt32 placed)
{
    size_t bytes = placed * sizeof(RxPipelineNode) + 31;
    void *block = RwMalloc(bytes);
    if (block == nullptr) return; // deleted nodes stay at the end, where walks skip them
    // Rounds up to a 32-byte boundary, which the 31 spare bytes leave room for: a block at 0x1008
    // gives nodes at 0x1020. nodeBlock keeps the unrounded address because that is the one RwFree
    // needs.
    auto *nodes = (RxPipelineNode *)(((uintptr_t)block + 31) & ~(uintptr_t)31);
    memcpy(nodes, p->nodes, placed * sizeof(RxPipelineNode));
    RwFree(p->nodeBlock);
    p->nodeBlock = block;
    p->nodes = nodes;
    p->numNodes = placed;
}

// ---- compile ----

RxClusterOutputState StateOf(const RxNodeDefinition *def, RwUInt32 output, const RxClusterDefinition *cluster)
{
    const RxNodeOutput &out = def->outputs[output];
    for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i)
        if (def->clustersOfInterest[i].clusterDef == cluster) return out.outputClusters[i];
    return out.allOtherClusters;
}

rxCompileRecord *RecordOf(RxPipelineNode *node) { return node->topSortData->compileRecord; }

rxCompileEntry *Find(rxCompileRecord *rec, const RxClusterDefinition *cluster)
{
    for (RwUInt32 i = 0; i < rec->numEntries; ++i)
        if (rec->entries[i].clusterDef == cluster) return &rec->entries[i];
    return nullptr;
}

// The returned pointer lasts only until the record next grows or loses an entry. Capacity starts
// at 0 with a growth of 16, so the first call allocates and the 17th entry reallocates. Callers
// look for the cluster first, which keeps one entry per cluster in a record.
rxCompileEntry *Add(rxCompileRecord *rec, RxClusterDefinition *cluster, RxClusterRequirement req, RwUInt32 remaining,
                    RxPipelineNode *requester)
{
    if (rec->numEntries == rec->capacity) {
        RwUInt32 capacity = rec->capacity + rec->growth;
        auto *grown = (rxCompileEntry *)RwRealloc(rec->entries, capacity * sizeof(rxCompileEntry));
        if (grown == nullptr) {
            RwErrorReport(E_RX_COMPILEFAILED);
            return nullptr;
        }
        rec->entries = grown;
        rec->capacity = capacity;
    }
    rxCompileEntry *e = &rec->entries[rec->numEntries++];
    *e = rxCompileEntry{cluster, req, remaining, nullptr, nullptr, rec, 0, RXNOSLOT, requester};
    return e;
}

// Fills the gap with the last entry, so order is not kept and a pointer to e now sees a different
// entry, or one past the end if e was last.
void Remove(rxCompileRecord *rec, rxCompileEntry *e)
{
    *e = rec->entries[--rec->numEntries];
}

// An optional cluster no input can deliver vanishes downstream along pass-through outputs.
void Cascade(RxPipeline *p, RxPipelineNode *node, RxClusterDefinition *cluster)
{
    for (RwUInt32 k = 0; k < node->numOutputs; ++k) {
        if (node->outputs[k] >= p->numNodes || StateOf(node->nodeDef, k, cluster) != rxCLVALID_NOCHANGE) continue;
        RxPipelineNode *target = &p->nodes[node->outputs[k]];
        rxCompileEntry *e = Find(RecordOf(target), cluster);
        // Each edge takes away one possible source. With two inputs the entry survives the first
        // loss (2 to 1) and goes at the second (1 to 0). The recursion ends because the sorted
        // graph has no cycles.
        if (e != nullptr && --e->remainingInputs == 0) {
            Remove(RecordOf(target), e);
            Cascade(p, target, cluster);
        }
    }
}

RwInt32 CheckDefinition(const RxNodeDefinition *def)
{
    for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i) {
        const RxClusterDefinition *c = def->clustersOfInterest[i].clusterDef;
        if (c == nullptr) {
            RwErrorReport(E_RX_NULLCLUSTEROFINTEREST, def->name, i);
            return E_RX_NULLCLUSTEROFINTEREST;
        }
        // A second listing would be ignored by StateOf, which stops at the first match, so its
        // states and requirement could contradict the first.
        for (RwUInt32 j = 0; j < i; ++j)
            if (def->clustersOfInterest[j].clusterDef == c) {
                RwErrorReport(E_RX_CLUSTERLISTEDTWICE, def->name, c->name);
                return E_RX_CLUSTERLISTEDTWICE;
            }
    }
    return 0;
}

// Finds which clusters must or may arrive at this node: those its targets want and it passes on
// unchanged, plus those it wants itself. The targets' records must already be complete, hence the
// walk from last node to first. A cluster the node makes valid on an output is not asked of its
// own inputs on that output's account.
RwInt32 PassNeeds(RxPipeline *p, RxPipelineNode *node)
{
    RxNodeDefinition *def = node->nodeDef;
    if (RwInt32 err = CheckDefinition(def)) return err;
    auto *rec = (rxCompileRecord *)RwMalloc(sizeof(rxCompileRecord));
    if (rec == nullptr) {
        RwErrorReport(E_RX_COMPILEFAILED);
        return E_RX_COMPILEFAILED;
    }
    *rec = rxCompileRecord{0, 0, 16, 0, nullptr, node};
    // Attached before anything else can fail, so that the cleanup in rxPipelineCompile finds it
    // after an early return.
    node->topSortData->compileRecord = rec;
    RwUInt32 numInputs = node->topSortData->numInputs;
    for (RwUInt32 k = 0; k < node->numOutputs; ++k) {
        if (node->outputs[k] >= p->numNodes) continue;
        RxPipelineNode *target = &p->nodes[node->outputs[k]];
        rxCompileRecord *trec = RecordOf(target);
        for (RwUInt32 j = 0; j < trec->numEntries;) {
            // Copied by value because Remove overwrites this element, while the cluster is still
            // needed for the Cascade call.
            rxCompileEntry e = trec->entries[j];
            RxClusterOutputState s = StateOf(def, k, e.clusterDef);
            if (s == rxCLVALID_NOCHANGE) {
                rxCompileEntry *mine = Find(rec, e.clusterDef);
                if (mine == nullptr) {
                    if (Add(rec, e.clusterDef, e.requirement, numInputs, e.requester) == nullptr)
                        return E_RX_COMPILEFAILED;
                } else if (e.requirement == rxCLREQ_REQUIRED) {
                    // Required wins over optional when several outputs want the same cluster, and
                    // the requester changes with it so that an error names a node that insists on
                    // it.
                    mine->requirement = rxCLREQ_REQUIRED;
                    mine->requester = e.requester;
                }
            } else if (s == rxCLVALID_INVALID) {
                if (e.requirement == rxCLREQ_REQUIRED) {
                    RwErrorReport(E_RX_INVALIDATEDREQUIREMENT, e.clusterDef->name, e.requester->nodeDef->name,
                                  def->name, k, def->outputs[k].name);
                    return E_RX_INVALIDATEDREQUIREMENT;
                }
                // Invalidating an optional cluster is no error; this edge merely stops counting as
                // a source.
                if (--trec->entries[j].remainingInputs == 0) {
                    Remove(trec, &trec->entries[j]);
                    Cascade(p, target, e.clusterDef);
                    continue; // the moved-in last entry sits at j now
                }
            }
            ++j;
        }
    }
    // Done after the outputs, so the node's own wish is merged with what its targets want.
    for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i) {
        RxClusterRequirement req = def->inputRequirements[i];
        // Such a cluster may still have an entry, if a target wants it and this node passes it
        // through.
        if (req == rxCLREQ_DONTWANT) continue;
        RxClusterDefinition *c = def->clustersOfInterest[i].clusterDef;
        rxCompileEntry *mine = Find(rec, c);
        if (mine == nullptr) {
            if (Add(rec, c, req, numInputs, node) == nullptr) return E_RX_COMPILEFAILED;
        } else if (req == rxCLREQ_REQUIRED) {
            mine->requirement = rxCLREQ_REQUIRED;
            mine->requester = node;
        }
    }
    return 0;
}

rxCompileEntry *Ensure(rxCompileRecord *rec, RxClusterDefinition *c, RxPipelineNode *node)
{
    rxCompileEntry *e = Find(rec, c);
    // Marks the cluster as present here but not demanded from the inputs.
    return e != nullptr ? e : Add(rec, c, rxCLREQ_DONTWANT, 1, node);
}

// Adds the clusters a node creates itself and records which outputs each cluster continues
// through. Walking from first node to last means the targets' records still hold only real
// demands; in reverse order, clusters the targets merely produce would look like demands on this
// node.
RwInt32 PassPresence(RxPipeline *p, RxPipelineNode *node)
{
    RxNodeDefinition *def = node->nodeDef;
    rxCompileRecord *rec = RecordOf(node);
    for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i)
        if (def->clustersOfInterest[i].forcePresent && Ensure(rec, def->clustersOfInterest[i].clusterDef, node) == nullptr)
            return E_RX_COMPILEFAILED;
    for (RwUInt32 k = 0; k < node->numOutputs; ++k) {
        if (node->outputs[k] >= p->numNodes) continue;
        rxCompileRecord *trec = RecordOf(&p->nodes[node->outputs[k]]);
        for (RwUInt32 j = 0; j < trec->numEntries; ++j) {
            RxClusterDefinition *c = trec->entries[j].clusterDef;
            RxClusterOutputState s = StateOf(def, k, c);
            rxCompileEntry *mine = nullptr;
            if (s == rxCLVALID_NOCHANGE) {
                // Can be null: an optional cluster may have been dropped here while the target
                // keeps it because another input still delivers it.
                mine = Find(rec, c);
            } else if (s == rxCLVALID_VALID) {
                mine = Ensure(rec, c, node);
                if (mine == nullptr) return E_RX_COMPILEFAILED;
            }
            // One bit per output, so k has to stay below 32.
            if (mine != nullptr) mine->outputMask |= 1u << k;
        }
    }
    return 0;
}

struct SetList {
    rxSlotSet *top = nullptr; // newest first
    rxSlotSet *all = nullptr;
};

rxSlotSet *Root(rxSlotSet *s)
{
    while (s->parent != nullptr) s = s->parent;
    return s;
}

rxSlotSet *NewSet(SetList &sets, rxCompileEntry *first)
{
    auto *s = (rxSlotSet *)RwMalloc(sizeof(rxSlotSet));
    if (s == nullptr) {
        RwErrorReport(E_RX_COMPILEFAILED);
        return nullptr;
    }
    *s = rxSlotSet{first, nullptr, nullptr, sets.top, nullptr, sets.all};
    sets.top = s;
    sets.all = s;
    first->set = s;
    return s;
}

// Both arguments must be different roots. The child keeps its own member list and hangs below the
// new parent, so entries that point to it need no change.
void Merge(SetList &sets, rxSlotSet *into, rxSlotSet *child)
{
    child->mergedNext = into->merged;
    into->merged = child;
    child->parent = into;
    for (rxSlotSet **link = &sets.top; *link != nullptr; link = &(*link)->nextTop)
        if (*link == child) {
            *link = child->nextTop;
            break;
        }
}

// Joins the entries of one cluster along every edge it travels. From here on sets hold pointers
// into the entry arrays, so no record may gain or lose entries any more.
RwInt32 BuildSets(RxPipeline *p, SetList &sets)
{
    for (RwUInt32 i = 0; i < p->numNodes; ++i) {
        RxPipelineNode *node = &p->nodes[i];
        rxCompileRecord *rec = RecordOf(node);
        // By topological order all inputs of this node have been handled, so an entry still
        // without a set is where the cluster begins.
        for (RwUInt32 j = 0; j < rec->numEntries; ++j)
            if (rec->entries[j].set == nullptr && NewSet(sets, &rec->entries[j]) == nullptr) return E_RX_COMPILEFAILED;
        for (RwUInt32 k = 0; k < node->numOutputs; ++k) {
            if (node->outputs[k] >= p->numNodes) continue;
            rxCompileRecord *trec = RecordOf(&p->nodes[node->outputs[k]]);
            for (RwUInt32 j = 0; j < trec->numEntries; ++j) {
                rxCompileEntry *t = &trec->entries[j];
                // The target creates this cluster itself and doesn't take it from an input, so the
                // two can live in different slots.
                if (t->requirement == rxCLREQ_DONTWANT) continue;
                rxCompileEntry *n = Find(rec, t->clusterDef);
                if (n == nullptr || !(n->outputMask & (1u << k))) continue;
                if (t->set == nullptr) {
                    t->set = n->set;
                    t->nextInSet = n->set->first;
                    n->set->first = t;
                } else {
                    // Two branches have met. If B and C each create a cluster that D reads, D
                    // joins B's set first; handling C then finds another root and merges C's set
                    // into it, so D reads one slot whichever branch ran.
                    rxSlotSet *rootT = Root(t->set), *rootN = Root(n->set);
                    if (rootT != rootN) Merge(sets, rootT, rootN);
                }
            }
        }
    }
    return 0;
}

template <class F>
void ForEachMember(rxSlotSet *set, F &&f)
{
    for (rxCompileEntry *e = set->first; e != nullptr; e = e->nextInSet) f(e);
    for (rxSlotSet *m = set->merged; m != nullptr; m = m->mergedNext) ForEachMember(m, f);
}

// Gives each root set the lowest slot that is free at every node it touches. Sets with no node in
// common may therefore get the same number, which keeps the packet small.
RwInt32 AssignSlots(RxPipeline *p, SetList &sets)
{
    RwUInt32 numSlots = 0;
    for (rxSlotSet *s = sets.top; s != nullptr; s = s->nextTop) {
        RwUInt32 used = 0;
        ForEachMember(s, [&](rxCompileEntry *e) { used |= e->owner->slotMask; });
        // Must be caught here: with all 32 bits taken, the search below would shift by 32, which
        // is undefined.
        if (used == 0xFFFFFFFFu) {
            RwErrorReport(E_RX_COMPILEFAILED); // more than 32 slots would be needed
            return E_RX_COMPILEFAILED;
        }
        RwUInt32 slot = 0;
        while (used & (1u << slot)) ++slot;
        ForEachMember(s, [&](rxCompileEntry *e) {
            e->slot = slot;
            e->owner->slotMask |= 1u << slot;
        });
        numSlots = std::max(numSlots, slot + 1);
    }
    p->packetNumClusterSlots = numSlots;
    return 0;
}

// Rounds up to a multiple of 16, so 20 becomes 32 and 0 stays 0.
size_t Align(size_t n) { return (n + 15) & ~(size_t)15; }

// Lays out the packet, the cluster table, the per-node arrays and the entry requirements in one
// allocation. The sizes added up first must match the later take calls term by term, or the cursor
// would run past the end.
RwInt32 BuildBlock(RxPipeline *p, SetList &sets)
{
    RwUInt32 slots = p->packetNumClusterSlots;
    RwUInt32 numClusters = 0;
    for (rxSlotSet *s = sets.top; s != nullptr; s = s->nextTop) ++numClusters; // an upper bound
    // Node 0 is the entry, so whatever its record still demands has to be supplied from outside
    // the pipeline.
    rxCompileRecord *first = RecordOf(&p->nodes[0]);
    RwUInt32 numReqs = 0;
    for (RwUInt32 j = 0; j < first->numEntries; ++j) numReqs += first->entries[j].requirement != rxCLREQ_DONTWANT;

    size_t size = Align(std::max(sizeof(RxPacket), rxPACKETHEADERSIZE + slots * sizeof(RxCluster))) +
                  Align(numClusters * sizeof(RxPipelineCluster)) + Align(numReqs * sizeof(RxPipelineInputRequirement));
    for (RwUInt32 i = 0; i < p->numNodes; ++i) {
        const RxNodeDefinition *def = p->nodes[i].nodeDef;
        size += Align(slots * sizeof(RxPipelineCluster *)) + Align((slots + 1) * sizeof(RwUInt32)) +
                Align(def->numClustersOfInterest * sizeof(RwUInt32)) + Align(def->pipelineNodePrivateDataSize);
    }
    auto *block = (RwUInt8 *)RwMalloc(size);
    if (block == nullptr) {
        RwErrorReport(E_RX_COMPILEFAILED);
        return E_RX_COMPILEFAILED;
    }
    // The zeroes matter: a slot unused at a node keeps a null cluster reference and a continue
    // mask of 0.
    memset(block, 0, size);
    RwUInt8 *cursor = block;
    auto take = [&](size_t bytes) {
        RwUInt8 *at = cursor;
        cursor += Align(bytes);
        return (void *)at;
    };
    auto *packet = (RxPacket *)take(std::max(sizeof(RxPacket), rxPACKETHEADERSIZE + slots * sizeof(RxCluster)));
    packet->numClusters = (RwUInt16)slots;
    packet->pipeline = p;

    auto *clusters = (RxPipelineCluster *)take(numClusters * sizeof(RxPipelineCluster));
    RwUInt32 distinct = 0;
    auto clusterOf = [&](const RxClusterDefinition *def) -> RxPipelineCluster * {
        for (RwUInt32 c = 0; c < distinct; ++c)
            if (clusters[c].clusterDef == def) return &clusters[c];
        return nullptr;
    };
    for (rxSlotSet *s = sets.top; s != nullptr; s = s->nextTop) {
        RxClusterDefinition *def = s->first->clusterDef;
        // Separate sets may carry the same cluster in different slots; they share one table
        // element.
        if (clusterOf(def) == nullptr) clusters[distinct++] = RxPipelineCluster{def, def->defaultAttributes};
    }

    for (RwUInt32 i = 0; i < p->numNodes; ++i) {
        RxPipelineNode *node = &p->nodes[i];
        const RxNodeDefinition *def = node->nodeDef;
        node->slotClusterRefs = (RxPipelineCluster **)take(slots * sizeof(RxPipelineCluster *));
        node->slotsContinue = (RwUInt32 *)take((slots + 1) * sizeof(RwUInt32));
        node->inputToClusterSlot = (RwUInt32 *)take(def->numClustersOfInterest * sizeof(RwUInt32));
        node->privateData = def->pipelineNodePrivateDataSize ? take(def->pipelineNodePrivateDataSize) : nullptr;
        rxCompileRecord *rec = RecordOf(node);
        RwUInt32 all = 0xFFFFFFFFu;
        for (RwUInt32 j = 0; j < rec->numEntries; ++j) {
            const rxCompileEntry &e = rec->entries[j];
            node->slotClusterRefs[e.slot] = clusterOf(e.clusterDef);
            node->slotsContinue[1 + e.slot] = e.outputMask;
            // Keeps only the outputs through which every cluster present continues: masks 11 and
            // 01 in binary leave 01. A node with no entries keeps all bits set.
            all &= e.outputMask;
        }
        node->slotsContinue[0] = all;
        for (RwUInt32 c = 0; c < def->numClustersOfInterest; ++c) {
            // Written explicitly because the zero left by memset would read as slot 0.
            node->inputToClusterSlot[c] = RXNOSLOT;
            for (RwUInt32 s = 0; s < slots; ++s)
                if (node->slotClusterRefs[s] != nullptr &&
                    node->slotClusterRefs[s]->clusterDef == def->clustersOfInterest[c].clusterDef) {
                    node->inputToClusterSlot[c] = s;
                    break;
                }
        }
    }

    auto *reqs = (RxPipelineInputRequirement *)take(numReqs * sizeof(RxPipelineInputRequirement));
    RwUInt32 r = 0;
    for (RwUInt32 j = 0; j < first->numEntries; ++j) {
        const rxCompileEntry &e = first->entries[j];
        if (e.requirement != rxCLREQ_DONTWANT) reqs[r++] = RxPipelineInputRequirement{e.clusterDef, e.requirement, e.slot};
    }
    // Sorted by the address of the definition, so the order can differ from one run to the next.
    std::sort(reqs, reqs + numReqs, [](const RxPipelineInputRequirement &a, const RxPipelineInputRequirement &b) {
        return (uintptr_t)a.clusterDef < (uintptr_t)b.clusterDef;
    });

    // The nodes' arrays, the packet and the requirements all point into this block, so they live
    // exactly as long as it does.
    p->compiledBlock = block;
    p->packet = packet;
    p->packetState = rxPKST_PACKETLESS;
    p->inputRequirements = reqs;
    p->numInputRequirements = numReqs;
    return 0;
}

}  // namespace

// Returns TRUE once the live nodes are in order. The pipeline must have at least one node, and the
// entry point must be a live one.
RwBool rxPipelineSortNodes(RxPipeline *p)
{
    RwUInt32 n = p->numNodes;
    auto *tables = (RwUInt32 *)RwMalloc(2 * n * sizeof(RwUInt32));
    if (tables == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwUInt32)(2 * n * sizeof(RwUInt32)));
        return FALSE;
    }
    SortContext ctx{p, 0, tables, tables + n};
    for (RwUInt32 i = 0; i < n; ++i) ctx.position[i] = ctx.nodeAt[i] = i;
    // Both counters are reset because they may hold values from an earlier sort.
    for (RwUInt32 i = 0; i < n; ++i)
        if (p->nodes[i].nodeDef != nullptr) p->nodes[i].topSortData->numInputs = p->nodes[i].topSortData->numInputsVisited = 0;
    for (RwUInt32 i = 0; i < n; ++i) {
        const RxPipelineNode &node = p->nodes[i];
        if (node.nodeDef == nullptr) continue;
        for (RwUInt32 k = 0; k < node.numOutputs; ++k)
            if (node.outputs[k] < n && p->nodes[node.outputs[k]].nodeDef != nullptr)
                ++p->nodes[node.outputs[k]].topSortData->numInputs;
    }
    // Nothing may lead into the entry node, and every other live node needs an input.
    RwInt32 error = p->nodes[p->entryPoint].topSortData->numInputs != 0 ? E_RX_INVALIDENTRYPOINT : 0;
    for (RwUInt32 i = 0; i < n && error == 0; ++i) {
        const RxPipelineNode &node = p->nodes[i];
        if (node.nodeDef != nullptr && i != p->entryPoint && node.topSortData->numInputs == 0)
            error = E_RX_NODEWITHOUTINPUT;
    }
    if (error == 0) {
        Swap(ctx, p->entryPoint, 0);
        ctx.numPlaced = 1;
        Visit(ctx, 0);
        // Renumbering has to wait until Visit is done, since positions keep changing until then.
        // Indices of n or more mean no target and are left alone.
        for (RwUInt32 i = 0; i < n; ++i) {
            RxPipelineNode &node = p->nodes[i];
            if (node.nodeDef == nullptr) continue;
            for (RwUInt32 k = 0; k < node.numOutputs; ++k)
                if (node.outputs[k] < n) node.outputs[k] = ctx.position[node.outputs[k]];
        }
        for (RwUInt32 i = 0; i < n && error == 0; ++i) {
            const RxPipelineNode &node = p->nodes[i];
            // A node on a cycle, or behind one, never has all its inputs visited. This also
            // catches a loop cut off from the entry, whose nodes pass the input check by feeding
            // each other.
            if (node.nodeDef != nullptr && node.topSortData->numInputsVisited != node.topSortData->numInputs)
                error = E_RX_CYCLICPIPELINE;
        }
    }
    if (error == 0) {
        // With no error each live node has been placed, so what lies beyond numPlaced is deleted
        // nodes only.
        if (ctx.numPlaced < n) ShrinkToPlaced(p, ctx.numPlaced);
        p->entryPoint = 0;
    }
    RwFree(tables);
    if (error != 0) RwErrorReport(error);
    return error == 0;
}

// Returns 0 or the first error code. Needs sorted nodes with up-to-date numInputs, and each
// compileRecord must be null on entry, because the cleanup frees whatever non-null record it
// finds, even at nodes PassNeeds never reached.
RwInt32 rxPipelineCompile(RxPipeline *p)
{
    RwInt32 error = 0;
    SetList sets;
    RwUInt32 i = p->numNodes;
    while (error == 0 && i-- > 0) error = PassNeeds(p, &p->nodes[i]);
    for (RwUInt32 j = 0; error == 0 && j < p->numNodes; ++j) error = PassPresence(p, &p->nodes[j]);
    if (error == 0) error = BuildSets(p, sets);
    if (error == 0) error = AssignSlots(p, sets);
    if (error == 0) error = BuildBlock(p, sets);
    // Runs after success as well as failure; the finished block holds no pointers into records or
    // sets.
    for (RwUInt32 j = 0; j < p->numNodes; ++j) {
        rxCompileRecord *rec = p->nodes[j].topSortData->compileRecord;
        if (rec == nullptr) continue;
        RwFree(rec->entries);
        RwFree(rec);
        p->nodes[j].topSortData->compileRecord = nullptr;
    }
    // Follows allNext because merged sets are no longer on the top list.
    while (sets.all != nullptr) {
        rxSlotSet *next = sets.all->allNext;
        RwFree(sets.all);
        sets.all = next;
    }
    return error;
}
