/*
 * Checks the byte buffer, the message built on it, and a user data block that travels inside a
 * message. Fields are appended behind a four-byte length and read back through a cursor that
 * starts after it, so reads must follow the order of the writes. A read reports failure through
 * its return value and SystemError::GetLast(), whereas a failed append leaves its error in the
 * message's status.
 */
#include "Network/Message.h"
#include "Network/NetworkErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace netkit;

namespace {

// Skips the four-byte length at the front. The bytes are copied, so the result stays valid after
// the message changes or goes away.
std::vector<uint8_t> Body(const Message& message)
{
    const Buffer* buffer = message.GetBuffer();
    return {buffer->GetData() + 4, buffer->GetData() + buffer->GetContentSize()};
}

// A buffer holding a received message with the given body.
Buffer* Received(const std::vector<uint8_t>& body)
{
    // The caller gets the reference and must release it. The tests do so as soon as a Message has
    // been built on the buffer, and go on using the message.
    auto* buffer = new Buffer(Buffer::MESSAGE_CAPACITY);
    const uint32_t length = static_cast<uint32_t>(body.size());
    buffer->Write(&length, 4);
    buffer->Write(body.data(), length);
    return buffer;
}

}  // namespace

TEST(BufferTest, ChecksumVectors)
{
    Buffer abc(16);
    abc.Write("abc", 3);
    // The checksum is the byte sum cut to eight bits: 0x61 + 0x62 + 0x63 = 0x126, which leaves
    // 0x26.
    EXPECT_EQ(abc.ComputeChecksum(), 0x26);
    Buffer five(16);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    five.Write(bytes, 5);
    EXPECT_EQ(five.ComputeChecksum(), 0x0F);
    five.AppendChecksum();
    EXPECT_EQ(five.GetContentSize(), 6u);
    EXPECT_TRUE(five.CheckAndRemoveChecksum());
    EXPECT_EQ(five.GetContentSize(), 5u);
    *five[2] ^= 1;
    // The first flip comes before this checksum and is covered by it: 1 + 2 + 2 + 4 + 5 = 14. The
    // next flip turns the leading 1 into 0, so the sum becomes 13 and no longer matches.
    five.AppendChecksum();
    *five[0] ^= 1;
    EXPECT_FALSE(five.CheckAndRemoveChecksum());
}

TEST(BufferTest, WritesGrowAndReadsStopAtTheContent)
{
    Buffer buffer(4);
    buffer.Write("abcd", 4);
    buffer.Write("xy", 2, 10);  // past the content: the gap joins it
    EXPECT_EQ(buffer.GetContentSize(), 12u);
    EXPECT_EQ(buffer.GetSize(), 16u);
    // A write inside the content overwrites in place and does not shorten it: the end stays at 12.
    buffer.Write("Z", 1, 1);
    char out[4] = {};
    EXPECT_TRUE(buffer.Read(out, 3, 0));
    EXPECT_STREQ(out, "aZc");
    // Bytes 10 to 12 are asked for, but the content ends after byte 11. The capacity of 16 would
    // hold them, so the limit is the content and not the allocation.
    EXPECT_FALSE(buffer.Read(out, 3, 10));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND);
    // In 32 bits 0xFFFFFFFF + 2 is 1, which would pass a plain comparison with the content size.
    EXPECT_FALSE(buffer.Read(out, 2, 0xFFFFFFFF));  // no wrap-around

    Buffer copy(1);
    copy = buffer;
    EXPECT_TRUE(copy == buffer);
    // Source and destination are the same buffer here, so growing it must not lose the bytes still
    // to be appended. The second half is compared for that reason.
    copy += copy;
    EXPECT_EQ(copy.GetContentSize(), 24u);
    EXPECT_EQ(std::memcmp(copy.GetData() + 12, buffer.GetData(), 12), 0);
    EXPECT_EQ(buffer[16], nullptr);  // past the capacity
}

TEST(MessageTest, NewMessageAndGrowth)
{
    Message message;
    // A new message holds only its length field, and that length counts the body without its own
    // four bytes.
    EXPECT_EQ(message.GetBuffer()->GetContentSize(), 4u);
    EXPECT_EQ(message.GetDeclaredLength(), 0u);
    EXPECT_TRUE(message.IsComplete());
    std::vector<uint8_t> big(5000, 7);
    message.AppendData(big.data(), 5000);
    // 4 + 5000 bytes are needed. The declared length follows each append on a message built
    // locally.
    EXPECT_EQ(message.GetBuffer()->GetSize(), 8192u);
    EXPECT_EQ(message.GetDeclaredLength(), 5000u);
    EXPECT_TRUE(message.IsComplete());
}

