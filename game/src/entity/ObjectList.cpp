// Object lists (.MGR): a signed 32-bit count, then 224-byte records of
// triggers, bonuses, objects and start places.
#include <cstdio>
#include <cstring>
#include <string>

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityObjet.h"
#include "game/entity/TEntityTrigger.h"
#include "game/entity/TObjectList.h"
#include "game/pack/PackFileFunctions.h"
#include "game/track/TTrack.h"

namespace {

// Puts the number together byte by byte, lowest byte first, so neither the pointer's alignment nor
// the host's byte order matters: 2C 01 00 00 gives 300.
uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

float Float(const uint8_t* p)
{
    const uint32_t bits = Word(p);
    float value;
    // The bits are copied, not converted: a pointer cast would break the aliasing rules, and
    // assigning the integer would change the value.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

RwVector3 Vector(const uint8_t* p) { return {Float(p), Float(p + 4), Float(p + 8)}; }

// A name field: at most 63 characters, whatever the file holds.
void Text(const uint8_t* p, char* out)
{
    // The whole field is copied and its last byte overwritten, so a name that fills the field
    // without a terminator still ends inside `out`, which must hold kMgrNameBytes.
    std::memcpy(out, p, kMgrNameBytes);
    out[kMgrNameBytes - 1] = '\0';
}

// Bonus sub-kinds 2 to 16: model files, in order.
const char* const kBonusModels[] = {"life.dff",     "energy.dff",         "throwjump.dff",   "noturn.dff",
                                    "motorup.dff",  "invisibility.dff",   "mines.dff",       "steal.dff",
                                    "cancel.dff",   "smoke.dff",          "topspeed.dff",    "repulsion.dff",
                                    "inversecommand.dff", "blockmodule.dff", "blind.dff"};
constexpr uint32_t kFirstBonusSubKind = 2;

// Moves the matrix along its up row by the track's start height less a half.
void RaiseToStartHeight(RwMatrix* matrix)
{
    // A start height of 2 lifts by 1.5; with no track the lift is -0.5, which moves the matrix
    // down its up row.
    const float lift = (gTrack ? gTrack->startHeight : 0.0f) - 0.5f;
    matrix->pos.x += matrix->up.x * lift;
    matrix->pos.y += matrix->up.y * lift;
    matrix->pos.z += matrix->up.z * lift;
}

// The size of an open file, or -1 when it cannot be told.
long FileSize(void* file)
{
    // On success the position is back at the file's start, so the caller has to skip the count
    // again before it reads records.
    if (gFileInterface->seek(file, 0, SEEK_END) != 0) return -1;
    const long size = gFileInterface->tell(file);
    if (gFileInterface->seek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

// Decodes one record from fixed offsets; `bytes` must hold a full record, since nothing is
// bounds-checked here. Kinds are not checked either: LoadObj decides what each field means.
TMgrRecord ParseMgrRecord(const uint8_t* bytes)
{
    TMgrRecord record{};
    record.kind = Word(bytes + 0);
    record.subKind = Word(bytes + 4);
    Text(bytes + 8, record.name);
    record.position = Vector(bytes + 72);
    record.right = Vector(bytes + 84);
    record.up = Vector(bytes + 96);
    record.at = Vector(bytes + 108);
    for (int i = 0; i < 3; ++i) record.size[i] = Float(bytes + 124 + 4 * i);
    // The same four bytes as size[0], read as an integer: triggers use the three floats, start
    // places use this number.
    record.startNumber = static_cast<int32_t>(Word(bytes + 124));
    record.respawnMode = Word(bytes + 136);
    for (int i = 0; i < 4; ++i) record.respawnParams[i] = Word(bytes + 140 + 4 * i);
    record.spare = Word(bytes + 156);
    Text(bytes + 160, record.model);
    return record;
}

// Creates what the list describes, one record at a time. A result of 0 does not mean that nothing
// was loaded: entities and start places made before a failure stay, and a list shorter than its
// count still loads the records it has.
int TEntityManager::LoadObj(const char* listName)
{
    if (!listName) {
        TraceError("ERROR in TEntityManager::LoadObj(%s) !!!", "(null)");
        return 0;
    }
    // The global manager reads track lists, any other manager interface lists; the choice also
    // decides the class, scale and origin of objects below.
    const bool race = this == gTEntityManager;
    const std::string path = std::string(race ? "CIRCUITS\\" : "INTERFACES\\") + listName + ".MGR";
    void* file = gFileInterface ? gFileInterface->open(path.c_str(), "rb") : nullptr;
    if (!file) return 0;

    uint8_t word[4];
    int32_t count = 0;
    // If the count can't be read it stays 0, and the list passes as an empty one.
    if (gFileInterface->read(word, 1, sizeof word, file) == sizeof word) count = static_cast<int32_t>(Word(word));
    // The count is held to the records the file has room for.
    int64_t records = count < 0 ? 0 : count;
    int result = 1;
    const long size = FileSize(file);
    if (size >= 0) {
        gFileInterface->seek(file, 4, SEEK_SET);
        // Only whole records count: a file of 1000 bytes has room for 996 / 224 = 4, so an
        // announced 10 is cut to 4 and the result becomes 0.
        const int64_t room = (static_cast<int64_t>(size) - 4) / kMgrRecordBytes;
        if (records > room) {
            TraceError("TEntityManager::LoadObj(%s): %lld records announced, %lld in the file", listName,
                       static_cast<long long>(records), static_cast<long long>(room));
            records = room < 0 ? 0 : room;
            result = 0;
        }
    }

    const RwVector3 trackOrigin = gTEngine ? gTEngine->trackOrigin : RwVector3{0, 0, 0};
    const RwVector3 interfaceOrigin = gTEngine ? gTEngine->interfaceOrigin : RwVector3{0, 0, 0};
    for (int64_t i = 0; i < records; ++i) {
        uint8_t bytes[kMgrRecordBytes];
        if (gFileInterface->read(bytes, 1, kMgrRecordBytes, file) != kMgrRecordBytes) {
            TraceError("TEntityManager::LoadObj(%s): the list ends after %lld records", listName,
                       static_cast<long long>(i));
            result = 0;
            break;
        }
        const TMgrRecord record = ParseMgrRecord(bytes);
        const std::string modelFile = std::string(record.model) + ".dff";

        // A scratch matrix for this record alone. Every return below must destroy it and close the
        // file; a `break` inside the switch still reaches the destroy after it.
        RwMatrix* matrix = RwMatrixCreate();
        if (!matrix) {
            TraceError("TEntityManager::LoadObj(%s): Can't allocate LTM matrix for %s !", listName, record.name);
            gFileInterface->close(file);
            return 0;
        }
        matrix->right = record.right;
        matrix->up = record.up;
        matrix->at = record.at;
        // Only interface objects are scaled: x = 1.5 becomes 150 plus the interface origin. Every
        // other record, even in an interface list, keeps its units and is offset by the track
        // origin.
        if (record.kind == kMgrObject && !race)
            matrix->pos = {record.position.x * 100.0f + interfaceOrigin.x, record.position.y * 100.0f + interfaceOrigin.y,
                           record.position.z * 100.0f + interfaceOrigin.z};
        else
            matrix->pos = {record.position.x + trackOrigin.x, record.position.y + trackOrigin.y,
                           record.position.z + trackOrigin.z};
        // The rows and position were written directly, so RenderWare has to be told before the
        // matrix is used.
        if (!RwMatrixMarkModified(matrix)) {
            TraceError("ERROR in TEntityManager::LoadObj(%s): Can't create the LTM matrix for %s !", listName,
                       record.name);
            RwMatrixDestroy(matrix);
            gFileInterface->close(file);
            return 0;
        }

        switch (record.kind) {
        case kMgrTrigger:
            // Other trigger sub-kinds are passed over without failing the load.
            if (record.subKind <= 1) {
                auto* trigger = static_cast<TEntityTrigger*>(CreateEntity(kEntityTrigger, record.name, nullptr,
                                                                          record.name, kEntityPlaced));
                if (trigger)
                    trigger->InitTrigger(record.subKind == 0 ? kTriggerBox : kTriggerSphere, record.size, matrix);
            }
            break;
        case kMgrBonus: {
            if (NetworkIsInitialized() && !NetworkBonusesAllowed()) break;
            RaiseToStartHeight(matrix);
            // Guards the table index below: 15 models from sub-kind 2 on make 2 to 16 valid, and
            // others are skipped.
            if (record.subKind < kFirstBonusSubKind || record.subKind >= kFirstBonusSubKind + std::size(kBonusModels))
                break;
            const char* bonusModel = kBonusModels[record.subKind - kFirstBonusSubKind];
            // Cutting the four characters of ".dff" leaves the script name: "life.dff" runs
            // "life".
            const std::string bonusScript(bonusModel, std::strlen(bonusModel) - 4);
            auto* bonus = static_cast<TEntityBonus*>(
                CreateEntity(kEntityBonus, record.name, bonusModel, bonusScript.c_str(), kEntityPlaced));
            if (bonus) {
                // Kinds run from 1 to 15, one below the sub-kind. The last argument is false for
                // the first two models only: sub-kind 3 gives kind 2, sub-kind 4 gives kind 3 and
                // true.
                const uint8_t kind = static_cast<uint8_t>(record.subKind - 1);
                bonus->InitBonus(kind, record.respawnMode, record.respawnParams, record.spare, matrix, kind > 2);
            }
            break;
        }
        case kMgrObject: {
            TEntity* entity = nullptr;
            if (race) {
                auto* object = static_cast<TEntityObjet*>(CreateEntity(kEntityTrackObject, record.name,
                                                                       modelFile.c_str(), record.name,
                                                                       kEntityAnimated | kEntityPlaced));
                if (object) {
                    object->ComputeBoundingSphere();
                    // The physics object gets the matrix separately from the clump's frame, which
                    // is set after the branches; an object without physics gets only the latter.
                    if (object->phys) PhyObjectSetMatrix(object->phys, matrix);
                }
                entity = object;
            } else {
                entity = CreateEntity(kEntityInterfaceObject, record.name, modelFile.c_str(), record.name,
                                      kEntityAnimated | kEntityPlaced);
            }
            // Replacing instead of combining makes the record's matrix the whole transform,
            // whatever the model's frame held before.
            if (entity && entity->clump) RwFrameTransform(RpClumpGetFrame(entity->clump), matrix, rwCOMBINEREPLACE);
            break;
        }
        case kMgrStartPlace:
            if (gTrack && gTrack->name) {
                // The track's table keeps the pointer it is given, so it needs a matrix of its
                // own: the scratch one is destroyed at the end of this record.
                RwMatrix* start = RwMatrixCreate();
                if (!start) break;
                *start = *matrix;
                RaiseToStartHeight(start);
                // Widened with its sign, so -1 becomes the key with all 64 bits set, not
                // 0xFFFFFFFF.
                const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(record.startNumber));
                // When Add refuses the entry, ownership stays here and the copy must be freed.
                if (!gTrack->startPositions.Add(key, start)) RwMatrixDestroy(start);
            }
            break;
        default:
            // Unlike an unknown sub-kind, an unknown kind ends the whole load; the records after
            // it are not read.
            TraceError("ERROR in TEntityManager::LoadObj(%s): unknown type object !!!", listName);
            RwMatrixDestroy(matrix);
            gFileInterface->close(file);
            return 0;
        }
        RwMatrixDestroy(matrix);
    }
    gFileInterface->close(file);
    return result;
}
