/*
 * Checks how force-feedback effect files become DIEFFECT descriptions and how those descriptions
 * reach a device table. Effects are made with forc::Effect, turned into bytes by forc::Build or
 * forc::Save, written under a temporary directory and read back through CInputEffectFile,
 * CInputEffectManager or CInputEx. The malformed cases alter the built bytes before writing them,
 * so their offsets depend on the layout forc::Build gives. The device side runs against
 * FakeDevice, whose EffectLog can make a chosen start fail. Within a test the writes share one
 * path, so a later write replaces the earlier file.
 */
#include "FakeEffectDevice.h"
#include "forcwriter/ForcWriter.h"
#include "input/InputEffectFile.h"
#include "input/InputEx.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using inputtest::EffectLog;
using inputtest::FakeDevice;

// GoogleTest builds a new fixture for each test, so every test works in a fresh directory and sees
// no file left by another.
class EffectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array, not a pointer to a literal.
        char dir[] = "/tmp/input_effects_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_EQ(mkdir((dir_ + "/Effects").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        // rmdir removes a directory only when it is empty, so the order is file, then Effects,
        // then the parent. The result of remove is ignored, because a test may not have written a
        // file.
        std::remove(Path().c_str());
        rmdir((dir_ + "/Effects").c_str());
        rmdir(dir_.c_str());
    }

    std::string Path() const { return dir_ + "/Effects/test.ffe"; }

    void Write(const std::vector<uint8_t>& bytes) const
    {
        // Opening with "wb" truncates, so a short case written after a long one keeps no old tail.
        // A failed ASSERT returns from Write alone; the Load that called it still goes on.
        FILE* f = std::fopen(Path().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Returns the number of effects loaded, 0 when the bytes are refused. The caller keeps the
    // object, so it can look at the entries or load into it again.
    int Load(const std::vector<uint8_t>& bytes, CInputEffectFile& file) const
    {
        Write(bytes);
        return file.Load(Path().c_str());
    }

    // Uses a new object per call, so entries from an earlier case cannot influence the count.
    int Load(const std::vector<uint8_t>& bytes) const
    {
        CInputEffectFile file;
        return Load(bytes, file);
    }

    std::string dir_;
};

forc::Effect Named(const char* name, const GUID& type = GUID_Sine)
{
    forc::Effect e;
    e.name = name;
    e.type = type;
    return e;
}

// The axis count and type-specific size go into the effect record as given and are not derived
// from the chunks. That lets a case make the record and its chunks disagree, such as 3 axes with a
// chunk that holds 2.
std::vector<uint8_t> OneEffect(std::vector<forc::DataChunk> chunks, uint32_t axisCount = 0, uint32_t typeSize = 0)
{
    forc::Effect e = Named("Edge");
    e.chunks = std::move(chunks);
    e.axisCount = axisCount;
    e.typeSpecificSize = typeSize;
    return forc::Build({e});
}

// One effect of each kind, as a designer's tool would save them.
std::vector<forc::Effect> EveryKind()
{
    DWORD axes[] = {0, 4};
    // With DIEFF_POLAR the first value is an angle in hundredths of a degree, so 9000 is 90
    // degrees; the second value stays 0.
    LONG direction[] = {9000, 0};
    DIENVELOPE envelope{DIENVELOPE_SIZE, 1000, 20000, 500, 30000};
    DICONSTANTFORCE constant{-6000};
    DIRAMPFORCE ramp{-2000, 8000};
    DIPERIODIC periodic{7000, 100, 4500, 40000};
    // One condition block for each of the two axes. The negative values in the second block show
    // that signed fields keep their sign, as the later check of lDeadBand for -6 does.
    DICONDITION conditions[2] = {{10, 20, 30, 40, 50, 60}, {-1, -2, -3, 4, 5, -6}};
    DIEFFECT d{};
    d.dwSize = DIEFFECT_SIZE;
    d.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_POLAR;
    d.dwDuration = 1500000;
    d.dwSamplePeriod = 1000;
    d.dwGain = 9000;
    d.dwTriggerButton = 48;
    d.dwTriggerRepeatInterval = 250000;
    d.cAxes = 2;
    d.rgdwAxes = axes;
    d.rglDirection = direction;
    d.dwStartDelay = 20000;
    // Works on a copy of d, so one effect's block and envelope do not leak into the next. The
    // pointers lead to locals of EveryKind and are valid only until it returns.
    auto with = [&](void* block, DWORD size, DIENVELOPE* env) {
        DIEFFECT e = d;
        e.lpvTypeSpecificParams = block;
        e.cbTypeSpecificParams = size;
        e.lpEnvelope = env;
        return e;
    };
    // The order matters: the tests address these effects by index, from 0 for "Push" to 5 for
    // "Free".
    return {
        forc::Effect::FromDescription("Push", GUID_ConstantForce, with(&constant, sizeof constant, &envelope)),
        forc::Effect::FromDescription("Slope", GUID_RampForce, with(&ramp, sizeof ramp, nullptr)),
        forc::Effect::FromDescription("Hum", GUID_Sine, with(&periodic, sizeof periodic, &envelope)),
        forc::Effect::FromDescription("Buzz", GUID_Square, with(&periodic, sizeof periodic, nullptr)),
        forc::Effect::FromDescription("Mud", GUID_Friction, with(conditions, sizeof conditions, nullptr)),
        forc::Effect::FromDescription("Free", GUID_CustomForce, with(nullptr, 0, nullptr)),
    };
}

TEST_F(EffectFiles, EveryKindLoadsIntoItsEntry)
{
    ASSERT_TRUE(forc::Save(Path(), EveryKind()));
    CInputEffectFile file;
    // Found through the path resolver, whatever the case and separators.
    const std::string spelt = dir_ + "\\EFFECTS\\TEST.FFE";
    ASSERT_EQ(file.Load(spelt.c_str()), 6);
    // Six effects give the indices 0 to 5, so 6 and -1 are the nearest values outside the range.
    EXPECT_EQ(file.GetEntry(6), nullptr);
    EXPECT_EQ(file.GetEntry(-1), nullptr);
    const char* names[] = {"Push", "Slope", "Hum", "Buzz", "Mud", "Free"};
    for (int i = 0; i < 6; ++i) {
        const CInputEffectEntry* e = file.GetEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, names[i]);
        EXPECT_EQ(e->size, 284u);
        const DIEFFECT* d = e->description;
        EXPECT_EQ(d->dwSize, 56u);
        EXPECT_EQ(d->dwFlags, DIEFF_OBJECTOFFSETS | DIEFF_POLAR);
        EXPECT_EQ(d->dwDuration, 1500000u);
        EXPECT_EQ(d->dwSamplePeriod, 1000u);
        EXPECT_EQ(d->dwGain, 9000u);
        EXPECT_EQ(d->dwTriggerButton, 48u);
        EXPECT_EQ(d->dwTriggerRepeatInterval, 250000u);
        EXPECT_EQ(d->dwStartDelay, 20000u);
        ASSERT_EQ(d->cAxes, 2u);
        EXPECT_EQ(d->rgdwAxes[1], 4u);
        EXPECT_EQ(d->rglDirection[0], 9000);
    }
    EXPECT_TRUE(IsEqualGUID(file.GetEntry(4)->effectType, GUID_Friction));
    const DIEFFECT* push = file.GetEntry(0)->description;
    ASSERT_NE(push->lpEnvelope, nullptr);
    // The envelope's own size field is filled in: five 4-byte fields make 20.
    EXPECT_EQ(push->lpEnvelope->dwSize, 20u);
    EXPECT_EQ(push->lpEnvelope->dwAttackTime, 20000u);
    EXPECT_EQ(push->lpEnvelope->dwFadeTime, 30000u);
    EXPECT_EQ(file.GetEntry(1)->description->lpEnvelope, nullptr);

    // Through the manager and a device table, with the accessors.
    CInputEffectManager manager;
    const int set = manager.LoadFile(Path().c_str());
    ASSERT_GE(set, 0);
    EffectLog log;
    FakeDevice device(log);
    CInputDeviceEffects table(&device, &manager);
    // Creating the objects also binds the manager's set to this table, which the count and the
    // accessors below rely on.
    ASSERT_TRUE(table.CreateEffectObjects(set));
    ASSERT_EQ(table.Count(set), 6);
    const struct {
        DWORD kind;
        BYTE envelopeCapable, blocks, hasEnvelope;
    } kinds[] = {{kInputEffectConstant, 1, 1, 1}, {kInputEffectRamp, 1, 1, 0}, {kInputEffectPeriodic, 1, 1, 1},
                 {kInputEffectPeriodic, 1, 1, 0}, {kInputEffectCondition, 0, 2, 0}};
    // Stops before index 5, because the custom force has no known kind and is checked on its own.
    // "Mud" expects two blocks, one per condition; "Hum" and "Buzz" share a kind and differ in
    // hasEnvelope.
    for (int i = 0; i < 5; ++i) {
        InputEffectDescription info{};
        ASSERT_TRUE(table.GetDescription(set, i, &info)) << i;
        EXPECT_EQ(info.kind, kinds[i].kind) << i;
        EXPECT_EQ(info.envelopeCapable, kinds[i].envelopeCapable) << i;
        EXPECT_EQ(info.blockCount, kinds[i].blocks) << i;
        EXPECT_EQ(info.hasEnvelope, kinds[i].hasEnvelope) << i;
        EXPECT_EQ(info.axisCount, 2) << i;
    }
    InputEffectDescription custom{};
    // A marker value: finding 99 afterwards proves that the call left the kind unwritten.
    custom.kind = 99;
    EXPECT_FALSE(table.GetDescription(set, 5, &custom));  // custom forces: false, the first fields written
    EXPECT_STREQ(custom.name, "Free");
    EXPECT_EQ(custom.axisCount, 2);
    EXPECT_EQ(custom.kind, 99u);

    LONG magnitude = 0;
    ASSERT_TRUE(table.GetConstantForce(set, 0, &magnitude));
    EXPECT_EQ(magnitude, -6000);
    DIRAMPFORCE ramp{};
    ASSERT_TRUE(table.GetRamp(set, 1, &ramp));
    EXPECT_EQ(ramp.lEnd, 8000);
    DIPERIODIC periodic{};
    ASSERT_TRUE(table.GetPeriodic(set, 2, &periodic));
    EXPECT_EQ(periodic.dwPeriod, 40000u);
    periodic.dwPhase = 9000;
    ASSERT_TRUE(table.SetPeriodic(set, 2, &periodic));
    DICONDITION conditions[2] = {};
    ASSERT_TRUE(table.GetCondition(set, 4, conditions));
    EXPECT_EQ(conditions[1].lDeadBand, -6);
    EXPECT_FALSE(table.GetConstantForce(set, 5, &magnitude));  // no block
    InputEffectEnvelope envelope{};
    ASSERT_TRUE(table.GetEnvelope(set, 2, &envelope));
    EXPECT_EQ(envelope.attackLevel, 1000u);
    envelope.fadeLevel = 42;
    ASSERT_TRUE(table.SetEnvelope(set, 2, &envelope));
    // The value set through the table is read back from the manager, so the table edits the
    // manager's own description and not a private copy.
    EXPECT_EQ(manager.FindSet(set)->at(2).description->lpEnvelope->dwFadeLevel, 42u);

    // Starting stops at the first effect that will not start.
    log.startFailsAt = 1;
    EXPECT_FALSE(table.Start(set));
    // Start number 0 succeeds and number 1 fails. Both are counted, and the other four effects are
    // not tried.
    EXPECT_EQ(log.started, 2);
}

