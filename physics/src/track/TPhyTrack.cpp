/*
 * Holds a track's collision bodies, finds them by name, material or lap, and switches their
 * collision on and off. The constructor indexes the bodies and turns their collision off; the
 * first PreStep turns it on for parts with a code, and ActivateLapParts sets the lap-tagged ones.
 * Around a simulation step, PreStep ages the touched flags held in each body's client data and
 * PostStep can set them for all coded parts. The debug drawing walks the same body list to choose
 * which parts to show.
 */
#include "physics/track/TPhyTrack.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "game/core/NameKey.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/pod/TPhyPod.h"

namespace {

constexpr const char* kLapTags[4] = {"_1st_", "_2nd_", "_3rd_", "_4th_"};
// The debug drawing hands the engine at most this many line ends at a time.
constexpr size_t kDrawBatch = 10000;
// Part names are compared on this many characters, followed by the last trigger's name.
constexpr size_t kDrawNameLength = 10;
// The material names whose parts are kept.
constexpr size_t kKeptMaterials = 32;

TPhyPartInfo* Info(physkit::Body* b) { return static_cast<TPhyPartInfo*>(b->GetClientData()); }

template <class F>
void ForEachBody(const TPtrList& bodies, F f)
{
    ForEachValue<physkit::Body>(bodies, [&f](physkit::Body* b) {
        if (b) f(b);
    });
}

}  // namespace

// Spreads the ledge number over 24 bits, then shares 255 among the three bytes in proportion;
// byte0 takes the rounding remainder, so they sum to 255. Ledge 1 of 2 gives c = 0x7FFFFF, s = 637
// and the result 0x80326667. Ledge 0 has s = 0 and gives 0x800000FF.
uint32_t TrackLedgeColour(uint32_t ledge, uint32_t ledges)
{
    uint32_t c = uint32_t(float(ledge) / float(ledges) * 16777215.0f);
    uint32_t b0 = c & 0xFF, b1 = c >> 8 & 0xFF, b2 = c >> 16 & 0xFF;
    uint32_t s = b0 + b1 + b2;
    uint32_t byte2 = s ? b2 * 255 / s : 0;
    uint32_t byte1 = s ? b1 * 255 / s : 0;
    uint32_t byte0 = (255 - byte1 - byte2) & 0xFF;
    return 0x80000000u | byte2 << 16 | byte1 << 8 | byte0;
}

TPhyTrack::TPhyTrack(const TPhyObjectParams& p, const char* collisionPath, TPhyManager* m, TEntity* e)
    : TPhyObject(p, collisionPath, m, 0, e)
{
    ForEachBody(bodies, [this](physkit::Body* b) {
        partsByKey.Add(NameKey(0, b->GetName()), b);
        b->EnableCollision(false);
    });
    // A name holding several tags gets one entry per tag, next to each other: "gate_1st_3rd_" is
    // stored with tags 1 and 3. ActivateLapParts relies on a body's entries being adjacent.
    ForEachBody(bodies, [this](physkit::Body* b) {
        for (uint16_t tag = 0; tag < 4; ++tag)
            if (std::strstr(b->GetName(), kLapTags[tag])) lapParts.push_back({b, uint16_t(tag + 1)});
    });
}

TPhyTrack::~TPhyTrack()
{
    // The track owns these objects, so they are deleted while the list still holds their pointers.
    ForEachValue<TPhyObject>(extraObjects, [](TPhyObject* o) { delete o; });
    extraObjects.Clear();
    partsByKey.Clear();
    lapParts.clear();
}

physkit::Body* TPhyTrack::FindPartByName(const char* name) { return name ? FindPartByKey(NameKey(0, name)) : nullptr; }

