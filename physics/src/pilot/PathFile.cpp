// The path file: its reader and writer, loading and saving the track's graph,
// pruning dead ends before a save, and the debug line tables.
#include "physics/pilot/TIaPathFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/core/GameMemory.h"
#include "game/core/TKeyList.h"
#include "game/core/Trace.h"
#include "game/main/GameTick.h"
#include "game/pack/PackFileFunctions.h"
#include "physics/calls/GameCore.h"
#include "physics/pilot/TIaPilot.h"
#include "platwin/FileReplace.h"
#include "platwin/PathResolver.h"

namespace {

// The writer ends the file with this text and the reader refuses a file without it.
constexpr char kTrailerText[] = "Chunk de test";
// id, position, up, speed, segment key.
constexpr size_t kNodeRecordBytes = 4 + 12 + 12 + 2 + 8;

void PutU32(uint32_t v, TIaPathFileWriter* file)
{
    // Low byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    // TIaPathFileReader::U32 reassembles it the same way.
    for (int k = 0; k < 4; ++k) file->push_back(uint8_t(v >> (8 * k)));
}

void PutU16(uint16_t v, TIaPathFileWriter* file)
{
    file->push_back(uint8_t(v));
    file->push_back(uint8_t(v >> 8));
}

void PutF32(float v, TIaPathFileWriter* file)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(bits, file);
}

// A count as the reader takes it: signed, negative meaning no records.
uint32_t Count(int32_t n) { return n < 0 ? 0 : uint32_t(n); }

TSegmentNode* SegmentByKey(uint64_t key)
{
    TKeyList* segments = TrackGetSegmentGraph();
    for (TKeyListNode* n = segments ? segments->head : nullptr; n; n = n->next) {
        auto* segment = static_cast<TSegmentNode*>(n->value);
        if (segment && SegmentNodeGetKey(segment) == key) return segment;
    }
    return nullptr;
}

bool Contains(const TPtrList& list, const void* value)
{
    for (const TPtrListNode* l = list.head; l; l = l->next)
        if (l->value == value) return true;
    return false;
}

// Links a -> b both ways, each side unless present.
void Link(TIaPathNode* a, TIaPathNode* b)
{
    // A saved link appears twice, in one node's next list and in the other's previous list.
    // Checking each side first keeps it single when both records are read.
    if (!Contains(a->next, b)) a->next.Append(b);
    if (!Contains(b->previous, a)) b->previous.Append(a);
}

// The nodes and links; false for a file shorter than its counts.
bool ReadGraph(TIaPathGraph* graph, TIaPathFileReader* file)
{
    const uint32_t n = Count(int32_t(file->U32()));
    // Bounds the count before any node is built. A record takes 38 bytes, so 380 bytes left allow
    // at most 10 nodes; dividing avoids the overflow that multiplying a huge count could cause.
    if (!file->ok || n > file->Left() / kNodeRecordBytes) return false;
    const bool byKey = gCheckPodsInSegments == 0;
    for (uint32_t i = 0; i < n; ++i) {
        TIaPathPoint point{};
        const uint32_t id = file->U32();
        ReadVector3(point.position, file);
        ReadVector3(point.up, file);
        point.speed = file->U16();
        const uint32_t low = file->U32(), high = file->U32();
        // When segments are not matched by key they stay null here, and LoadPaths finds them by
        // position once the graph is read.
        point.segment = byKey ? SegmentByKey(uint64_t(high) << 32 | low) : nullptr;
        point.label = -1;
        if (!graph->first)
            graph->AddFirstNode(id, point);
        else if (graph->lastAdded)
            graph->AddNodeAfter(id, point, graph->lastAdded->id);
    }
    if (!file->ok) return false;

    // Only the link records count: the chain the nodes were added in goes.
    std::unordered_map<uint32_t, TIaPathNode*> byId;
    for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) {
        e->node->next.Clear();
        e->node->previous.Clear();
        // emplace keeps the first node for an id that occurs twice, so links to that id go to the
        // first one.
        byId.emplace(e->id, e->node);
    }
    auto find = [&byId](uint32_t id) {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    for (uint32_t i = 0; i < n; ++i) {
        // Link records are matched by id, not by order. An unknown id gives null, but its counts
        // and ids must still be read to keep the file position in step.
        TIaPathNode* node = find(file->U32());
        for (int side = 0; side < 2; ++side) {
            const uint32_t count = Count(int32_t(file->U32()));
            if (!file->ok || count > file->Left() / 4) return false;
            for (uint32_t k = 0; k < count; ++k) {
                TIaPathNode* other = find(file->U32());
                if (!node || !other || other == node) continue;
                // Side 0 is the previous list and side 1 the next list, the order WritePathFile
                // uses; swapping them in one place only would reverse every link.
                if (side == 0)
                    Link(other, node);
                else
                    Link(node, other);
            }
        }
    }
    return file->ok;
}

