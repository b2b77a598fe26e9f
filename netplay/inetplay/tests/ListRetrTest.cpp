// The game-list retrieval against the meta-server stand-in: lists handed over in
// order, every failure text, and cancellation in its wait and in a listener call.
#include <gtest/gtest.h>

#include <atomic>

#include "ListPackets.h"
#include "MetaServer.h"
#include "PeerDriver.h"
#include "inetplay/ListRetr.h"
#include "platsock/WinSockTcp.h"
#include "platwin/WinSync.h"
#include "platwin/WinThread.h"

using namespace quro_ipd;
using namespace quro_ipd::test;
using _internal::ListRetr;

namespace {

using Bytes = std::vector<uint8_t>;

GameEntry Game(const char* name, uint8_t last, uint16_t port)
{
    return GameEntry{{127, 0, 0, last}, port, 2, 0, name};
}

// Only each packet's own total length is taken, so the result is the byte stream as it is sent.
Bytes Joined(const std::vector<Packet>& packets)
{
    Bytes bytes;
    for (const Packet& p : packets) bytes.insert(bytes.end(), p->begin(), p->begin() + PacketTotalLength(*p));
    return bytes;
}

// An initializer list would copy its elements; this moves the one to four packets in and leaves
// out the empty defaults.
std::vector<Packet> Packets(Packet a, Packet b = nullptr, Packet c = nullptr, Packet d = nullptr)
{
    std::vector<Packet> packets;
    for (Packet* p : {&a, &b, &c, &d})
        if (*p) packets.push_back(std::move(*p));
    return packets;
}

// Records each call as a line and keeps the games it is handed.
class Recorder : public ListRetrListener {
public:
    void OnListFailed(ListRetr*, std::string message) override { lines.Push("failed " + message); }
    bool OnListEntries(ListRetr*, std::vector<std::unique_ptr<GameEntry>>& entries) override
    {
        // Holds the reader's thread inside the call until the test sets release, so a cancel can
        // be made at a known point.
        if (holdInEntries) {
            SetEvent(inEntries);
            WaitForSingleObject(release, INFINITE);
        }
        std::string line = "entries " + std::to_string(entries.size());
        for (auto& entry : entries) {
            // The name is read before the entry is moved out, because the moved-from pointer is
            // null afterwards.
            line += " " + entry->name;
            kept.push_back(std::move(entry));
        }
        lines.Push(line);
        return true;
    }
    void OnListEnd(ListRetr*) override { lines.Push("end"); }

    LineQueue lines;
    std::vector<std::unique_ptr<GameEntry>> kept;
    bool holdInEntries = false;
    // Auto-reset: one SetEvent lets one wait through, so no reset is needed between uses.
    HANDLE inEntries = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~Recorder() override
    {
        CloseHandle(inEntries);
        CloseHandle(release);
    }
};

class ListRetrTest : public testing::Test {
protected:
    // A new retrieval, filled and started as its caller does.
    void Start(uint16_t port)
    {
        retrieval = std::make_unique<ListRetr>();
        retrieval->address = Loopback(port);
        retrieval->listener = &recorder;
        // Created last, because the thread gets the retrieval as its argument and works from the
        // address and listener in it. Result waits for the thread's end, so a test may then call
        // Start again and replace the old retrieval.
        retrieval->thread = KThread::Create(nullptr, 0, ListRetr::Run, retrieval.get(), 0, &retrieval->threadId);
        ASSERT_FALSE(retrieval->thread.IsEmpty());
    }
    // The thread's result once it has ended; its socket is closed by then.
    DWORD Result()
    {
        EXPECT_EQ(WaitForSingleObject(retrieval->thread.Thread(), 5000), WAIT_OBJECT_0);
        DWORD result = STILL_ACTIVE;
        GetExitCodeThread(retrieval->thread.Thread(), &result);
        // Read only after the thread has ended, so the field is not being changed at the same
        // time.
        EXPECT_EQ(retrieval->socket, platsock::INVALID_SOCKET);
        return result;
    }
    std::string Line() { return recorder.lines.Next().value_or("(none)"); }

    MetaServer meta;
    Recorder recorder;
    std::unique_ptr<ListRetr> retrieval;
};

}  // namespace

