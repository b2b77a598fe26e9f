#pragma once
// The two whole-datagram transforms: a compressing packet encoder and an
// encrypting encoder. Each datagram is transformed on its own, so loss and
// reordering never desynchronise the ends.
#include <cstdint>
#include <memory>
#include <vector>

#include "Network/Buffer.h"
#include "Network/Compressor.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class EncryptionKey {
public:
    static constexpr uint32_t DEFAULT_SIZE = 5;
    // The key every station uses unless its settings give another.
    static const uint8_t DEFAULT_KEY[DEFAULT_SIZE];

    EncryptionKey() : EncryptionKey(DEFAULT_KEY, DEFAULT_SIZE) {}
    EncryptionKey(const uint8_t* pucBytes, uint32_t ulSize) { Set(pucBytes, ulSize); }

    void Set(const uint8_t* pucBytes, uint32_t ulSize);
    uint32_t GetSize() const { return static_cast<uint32_t>(m_vBytes.size()); }
    // 0 past the end, after the failed check.
    uint8_t operator[](uint32_t ulIndex) const;

private:
    std::vector<uint8_t> m_vBytes;
};

// RC4 whose key stream restarts for every call from the stored key schedule.
class RC4Cipher {
public:
    explicit RC4Cipher(const EncryptionKey* pKey);
    virtual ~RC4Cipher() = default;

    void SetKey(const EncryptionKey* pKey);
    virtual void Encrypt(uint8_t* pucData, uint32_t ulSize);
    virtual void Decrypt(uint8_t* pucData, uint32_t ulSize) { Encrypt(pucData, ulSize); }

private:
    const EncryptionKey* m_pKey;
    uint8_t m_aucBase[256];
    uint8_t m_aucState[256];
    uint8_t m_ucI = 0;
    uint8_t m_ucJ = 0;
    std::unique_ptr<CriticalSection> m_pCS;
};

class ScramblingEncoder {
public:
    static constexpr uint8_t SCRAMBLE_BYTE = 0xA5;

    virtual ~ScramblingEncoder() = default;
    virtual void SetKey(const EncryptionKey* pKey);
    virtual void EncryptInPlace(Buffer& oBuffer);
    virtual void Encrypt(const Buffer& oSource, Buffer& oDest);
    virtual void DecryptInPlace(Buffer& oBuffer);
    virtual void Decrypt(const Buffer& oSource, Buffer& oDest);
};

class EncryptingEncoder : public ScramblingEncoder {
public:
    explicit EncryptingEncoder(const EncryptionKey* pKey) : m_oCipher(pKey) {}
    void SetKey(const EncryptionKey* pKey) override { m_oCipher.SetKey(pKey); }
    void EncryptInPlace(Buffer& oBuffer) override;
    void DecryptInPlace(Buffer& oBuffer) override;

private:
    RC4Cipher m_oCipher;
};

class IdentityEncoder {
public:
    virtual ~IdentityEncoder() = default;
    virtual void EncodeInPlace(Buffer& oBuffer);
    virtual void Encode(const Buffer& oSource, Buffer& oDest);
    virtual void DecodeInPlace(Buffer& oBuffer);
    virtual void Decode(const Buffer& oSource, Buffer& oDest);
};

class PacketEncoder : public IdentityEncoder {
public:
    enum Kind : uint32_t { LZSS = 1, RUN_MATCH = 2, SPLAY_TREE = 3 };
    // The largest datagram: header and payload of 4096 bytes and the checksum.
    static constexpr uint32_t MAX_DATAGRAM_SIZE = 4097;

    // Null for an unknown kind.
    static std::unique_ptr<PacketEncoder> Create(uint32_t ulKind);
    explicit PacketEncoder(std::unique_ptr<Compressor> pCompressor) : m_pCompressor(std::move(pCompressor)) {}

    // The destination grows to hold whatever the compressor writes.
    void Encode(const Buffer& oSource, Buffer& oDest) override;
    // Decodes at most the destination's capacity; corrupt input leaves the
    // destination empty.
    void Decode(const Buffer& oSource, Buffer& oDest) override;
    void EncodeInPlace(Buffer& oBuffer) override;
    // Datagrams decoding past MAX_DATAGRAM_SIZE are corrupt and come out empty.
    void DecodeInPlace(Buffer& oBuffer) override;
    Compressor& GetCompressor() { return *m_pCompressor; }

private:
    std::unique_ptr<Compressor> m_pCompressor;
};

}  // namespace netkit
