// Writes the seed corpora of the object-list and segment-graph fuzz targets:
// game_race_fuzz_seeds <mgr corpus folder> <segment graph corpus folder>.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mgrwriter/MgrWriter.h"

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    return ok;
}

// One atomic of the segment-graph input: a name, then arrays of texts.
void Atomic(std::vector<uint8_t>& out, const std::string& name, const std::vector<std::vector<std::string>>& arrays)
{
    // Each length and count takes one byte, so a name or text may have at most 255 characters.
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // Bit 0 is always set and the array count sits in the upper four bits: two arrays give 1 | 2
    // << 4 = 33. More than 15 arrays would not fit.
    out.push_back(static_cast<uint8_t>(1 | arrays.size() << 4));
    for (const auto& texts : arrays) {
        // An empty array still writes its count, a single zero byte.
        out.push_back(static_cast<uint8_t>(texts.size()));
        for (const std::string& text : texts) {
            out.push_back(static_cast<uint8_t>(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const std::string mgr = argv[1], segments = argv[2];

    TMgrRecord box = mgr::Record(kMgrTrigger, 0, "check_1", {10, 0, 5});
    box.size[0] = 4, box.size[1] = 2, box.size[2] = 6;
    TMgrRecord ball = mgr::Record(kMgrTrigger, 1, "zone_mine_1", {0, 0, 0});
    ball.size[0] = 3;
    TMgrRecord bonus = mgr::Record(kMgrBonus, 5, "noturn1", {1, 2, 3});
    bonus.respawnMode = 2;
    bonus.respawnParams[0] = 1000, bonus.respawnParams[1] = 3000;
    TMgrRecord object = mgr::Record(kMgrObject, 0, "crate1", {0.01f, 0.02f, 0});
    std::strcpy(object.model, "crate");
    TMgrRecord start = mgr::Record(kMgrStartPlace, 0, "start", {0, 0, 0});
    start.startNumber = 2;
    // The start record goes in twice, so the list holds an exact duplicate.
    bool ok = Save(mgr + "/race.mgr", mgr::ListBytes({box, ball, bonus, object, start, start}));
    // Save stands before && so that a failed file does not keep the later ones from being written.
    ok = Save(mgr + "/short.mgr", mgr::ListBytes({box, bonus}, 7)) && ok;
    ok = Save(mgr + "/empty.mgr", mgr::ListBytes({})) && ok;

    std::vector<uint8_t> graph;
    // The graph mixes regular and odd cases: A and B name each other, B lists C twice, C names
    // itself, and A appears a second time with another array. The Tolerance texts come with a
    // space, without one and behind a prefix.
    Atomic(graph, "A", {{"B", "Tolerance 25"}});
    Atomic(graph, "B", {{"C", "C"}, {"A"}});
    Atomic(graph, "C", {{"C", "Tolerance300"}});
    Atomic(graph, "A", {{"D"}});
    Atomic(graph, "D", {{"abcTolerance 5"}, {}});
    // An empty name is just a zero length byte, so this atomic is the bytes 0, 17, 1, 1 and 'A'.
    Atomic(graph, "", {{"A"}});
    ok = Save(segments + "/graph.bin", graph) && ok;
    return ok ? 0 : 1;
}
