/*
 * Checks the network layer from its settings down to the bytes of a datagram. A payload buffer
 * goes into a PacketOut, BuildDatagram turns that into bytes, and ParseDatagram turns the bytes
 * back into a PacketIn. The settings are static and shared by all tests; they can be changed only
 * while no NetworkSubsystem exists, so tests choose them first and then create the subsystem as a
 * local object. Packets and buffers made with new or handed out by a factory are given back with
 * Release.
 */
#include "Network/Datagram.h"
#include "Network/Encoders.h"
#include "Network/InetAddress.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkSubsystem.h"
#include "Network/Packet.h"
#include "Utility/CounterManager.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace netkit;

namespace {

// The kit's pieces the network subsystem stands on; settings back to defaults.
class NetworkTest : public testing::Test {
protected:
    // The scheduler is a member, so it exists before this body runs and is destroyed only after
    // the destructor body has deleted the counter manager that uses it.
    NetworkTest() { CounterManager::CreateInstance(scheduler); }
    ~NetworkTest() override
    {
        // A subsystem local to a test body is already gone at this point. That matters because
        // ResetSettings is refused while one is started.
        NetworkSubsystem::ResetSettings();
        NetworkSubsystem::EnableEncoding();
        NetworkSubsystem::EnableEncryption();
        NetworkSubsystem::SetEncoderKind(PacketEncoder::LZSS);
        CounterManager::DeleteInstance();
    }
    TaskScheduler scheduler;
};

// The caller owns the returned reference and has to release it. An empty vector gives a buffer
// without content.
Buffer* MakeBuffer(const std::vector<uint8_t>& bytes)
{
    auto* buffer = new Buffer(Buffer::MESSAGE_CAPACITY);
    buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

}  // namespace

TEST_F(NetworkTest, SettingsChangeOnlyWhileNotStarted)
{
    EXPECT_EQ(NetworkSubsystem::GetPortNumber(), 9103);
    EXPECT_EQ(NetworkSubsystem::GetWindowSize(), 8);
    EXPECT_TRUE(NetworkSubsystem::SetSilenceTimeout(30000));
    {
        // The constructor starts the network and the end of the block stops it, so the refusals
        // below hold only inside these braces.
        NetworkSubsystem subsystem;
        EXPECT_TRUE(NetworkSubsystem::IsStarted());
        EXPECT_FALSE(NetworkSubsystem::SetSilenceTimeout(1));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_ALREADY_INITIALIZED);
        EXPECT_FALSE(NetworkSubsystem::SetEncoderKind(2));
        EXPECT_FALSE(NetworkSubsystem::ResetSettings());
        // The refused calls have changed nothing: the value set before the start is still in
        // force.
        EXPECT_EQ(NetworkSubsystem::GetSilenceTimeout(), 30000u);
        EXPECT_NE(NetworkSubsystem::GetTransportCounters(), nullptr);
        EXPECT_NE(NetworkSubsystem::GetEncryptingEncoder(), nullptr);
        EXPECT_NE(NetworkSubsystem::GetPacketEncoder(), nullptr);
        // Emulation was not enabled before this start, so there are no settings to hand out.
        EXPECT_EQ(NetworkSubsystem::GetEmulationSettings1(), nullptr);
        char text[64];
        EXPECT_TRUE(SystemError::GetErrorText(SYSTEMERROR_NET_INVALID_PACKET, text, sizeof text));
        EXPECT_STREQ(text, "A packet received was invalid");
    }
    EXPECT_FALSE(NetworkSubsystem::IsStarted());
    EXPECT_TRUE(NetworkSubsystem::SetSilenceTimeout(1000));
    // Nothing is started now, so this refusal is about the value itself, and the error differs
    // from the one inside the block.
    EXPECT_FALSE(NetworkSubsystem::SetEncoderKind(4));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
    EXPECT_TRUE(NetworkSubsystem::ResetSettings());
    // Reset goes back to the default of 5000, not to the 30000 or the 1000 set in this test.
    EXPECT_EQ(NetworkSubsystem::GetSilenceTimeout(), 5000u);
}

TEST_F(NetworkTest, StartInstallsLzssAndEmulationRecordsWhenAsked)
{
    ASSERT_TRUE(NetworkSubsystem::SetEncoderKind(PacketEncoder::SPLAY_TREE));
    ASSERT_TRUE(NetworkSubsystem::EnableEmulation());
    NetworkSubsystem subsystem;
    // Kind 1 replaces the one chosen before start, so that peers agree.
    Buffer plain(64);
    plain.Write("abcabcabcabc", 12);
    Buffer packed(64);
    NetworkSubsystem::GetPacketEncoder()->Encode(plain, packed);
    EXPECT_EQ(packed.GetContentSize(), 6u);  // the LZSS form
    QueuedEmulationSettings* queued = NetworkSubsystem::GetEmulationSettings1();
    ASSERT_NE(queued, nullptr);
    ASSERT_NE(NetworkSubsystem::GetEmulationSettings2(), nullptr);
    EXPECT_EQ(queued->GetBandwidth(), -1);
    EXPECT_TRUE(queued->Reserve(3000));
    // 3000 + 1001 is one more than the limit of 4000. The refused call must not keep any part of
    // its request, or the full 4000 would not fit after the release of 3000.
    EXPECT_FALSE(queued->Reserve(1001));
    queued->Release(3000);
    EXPECT_TRUE(queued->Reserve(4000));
}

