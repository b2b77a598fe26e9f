#pragma once
// The wire form of the fields of data sets and of remote-call arguments: the
// Message field encoding, in declaration order. Each reader answers false when
// the message runs short, leaving its destination alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Network/Message.h"
#include "ObjDup/DOHandle.h"
#include "Utility/Time.h"

namespace netkit {

// A string field of at most N - 1 characters, written as a string.
template <size_t N>
struct FixedString {
    static_assert(N > 0 && N <= Message::MAX_STRING_LENGTH);
    char szText[N] = {};

    FixedString() = default;
    FixedString(const char* szValue) { Set(szValue); }
    void Set(const char* szValue)
    {
        std::strncpy(szText, szValue ? szValue : "", N - 1);
        szText[N - 1] = '\0';
    }
    const char* Get() const { return szText; }
    bool operator==(const FixedString& other) const { return std::strcmp(szText, other.szText) == 0; }
};

template <class T>
struct FieldCodec;

template <WireValue T>
struct FieldCodec<T> {
    static void Pack(Message& oMsg, const T& value) { oMsg << value; }
    static bool Unpack(Message& oMsg, T& value) { return oMsg.ExtractData(&value, sizeof value); }
};

// Any byte but 0 reads as true: a bool never holds another value.
template <>
struct FieldCodec<bool> {
    static void Pack(Message& oMsg, const bool& bValue) { oMsg << static_cast<uint8_t>(bValue ? 1 : 0); }
    static bool Unpack(Message& oMsg, bool& bValue)
    {
        uint8_t ucValue;
        if (!oMsg.ExtractData(&ucValue, sizeof ucValue)) return false;
        bValue = ucValue != 0;
        return true;
    }
};

template <>
struct FieldCodec<Time> {
    static void Pack(Message& oMsg, const Time& tValue) { oMsg << tValue; }
    static bool Unpack(Message& oMsg, Time& tValue)
    {
        uint64_t ui64Value;
        if (!oMsg.ExtractData(&ui64Value, sizeof ui64Value)) return false;
        tValue = Time(ui64Value);
        return true;
    }
};

template <>
struct FieldCodec<DOHandle> {
    static void Pack(Message& oMsg, const DOHandle& hValue) { oMsg << static_cast<uint32_t>(hValue); }
    static bool Unpack(Message& oMsg, DOHandle& hValue) { return hValue.Read(oMsg); }
};

template <size_t N>
struct FieldCodec<FixedString<N>> {
    static void Pack(Message& oMsg, const FixedString<N>& value) { oMsg.AppendBoundedString(value.szText, N); }
    static bool Unpack(Message& oMsg, FixedString<N>& value)
    {
        char szRead[N];
        if (!oMsg.ExtractString(szRead, N)) return false;
        std::memcpy(value.szText, szRead, N);
        return true;
    }
};

template <WireValue T, size_t N>
struct FieldCodec<std::array<T, N>> {
    static void Pack(Message& oMsg, const std::array<T, N>& values) { oMsg.AppendArray(values.data(), N); }
    static bool Unpack(Message& oMsg, std::array<T, N>& values) { return oMsg.ExtractArray(values.data(), N); }
};

}  // namespace netkit
