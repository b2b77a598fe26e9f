#include "Network/Encoders.h"
#include "Network/LzssCompressor.h"
#include "Network/RunMatchCompressor.h"
#include "Network/SplayTreeCompressor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace netkit;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(Compressor& compressor, const Bytes& in, uint32_t capacity = 0)
{
    Bytes out(capacity ? capacity : in.size() * 2 + 64);
    const uint32_t n = compressor.Compress(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                           static_cast<uint32_t>(out.size()));
    if (n == Compressor::FAILED) return {0xDE, 0xAD};
    out.resize(n);
    return out;
}

// Returns false when the decompressor refused its input.
bool Decompress(Compressor& compressor, const Bytes& in, Bytes& out, uint32_t capacity = 8192)
{
    out.assign(capacity, 0);
    const uint32_t n =
        compressor.Decompress(in.data(), static_cast<uint32_t>(in.size()), out.data(), capacity);
    if (n == Compressor::FAILED) return false;
    out.resize(n);
    return true;
}

// Datagram-like payloads: random, repetitive text, runs, a packet header and
// message fields, every length edge.
std::vector<Bytes> Payloads()
{
    std::mt19937 random(1234);
    std::vector<Bytes> payloads = {{}, {0x41}, {1, 2}, Bytes(100, 0x41), Bytes(4097, 0), Bytes(4095, 0xFF)};
    for (uint32_t size : {3u, 17u, 18u, 19u, 255u, 1000u, 4097u}) {
        Bytes noise(size);
        for (auto& b : noise) b = static_cast<uint8_t>(random());
        payloads.push_back(noise);
    }
    std::string text;
    while (text.size() < 3000) text += "TNetGameInfo player=Pilot" + std::to_string(text.size() % 97) + " pod=attack; ";
    payloads.emplace_back(text.begin(), text.end());
    Bytes mixed;
    for (int block = 0; block < 40; ++block) {
        mixed.insert(mixed.end(), {0x31, 0x7A, 0x10, 0, 1, 0, 0, 0});
        mixed.insert(mixed.end(), 20 + block, static_cast<uint8_t>(block));
        for (int i = 0; i < 30; ++i) mixed.push_back(static_cast<uint8_t>(random() % 4));
    }
    payloads.push_back(mixed);
    return payloads;
}

struct Kind {
    const char* name;
    std::unique_ptr<Compressor> (*make)();
};

const Kind kKinds[] = {
    {"lzss", [] { return std::unique_ptr<Compressor>(new LzssCompressor); }},
    {"runmatch", [] { return std::unique_ptr<Compressor>(new RunMatchCompressor); }},
    {"splay", [] { return std::unique_ptr<Compressor>(new SplayTreeCompressor); }},
};

class CompressorTest : public testing::TestWithParam<Kind> {};

}  // namespace

TEST_P(CompressorTest, RoundTripsEveryPayloadBitExactly)
{
    auto compressor = GetParam().make();
    for (const Bytes& payload : Payloads()) {
        const Bytes packed = Compress(*compressor, payload);
        Bytes unpacked;
        ASSERT_TRUE(Decompress(*compressor, packed, unpacked)) << payload.size();
        EXPECT_EQ(unpacked, payload) << payload.size();
    }
    EXPECT_GT(compressor->GetRatio(), 0.0);
}

// Each datagram is compressed on its own: a compressor that has just packed
// a longer or a refused input packs the next as a new one does.
TEST_P(CompressorTest, NothingCarriesOverFromOneCallToTheNext)
{
    auto used = GetParam().make();
    const std::vector<Bytes> payloads = Payloads();
    Bytes small(16);
    for (size_t i = 0; i < 2 * payloads.size(); ++i) {
        const Bytes& payload = payloads[(i * 7) % payloads.size()];
        if (i % 5 == 0)
            used->Compress(payloads[13].data(), static_cast<uint32_t>(payloads[13].size()), small.data(),
                           static_cast<uint32_t>(small.size()));
        EXPECT_EQ(Compress(*used, payload), Compress(*GetParam().make(), payload)) << "call " << i;
    }
}

TEST_P(CompressorTest, EmptyInputGivesNothing)
{
    auto compressor = GetParam().make();
    EXPECT_TRUE(Compress(*compressor, {}).empty());
    Bytes out;
    EXPECT_TRUE(Decompress(*compressor, {}, out));
    EXPECT_TRUE(out.empty());
}

TEST_P(CompressorTest, OutputNeverPassesItsCapacity)
{
    auto compressor = GetParam().make();
    const Bytes text(Payloads()[13]);
    const Bytes packed = Compress(*compressor, text);
    Bytes out;
    EXPECT_FALSE(Decompress(*compressor, packed, out, static_cast<uint32_t>(text.size() - 1)));
    Bytes noise(500);
    std::mt19937 random(5);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    Bytes small(100);
    EXPECT_EQ(compressor->Compress(noise.data(), 500, small.data(), 100), Compressor::FAILED);
}