TEST(InetAddressTest, HostsTextsAndKeys)
{
    InetAddress address;
    EXPECT_TRUE(address.SetHost("192.168.0.7"));
    address.SetPort(9103);
    char text[22];
    address.ToText(text);
    EXPECT_STREQ(text, "192.168.0.7:9103");
    // The first number of the dotted form is the highest byte: 192 is 0xC0, 168 is 0xA8, then 0
    // and 7.
    EXPECT_EQ(address.GetAddress(), 0xC0A80007u);
    EXPECT_TRUE(address.SetHost("localhost"));
    // Only the leading 127 is checked, since the whole 127.x.x.x range is loopback.
    EXPECT_EQ(address.GetAddress() >> 24, 127u);
    // The top-level name "invalid" is reserved and never resolves, so this fails with or without a
    // network connection.
    EXPECT_FALSE(address.SetHost("no-such-host.invalid"));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_COULD_NOT_CONNECT);

    const InetAddress a(0x7F000001, 9103), b(0x7F000001, 9103), c(0x7F000001, 9104);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetKey(), b.GetKey());
    EXPECT_NE(a.GetKey(), c.GetKey());
    // Which of the two comes first does not matter. An ordered container only needs addresses that
    // differ in their port to be ordered one way or the other.
    EXPECT_TRUE(a < c || c < a);
    EXPECT_EQ(a.GetSockAddr()->sin_family, 2);
}

TEST(EncoderTest, Rc4VectorsAndRestartingKeyStream)
{
    const struct {
        const char* key;
        const char* plain;
        std::vector<uint8_t> cipher;
    } vectors[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const auto& v : vectors) {
        EncryptionKey key(reinterpret_cast<const uint8_t*>(v.key), static_cast<uint32_t>(std::strlen(v.key)));
        EncryptingEncoder encoder(&key);
        Buffer* buffer = MakeBuffer({v.plain, v.plain + std::strlen(v.plain)});
        encoder.EncryptInPlace(*buffer);
        EXPECT_EQ(std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + buffer->GetContentSize()), v.cipher);
        Buffer again(16);
        // The same encoder is used for both directions. RC4 XORs the data with a key stream, so
        // decryption works only if the stream starts again from the key; a stream that ran on
        // would give other bytes.
        encoder.Decrypt(*buffer, again);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(again.GetData()), again.GetContentSize()), v.plain);
        buffer->Release();
    }
    // An empty key leaves the data alone.
    EncryptionKey empty(nullptr, 0);
    RC4Cipher cipher(&empty);
    uint8_t data[3] = {1, 2, 3};
    cipher.Encrypt(data, 3);
    EXPECT_EQ(data[2], 3);
}

TEST(EncoderTest, EveryKindRoundTripsInPlaceAndCorruptionStaysBounded)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (uint32_t kind : {1u, 2u, 3u}) {
        auto encoder = PacketEncoder::Create(kind);
        ASSERT_NE(encoder, nullptr);
        for (uint32_t size : {0u, 1u, 9u, 500u, 4097u}) {
            std::vector<uint8_t> bytes(size);
            // Kind 2 gets only the values 0 to 3 and so many repeated bytes; the others get the
            // full range, which hardly compresses and may grow when encoded.
            for (auto& b : bytes) b = static_cast<uint8_t>(random() % (kind == 2 ? 4 : 256));
            Buffer* buffer = MakeBuffer(bytes);
            // Encoding and decoding overwrite the buffer, so a copy is needed to compare with.
            Buffer* original = new Buffer(*buffer);
            encoder->EncodeInPlace(*buffer);
            encoder->DecodeInPlace(*buffer);
            EXPECT_TRUE(*buffer == *original) << kind << " " << size;
            buffer->Release();
            original->Release();
        }
    }
    EXPECT_EQ(PacketEncoder::Create(4), nullptr);
    // A datagram that decodes past the largest datagram comes out empty.
    auto lzss = PacketEncoder::Create(1);
    // A long run of one byte packs into little, so the encoded form is small while its decoded
    // size is far beyond a datagram. The result is empty, not a cut-off piece.
    Buffer* huge = MakeBuffer(std::vector<uint8_t>(20000, 'z'));
    lzss->EncodeInPlace(*huge);
    lzss->DecodeInPlace(*huge);
    EXPECT_EQ(huge->GetContentSize(), 0u);
    huge->Release();
}