TEST_F(ListRetrTest, ListsAreHandedOverInOrderAndTheReaderCloses)
{
    Start(meta.ListPort());
    ASSERT_TRUE(meta.Accept());
    // A greeting may come before, between or after the entries; a list packet
    // may carry the full 252 payload bytes (1 + 136 + 115).
    ASSERT_TRUE(meta.Send(Packets(WriteListEntries({Game("Alpha", 1, 4001), Game("Beta", 2, 4002)}),
                                  WriteListGreeting(),
                                  WriteListEntries({Game(std::string(127, 'L').c_str(), 3, 1),
                                                    Game(std::string(106, 'M').c_str(), 4, 2)}),
                                  WriteListEnd())));
    EXPECT_EQ(Line(), "entries 2 Alpha Beta");
    EXPECT_EQ(Line(), "entries 2 " + std::string(127, 'L') + " " + std::string(106, 'M'));
    EXPECT_EQ(Line(), "end");
    EXPECT_EQ(Result(), 0u);
    EXPECT_TRUE(meta.PeerClosed());
    // The thread has ended, so the list it filled can be read without a lock.
    ASSERT_EQ(recorder.kept.size(), 4u);
    const GameEntry& beta = *recorder.kept[1];
    EXPECT_EQ(beta.address, (std::array<uint8_t, 4>{127, 0, 0, 2}));
    EXPECT_EQ(beta.port, 4002);
    EXPECT_EQ(beta.players, 2);
    EXPECT_EQ(beta.started, 0u);
}

TEST_F(ListRetrTest, FailuresAreReportedOnce)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    Bytes oversize = Joined(Packets(WriteListGreeting()));
    // A header alone, claiming 253 payload bytes: with its own 4 bytes that is 257, one above 256.
    // It must be refused from the header, since no payload follows.
    oversize.insert(oversize.end(), {253, 0, 1, 0});
    const Case cases[] = {
        {"closed before the end", Joined(Packets(WriteListGreeting(), WriteListEntries({Game("A", 1, 1)}))),
         "failed Connection closed"},
        {"entries with count 0", Joined(Packets(WriteListEntries({}))), "failed Protocol error"},
        {"a second greeting", Joined(Packets(WriteListGreeting(), WriteListGreeting())), "failed Protocol error"},
        {"a packet of type 3", Joined(Packets(PacketWriter(3).Finish())), "failed Get invalid datas"},
        {"a length above 256", oversize, "failed Invalid data received"},
    };
    for (const Case& c : cases) {
        Start(meta.ListPort());
        ASSERT_TRUE(meta.Accept()) << c.what;
        ASSERT_TRUE(meta.SendBytes(c.bytes)) << c.what;
        // The close also follows the bad packets, whose own error must be the one reported; only
        // the first case fails because of it.
        meta.CloseConnection();
        std::string line = Line();
        // Entries read before the failure are handed over first.
        if (line.rfind("entries", 0) == 0) line = Line();
        EXPECT_EQ(line, c.expected) << c.what;
        // Failures end with 1, while a complete list and a cancellation both end with 0.
        EXPECT_EQ(Result(), 1u) << c.what;
        // The thread has ended, so a second line would already be queued and a wait of 0 is
        // enough.
        EXPECT_FALSE(recorder.lines.Next(0)) << c.what;
    }
}

TEST_F(ListRetrTest, ConnectFailureCarriesTheSocketError)
{
    // A port nothing listens on: a listening socket that is closed again.
    uint16_t port;
    {
        MetaServer gone;
        port = gone.ListPort();
    }
    Start(port);
    // 10061 is the Winsock code for a refused connection.
    EXPECT_EQ(Line(), "failed Cannot connect TCP socket (Error code 10061)");
    EXPECT_EQ(Result(), 1u);
}

TEST_F(ListRetrTest, CancelInTheWaitEndsAtOnceSilentlyAndClosesTheSocket)
{
    Start(meta.ListPort());
    ASSERT_TRUE(meta.Accept());
    // A greeting produces no listener call and nothing follows it, so the reader is left waiting
    // for more data.
    ASSERT_TRUE(meta.Send(Packets(WriteListGreeting())));
    retrieval->thread.Cancel();
    EXPECT_EQ(Result(), 0u);
    EXPECT_TRUE(meta.PeerClosed());
    EXPECT_FALSE(recorder.lines.Next(100));
}

TEST_F(ListRetrTest, CancelNeverInterruptsAListenerCall)
{
    recorder.holdInEntries = true;
    Start(meta.ListPort());
    ASSERT_TRUE(meta.Accept());
    ASSERT_TRUE(meta.Send(Packets(WriteListEntries({Game("A", 1, 1)}), WriteListEnd())));
    ASSERT_EQ(WaitForSingleObject(recorder.inEntries, 5000), WAIT_OBJECT_0);
    retrieval->thread.Cancel();
    // Order matters: the cancel has to be pending before the call is let go, or the reader could
    // go on to the end packet.
    SetEvent(recorder.release);
    // The call finishes; the cancellation strikes as it returns, before the end is read.
    EXPECT_EQ(Line(), "entries 1 A");
    EXPECT_EQ(Result(), 0u);
    // The end packet was sent along with the entries, so a reader that missed the cancel would
    // push "end" here.
    EXPECT_FALSE(recorder.lines.Next(100));
}
