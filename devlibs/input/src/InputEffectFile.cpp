/*
 * Loads force-feedback effects from a RIFF file of form FORC into entries, each with a
 * heap-allocated DIEFFECT. Load first counts the LIST tags, then returns to the start and reads
 * one effect per tag: ReadEffect takes the fixed record, and four ReadChunk calls take the data
 * blocks it announces. These calls share the file position and the raw bytes in m_record, so their
 * order matters. One bad effect discards the whole load. The blocks are freed with the object
 * unless DisownEntries has passed them on.
 */
#include "input/InputEffectFile.h"

#include "platwin/PathResolver.h"

#include <cstring>

namespace {

// Content words of an effect record: what its next data chunks hold.
constexpr DWORD kChunkAxes = 32;
constexpr DWORD kChunkDirection = 64;
constexpr DWORD kChunkEnvelope = 128;
constexpr DWORD kChunkTypeSpecific = 256;

// The tag takes 4 bytes and the name 64, and the record ends with the 16-byte GUID at 124: 124 +
// 16 = 140.
constexpr DWORD kRecordSize = 140;
constexpr size_t kNameBytes = 64;
// The step from 108 to 116 skips offset 112, which holds the size of the type-specific block and
// is read by ReadEffect.
constexpr size_t kContentOffsets[4] = {100, 104, 108, 116};

DWORD le32(const BYTE* p)
{
    // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 would
    // overflow an int. The bytes 8C 00 00 00 give 140.
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

GUID guidAt(const BYTE* p)
{
    GUID g{};
    g.Data1 = le32(p);
    g.Data2 = WORD(p[4] | p[5] << 8);
    g.Data3 = WORD(p[6] | p[7] << 8);
    // The last eight bytes of a GUID are a plain byte array, so they need no byte-order
    // conversion.
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

} // namespace

CInputEffectFile::CInputEffectFile()
    : m_file(nullptr), m_path{}, m_count(0), m_ownsBlocks(true), m_axisValues(0), m_directionValues(0),
      m_typeSpecificSize(0), m_fileHeader{}, m_listHeader{}, m_record{}, m_chunkHeaders{}, m_envelope{}
{
}

CInputEffectFile::~CInputEffectFile()
{
    if (m_file) std::fclose(m_file);
    FreeEntries();
}

void CInputEffectFile::FreeEntries()
{
    if (m_ownsBlocks)
        for (CInputEffectEntry& e : m_entries) FreeEffectDescription(e.description);
    m_entries.clear();
    // Ownership returns to this object for whatever is loaded next, even if the previous entries
    // had been disowned.
    m_ownsBlocks = true;
}

// After this call the receiver of the descriptions must free them; the entry list itself is still
// cleared here.
void CInputEffectFile::DisownEntries()
{
    m_ownsBlocks = false;
}

const CInputEffectEntry* CInputEffectFile::GetEntry(int i) const
{
    // Load sets m_count before the entries exist, so the vector's size is tested as well.
    if (i < 0 || i >= m_count || size_t(i) >= m_entries.size()) return nullptr;
    return &m_entries[size_t(i)];
}

bool CInputEffectFile::ReadExactly(void* buffer, size_t size)
{
    return std::fread(buffer, 1, size, m_file) == size;
}

// Measures the bytes left by seeking to the end and back. An error gives 0, which makes the
// callers' size checks reject the block.
uint64_t CInputEffectFile::Remaining()
{
    const off_t here = ftello(m_file);
    if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(m_file);
    fseeko(m_file, here, SEEK_SET);
    return end > here ? uint64_t(end - here) : 0;
}

// Slides a four-byte window along the file one byte at a time, so the tag may start at any offset:
// in "xLIST" the window goes from "xLIS" to "LIST". A hit leaves the position after the tag, or on
// it when consume is false. A miss restores the starting position.
bool CInputEffectFile::FindTag(const char* tag, bool consume)
{
    if (!m_file || !tag) return false;
    const off_t start = ftello(m_file);
    char window[4];
    bool found = ReadExactly(window, 4);
    while (found && std::memcmp(window, tag, 4) != 0) {
        const int c = std::fgetc(m_file);
        if (c == EOF) {
            found = false;
            break;
        }
        std::memmove(window, window + 1, 3);
        window[3] = char(c);
    }
    if (!found) {
        fseeko(m_file, start, SEEK_SET);
        return false;
    }
    if (!consume) fseeko(m_file, -4, SEEK_CUR);
    return true;
}

int CInputEffectFile::Load(const char* path)
{
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    FreeEntries();
    m_count = 0;
    if (!path) return 0;
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_file = plat::OpenFile(m_path, "rb");
    if (!m_file) return 0;

    // The tag must be consumed here, or the same one would be found again without end.
    int count = 0;
    while (FindTag("LIST", true)) ++count;
    fseeko(m_file, 0, SEEK_SET);
    if (count < 1) return 0;
    if (!ReadExactly(m_fileHeader, sizeof m_fileHeader) || std::memcmp(m_fileHeader, "RIFF", 4) != 0 ||
        std::memcmp(m_fileHeader + 8, "FORC", 4) != 0)
        return 0;
    m_count = count;
    for (int i = 0; i < count; ++i) {
        bool ok = ReadEffect(i);
        for (int c = 0; ok && c < 4; ++c) ok = ReadChunk(i, c);
        // The record's axis count and block size must agree with the blocks read,
        // so that nothing reading the description runs past them.
        const DIEFFECT* d = ok ? m_entries[size_t(i)].description : nullptr;
        // An array that was not read is accepted as null, but a missing type-specific block
        // requires a recorded size of 0. With cAxes at 2, an axes chunk of 8 bytes passes and one
        // of 4 bytes fails.
        if (d && ((d->rgdwAxes && m_axisValues != d->cAxes) || (d->rglDirection && m_directionValues != d->cAxes) ||
                  d->cbTypeSpecificParams != (d->lpvTypeSpecificParams ? m_typeSpecificSize : 0)))
            ok = false;
        if (!ok) {
            FreeEntries();
            m_count = 0;
            return 0;
        }
    }
    return m_count;
}

bool CInputEffectFile::ReadEffect(int i)
{
    // The tag is found without consuming it, so that the header read takes in the whole list
    // header.
    if (!FindTag("LIST", false) || !ReadExactly(m_listHeader, sizeof m_listHeader) ||
        std::memcmp(m_listHeader, "LIST", 4) != 0)
        return false;
    if (!ReadExactly(m_record, kRecordSize) || std::memcmp(m_record, "efct", 4) != 0) return false;
    if (m_entries.size() != size_t(i)) return false;
    // The entry joins the list before its description is filled, so FreeEntries can clean up if a
    // later chunk fails.
    m_entries.push_back(CInputEffectEntry{});
    CInputEffectEntry& e = m_entries.back();
    e.size = kInputEffectEntrySize;
    // At most 63 bytes are copied, and the last is set to zero, as the name in the file may lack a
    // terminator.
    std::memcpy(e.name, m_record + 4, kNameBytes - 1);
    e.name[kNameBytes - 1] = '\0';
    e.effectType = guidAt(m_record + 124);
    DIEFFECT* d = NewEffectDescription();
    e.description = d;
    d->dwFlags = le32(m_record + 72);
    d->dwDuration = le32(m_record + 76);
    d->dwSamplePeriod = le32(m_record + 80);
    d->dwGain = le32(m_record + 84);
    d->dwTriggerButton = le32(m_record + 88);
    d->dwTriggerRepeatInterval = le32(m_record + 92);
    d->cAxes = le32(m_record + 96);
    d->cbTypeSpecificParams = le32(m_record + 112);
    d->dwStartDelay = le32(m_record + 120);
    // Cleared for each effect so that sizes from the previous one cannot satisfy the agreement
    // check in Load.
    m_axisValues = m_directionValues = m_typeSpecificSize = 0;
    return true;
}

// Reads the data chunk for one of the record's four slots. The content word, not the slot number,
// decides how the payload is stored; zero means there is no chunk, and an unknown word fails the
// load.
bool CInputEffectFile::ReadChunk(int i, int chunk)
{
    const DWORD content = le32(m_record + kContentOffsets[chunk]);
    if (content == 0) return true;
    BYTE* header = m_chunkHeaders[chunk];
    if (!FindTag("data", false) || !ReadExactly(header, 8) || std::memcmp(header, "data", 4) != 0) return false;
    const DWORD payload = le32(header + 4);
    DIEFFECT* d = m_entries[size_t(i)].description;
    switch (content) {
    case kChunkAxes:
    case kChunkDirection: {
        const DWORD values = payload / 4;
        if (values < 1) return true;
        // Checked before allocating, so a false length in the file cannot demand gigabytes of
        // memory.
        if (uint64_t(values) * 4 > Remaining()) return false;
        std::vector<BYTE> bytes(size_t(values) * 4);
        if (!ReadExactly(bytes.data(), bytes.size())) return false;
        if (content == kChunkAxes) {
            // Two slots may carry the same content word; the later array then replaces the earlier
            // one instead of leaking it.
            delete[] d->rgdwAxes;
            d->rgdwAxes = new DWORD[values];
            for (DWORD k = 0; k < values; ++k) d->rgdwAxes[k] = le32(&bytes[k * 4]);
            m_axisValues = values;
        } else {
            delete[] d->rglDirection;
            d->rglDirection = new LONG[values];
            for (DWORD k = 0; k < values; ++k) d->rglDirection[k] = LONG(le32(&bytes[k * 4]));
            m_directionValues = values;
        }
        return true;
    }
    case kChunkEnvelope: {
        // Payloads of 12 to 27 bytes count as one envelope: (16 + 4) / 16 = 1, while 28 gives 2
        // and is refused. Fewer than 12 give none. The 64-bit sum keeps a payload near the DWORD
        // maximum from wrapping to 0.
        const uint64_t blocks = (uint64_t(payload) + 4) / 16;
        if (blocks > 1) return false;
        if (blocks == 0) return true;
        if (!ReadExactly(m_envelope, sizeof m_envelope)) return false;
        if (!d->lpEnvelope) d->lpEnvelope = new DIENVELOPE{DIENVELOPE_SIZE, 0, 0, 0, 0};
        d->lpEnvelope->dwAttackLevel = le32(m_envelope);
        d->lpEnvelope->dwAttackTime = le32(m_envelope + 4);
        d->lpEnvelope->dwFadeLevel = le32(m_envelope + 8);
        d->lpEnvelope->dwFadeTime = le32(m_envelope + 12);
        return true;
    }
    case kChunkTypeSpecific: {
        if (payload > Remaining()) return false;
        BYTE* block = new BYTE[payload];
        if (!ReadExactly(block, payload)) {
            delete[] block;
            return false;
        }
        // The block is made of 32-bit fields (DICONDITION, DIPERIODIC, ...), stored little-endian.
        for (DWORD k = 0; k + 4 <= payload; k += 4) {
            const DWORD v = le32(block + k);
            std::memcpy(block + k, &v, 4);
        }
        // The old block is dropped only after the new one has been read in full, so a short read
        // leaves the description intact.
        delete[] static_cast<BYTE*>(d->lpvTypeSpecificParams);
        d->lpvTypeSpecificParams = block;
        m_typeSpecificSize = payload;
        return true;
    }
    default:
        return false;
    }
}