TEST(PacketTest, HeaderFieldsAndPayloadLimit)
{
    PacketOut packet(9);
    // The type reads back as 1, the low three bits of 9 (binary 1001). Setting every flag leaves
    // those bits alone, which gives 0xF9.
    EXPECT_EQ(packet.GetType(), 1);
    packet.SetFlags(0xFF);
    EXPECT_EQ(packet.GetHeader()[0], 0xF9);
    packet.SetType(PING);
    // Setting the type drops flags set earlier, so flags have to be set after the type.
    EXPECT_FALSE(packet.TestFlags(ACK | RELIABLE));
    EXPECT_EQ(packet.GetTotalLength(), 8);
    packet.SetSeqId(0x01020304);
    // The sequence number starts at offset 4 with its low byte first.
    EXPECT_EQ(packet.GetHeader()[4], 0x04);
    EXPECT_EQ(packet.GetSeqId(), 0x01020304u);

    Buffer* largest = MakeBuffer(std::vector<uint8_t>(4088, 1));
    // 4088 + 8 header bytes make 4096, which the packet itself accepts. On the wire a checksum
    // byte is added, giving 4097, so it does not count as valid; 4087 is the largest payload that
    // can be sent.
    PacketOut accepted(largest, true);
    EXPECT_EQ(accepted.GetTotalLength(), 4096);
    EXPECT_FALSE(accepted.Valid());
    // Asking for a reliable packet also asks for its acknowledgement.
    EXPECT_TRUE(accepted.TestFlags(RELIABLE) && accepted.TestFlags(ACK_REQUESTED));
    // The sending path refuses what would never arrive.
    EXPECT_EQ(PacketOut::CreateData(largest, false), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_BUFFER_TOO_LARGE);
    largest->Release();
    Buffer* fits = MakeBuffer(std::vector<uint8_t>(4087, 1));
    PacketOut* sendable = PacketOut::CreateData(fits, false);
    ASSERT_NE(sendable, nullptr);
    EXPECT_TRUE(sendable->Valid());
    // A refused payload leaves the packet as it was.
    Buffer* tooLarge = MakeBuffer(std::vector<uint8_t>(4089, 1));
    // 4089 + 8 is 4097, over the limit even without the checksum. The old payload and length must
    // both survive the refusal.
    EXPECT_FALSE(sendable->SetPayload(tooLarge));
    EXPECT_EQ(sendable->GetPayload(), fits);
    EXPECT_EQ(sendable->GetTotalLength(), 8 + 4087);
    tooLarge->Release();
    sendable->Release();
    fits->Release();
}

