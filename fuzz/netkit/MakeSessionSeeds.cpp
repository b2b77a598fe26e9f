// Writes the seed corpus of the protocol fuzz target with the kit's own
// message builders: netkit_session_fuzz_seeds <corpus dir>, which holds
// protocol/, and that of the kit's classes' data sets in systemclasses/.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FuzzRecords.h"
#include "ObjDup/ObjDupProtocol.h"
#include "Session/SystemClasses.h"
#include "TestWorld.h"

using namespace netkit;
using namespace netkit::test;

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

// The body of a built message, after its length word.
std::vector<uint8_t> Body(Message* pMsg)
{
    std::unique_ptr<Message> pOwned(pMsg);
    std::vector<uint8_t> bytes = Bytes(*pMsg);
    return {bytes.begin() + 4, bytes.end()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    RegisterTestClasses();
    const std::string dir = argv[1] + std::string("/protocol/");
    const DOHandle hPod(POD_CLASSID, 900), hRemote = StationHandle(5), hLocal = StationHandle(1);
    Message* pDiscovery = DOProtocolBase::CreateDiscoveryMessage(hPod, hRemote);
    {
        DuplicatedObject* pDO = DOFactory::CreateDO(POD_CLASSID, nullptr);
        pDO->GetDOClass()->PackDataSets(pDO, pDiscovery, nullptr);
        DOFactory::DeleteDO(pDO);
    }
    Message* pUpdate = DOProtocolBase::CreateUpdateMessage(hPod, 1);
    *pUpdate << 4.0f << 5.0f << 6.0 << int16_t{7} << uint16_t{8} << uint8_t{0};
    Message* pCall = DOProtocolBase::CreateCallMessage(hPod, 1);
    *pCall << int32_t{3} << 2.5f;
    Message* pMisdirected = DOProtocolBase::CreateCallMessage(hPod, 1);
    *pMisdirected << int32_t{3} << 2.5f;
    const uint32_t ulAnnounce = MethodIDFactory::GetInstance().GetMethodID(POD_CLASSID, "Announce");
    Message* pAnnounce = DOProtocolBase::CreateCallMessage(hPod, ulAnnounce);
    FieldCodec<FixedString<16>>::Pack(*pAnnounce, FixedString<16>("go"));
    Message* pLongAnnounce = DOProtocolBase::CreateCallMessage(hPod, ulAnnounce);
    FieldCodec<FixedString<16>>::Pack(*pLongAnnounce, FixedString<16>("go"));
    *pLongAnnounce << uint8_t{1};

    // One session's life of an object of station 5 (flag 2): discovered,
    // updated, called (a call to the duplicas, the same with a byte too many,
    // and a call to the master, which runs on the master only), migrated,
    // observed, deleted; a call, the update and the deletion once more from
    // this station, which is not the master (flag 0), and each kind of message
    // from a stranger (flag 1).
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> records = {
        {2, Body(pDiscovery)},
        {2, Body(pUpdate)},
        {0, Body(pCall)},
        {2, Body(pAnnounce)},
        {2, Body(pLongAnnounce)},
        {2, Body(pMisdirected)},
        {2, Body(DOProtocolBase::CreateImmigrationMessage(hPod, hRemote))},
        {0, Body(ObjDupProtocol::CreateMasterChangeMessage(hPod, hRemote, hLocal))},
        {1, Body(ObjDupProtocol::CreateObserverMessage(hRemote, hPod))},
        {1, Body(ObjDupProtocol::CreateObserverRemovalMessage(hRemote))},
        {1, Body(ObjDupProtocol::CreateEndOfStreamMessage(hRemote))},
        {1, Body(ObjDupProtocol::CreateDeleteMessage(hPod))},
        {0, Body(ObjDupProtocol::CreateDeleteMessage(hPod))},
        {0, Body(DOProtocolBase::CreateUpdateMessage(hPod, 0))},
        {2, Body(ObjDupProtocol::CreateDeleteMessage(hPod))},
    };
    bool ok = true;
    std::vector<uint8_t> life;
    for (size_t i = 0; i < records.size(); ++i) {
        std::vector<uint8_t> one;
        fuzz::AppendRecord(one, records[i].first, records[i].second);
        ok &= Save(dir + "message" + std::to_string(i), one);
        fuzz::AppendRecord(life, records[i].first, records[i].second);
    }
    ok &= Save(dir + "life", life);
    UnregisterTestClasses();

    // The kit's classes: updates of the application's and the station's data
    // sets, and the application's discovery.
    RegisterSystemClasses();
    const std::string sys = argv[1] + std::string("/systemclasses/");
    auto body = [](const Message& oMsg) {
        std::vector<uint8_t> bytes = Bytes(oMsg);
        return std::vector<uint8_t>(bytes.begin() + 4, bytes.end());
    };
    Message oState;
    oState << uint8_t{2} << uint8_t{APPLICATION_RUNNING} << uint8_t{3} << uint32_t{42} << uint8_t{1};
    DOHandle(DOGROUP_CLASSID, 300).Write(oState);
    DOHandle().Write(oState);
    oState << uint8_t{0};
    ok &= Save(sys + "application_update", body(oState));
    Application* pApplication = Application::FromDO(DOFactory::CreateDO(APPLICATION_CLASSID, nullptr));
    pApplication->SetRootStationGroup(DOHandle(DOGROUP_CLASSID, 300));
    Message oDiscovery;
    pApplication->GetDOClass()->PackDataSets(pApplication, &oDiscovery, nullptr);
    ok &= Save(sys + "application_discovery", body(oDiscovery));
    DOFactory::DeleteDO(pApplication);
    Message oStation;
    oStation << uint8_t{1} << uint32_t{7} << uint8_t{0};
    ok &= Save(sys + "station_update", body(oStation));
    DOClassesTable::DeleteInstance();
    return ok ? 0 : 1;
}