TEST(MessageTest, EveryTypeRoundTripsWithItsWireSize)
{
    Message message;
    // The type of each operand picks the overload and with it the width on the wire, hence the
    // explicit int8_t{} and int64_t{} forms.
    message << true << 'c' << int8_t{-2} << uint8_t{0xFE} << int16_t{-3} << uint16_t{0xBEEF} << int32_t{-4}
            << uint32_t{0xDEADBEEF} << 1.5f << int64_t{-5} << uint64_t{0x0123456789ABCDEF} << 2.25 << Time(77);
    const uint16_t values[3] = {1, 2, 0x0304};
    message.AppendArray(values, 3);
    message.AppendString("hi");
    // A null string is written as length 0 alone, while an empty one is written as length 1 and
    // its NUL. The reader can therefore tell them apart.
    message.AppendString(nullptr);
    message.AppendString("");
    message.AppendData("raw", 3);
    const std::vector<uint8_t> body = Body(message);
    // The sum is 71. The bracketed terms are strings: a two-byte length, then the characters with
    // their NUL.
    EXPECT_EQ(body.size(), 4u * 1 + 2 * 2 + 4 * 3 + 8 * 4 + 6 + (2 + 3) + 2 + (2 + 1) + 3);
    // Little-endian fields, no padding: uint16 0xBEEF sits after four bytes and an int16.
    EXPECT_EQ(body[6], 0xEF);
    EXPECT_EQ(body[7], 0xBE);

    bool b = false;
    char c = 0;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    Time t;
    uint16_t array[3] = {};
    // The arrays are filled beforehand so that the null string can be seen to leave its
    // destination alone, and the empty one to write a NUL. The zeros in raw supply the terminator
    // that ExtractData does not add.
    char text[8] = "zzzzzzz", untouched[4] = "old", empty[4] = "xyz", raw[4] = {};
    message >> b >> c >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> f >> i64 >> u64 >> d >> t;
    EXPECT_TRUE(message.ExtractArray(array, 3));
    EXPECT_TRUE(message.ExtractString(text, sizeof text));
    EXPECT_TRUE(message.ExtractString(untouched, sizeof untouched));
    EXPECT_TRUE(message.ExtractString(empty, sizeof empty));
    EXPECT_TRUE(message.ExtractData(raw, 3));
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u8, 0xFE);
    EXPECT_EQ(i16, -3);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -4);
    EXPECT_EQ(u32, 0xDEADBEEF);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(i64, -5);
    EXPECT_EQ(u64, 0x0123456789ABCDEFu);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(t.GetValue(), 77u);
    EXPECT_EQ(array[2], 0x0304);
    EXPECT_STREQ(text, "hi");
    EXPECT_STREQ(untouched, "old");
    EXPECT_STREQ(empty, "");
    EXPECT_STREQ(raw, "raw");
    EXPECT_EQ(message.GetRemaining(), 0u);
}

TEST(MessageTest, ReadsPastTheEndFailAndAdvance)
{
    Buffer* buffer = Received({1, 2});
    Message message(*buffer);
    buffer->Release();
    uint32_t value = 0x55;
    EXPECT_FALSE(message.ExtractData(&value, 4));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND);
    EXPECT_EQ(value, 0x55u);
    // The cursor started at 4 and moved by the 4 bytes asked for, past the end of the content at
    // 6. That keeps a failed read from being followed by one that picks up leftover bytes.
    EXPECT_EQ(message.GetReadCursor(), 8u);
    uint16_t small = 0;
    EXPECT_FALSE(message.ExtractData(&small, 2));  // everything after fails too
    // A huge array count does not wrap the cursor back into the data.
    message.ResetRead();
    uint8_t many[1];
    // 4 + 0xFFFFFFFF would wrap to 3 in 32 bits. The one-byte read after it must fail too,
    // although the body holds two bytes.
    EXPECT_FALSE(message.ExtractArray(many, 0xFFFFFFFF));
    EXPECT_FALSE(message.ExtractData(many, 1));
}

