// Writes the seed corpora of the session signature and cluster dispatcher fuzz
// targets with the kit's own writers: netkit_cluster_fuzz_seeds <corpus dir>,
// which holds signature/ and cluster/.
#include <cstdio>
#include <string>
#include <vector>

#include "ClusterRig.h"
#include "DC/AuthenticationInfo.h"
#include "DC/DCAlgorithm.h"
#include "Network/NetworkRef.h"
#include "Network/NetworkSignature.h"

using namespace netkit;

namespace {

// Builds session signatures and cluster messages in memory, then saves the body of each as one
// seed file. main fills a Message through the kit's own Write methods and stream operators, and
// Save drops its header before writing. Dispatcher seeds also get a leading byte that names the
// sender. A failed save does not end the run: the results gather in one flag, which decides the
// exit code.
bool Save(const std::string& path, const Message& oMessage, int iSender)
{
    std::vector<uint8_t> bytes;
    // A negative sender means no prefix, as for the signature seeds; sender 0 is a real value and
    // does get its byte.
    if (iSender >= 0) bytes.push_back(static_cast<uint8_t>(iSender));
    const Buffer* pBuffer = oMessage.GetBuffer();
    // The header is left out because the signature target puts a length word of its own in front
    // of the input.
    bytes.insert(bytes.end(), pBuffer->GetData() + Message::HEADER_SIZE, pBuffer->GetData() + pBuffer->GetContentSize());
    FILE* f = std::fopen(path.c_str(), "wb");
    // fopen creates no directories, so signature/ and cluster/ must exist beforehand.
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

NetworkRef LoopbackRef(uint16_t usPort)
{
    NetworkRef oRef;
    oRef.SetAddress(0x7F000001);
    oRef.SetPort(0, usPort);
    return oRef;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    NetworkSignature oSignature("Racing Pods", 0x10000, 3);
    oSignature.SetGameName("Friday night");
    // The 81 bytes after the first three are zero, so the whole block has defined content.
    const uint8_t aucRecord[84] = {1, 2, 3};
    oSignature.SetExtraInfo(aucRecord, sizeof aucRecord);
    Message oSigned;
    oSignature.Write(oSigned);
    // &= evaluates its right side even when ok is already false, so later seeds are still written.
    ok &= Save(dir + "/signature/session", oSigned, -1);
    Message oBare;
    NetworkSignature().Write(oBare);
    ok &= Save(dir + "/signature/empty", oBare, -1);

    AuthenticationInfo::SetGameTitle(ClusterRig::TITLE);
    struct Seed {
        const char* szName;
        int iSender;
        std::vector<uint32_t> words;
        bool bRef = false;
        bool bRecord = false;
        std::vector<uint32_t> tail = {};
    };
    const Seed seeds[] = {
        {"join_request", 3, {ALGO_CLUSTER_SETUP, 1}, true, true},
        {"join_denied", 0, {ALGO_CLUSTER_SETUP, 2, 1}, true},
        {"join_accept", 0, {ALGO_CLUSTER_SETUP, 3, 5}, true, false, {1}},
        {"join_complete", 0, {ALGO_CLUSTER_SETUP, 4}},
        {"add_node", 0, {ALGO_CLUSTER_SETUP, 5}, true, false, {6}},
        {"node_leaving", 1, {ALGO_CLUSTER_SETUP, 6, 3}},
        {"id_request", 0, {ALGO_ID_GENERATION, 2, 0, 1}},
        {"communication_problem", 0, {ALGO_FAULT_RECOVERY, 1, 2, 3}},
        {"node_failure", 1, {ALGO_FAULT_RECOVERY, 2, 2}},
        {"barrier_arrival", 0, {ALGO_BARRIER, 1, 2, 7}},
        {"barrier_release", 0, {ALGO_BARRIER, 2}},
        {"barrier_abort", 0, {ALGO_BARRIER, 3, 0xE0020003}},
        {"time_request", 0, {ALGO_TIMESYNC, 1, 2, 1000, 0}},
        {"time_response", 0, {ALGO_TIMESYNC, 2, 1000, 0, 2000, 0, 3}},
        {"sync_pulse", 0, {ALGO_TIMESYNC, 3, 50, 0}},
        {"user_message", 1, {ALGO_USER_COMMUNICATIONS, 3, 4, 0x64636261}},
        {"unknown_key", 2, {0x60000, 1}},
    };
    for (const Seed& seed : seeds) {
        Message oMessage;
        // The body order is fixed: words, reference, record, tail. For join_accept that gives
        // ALGO_CLUSTER_SETUP, 3, 5, then the loopback reference, then 1.
        for (uint32_t ulWord : seed.words) oMessage << ulWord;
        if (seed.bRef) LoopbackRef(9103).Write(oMessage);
        if (seed.bRecord) {
            AuthenticationInfo oRecord;
            oRecord.SetUserData(1, 6, "player");
            oRecord.Write(oMessage);
        }
        for (uint32_t ulWord : seed.tail) oMessage << ulWord;
        ok &= Save(dir + "/cluster/" + seed.szName, oMessage, seed.iSender);
    }
    if (!ok) std::fprintf(stderr, "could not write the seeds under %s\n", dir.c_str());
    return ok ? 0 : 1;
}
