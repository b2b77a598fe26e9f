/*
 * Turns a backup into the byte layouts of the game file and the player saves, and back, one field
 * at a time, so that neither padding nor the order of members in memory reaches the files. Writer
 * appends to a vector and Reader walks a raw pointer; no positions or tags are stored, so a write
 * function and its read function must visit the same fields in the same order. Reader has no end
 * to check against, so the caller must make sure of the length first.
 */
#include "SaveFormat.h"

#include <cmath>
#include <cstring>

#include "game/backup/TBackupPC.h"

namespace {

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void Byte(int32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
    // Lowest byte first, whatever the machine's own order: 0x12345678 goes out as 78 56 34 12. The
    // cast to unsigned lets a negative value shift as plain bits, so -2 gives FE FF FF FF.
    void Word(int32_t v)
    {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void Real(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Word(static_cast<int32_t>(bits));
    }
    template <size_t N>
    void Words(const int32_t (&v)[N])
    {
        for (int32_t w : v) Word(w);
    }
    // Names go out whole, bytes after the zero included.
    void Bytes(const void* p, size_t n) { out_.insert(out_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
    void Name(const char (&name)[kBackupNameBytes]) { Bytes(name, kBackupNameBytes); }
    void Best(const TTrackBest& b)
    {
        Name(b.trackName);
        for (const TBestValue& v : b.values) {
            Name(v.holder);
            Word(v.value);
        }
    }

private:
    std::vector<uint8_t>& out_;
};

class Reader {
public:
    explicit Reader(const uint8_t* in) : p_(in) {}
    uint8_t Byte() { return *p_++; }
    int32_t Word()
    {
        // The bytes promote to int, where a top byte of 0x80 or more shifted by 24 would not fit;
        // that one is made unsigned first.
        uint32_t v = p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<uint32_t>(p_[3]) << 24;
        p_ += 4;
        return static_cast<int32_t>(v);
    }
    float Real()
    {
        uint32_t bits = static_cast<uint32_t>(Word());
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    template <size_t N>
    void Words(int32_t (&v)[N])
    {
        for (int32_t& w : v) w = Word();
    }
    void Bytes(void* p, size_t n)
    {
        std::memcpy(p, p_, n);
        p_ += n;
    }
    // Kept whole, but always ending in a zero whatever the file says.
    void Name(char (&name)[kBackupNameBytes])
    {
        Bytes(name, kBackupNameBytes);
        name[kBackupNameBytes - 1] = '\0';
    }
    void Best(TTrackBest& b)
    {
        Name(b.trackName);
        for (TBestValue& v : b.values) {
            Name(v.holder);
            v.value = Word();
        }
    }

private:
    const uint8_t* p_;
};

// Replaces the low 8 bits and keeps the upper 24: 0x164 with 0x32 becomes 0x132. A field already
// within 0 to 255 simply takes the new byte's value.
void SetLowByte(int32_t& field, uint8_t low) { field = static_cast<int32_t>((static_cast<uint32_t>(field) & ~0xFFu) | low); }

// Must match what Writer::Best puts out: the track's name, then pairs of holder name and 4-byte
// value. With 64-byte names and five values that is 64 + 5 * 68 = 404 bytes.
constexpr size_t kTrackBestBytes = kBackupNameBytes + kTrackBestValues * (kBackupNameBytes + 4);
constexpr int kStoredBests = kArcadeTracks + kCatastropheTracks + kCarriereTracks;

// A name field as the game fills it: a text without control characters whose
// zero lies inside the field.
bool IsNameText(const uint8_t* field)
{
    for (int i = 0; i < kBackupNameBytes; ++i) {
        if (field[i] == 0) return true;
        if (field[i] < 0x20) return false;
    }
    return false;
}

bool IsSwitch(int32_t value) { return value == 0 || value == 1; }

// A best record's names are texts; any value can be compared.
bool BestIsWhole(const uint8_t* record)
{
    if (!IsNameText(record)) return false;
    for (int i = 0; i < kTrackBestValues; ++i)
        if (!IsNameText(record + kBackupNameBytes + i * (kBackupNameBytes + 4))) return false;
    return true;
}

}  // namespace

// The name must not be null. 63 characters pass and 64 do not, as the closing zero needs the last
// byte of the field.
bool IsSaveFileName(const char* name)
{
    size_t n = std::strlen(name);
    return n > 0 && n < kBackupNameBytes && !std::strpbrk(name, "\\/:") && std::strcmp(name, "..") != 0;
}

bool GameSaveIsWhole(const uint8_t* in, size_t size)
{
    // Has to come before the Reader calls, which would run past the end of a short buffer.
    if (size != kGameSaveBytes) return false;
    Reader r(in);
    char lastSave[kBackupNameBytes];
    r.Name(lastSave);
    // The raw bytes are tested rather than lastSave, because Reader::Name has put a zero in its
    // last byte and would hide a field that lacks one. An empty name is accepted, since a fresh
    // backup holds one.
    if (!IsNameText(in) || (lastSave[0] != 0 && !IsSaveFileName(lastSave))) return false;
    if (r.Byte() > 100 || r.Byte() > 100) return false;
    for (int i = 0; i < 3; ++i)
        if (!IsSwitch(r.Word())) return false;
    const float clipping = r.Real();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(clipping >= 0 && clipping <= 1)) return false;
    const uint8_t* record = in + (kGameSaveBytes - kStoredBests * kTrackBestBytes);
    for (int i = 0; i < kStoredBests; ++i, record += kTrackBestBytes)
        if (!BestIsWhole(record)) return false;
    return true;
}

// Appends to `out` without clearing it. A change of order or width here has to be made in
// ReadGameSaveBytes and GameSaveIsWhole too.
void WriteGameSaveBytes(const TBackup& b, std::vector<uint8_t>& out)
{
    Writer w(out);
    w.Name(b.lastSaveName);
    w.Byte(b.soundVolume);
    w.Byte(b.musicVolume);
    w.Word(b.voiceOn);
    w.Word(b.videoTextOn);
    w.Word(b.videoOn);
    w.Real(b.clippingRatio);
    for (const TTrackBest& t : b.arcadeBests) w.Best(t);
    for (const TTrackBest& t : b.catastropheBests) w.Best(t);
    for (const TTrackBest& t : b.carriereBests) w.Best(t);
}

// Checks no ranges, so GameSaveIsWhole has to accept the bytes first. The options only land in the
// fields here; ApplyOptions puts them into effect.
void ReadGameSaveBytes(TBackup& b, const uint8_t* in)
{
    Reader r(in);
    r.Name(b.lastSaveName);
    SetLowByte(b.soundVolume, r.Byte());
    SetLowByte(b.musicVolume, r.Byte());
    b.voiceOn = r.Word();
    b.videoTextOn = r.Word();
    b.videoOn = r.Word();
    b.clippingRatio = r.Real();
    for (TTrackBest& t : b.arcadeBests) r.Best(t);
    for (TTrackBest& t : b.catastropheBests) r.Best(t);
    for (TTrackBest& t : b.carriereBests) r.Best(t);
}

// The name and the four counts come first because ReadPlayerSaveHeader reads just that start. The
// counts are stored as they stand, so UpdateAvailableCounts has to run before.
void WritePlayerSaveBytes(const TBackup& b, std::vector<uint8_t>& out)
{
    Writer w(out);
    const TPlayerGame& g = b.playerGame;
    w.Name(b.playerName);
    w.Word(b.playerPodNum);
    w.Word(b.playerAttModNum);
    w.Word(b.playerVitModNum);
    w.Word(b.playerDefModNum);
    w.Bytes(g.inputDevice.deviceId, sizeof g.inputDevice.deviceId);
    w.Words(g.inputDevice.keyConfig);
    for (const TPracticeResult& p : g.practiceResults) {
        w.Words(p.trackDone);
        w.Word(p.allDone);
    }
    w.Words(g.trackState);
    w.Words(g.modeAvailable);
    w.Word(g.cataNbLose);
    w.Word(g.cataPreviousWin);
    for (const TBestAudimat& a : g.cataBestAudimat) {
        w.Name(a.trackName);
        w.Word(a.bestScore);
    }
    // Stored in table order, so the ranking left by SortCompetitors survives a load without
    // sorting again.
    for (const TCompetitor& c : g.competitors) {
        w.Name(c.name);
        w.Word(c.score);
        w.Word(c.oldScore);
    }
    w.Word(g.csFlag);
    w.Word(g.csMode);
    for (const TTrackBest& t : g.playerBests) w.Best(t);
    w.Words(g.reserved);
    w.Name(g.custumPod);
    w.Name(g.custumAttMod);
    w.Name(g.custumDefMod);
    w.Name(g.custumVitMod);
    w.Words(g.podBonus);
    w.Words(g.attModuleBonus);
    w.Words(g.defModuleBonus);
    w.Words(g.speedModuleBonus);
}

void ReadPlayerSaveBytes(TBackup& b, const uint8_t* in)
{
    Reader r(in);
    TPlayerGame& g = b.playerGame;
    r.Name(b.playerName);
    b.playerPodNum = r.Word();
    b.playerAttModNum = r.Word();
    b.playerVitModNum = r.Word();
    b.playerDefModNum = r.Word();
    // Unlike a name, these bytes get no closing zero and return exactly as written.
    r.Bytes(g.inputDevice.deviceId, sizeof g.inputDevice.deviceId);
    r.Words(g.inputDevice.keyConfig);
    for (TPracticeResult& p : g.practiceResults) {
        r.Words(p.trackDone);
        p.allDone = r.Word();
    }
    r.Words(g.trackState);
    r.Words(g.modeAvailable);
    g.cataNbLose = r.Word();
    g.cataPreviousWin = r.Word();
    for (TBestAudimat& a : g.cataBestAudimat) {
        r.Name(a.trackName);
        a.bestScore = r.Word();
    }
    for (TCompetitor& c : g.competitors) {
        r.Name(c.name);
        c.score = r.Word();
        c.oldScore = r.Word();
    }
    g.csFlag = r.Word();
    g.csMode = r.Word();
    for (TTrackBest& t : g.playerBests) r.Best(t);
    r.Words(g.reserved);
    r.Name(g.custumPod);
    r.Name(g.custumAttMod);
    r.Name(g.custumDefMod);
    r.Name(g.custumVitMod);
    r.Words(g.podBonus);
    r.Words(g.attModuleBonus);
    r.Words(g.defModuleBonus);
    r.Words(g.speedModuleBonus);
}

// Follows the first five fields of WritePlayerSaveBytes. The file name and the flag are not in the
// bytes, so the caller fills them in.
void ReadPlayerSaveHeader(TPlayerSaveInfo& info, const uint8_t* in)
{
    Reader r(in);
    r.Name(info.playerName);
    info.podNum = r.Word();
    info.attModNum = r.Word();
    info.vitModNum = r.Word();
    info.defModNum = r.Word();
}