physkit::Body* TPhyTrack::FindPartOfMaterial(const char* materialName)
{
    if (!materialName) return nullptr;
    // Measured once: every hover probe's hit asks, and most kept names differ in length.
    const std::string_view wanted = materialName;
    for (const auto& [name, part] : materialParts)
        if (name == wanted) return part;
    // Only the material's own name is lowered, so "Steel" looks up "steel_Object". A failed lookup
    // is kept too, as a null part.
    std::string partName = materialName;
    for (char& c : partName) c = char(std::tolower(static_cast<unsigned char>(c)));
    partName += "_Object";
    physkit::Body* part = FindPartByName(partName.c_str());
    // A world names a few materials; one of very many names is looked up each time.
    if (materialParts.size() < kKeptMaterials) materialParts.emplace_back(materialName, part);
    return part;
}

physkit::Body* TPhyTrack::FindPartByKey(uint64_t key)
{
    TKeyListNode* n = partsByKey.Find(key);
    return n ? static_cast<physkit::Body*>(n->value) : nullptr;
}

uint32_t TPhyTrack::ActivateLapParts(uint32_t lapIndex)
{
    currentLapTag = uint16_t(lapIndex + 1);
    for (size_t i = 0; i < lapParts.size();) {
        physkit::Body* body = lapParts[i].body;
        bool current = false;
        // Gathers all of one body's tags before switching it; otherwise its last tag alone would
        // decide. At lapIndex 0, a part tagged 1 and 3 loses its collision, and one tagged only 3
        // has it turned on.
        for (; i < lapParts.size() && lapParts[i].body == body; ++i) current |= lapParts[i].lapTag == currentLapTag;
        body->EnableCollision(!current);
    }
    return 1;
}

void TPhyTrack::PreStep()
{
    if (firstStep) {
        // This replaces whatever ActivateLapParts set before the first step on parts that have a
        // code.
        ForEachBody(bodies, [](physkit::Body* b) {
            if (Info(b) && Info(b)->code) b->EnableCollision(true);
        });
        firstStep = 0;
    }
    ForEachBody(bodies, [](physkit::Body* b) {
        if (TPhyPartInfo* info = Info(b)) {
            info->touchedBefore = info->touched;
            info->touched = 0;
        }
    });
}

void TPhyTrack::PostStep()
{
    if (!markAllTouched || !CurrentTrackCollisionWorld()) return;
    ForEachBody(bodies, [](physkit::Body* b) {
        if (Info(b) && Info(b)->code) Info(b)->touched = 1;
    });
}

void TPhyTrack::AddObject(const TPhyObjectParams& params, const char* collisionPath, TEntity* e)
{
    if (TPhyObject* o = DropUnread(new TPhyObject(params, collisionPath, gTPhyManager, 0, e))) extraObjects.Append(o);
}

int16_t TPhyTrack::BuildPartTriangles(const void* surface)
{
    return int16_t(AppendPartTriangles(surface, TrackLedgeColour));
}

uint32_t TPhyTrack::DrawCollisionParts(float, TEntity* e)
{
    if (!PrepareDebugTriangles()) return 1;
    TPhyObject* o = e ? EntityGetPhysics(e) : nullptr;
    physkit::Body* hover = o && o->IsPod() ? static_cast<TPhyPod*>(o)->GetFloatingHitBody() : nullptr;

    const char* trigger = LastTriggerName();
    std::vector<RwImm3DVertex> lines;
    std::string lastDrawn;
    TPtrListNode* node = bodies.head;
    // Surfaces, triangle counts and bodies share one order, so i and node advance together even
    // past a null body.
    for (uint32_t i = 0; i < surfaces.count && node; ++i, node = node->next) {
        auto* body = static_cast<physkit::Body*>(node->value);
        if (!body) continue;
        std::string name = std::string(body->GetName()).substr(0, kDrawNameLength) + (trigger ? trigger : "");
        // The last test carries on from a part just drawn: after "road_left_a", the part
        // "road_left_b" is drawn too, as their first ten characters agree.
        bool drawn = body == hover || (hover && std::strcmp(body->GetGroup(), "up") == 0) || name == lastDrawn;
        if (!drawn) continue;
        lastDrawn = name;
        AppendPartLines(lines, PartTriangles(i), debugPartCounts[i], body, 0, true);
    }
    DrawLineList(lines, kDrawBatch);
    return 1;
}