TEST(MessageTest, StringsFromTheWireAreBoundedAndTerminated)
{
    // Each body starts with a little-endian length that includes the NUL. A capacity of 3 is just
    // enough for "ab". In the row without a NUL the last character gives way to the terminator,
    // and in the last row the capacity equals the length, so only the end of the message can
    // refuse it.
    const struct {
        std::vector<uint8_t> body;
        uint32_t capacity;
        bool ok;
        const char* text;
    } cases[] = {
        {{3, 0, 'a', 'b', 0}, 8, true, "ab"},
        {{3, 0, 'a', 'b', 0}, 3, true, "ab"},
        {{3, 0, 'a', 'b', 0}, 2, false, "?"},       // longer than the destination
        {{9, 0, 'a', 'b', 0}, 16, false, "?"},      // longer than the message
        {{3, 0, 'a', 'b', 'c'}, 8, true, "ab"},     // no NUL from the peer
        {{0xFF, 0xFF, 'a'}, 0xFFFF, false, "?"},
    };
    for (const auto& c : cases) {
        Buffer* buffer = Received(c.body);
        Message message(*buffer);
        buffer->Release();
        // The question mark must survive a refused string, which shows that nothing was written.
        char text[16] = "?";
        EXPECT_EQ(message.ExtractString(text, c.capacity), c.ok);
        EXPECT_STREQ(text, c.text);
    }
    // A skipped string keeps the fields after it in step.
    Message message;
    message.AppendString("long string");
    message << uint32_t{42};
    char small[4] = "";
    // Twelve bytes with the NUL do not fit into four. The cursor still passes the whole string, or
    // the number after it would be read from the middle of the text.
    EXPECT_FALSE(message.ExtractString(small, sizeof small));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_STRING_TOO_LONG);
    uint32_t after = 0;
    message >> after;
    EXPECT_EQ(after, 42u);
}

TEST(MessageTest, OverlongStringsStopTheMessage)
{
    Message bounded;
    bounded << uint8_t{1};
    // The limit counts the NUL, so five characters need 6. The error sticks: the string and the
    // later uint32 are both left out, and the body keeps its single byte.
    bounded.AppendBoundedString("12345", 5);
    EXPECT_EQ(bounded.GetStatus(), SYSTEMERROR_NET_STRING_TOO_LONG);
    bounded << uint32_t{9};
    EXPECT_EQ(bounded.GetBodyLength(), 1u);

    Message fits;
    fits.AppendBoundedString("1234", 5);
    EXPECT_EQ(fits.GetStatus(), 0u);
    // Two bytes of length, four characters and the NUL.
    EXPECT_EQ(fits.GetBodyLength(), 7u);

    // 65535 characters would need a length of 65536: refused, not wrapped.
    const std::string huge(65535, 'x');
    Message refused;
    refused.AppendString(huge.c_str());
    EXPECT_EQ(refused.GetStatus(), SYSTEMERROR_NET_STRING_TOO_LONG);
    EXPECT_EQ(refused.GetBodyLength(), 0u);
    Message largest;
    // 65534 characters and the NUL make 65535, the most a 16-bit length can express.
    largest.AppendString(huge.substr(1).c_str());
    EXPECT_EQ(largest.GetStatus(), 0u);
    EXPECT_EQ(largest.GetBodyLength(), 2u + 65535u);
}

TEST(MessageTest, ReceivedMessagesKeepTheirDeclaredLength)
{
    Buffer* buffer = Received({1, 2, 3});
    uint32_t declared = 10;
    std::memcpy(buffer->GetData(), &declared, 4);  // the first part of a longer message
    Message message(*buffer);
    buffer->Release();
    EXPECT_FALSE(message.IsComplete());
    // 3 + 7 bytes reach the declared 10. On a received message an append must not raise the
    // declared length, or the message could never be seen to become complete.
    message.AppendData("abcdefg", 7);
    EXPECT_EQ(message.GetDeclaredLength(), 10u);
    EXPECT_TRUE(message.IsComplete());

    InetAddress from(0x7F000001, 9103);
    message.SetSourceAddress(&from);
    EXPECT_TRUE(*message.GetSourceAddress() == from);
    message.SetReceptionTime(Time(5));
    EXPECT_EQ(message.GetReceptionTime().GetValue(), 5u);
}

TEST(UserDataBlockTest, WireFormAndSizesBeyondTheMessage)
{
    UserDataBlock block;
    block.Set(7, 3, "abc");
    Message message;
    block.Write(message);
    // Type and size take four bytes each, low byte first, and the data follows without a
    // terminator.
    EXPECT_EQ(Body(message), (std::vector<uint8_t>{7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
    UserDataBlock copy;
    EXPECT_TRUE(copy.Read(message));
    EXPECT_EQ(copy.GetType(), 7u);
    ASSERT_EQ(copy.GetSize(), 3u);
    EXPECT_EQ(std::memcmp(copy.GetData(), "abc", 3), 0);

    // A size from the wire larger than what follows is not allocated.
    Buffer* buffer = Received({7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    Message hostile(*buffer);
    buffer->Release();
    UserDataBlock refused;
    // The size field claims 0xFFFFFFFF bytes where one follows. The block must end up empty, with
    // no size left behind that has no data to go with it.
    EXPECT_FALSE(refused.Read(hostile));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND);
    EXPECT_EQ(refused.GetSize(), 0u);
    EXPECT_EQ(refused.GetData(), nullptr);
}
