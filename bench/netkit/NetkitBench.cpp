// Throughput of the packet compressors and the cipher on datagram payloads,
// with zlib's level-1 deflate on the same payloads as a reference.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <cstdio>
#include <vector>

#include "Network/Encoders.h"
#include "Network/LzssCompressor.h"
#include "Network/Message.h"
#include "Network/RunMatchCompressor.h"
#include "Network/SplayTreeCompressor.h"
#include "Utility/Trace.h"

using namespace netkit;

namespace {

using Bytes = std::vector<uint8_t>;

// Payloads the kit sends: a duplicated-object update (message fields: ids,
// floats, small counters), chat-like text, and incompressible bytes.
Bytes Payload(int kind)
{
    // With a fixed seed, each call returns the same bytes for a given kind, so the compressors and
    // zlib are measured on equal input.
    std::mt19937 random(42);
    Bytes bytes;
    if (kind == 0) {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        Message message;
        // The length is tested between objects, so the last object is written whole and the body
        // may end a little past 1400 bytes.
        for (int object = 0; message.GetBodyLength() < 1400; ++object) {
            // The shift binds tighter than the or, so the third id holds 7 from bit 22 up and the
            // object number below it: object 3 gives 0x01C00003.
            message << uint32_t{0x70000} << uint32_t(object) << uint32_t(7 << 22 | object);
            for (int axis = 0; axis < 6; ++axis) message << static_cast<float>(object * 0.25f + axis);
            message << uint8_t(object % 3) << uint16_t(100 + object % 5);
        }
        // The loop measured the body, but the copy takes the whole content of the buffer. The
        // benchmarks therefore count bytes.size(), not 1400.
        const Buffer* buffer = message.GetBuffer();
        bytes.assign(buffer->GetData(), buffer->GetData() + buffer->GetContentSize());
    } else if (kind == 1) {
        while (bytes.size() < 1400) {
            char line[64];
            const int n = std::snprintf(line, sizeof line, "Pilot%u: ready for the race on track %u\n",
                                        static_cast<unsigned>(random() % 8), static_cast<unsigned>(random() % 12));
            // snprintf returns the length without the terminating zero, so the text holds no zero
            // bytes. Lines go in whole; the longest has 39 characters, so the payload ends between
            // 1400 and 1438 bytes.
            bytes.insert(bytes.end(), line, line + n);
        }
    } else if (kind == 2) {
        bytes.resize(1400);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
    } else {
        // An acknowledgement's datagram: a data packet's header with its id,
        // and the checksum byte; half of what a reliable stream sends.
        bytes = {0x09, 0x5C, 0x08, 0x00, 0x2A, 0x13, 0x00, 0x00, 0xA1};
    }
    return bytes;
}

// Indexed by the payload kind without a range check, so the order must follow the branches of
// Payload and a new kind needs a name here.
const char* kPayloadNames[] = {"update", "text", "random", "ack"};

// Times one compressor on one payload kind. The compressor is built before the loop, so its
// construction is not timed and the same object serves all iterations.
template <class Kind>
void Compress(benchmark::State& state)
{
    Kind compressor;
    const Bytes in = Payload(static_cast<int>(state.range(0)));
    // Leaves room for output that grows beyond its input: the 9-byte ack gets 9 * 33 + 64 = 361
    // bytes.
    Bytes out(in.size() * 33 + 64);
    uint32_t size = 0;
    for (auto _ : state) {
        size = compressor.Compress(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                   static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(size);
    }
    // Counts input bytes, not compressed ones, so throughput stays comparable between compressors
    // with different ratios.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    // Taken from the last iteration. Below 1 the payload shrank: 700 bytes from 1400 give 0.5.
    state.counters["ratio"] = static_cast<double>(size) / in.size();
    state.SetLabel(kPayloadNames[state.range(0)]);
}

// Packs the payload once, outside the timed loop, then unpacks that same result again and again
// with the same compressor object.
template <class Kind>
void Decompress(benchmark::State& state)
{
    Kind compressor;
    const Bytes in = Payload(static_cast<int>(state.range(0)));
    Bytes packed(in.size() * 33 + 64), out(in.size() + 1);
    const uint32_t packedSize = compressor.Compress(in.data(), static_cast<uint32_t>(in.size()), packed.data(),
                                                    static_cast<uint32_t>(packed.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            compressor.Decompress(packed.data(), packedSize, out.data(), static_cast<uint32_t>(out.size())));
    // The rate refers to restored bytes, as in Compress, and not to the smaller or larger packed
    // size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.SetLabel(kPayloadNames[state.range(0)]);
}

// One stream reset per datagram, as a transport would use it.
void ZlibDeflateLevel1(benchmark::State& state)
{
    const Bytes in = Payload(static_cast<int>(state.range(0)));
    // compressBound is the worst case for this input length, which lets a single deflate call with
    // Z_FINISH complete the stream.
    Bytes out(compressBound(in.size()));
    // The zeroed structure matters: null allocator fields make zlib use its own default
    // allocation.
    z_stream stream{};
    deflateInit(&stream, 1);
    uLong size = 0;
    for (auto _ : state) {
        // Starts a new stream but keeps the memory and level from deflateInit. It also zeroes
        // total_out, so the size read below belongs to this payload alone.
        deflateReset(&stream);
        // deflate advances the pointers and lowers the counts as it works, so all four fields are
        // set again for each pass. The cast is needed because next_in may be declared non-const;
        // deflate does not write to the input.
        stream.next_in = const_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        size = stream.total_out;
        benchmark::DoNotOptimize(size);
    }
    deflateEnd(&stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(size) / in.size();
    state.SetLabel(kPayloadNames[state.range(0)]);
}

void ZlibInflate(benchmark::State& state)
{
    const Bytes in = Payload(static_cast<int>(state.range(0)));
    Bytes packed(compressBound(in.size())), out(in.size());
    // Goes in as the capacity of packed and comes back from compress2 as the real compressed
    // length.
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, in.data(), in.size(), 1);
    z_stream stream{};
    inflateInit(&stream);
    for (auto _ : state) {
        // As with deflate, a finished stream must be reset before it can decode again; the
        // allocated state is reused.
        inflateReset(&stream);
        stream.next_in = packed.data();
        stream.avail_in = static_cast<uInt>(packedSize);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        inflate(&stream, Z_FINISH);
        benchmark::DoNotOptimize(stream.total_out);
    }
    inflateEnd(&stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.SetLabel(kPayloadNames[state.range(0)]);
}

void Rc4Encrypt(benchmark::State& state)
{
    EncryptionKey key;
    EncryptingEncoder encoder(&key);
    const Bytes in = Payload(static_cast<int>(state.range(0)));
    Buffer buffer(4096);
    buffer.Write(in.data(), static_cast<uint32_t>(in.size()));
    for (auto _ : state) {
        // The buffer is not refilled, so each pass after the first encrypts the result of the one
        // before. This keeps copying out of the measured time.
        encoder.EncryptInPlace(buffer);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.SetLabel(kPayloadNames[state.range(0)]);
}

// The whole datagram encoding path: compress into a temporary and copy back.
void PacketEncoderLzssInPlace(benchmark::State& state)
{
    auto encoder = PacketEncoder::Create(PacketEncoder::LZSS);
    const Bytes in = Payload(static_cast<int>(state.range(0)));
    Buffer buffer(4096);
    for (auto _ : state) {
        // Encoding changes the buffer in place, so each pass refills it from the payload; that
        // copy is part of the measured time.
        buffer.Clear();
        buffer.Write(in.data(), static_cast<uint32_t>(in.size()));
        encoder->EncodeInPlace(buffer);
        // Decoding is timed too, while the byte count below takes the payload once per round trip.
        encoder->DecodeInPlace(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.SetLabel(kPayloadNames[state.range(0)]);
}

}  // namespace

// DenseRange includes both ends, so this runs kinds 0 to 3. The ack payload, kind 3, is used here
// and for the packet encoder; the other registrations stop at 2.
BENCHMARK_TEMPLATE(Compress, LzssCompressor)->DenseRange(0, 3);
BENCHMARK_TEMPLATE(Decompress, LzssCompressor)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Compress, RunMatchCompressor)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Decompress, RunMatchCompressor)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Compress, SplayTreeCompressor)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(Decompress, SplayTreeCompressor)->DenseRange(0, 2);
BENCHMARK(ZlibDeflateLevel1)->DenseRange(0, 2);
BENCHMARK(ZlibInflate)->DenseRange(0, 2);
BENCHMARK(Rc4Encrypt)->DenseRange(0, 2);
BENCHMARK(PacketEncoderLzssInPlace)->DenseRange(0, 3);