TEST_P(CompressorTest, CorruptInputIsRefusedOrDecodesWithinBounds)
{
    auto compressor = GetParam().make();
    std::mt19937 random(99);
    const auto payloads = Payloads();
    for (int trial = 0; trial < 300; ++trial) {
        Bytes packed = Compress(*compressor, payloads[trial % payloads.size()]);
        if (packed.empty()) continue;
        packed[random() % packed.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        if (trial % 3 == 0) packed.resize(random() % packed.size());
        Bytes out;
        Decompress(*compressor, packed, out, 4097);  // ASan watches the bounds
        EXPECT_LE(out.size(), 4097u);
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, CompressorTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(RunMatchCompressorTest, FormatVectors)
{
    RunMatchCompressor compressor;
    EXPECT_EQ(Compress(compressor, Bytes(100, 0x41)), (Bytes{0x40, 0x80, 0x00, 0x00, 0x00, 0x54, 0x41}));
    EXPECT_EQ(Compress(compressor, {0x99}), Bytes{0x99});
    const Bytes distinct = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(Compress(compressor, distinct), (Bytes{0x80, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // Three literals, then a match of 9 at distance 3.
    const Bytes repeat = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
    EXPECT_EQ(Compress(compressor, repeat), (Bytes{0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x36}));
    // A run of 16 is the shortest run; 4095 the longest.
    EXPECT_EQ(Compress(compressor, Bytes(16, 7)), (Bytes{0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x07}));
    Bytes longest = Compress(compressor, Bytes(4096, 7));
    EXPECT_EQ(longest, (Bytes{0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 0x07, 0x07}));
}

TEST(SplayTreeCompressorTest, EveryOutputEndsWithTheEndMarker)
{
    SplayTreeCompressor compressor;
    // On the fresh tree the byte 0 is the leaf 256: seven left steps and a
    // right one, sent low bit first.
    const Bytes packed = Compress(compressor, {0});
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x80);
    Bytes out;
    ASSERT_TRUE(Decompress(compressor, packed, out));
    EXPECT_EQ(out, Bytes{0});
    // Without its end marker the data is refused rather than read past.
    Bytes cut = Compress(compressor, Bytes(50, 'q'));
    cut.pop_back();
    EXPECT_FALSE(Decompress(compressor, cut, out));
}

TEST(LzssCompressorTest, LiteralsThenAReference)
{
    LzssCompressor compressor;
    // Eight items to a flag byte, low bit first: three literals and a match of
    // 9 at ring position 4078.
    const Bytes packed = Compress(compressor, {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'});
    EXPECT_EQ(packed, (Bytes{0x07, 'a', 'b', 'c', 0xEE, 0xF6}));
}

// Small datagrams skip the trees when they hold no match: the output must be
// what the trees give, literals exactly when no three bytes could be matched.
TEST(LzssCompressorTest, LiteralsOnlyWhenNoThreeBytesCanBeMatched)
{
    auto literals = [](const Bytes& in) {
        Bytes out;
        for (size_t i = 0; i < in.size(); i += 8) {
            const size_t group = std::min<size_t>(8, in.size() - i);
            out.push_back(static_cast<uint8_t>((1u << group) - 1));
            out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + group));
        }
        return out;
    };
    // A match starts where three bytes are ahead and equal an earlier three,
    // or the strings of spaces (and the input's first bytes) before the input.
    auto matchable = [](const Bytes& in) {
        for (size_t i = 0; i + 3 <= in.size(); ++i) {
            const Bytes three(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + 3));
            if (three == Bytes{' ', ' ', ' '} || three == Bytes{' ', ' ', in[0]} || three == Bytes{' ', in[0], in[1]})
                return true;
            for (size_t j = 0; j < i; ++j)
                if (std::equal(three.begin(), three.end(), in.begin() + static_cast<long>(j))) return true;
        }
        return false;
    };
    LzssCompressor compressor;
    std::mt19937 random(77);
    // Few byte values make near misses common; whole bytes make the
    // acknowledgement-sized and message-sized datagrams of a session.
    const uint8_t few[] = {0x00, ' ', 'A', 'B', 'C'};
    int literalCases = 0, matchCases = 0;
    for (int round = 0; round < 6000; ++round) {
        const size_t size = round % 3 == 2 ? 9 + random() % 300 : random() % 24;
        Bytes in(size);
        for (auto& b : in) b = round % 3 == 2 ? static_cast<uint8_t>(random()) : few[random() % 5];
        const Bytes packed = Compress(compressor, in);
        Bytes back;
        ASSERT_TRUE(Decompress(compressor, packed, back));
        ASSERT_EQ(back, in);
        if (matchable(in)) {
            ++matchCases;
            EXPECT_NE(packed, literals(in)) << "size " << size << " round " << round;
        } else {
            ++literalCases;
            EXPECT_EQ(packed, literals(in)) << "size " << size << " round " << round;
        }
    }
    EXPECT_GT(literalCases, 1000);
    EXPECT_GT(matchCases, 1000);
}
