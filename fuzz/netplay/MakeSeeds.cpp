// Writes the seed corpora of the internet-play fuzz targets with the library's
// own packet writers: inetplay_fuzz_seeds <corpus dir> (sub-folders host,
// client and list must exist).
#include <cstdio>
#include <string>
#include <vector>

#include "ListPackets.h"
#include "SeedFiles.h"
#include "inetplay/Packets.h"

using namespace quro_ipd;

namespace {

// Writes packets back to back into one file, as they would follow each other on a TCP stream. The
// main function lists the packets of each conversation, Of gathers them into a vector, and Save
// cuts each to its total length, since the buffer behind a packet can be longer than the packet
// itself.
bool Save(const std::string& path, std::vector<Packet> packets)
{
    std::vector<uint8_t> bytes;
    for (const Packet& p : packets) bytes.insert(bytes.end(), p->begin(), p->begin() + PacketTotalLength(*p));
    return seeds::SaveBytes(path, bytes);
}

// Moves each packet into the list, in argument order. A braced initialiser list would have to copy
// them, because its elements are const.
template <class... P>
std::vector<Packet> Of(P... packets)
{
    std::vector<Packet> list;
    (list.push_back(std::move(packets)), ...);
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    const GameEntry game{{192, 168, 0, 7}, 4000, 3, 1, "Friday race"};
    bool ok = Save(dir + "/host/join.bin", Of(WriteJoin("ZERW", "Pilot")));
    // The closing empty text covers the shortest string, one that is only its terminator.
    ok &= Save(dir + "/host/session.bin", Of(WriteJoin("pw", "Al"), WriteText("hello everyone"),
                                             WritePlayerListRequest(), WriteStartRequest(), WriteText("")));
    ok &= Save(dir + "/host/long_text.bin", Of(WriteJoin("pw", "Al"), WriteText(std::string(200, 'x'))));
    // Two answers in one stream are both read, because the client target goes on after any join
    // answer its reader accepts.
    ok &= Save(dir + "/client/refused.bin", Of(WriteJoinRefused(JOIN_WRONG_PASSWORD), WriteJoinRefused(JOIN_GAME_FULL)));
    ok &= Save(dir + "/client/session.bin",
               Of(WriteJoinAccepted({1, 2, 3, 4}), WriteMasterGranted(), WritePlayerJoined("Bo"),
                  WriteTextRelay("Bo", "hi"), WritePlayerList({"Al", "Bo", ""}), WriteEmptyPlayerList(),
                  WritePlayerLeft("Bo"), WriteGameStarted()));
    ok &= Save(dir + "/list/list.bin", Of(test::WriteListGreeting(), test::WriteListEntries({game, game}),
                                          test::WriteListEntries({game}), test::WriteListEnd()));
    // The list target refuses only a second greeting, so entries ahead of the first one are still
    // read.
    ok &= Save(dir + "/list/greeting_late.bin", Of(test::WriteListEntries({game}), test::WriteListGreeting(),
                                                   test::WriteListEnd()));
    return seeds::Finish(ok, dir);
}
