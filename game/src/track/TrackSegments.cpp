// The segment graph: one node per named atomic of the segment clump, linked by
// the next-segment names and tolerances its frame's user data carries.
#include <cstdio>
#include <cstring>
#include <new>

#include "RpUserData.h"
#include "game/core/GameMemory.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/NamePlugins.h"
#include "game/track/TTrack.h"
#include "../entity/EntityText.h"

namespace {

// The ten spellings, accented letters in Latin-1; each is nine bytes long.
const char* const kToleranceWords[] = {"Tolerance", "tolerance", "Tol\xe9rance", "tol\xe9rance", "TOLERANCE",
                                       "Tolerence", "tolerence", "Tol\xe9rence", "tol\xe9rence", "TOLERENCE"};
constexpr int kToleranceNumberAt = 9;

constexpr const char* kSegmentAlert = "Pb dans fichier seg";

// Keeps a link single when several texts name the same segment.
void AddOnce(TPtrList& list, TSegmentNode* node)
{
    for (TPtrListNode* n = list.head; n; n = n->next)
        if (n->value == node) return;
    list.Append(node);
}

TSegmentNode* FindNode(const TTrack* track, const char* name)
{
    TKeyListNode* node = track->segmentGraph.Find(NameKey(0, name));
    return node ? static_cast<TSegmentNode*>(node->value) : nullptr;
}

}  // namespace

// The name is copied and freed with the segment; the atomic is only pointed to and stays with its
// clump.
TSegment::TSegment(uint32_t keyLow, uint32_t keyHigh, const char* segmentName, RpAtomic* segmentAtomic)
    : key(static_cast<uint64_t>(keyHigh) << 32 | keyLow),
      tolerance(kSegmentDefaultTolerance),
      name(entitytext::Copy(segmentName)),
      atomic(segmentAtomic)
{
}

TSegment::~TSegment() { MemFree(name); }

bool IsToleranceText(const char* text)
{
    for (const char* word : kToleranceWords)
        if (std::strstr(text, word)) return true;
    return false;
}

// Works in two passes, because a segment may name one whose atomic comes later in the clump: first
// a node for each name, then the links. Clearing the links between the passes keeps a second build
// from adding to old ones.
void TTrack::BuildSegmentGraph()
{
    if (!segmentClump) return;
    RpClumpForEachAtomic(segmentClump, AddSegmentNode, this);
    for (TKeyListNode* node = segmentGraph.head; node; node = node->next) {
        auto* graphNode = static_cast<TSegmentNode*>(node->value);
        graphNode->next.Clear();
        graphNode->previous.Clear();
    }
    RpClumpForEachAtomic(segmentClump, LinkSegmentNode, this);
}

// Called for each atomic of the clump. It returns the atomic in every case, since a null would end
// RpClumpForEachAtomic early.
RpAtomic* TTrack::AddSegmentNode(RpAtomic* atomic, void* data)
{
    auto* track = static_cast<TTrack*>(data);
    const char* name = RpAtomicGetName(atomic);
    if (!name) return atomic;
    const uint64_t key = NameKey(0, name);
    // The first atomic of a name makes the segment.
    if (track->segmentGraph.Find(key)) return atomic;
    auto* segment = new (std::nothrow)
        TSegment(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), name, atomic);
    auto* node = segment ? new (std::nothrow) TSegmentNode(key, segment) : nullptr;
    if (!node || !track->segmentGraph.Add(key, node)) {
        // A node takes its segment with it, so only a segment that never got a node is deleted
        // directly.
        if (node)
            delete node;
        else
            delete segment;
        return atomic;
    }
    // First and last follow the order in which the clump gives its atomics.
    track->lastSegmentNode = node;
    if (!track->firstSegmentNode) track->firstSegmentNode = node;
    return atomic;
}

// Reads the texts in the atomic's frame and turns each into a tolerance or a link. Unnamed atomics
// are reported here and not in the first pass, so each is reported once per build.
RpAtomic* TTrack::LinkSegmentNode(RpAtomic* atomic, void* data)
{
    auto* track = static_cast<TTrack*>(data);
    const char* name = RpAtomicGetName(atomic);
    if (!name) {
        TraceAlert(kSegmentAlert, "Segment sans nom !!! ");
        return atomic;
    }
    // Null if the first pass could not create the node. The texts are still read, but nothing is
    // linked or set.
    TSegmentNode* node = FindNode(track, name);
    RwFrame* frame = RpAtomicGetFrame(atomic);
    if (!frame) {
        TraceError("Segment %s mal construit !!! ", name);
        return atomic;
    }
    const RwInt32 arrays = RpUserDataFrameGetArrayCount(frame);
    for (RwInt32 a = 0; a < arrays; ++a) {
        RpUserDataArray* array = RpUserDataFrameGetArray(frame, a);
        if (!array) continue;
        const RwInt32 count = RpUserDataArrayGetCount(array);
        // Only texts name segments: integer and real elements are no pointers.
        if (RpUserDataArrayGetFormat(array) == rpSTRINGUSERDATA) {
            for (RwInt32 e = 0; e < count; ++e) {
                const auto* text = static_cast<const char*>(RpUserDataArrayGetElement(array, e));
                if (!text) continue;
                // Tolerance texts are sorted out before the name lookup. For Tolerance25 the
                // number is read from byte 9, the 2, and kept in eight bits.
                if (IsToleranceText(text)) {
                    if (node && node->segment)
                        node->segment->tolerance =
                            static_cast<uint8_t>(entitytext::LeadingNumber(text + kToleranceNumberAt));
                    continue;
                }
                TSegmentNode* named = FindNode(track, text);
                // Names without a segment and a segment's own name make no link.
                if (!node || !named || named == node) continue;
                // Both directions are written together: if A names B, B gets A as previous and A
                // gets B as next.
                AddOnce(named->previous, node);
                AddOnce(node->next, named);
            }
        }
        if (count == 0) TraceError("Segment %s sans fils !!! ", name);
    }
    if (arrays == 0) {
        char text[320];
        // Cutting the name at 256 bytes leaves room in the 320 for the rest of the message and its
        // terminator.
        std::snprintf(text, sizeof text, "Segment %.256s exporté sans UserData coché!!! ", name);
        TraceAlert(kSegmentAlert, text);
    }
    return atomic;
}
