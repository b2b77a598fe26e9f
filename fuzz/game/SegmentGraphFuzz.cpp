// The segment-graph builder over clumps whose atomic names and frame user data
// come from the input: each atomic is a name, then arrays of texts (a flag
// byte per array also makes integer arrays). The graph must come out with
// symmetric links and no segment linked to itself.
#include <cstdlib>
#include <string>

#include "RaceFuzz.h"
#include "game/core/GameMemory.h"
#include "game/track/TTrack.h"

namespace {

// Cursor over the fuzz input. Reads past the end give 0 instead of failing, so Build can ask for
// bytes and texts without checking lengths, and a short input simply ends in zeros and empty
// texts.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A text of up to 31 bytes, zeros cut.
    std::string Text()
    {
        // The remainder keeps a text within 31 bytes: a length byte of 0x25 (37) asks for 5. The
        // loop stops sooner if the input runs out.
        const size_t length = Byte() % 32;
        std::string text;
        for (size_t i = 0; i < length && !Empty(); ++i) text += static_cast<char>(Byte());
        // Rebuilding from c_str() cuts at the first zero, so the bytes a, 0, b give "a", though
        // all three have been consumed from the input.
        return std::string(text.c_str());
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Stores a terminated copy in the slot the name plugin reserved inside the atomic,
// gAtomicNameOffset bytes from its start. The offset means something only once the plugin is
// attached, which fuzzrace::Start does.
void Name(RpAtomic* atomic, const std::string& name)
{
    char*& slot = *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(atomic) + gAtomicNameOffset);
    slot = static_cast<char*>(MemAlloc(name.size() + 1));
    std::memcpy(slot, name.c_str(), name.size() + 1);
}

RpClump* Build(Input& in)
{
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    // One single-triangle geometry serves all the atomics. Each atomic given it takes its own
    // reference, so the destroy at the end drops only the reference held here.
    RpGeometry* geometry = RpGeometryCreate(3, 1, 0);
    RpGeometryTriangleSetVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
    RpGeometryUnlock(geometry);
    for (int atomics = 0; atomics < 32 && !in.Empty(); ++atomics) {
        RpAtomic* atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, geometry, 0);
        const std::string name = in.Text();
        if (!name.empty()) Name(atomic, name);
        // The low four bits decide whether there is a frame, bits 4 and 5 how many arrays it gets:
        // 0x21 gives a frame with two arrays, 0x20 no frame and so no arrays.
        const uint8_t shape = in.Byte();
        // One atomic in sixteen has no frame at all.
        if (shape % 16 != 0) {
            RwFrame* frame = RwFrameCreate();
            RwFrameAddChild(root, frame);
            RpAtomicSetFrame(atomic, frame);
            for (int a = 0, arrays = (shape >> 4) % 4; a < arrays; ++a) {
                // The low three bits are the element count (0 to 7) and the top bit selects
                // integers: 0x83 is an array of three integers, 0x03 one of three texts.
                const uint8_t head = in.Byte();
                const RwInt32 count = head % 8;
                if (head & 0x80) {
                    const RwInt32 index = RpUserDataFrameAddArray(frame, "n", rpINTUSERDATA, count);
                    // The byte is repeated in all four places, so 0x12 becomes 0x12121212 and 0xFF
                    // becomes -1; one input byte thus reaches large and negative values.
                    for (RwInt32 e = 0; e < count; ++e)
                        RpUserDataArraySetInt(RpUserDataFrameGetArray(frame, index), e, static_cast<RwInt32>(in.Byte() * 0x01010101u));
                    continue;
                }
                const RwInt32 index = RpUserDataFrameAddArray(frame, "t", rpSTRINGUSERDATA, count);
                for (RwInt32 e = 0; e < count; ++e) {
                    const std::string text = in.Text();
                    // An empty text leaves its element unset, so the builder also meets string
                    // arrays with elements that were never assigned.
                    if (!text.empty()) RpUserDataArraySetString(RpUserDataFrameGetArray(frame, index), e, text.c_str());
                }
            }
        }
        RpClumpAddAtomic(clump, atomic);
    }
    RpGeometryDestroy(geometry);
    return clump;
}

bool Listed(const TPtrList& list, const void* value)
{
    for (TPtrListNode* n = list.head; n; n = n->next)
        if (n->value == value) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzzrace::Start();
    if (!started) return 0;
    Input in(data, size);
    TTrack track("fuzz");
    track.segmentClump = Build(in);
    track.BuildSegmentGraph();
    for (TKeyListNode* node = track.segmentGraph.head; node; node = node->next) {
        auto* graphNode = static_cast<TSegmentNode*>(node->value);
        for (TPtrListNode* n = graphNode->next.head; n; n = n->next) {
            auto* next = static_cast<TSegmentNode*>(n->value);
            // A link forward must be matched by a link back: if A lists B in next, B must list A
            // in previous. Listed compares node addresses, not names.
            if (next == graphNode || !Listed(next->previous, graphNode)) std::abort();
        }
        if (graphNode->segment->tolerance > 255) std::abort();
    }
    return 0;
}
