/*
 * Checks that one BigFileArchive can serve several threads at once. The main thread writes and
 * opens the archive, then each worker opens, reads, seeks and closes its own slots while all of
 * them share the archive's stream. Workers add their faults to an atomic counter, which is checked
 * after they have been joined.
 */
#include "BigFileFixtures.h"
#include "bigfile/BigFileArchive.h"
#include "bigfile/BigFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bytes of member i that tell where they came from.
std::vector<uint8_t> Member(int i)
{
    // Length and content both depend on i. The k >> 8 term shifts the pattern every 256 bytes,
    // where it would otherwise repeat, so data from a wrong offset shows as well.
    std::vector<uint8_t> data(20000 + i * 37);
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(i * 131 + k * 7 + (k >> 8));
    return data;
}

// Threads read their own entries at once, binary and text, through the one
// shared archive stream; every byte must come from the right member.
TEST(BigFileConcurrency, ReadersOnSeveralThreadsGetTheirOwnBytes)
{
    constexpr int kMembers = 16;
    constexpr int kThreads = 8;
    bftest::TempDir dir;
    BigFileWriter w;
    for (int i = 0; i < kMembers; ++i) ASSERT_TRUE(w.AddFile("M\\" + std::to_string(i), Member(i)));
    ASSERT_TRUE(w.AddFile("T\\text", bftest::Bytes(std::string(3000, 'x') + "\r\n")));
    ASSERT_TRUE(w.Write(dir.Path("c.bfz")));
    BigFileArchive bf(256);
    ASSERT_TRUE(bf.Init(BIGFILE_VERSION));
    ASSERT_TRUE(bf.Open(dir.Path("c.bfz").c_str()));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                // Threads overlap on purpose: thread 0 in round 2 and thread 1 in round 0 both
                // read member 2, through different slots.
                const int i = (t * 2 + round) % kMembers;
                const std::vector<uint8_t> expect = Member(i);
                int slot = -1, text = -1;
                if (!bf.OpenEntry(("M/" + std::to_string(i)).c_str(), &slot, BIGFILE_MODE_BINARY) ||
                    !bf.OpenEntry("T\\text", &text, BIGFILE_MODE_TEXT)) {
                    ++failures;
                    return;
                }
                std::vector<uint8_t> got;
                uint8_t buf[1000];
                uint32_t n = 0;
                // Piece sizes vary between 1 and 997, for example 1, 6, 31, and so fit the buffer
                // of 1000.
                for (uint32_t chunk = 1 + t; bf.ReadEntry(slot, buf, chunk, &n) && n > 0; chunk = chunk * 5 % 997 + 1) {
                    got.insert(got.end(), buf, buf + n);
                    // Text reads in between switch the shared stream's mode.
                    bf.ReadEntry(text, buf, 10, &n);
                }
                if (got != expect || !bf.IsEntryEof(slot)) ++failures;
                // Goes back after the end was reached and compares the last 100 bytes.
                if (!bf.SeekEntry(slot, -100, SEEK_END) || !bf.ReadEntry(slot, buf, 100, &n) || n != 100 ||
                    !std::equal(buf, buf + 100, expect.end() - 100))
                    ++failures;
                bf.CloseEntry(slot);
                bf.CloseEntry(text);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Slot 0 is free again only if its last user closed it.
    EXPECT_EQ(bf.FindFreeSlot(), 0);
}

}  // namespace
