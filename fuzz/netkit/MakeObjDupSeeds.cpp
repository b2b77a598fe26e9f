// Writes the seed corpora of the duplicated-object fuzz targets with the kit's
// own writers: netkit_objdup_fuzz_seeds <corpus dir>, which holds dataset/,
// discovery/ and memberops/.
#include <cstdio>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;

namespace {

// Produces seeds by letting a small two-station world send real messages and by packing a group's
// member vector directly. main captures what the world sends, and Body cuts the leading fields
// that each fuzz target does not read. Results gather in one flag for the exit code.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

// The body after the length word and `skip` more bytes (type, handle ...).
std::vector<uint8_t> Body(const std::vector<uint8_t>& bytes, size_t skip) { return {bytes.begin() + 4 + skip, bytes.end()}; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
    const std::string dir = argv[1];
    bool ok = true;
    {
        TestWorld oWorld({StationHandle(1), StationHandle(2)});
        TestPod* pPod = oWorld.Store().NewMaster<TestPod>();
        pPod->m_oMotion.dSpeed = 120.5;
        pPod->m_oIdentity.szName.Set("Seed");
        pPod->m_oScores.alLaps = {1, 2, 3};
        pPod->UpdateAllDataSets();
        // Skipping 8 bytes after the length word drops both type and handle, as the dataset target
        // applies the body to an object it already has.
        for (size_t i = 0; i < oWorld.Sent().size(); ++i)
            ok &= Save(dir + "/dataset/update" + std::to_string(i + 1), Body(oWorld.Sent()[i].bytes, 8));
        // Emptied so that index 0 below is the discovery message and not an earlier update.
        oWorld.Sent().clear();
        pPod->SendDiscoveryMessage(oWorld.Store().FindPeer(StationHandle(2)));
        // Only 4 bytes are skipped here: the discovery target starts by reading the object's
        // handle.
        ok &= Save(dir + "/discovery/pod", Body(oWorld.Sent().at(0).bytes, 4));
        oWorld.Sent().clear();
        DOGroup* pGroup = DOGroup::FromDO(oWorld.Store().Lookup(oWorld.m_hGroup));
        pGroup->SendDiscoveryMessage(oWorld.Store().FindPeer(StationHandle(2)));
        ok &= Save(dir + "/discovery/group", Body(oWorld.Sent().at(0).bytes, 4));
    }
    DOGroupMembers oMembers;
    // The memberops target starts from these same three members.
    for (uint32_t h : {10u, 20u, 30u}) oMembers.Add(h);
    Message oWhole;
    oMembers.PackUpdate(oWhole, false);
    ok &= Save(dir + "/memberops/whole", Body(Bytes(oWhole), 0));
    // These changes follow the first pack, as the target also packs once before it unpacks its
    // input.
    oMembers.Add(25);
    oMembers.Remove(10);
    oMembers.Insert(1, 2, DOHandle(7));
    Message oLog;
    oMembers.PackUpdate(oLog, false);
    ok &= Save(dir + "/memberops/log", Body(Bytes(oLog), 0));
    return ok ? 0 : 1;
}