TEST_F(EffectFiles, EdgesOfTheLayout)
{
    // The only "LIST" lies in an effect name, and no "efct" follows it.
    std::vector<uint8_t> nameOnly = forc::Build({Named("xLISTx")});
    // Bytes 0 to 11 are the RIFF header with its FORC type. Bytes 12 to 19 are the outer LIST tag
    // and its size, and removing them leaves "efct" directly after the header.
    nameOnly.erase(nameOnly.begin() + 12, nameOnly.begin() + 20);
    std::vector<uint8_t> noList = forc::Build({});
    std::vector<uint8_t> notRiff = forc::Build({Named("a")});
    // Each of these changes one letter of a tag: "RIFF" at 0, "FORC" at 8 and "efct" at 20. The
    // last differs only in case, so tags are compared exactly.
    notRiff[3] = 'X';
    std::vector<uint8_t> notForc = forc::Build({Named("a")});
    notForc[11] = 'X';
    std::vector<uint8_t> notEfct = forc::Build({Named("a")});
    notEfct[20] = 'E';
    // Bytes between the parts are passed over by the tag search.
    std::vector<uint8_t> padded = forc::Build({Named("a")});
    // The three bytes go in after the sizes were written, so the size in the RIFF header no longer
    // matches the file, and the effect must load all the same.
    padded.insert(padded.begin() + 12, {'p', 'a', 'd'});

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int effects;
    } cases[] = {
        {"LIST only in a name", nameOnly, 0},
        {"no LIST", noList, 0},
        {"not RIFF", notRiff, 0},
        {"not FORC", notForc, 0},
        {"record not efct", notEfct, 0},
        {"padding between parts", padded, 1},
        {"envelope of 16", OneEffect({{forc::kEnvelope, std::vector<uint8_t>(16, 1)}}), 1},
        {"envelope of 12", [] {  // 16 bytes are read: the file must hold 4 more
             auto b = OneEffect({{forc::kEnvelope, std::vector<uint8_t>(12, 1)}});
             b.insert(b.end(), 4, 0);
             return b;
         }(), 1},
        {"envelope of 27", OneEffect({{forc::kEnvelope, std::vector<uint8_t>(27, 1)}}), 1},
        {"envelope of 8", OneEffect({{forc::kEnvelope, std::vector<uint8_t>(8, 1)}}), 1},
        {"envelope of 28", OneEffect({{forc::kEnvelope, std::vector<uint8_t>(28, 1)}}), 0},
        {"axes of 6 bytes", OneEffect({{forc::kAxes, std::vector<uint8_t>(6, 1)}}, 1), 1},
        {"axes of 3 bytes", OneEffect({{forc::kAxes, std::vector<uint8_t>(3, 1)}}), 1},
        {"unknown content", OneEffect({{16, std::vector<uint8_t>(4, 1)}}), 0},
        {"truncated chunk", [] {
             auto b = OneEffect({{forc::kTypeSpecific, forc::Words({1, 2, 3, 4})}}, 0, 16);
             // The payload ends the file, so 13 of its announced 16 bytes remain.
             b.resize(b.size() - 3);
             return b;
         }(), 0},
        {"no data chunk", [] {
             auto b = OneEffect({{forc::kAxes, forc::Words({0, 4})}}, 2);
             // The last 16 bytes are the whole data chunk: a 4-byte tag, a 4-byte size and two
             // 4-byte axes. What comes before it, including the record's count of 2 axes, stays.
             b.resize(b.size() - 16);
             return b;
         }(), 0},
        // The record must agree with what its chunks hold.
        {"axis count above the axes", OneEffect({{forc::kAxes, forc::Words({0, 4})}}, 3), 0},
        {"axis count below the direction", OneEffect({{forc::kDirection, forc::Words({1, 2, 3})}}, 2), 0},
        {"block smaller than said", OneEffect({{forc::kTypeSpecific, forc::Words({1, 2})}}, 0, 48), 0},
        {"block said without a chunk", OneEffect({}, 0, 24), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Load(c.bytes), c.effects) << c.what;

    // A payload size the file cannot hold is refused before anything is allocated.
    std::vector<uint8_t> claim = OneEffect({{forc::kTypeSpecific, forc::Words({7})}}, 0, 4);
    // The last 8 bytes are the payload's little-endian size and its 4 bytes of data. Setting the
    // lowest and highest size bytes turns 4 into 0xFF0000F0, nearly 4 GiB.
    claim[claim.size() - 8] = 0xF0;
    claim[claim.size() - 5] = 0xFF;
    EXPECT_EQ(Load(claim), 0);

    CInputEffectFile file;
    // Six bytes hold one complete 4-byte value, 5, and two left over. The leftover bytes must not
    // count as a second axis.
    std::vector<uint8_t> sixBytes = forc::Words({5});
    sixBytes.insert(sixBytes.end(), {9, 9});
    ASSERT_EQ(Load(OneEffect({{forc::kAxes, sixBytes}}, 1), file), 1);  // one value read
    EXPECT_EQ(file.GetEntry(0)->description->rgdwAxes[0], 5u);
    ASSERT_EQ(Load(OneEffect({{forc::kEnvelope, forc::Words({1, 2, 3, 4})}}), file), 1);  // loading again replaces
    // The chunk's four words fill the envelope after its size field: attack level 1, attack time
    // 2, fade level 3, fade time 4.
    EXPECT_EQ(file.GetEntry(0)->description->lpEnvelope->dwFadeTime, 4u);
    // The axes came from the previous load, so a null pointer here shows that nothing of it was
    // carried over.
    EXPECT_EQ(file.GetEntry(0)->description->rgdwAxes, nullptr);
    EXPECT_EQ(file.Load((dir_ + "/missing.ffe").c_str()), 0);
    // A load that fails also clears the entries of the one before it.
    EXPECT_EQ(file.GetEntry(0), nullptr);
}