TEST(PacketTest, AReplacedPayloadCountsOnceAndTheDatagramParses)
{
    struct Case {
        uint32_t first, second;  // payload sizes; 0 for none
    };
    // The pairs replace a payload by one of the same size, a smaller one, a larger one and none.
    // The last pair would come to 8182 bytes if the old payload were still counted, and would be
    // refused.
    for (const Case c : {Case{100, 100}, Case{100, 10}, Case{10, 100}, Case{100, 0}, Case{4087, 4087}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        Buffer* first = MakeBuffer(std::vector<uint8_t>(c.first, 1));
        Buffer* second = c.second ? MakeBuffer(std::vector<uint8_t>(c.second, 2)) : nullptr;
        PacketOut packet(DATA);
        ASSERT_TRUE(packet.SetPayload(first));
        ASSERT_TRUE(packet.SetPayload(second));
        // After 100 and then 10 bytes the length is 18, not 118. A null payload succeeds as well
        // and leaves the 8 header bytes.
        EXPECT_EQ(packet.GetTotalLength(), 8 + c.second);
        Buffer datagram(Buffer::MESSAGE_CAPACITY);
        packet.Serialise(datagram);
        // Eight header bytes and one checksum byte go with the payload.
        EXPECT_EQ(datagram.GetContentSize(), 9 + c.second);
        PacketIn received;
        ASSERT_TRUE(received.Parse(datagram));
        // Without a payload the parsed packet still has a buffer, an empty one, so it can be used
        // without a null check.
        EXPECT_EQ(received.GetPayload()->GetContentSize(), c.second);
        if (second) {
            EXPECT_TRUE(*received.GetPayload() == *second);
            second->Release();
        }
        first->Release();
    }
}

TEST(PacketTest, MalformedDatagramsFailAsTheFormatSays)
{
    // Returns the result together with the error it left. The error is cleared first because an
    // empty datagram sets none, and the value of an earlier case would show instead.
    auto parse = [](std::vector<uint8_t> bytes, bool withChecksum) {
        Buffer* datagram = MakeBuffer(bytes);
        if (withChecksum) datagram->AppendChecksum();
        PacketIn packet;
        SystemError::ClearLast();
        const bool ok = packet.Parse(*datagram);
        datagram->Release();
        return std::make_pair(ok, SystemError::GetLast());
    };
    EXPECT_EQ(parse({}, false), std::make_pair(false, 0u));
    // The last byte is the checksum: 1 + 2 is 3, not 4.
    EXPECT_EQ(parse({1, 2, 4}, false), std::make_pair(false, SYSTEMERROR_NET_INVALID_PACKET));
    // A lone 0 is the right checksum for no bytes at all, so this gets past the checksum and fails
    // for want of a header. The next case is one header byte short.
    EXPECT_EQ(parse({0}, false), std::make_pair(false, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND));
    EXPECT_EQ(parse({1, 0, 8, 0, 0, 0, 0}, true), std::make_pair(false, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND));
    // The byte at offset 2 is the length of header and payload. Here it says 9 with 8 present, and
    // in the next case 8 with 9 present; both are refused, since the two must agree exactly.
    EXPECT_EQ(parse({1, 0, 9, 0, 0, 0, 0, 0}, true), std::make_pair(false, SYSTEMERROR_NET_INVALID_PACKET));
    EXPECT_EQ(parse({1, 0, 8, 0, 0, 0, 0, 0, 5}, true), std::make_pair(false, SYSTEMERROR_NET_INVALID_PACKET));
    EXPECT_TRUE(parse({1, 0, 9, 0, 7, 0, 0, 0, 5}, true).first);
}

TEST_F(NetworkTest, DatagramsRoundTripThroughEncodersAndKeepAckRandomBytes)
{
    for (uint32_t kind : {1u, 2u, 3u}) {
        ASSERT_TRUE(NetworkSubsystem::SetEncoderKind(kind));
        NetworkSubsystem subsystem;
        Buffer* payload = MakeBuffer({'h', 'e', 'l', 'l', 'o'});
        PacketOut* packet = PacketOut::CreateData(payload, true);
        packet->SetSeqId(3);
        // This is where the packet is going. The received packet must carry the address passed to
        // ParseDatagram instead, hence the different ports.
        packet->SetAddress(InetAddress(0x7F000001, 9200));
        Buffer datagram(4096);
        BuildDatagram(*packet, datagram);
        EXPECT_FALSE(packet->TestFlags(CONGESTED));
        const InetAddress from(0x7F000001, 9201);
        PacketIn* received = ParseDatagram(datagram, from, 0);
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(received->GetSeqId(), 3u);
        EXPECT_TRUE(received->TestFlags(RELIABLE));
        EXPECT_TRUE(*received->GetPayload() == *payload);
        EXPECT_TRUE(received->GetAddress() == from);
        received->Release();
        packet->Release();
        payload->Release();
    }
    NetworkSubsystem::SetEncoderKind(1);
    NetworkSubsystem subsystem;
    Buffer garbage(16);
    // The second escape ends before the g, which is not a hex digit, so the literal has 2 + 7 = 9
    // bytes.
    garbage.Write("\x13\x37garbage", 9);
    EXPECT_EQ(ParseDatagram(garbage, InetAddress(), 0), nullptr);
}

TEST_F(NetworkTest, CongestionFlagFollowsTheLossRatio)
{
    NetworkSubsystem subsystem;
    TransportCounters* counters = NetworkSubsystem::GetTransportCounters();
    PerfCounterFreq<uint32_t>* received = counters->Get(TransportCounters::PACKET_RECV);
    PerfCounterFreq<uint32_t>* lost = counters->Get(TransportCounters::PACKET_LOST);
    // Periods are closed here, not by the manager's clock.
    CounterManager::GetInstance()->Unregister(received);
    CounterManager::GetInstance()->Unregister(lost);
    // Both counters are closed together, so that the ratio compares losses and receptions of the
    // same period.
    auto period = [&](uint32_t receivedCount, uint32_t lostCount) {
        received->Add(receivedCount);
        lost->Add(lostCount);
        received->EndPeriod();
        lost->EndPeriod();
    };
    PacketOut ping(PING);
    Buffer datagram(64);
    // Three lost against 100 received is enough for the flag, one is not. The same packet is used
    // throughout, which shows that BuildDatagram also clears a flag it set before.
    period(100, 3);
    BuildDatagram(ping, datagram);
    EXPECT_TRUE(ping.TestFlags(CONGESTED));
    period(100, 1);
    BuildDatagram(ping, datagram);
    EXPECT_FALSE(ping.TestFlags(CONGESTED));
    period(0, 2);  // nothing received: no ratio to measure
    BuildDatagram(ping, datagram);
    EXPECT_FALSE(ping.TestFlags(CONGESTED));
}