// Appends a line of two vertices from a to b.
RwImm3DVertex* Line(RwImm3DVertex* v, const float a[3], const float b[3], uint32_t colour)
{
    v[0].objVertex = {a[0], a[1], a[2]};
    v[1].objVertex = {b[0], b[1], b[2]};
    v[0].color = v[1].color = colour;
    return v + 2;
}

}  // namespace

bool TIaPathFileReader::Bytes(void* out, size_t n)
{
    // A failed read is sticky: ok stays false and later reads fail too, each giving zeros. Callers
    // can therefore read several values and test ok once.
    if (!ok || n > Left()) {
        ok = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, data + at, n);
    at += n;
    return true;
}

uint32_t TIaPathFileReader::U32()
{
    uint8_t b[4];
    Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t TIaPathFileReader::U16()
{
    uint8_t b[2];
    Bytes(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

// The result is 1 even when the data runs out; the failure shows in file->ok, and the missing
// components are 0.
uint32_t ReadVector3(float v[3], TIaPathFileReader* file)
{
    for (int k = 0; k < 3; ++k) {
        const uint32_t bits = file->U32();
        std::memcpy(&v[k], &bits, 4);
    }
    return 1;
}

uint32_t WriteVector3(const float v[3], TIaPathFileWriter* file)
{
    for (int k = 0; k < 3; ++k) PutF32(v[k], file);
    return 1;
}

// On success the caller owns the block and releases it with MemFree. On failure text is null,
// though length may already hold the count that was read.
uint32_t ReadCountedString(char** text, int16_t* length, TIaPathFileReader* file)
{
    *text = nullptr;
    *length = int16_t(file->U16());
    // The count is signed, so one of 0x8000 or more reads as negative and is refused along with
    // zero.
    if (!file->ok || *length <= 0 || size_t(*length) > file->Left()) return 0;
    auto* block = static_cast<char*>(MemAlloc(size_t(*length)));
    if (!block) {
        TraceError(" probléme de malloc dans LoadString ");
        return 0;
    }
    file->Bytes(block, size_t(*length));
    *text = block;
    return 1;
}

void WriteCountedString(const char* text, TIaPathFileWriter* file)
{
    // The count includes the closing zero: the trailer's 13 characters are stored with a count of
    // 14, 16 bytes in all. Since the reader takes it as signed, a text must stay within 32766
    // characters.
    const size_t n = std::strlen(text) + 1;
    PutU16(uint16_t(n), file);
    file->insert(file->end(), text, text + n);
}

uint32_t CheckPathFileTrailer(TIaPathFileReader* file, std::string* text)
{
    char* block = nullptr;
    int16_t length = 0;
    if (!ReadCountedString(&block, &length, file)) return 0;
    // The view carries its own length because a block from a file need not end in a zero.
    const std::string_view held(block, size_t(length));
    const bool found = held.find(kTrailerText) != std::string_view::npos;
    // Copied before the block is freed, and cut at the first zero so that the terminator is not
    // part of the text.
    if (text) *text = held.substr(0, held.find('\0'));
    MemFree(block);
    return found ? 1 : 0;
}

void WritePathFileTrailer(TIaPathFileWriter* file) { WriteCountedString(kTrailerText, file); }

uint32_t ReadPathFile(TIaPathGraph* graph, const uint8_t* data, size_t size, const char* stem)
{
    graph->Empty();
    TIaPathFileReader file{data, size};
    std::string trailer;
    // The trailer is looked at only after the graph has been read, since it starts where the link
    // records end. Either failure empties the graph, so a half-read one is not left behind.
    if (ReadGraph(graph, &file) && CheckPathFileTrailer(&file, &trailer)) return 1;
    TraceError("Erreur dans le fichier de chemin : %s ", stem);
    TraceAlert("Pb dans fichier seg", trailer.c_str());
    graph->Empty();
    return 0;
}

TIaPathFileWriter WritePathFile(const TIaPathGraph& graph)
{
    TIaPathFileWriter file;
    PutU32(graph.index.count, &file);
    // Nodes go out in a first pass and links in a second, because a link names its nodes by id and
    // the reader needs them all to exist by then. Two nodes joined by one link take 4 + 2 * 38 + 2
    // * 16 + 16 = 128 bytes.
    for (const TIaPathIndexEntry* e = graph.index.head; e; e = e->next) {
        const TIaPathPoint& p = e->node->point;
        PutU32(e->id, &file);
        WriteVector3(p.position, &file);
        WriteVector3(p.up, &file);
        PutU16(p.speed, &file);
        const uint64_t key = p.segment ? SegmentNodeGetKey(p.segment) : 0;
        PutU32(uint32_t(key), &file);
        PutU32(uint32_t(key >> 32), &file);
    }
    for (const TIaPathIndexEntry* e = graph.index.head; e; e = e->next) {
        PutU32(e->id, &file);
        for (const TPtrList* list : {&e->node->previous, &e->node->next}) {
            PutU32(list->count, &file);
            for (const TPtrListNode* l = list->head; l; l = l->next)
                PutU32(static_cast<const TIaPathNode*>(l->value)->id, &file);
        }
    }
    WritePathFileTrailer(&file);
    return file;
}

namespace TIaPilot {

uint32_t LoadPaths(const char* stem)
{
    // SavePaths writes into a folder per track, so what it saves for track "a" is loaded with the
    // stem "a\ache".
    const std::string path = std::string("CIRCUITS\\") + stem + ".che";
    TIaPathGraph* graph = TrackGetPathGraph();
    void* f = graph && gFileInterface ? gFileInterface->open(path.c_str(), "rb") : nullptr;
    if (!f) return 0;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = gFileInterface->read(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    gFileInterface->close(f);

    const bool read = ReadPathFile(graph, bytes.data(), bytes.size(), stem);
    if (read && gCheckPodsInSegments)
        for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next)
            e->node->point.segment = FindSegmentAt(e->node->point.position);
    // Runs after a damaged file too: the graph is empty by then, and the line tables of the
    // previous graph must not outlive it.
    BuildPathTable();
    return read ? 1 : kPathsDamaged;
}

uint32_t SavePaths(const char* track)
{
    TIaPathGraph* graph = TrackGetPathGraph();
    if (!graph || !gFileInterface) return 0;
    // This prunes the live graph, not a copy, so the nodes stay removed even if the save then
    // fails.
    PrunePathGraph();
    const std::string path = std::string("CIRCUITS\\") + track + "\\" + track + "che.che";
    // The new data goes to a temporary file that replaces the old one only after a full write and
    // a successful close, so a failed save leaves the previous path file in place.
    const std::string temporary = path + ".tmp";
    void* f = gFileInterface->open(temporary.c_str(), "wb");
    if (!f) return 0;
    const TIaPathFileWriter bytes = WritePathFile(*graph);
    const bool written = gFileInterface->write(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = gFileInterface->close(f) == 0;
    if (written && closed && plat::ReplaceFile(temporary, path)) return 1;
    std::remove(plat::ResolvePath(temporary).c_str());
    return 0;
}

void PrunePathGraph()
{
    TIaPathGraph* graph = TrackGetPathGraph();
    const TPtrList* ends = TrackGetEndTriggers();
    // A track with end triggers keeps its dead ends.
    if (!graph || (ends && ends->count)) return;
    for (bool removed = true; removed;) {
        removed = false;
        for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) {
            if (e->node->next.count && e->node->previous.count) continue;
            // The scan restarts from the head after each removal, because the entry it stood on
            // may be gone and a neighbour may have become a dead end. A plain chain is thus eaten
            // away node by node, while a closed loop stays.
            graph->RemoveNode(e->node);
            removed = true;
            break;
        }
    }
}

void BuildPathTable()
{
    TIaPathGraph* graph = TrackGetPathGraph();
    TIaPathTables* tables = TrackGetPathTables();
    if (!graph || !tables) return;
    tables->Free();
    const uint32_t n = graph->index.count;
    if (n) tables->ticks = static_cast<RwImm3DVertex*>(MemAlloc(2 * n * sizeof(RwImm3DVertex)));
    uint32_t links = 0;
    RwImm3DVertex* v = tables->ticks;
    for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) {
        const TIaPathPoint& p = e->node->point;
        // Counted before the check on v, so that the links can still be built when the ticks have
        // no block.
        links += e->node->next.count;
        if (!v) continue;
        const float top[3] = {p.position[0] + 0.5f * p.up[0], p.position[1] + 0.5f * p.up[1],
                              p.position[2] + 0.5f * p.up[2]};
        // A node with more than one next node, a fork, gets its own colour.
        const uint32_t colour = e->node->next.count > 1 ? 0xFF8000FFu : 0xFFFF0000u;
        // Line sets only position and colour, so the other vertex fields are cleared first.
        v[0] = v[1] = RwImm3DVertex{};
        v[0].objNormal = v[1].objNormal = {0, 1, 0};
        v = Line(v, p.position, top, colour);
    }
    if (links) tables->links = static_cast<RwImm3DVertex*>(MemAlloc(2 * links * sizeof(RwImm3DVertex)));
    // Without a block the display shows no links rather than reading past one.
    tables->linkCount = tables->links ? links : 0;
    v = tables->links;
    // Only next lists are walked, which draws each link once and matches the count the block was
    // sized with.
    for (TIaPathIndexEntry* e = v ? graph->index.head : nullptr; e; e = e->next)
        for (TPtrListNode* l = e->node->next.head; l; l = l->next) {
            v[0] = v[1] = RwImm3DVertex{};
            v = Line(v, e->node->point.position, static_cast<TIaPathNode*>(l->value)->point.position, 0xFF80FF00u);
        }
}

}  // namespace TIaPilot
