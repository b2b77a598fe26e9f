#pragma once
// The part registry: every collision part the physical objects have built, with
// what it takes to bring its body back into the environment, and the client
// record every body carries.
#include <cstdint>

#include "physkit/Body.h"
#include "physkit/Environment.h"

struct TPhyPartHolder;

// The client data of every body a physical object builds.
struct TPhyPartInfo {
    uint32_t code = 0;  // first word of the part header in the collision file
    uint32_t kind = 0;  // the file's part kind; 6 for pods' bodies, 7 for "_up" parts
    char name[256] = {};  // the owning entity's name, or the part's own
    TPhyPartHolder* holder = nullptr;
    uint32_t touched = 0;  // something touched the part during the step
    uint32_t touchedBefore = 0;
    uint32_t reserved0 = 0;
    uint64_t key = 0;  // NameKey of name
    uint32_t marker = 1;
    uint32_t reserved1 = 0;
};

// One collision part, owned by the registry.
struct TPhyPartHolder {
    float position[4] = {};     // world position; the fourth word is passed through
    float orientation[4] = {};  // quaternion x, y, z, w
    physkit::Material* material = nullptr;
    float box[6] = {};  // world box: min x, max x, min y, max y, min z, max z
    float radius = 0;   // length of the box diagonal
    TPhyPartInfo* info = nullptr;
    char name[256] = {};
    float centreOffset[3] = {};  // added to the position to give the streaming centre
    physkit::SurfaceManager* surfaceManager = nullptr;
    physkit::Body* body = nullptr;  // while the part is in the environment
};

class TPhyObjectListener : public physkit::ObjectStreaming {
public:
    TPhyObjectListener();
    // Frees every holder, last first; bodies are not touched.
    ~TPhyObjectListener() override;
    TPhyObjectListener(const TPhyObjectListener&) = delete;
    TPhyObjectListener& operator=(const TPhyObjectListener&) = delete;

    // Appends a holder, which the registry then owns. 0 when the registry holds
    // 65535 parts already (its count is 16-bit): the caller keeps the holder.
    uint32_t AddPart(TPhyPartHolder* holder);
    // Removes and frees the last holder of that name (byte for byte); 0 when none has it.
    uint32_t RemovePart(const char* name);
    void RemoveAllParts();

    int EnsureObjectsNear(physkit::Body* requester, physkit::Vec3 centre, float radius) override;
    void ReleaseObject(physkit::Body* body) override;
    void* OnObjectDeleted(physkit::Body* body) override;
    const int32_t* GetSettings() override;

    uint16_t capacity = 0;
    uint16_t count = 0;
    TPhyPartHolder** parts = nullptr;
    char names[10][256] = {};
};