TEST_F(EffectFiles, EffectsComeInFileOrderAndFailedLoadsSpendASetId)
{
    ASSERT_TRUE(forc::Save(Path(), {Named("E0"), Named("E1"), Named("E2")}));
    CInputEx input;
    const int set = input.LoadEffectFile(Path().c_str());
    // A new CInputEx hands out set ids from 0, which makes the exact ids below predictable.
    ASSERT_EQ(set, 0);
    EXPECT_EQ(input.LoadEffectFile((dir_ + "/missing.ffe").c_str()), -1);  // not readable: no id spent
    Write(forc::Build({}));
    EXPECT_EQ(input.LoadEffectFile(Path().c_str()), -1);  // read, but empty: id 1 is spent
    Write(forc::Build({Named("Only")}));
    EXPECT_EQ(input.LoadEffectFile(Path().c_str()), 2);

    // Uses a manager directly, because FindSet exposes the entries and so their order.
    CInputEffectManager manager;
    ASSERT_TRUE(forc::Save(Path(), {Named("E0"), Named("E1"), Named("E2")}));
    const int loaded = manager.LoadFile(Path().c_str());
    const std::vector<CInputEffectEntry>* entries = manager.FindSet(loaded);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::string((*entries)[i].name), "E" + std::to_string(i));
    // Sets from files and built-in effects draw their ids from the same sequence.
    EXPECT_EQ(manager.AddNamedEffect(kInputEffectCentrage, 1, 0.0f), loaded + 1);
}

} // namespace
