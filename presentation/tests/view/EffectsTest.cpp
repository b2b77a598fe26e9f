// The effect manager's registration, stepping, culling and teardown, and the
// atomic extension's record.
#include <functional>
#include <string>
#include <utility>

#include "ViewFixture.h"
#include "game/engine/SortedRender.h"
#include "presentation/effects/TSFX.h"
#include "presentation/effects/TSFXManager.h"

namespace {

// An effect that counts its calls; init fails when asked, Update ends it when asked.
class CountingEffect : public TSFX_Object {
public:
    // The log is borrowed and may be null. It must outlive the effect, because the destructor
    // still writes to it.
    explicit CountingEffect(std::vector<std::string>* log = nullptr) : log_(log) {}
    ~CountingEffect() override { Note("deleted"); }
    void init() override
    {
        ++inits;
        if (failInit) valid = 0;
    }
    void Start() override { ++starts; }
    void Detach() override { Note("detach"); }
    // Returning 0 ends the effect: the manager clears its active flag but keeps it registered.
    uint32_t Update(uint32_t range) override
    {
        lastRange = range;
        ++updates;
        return finish ? 0 : 1;
    }
    void Render(RwFrame*) override { ++renders; }
    void Stop() override { Note("stop"); }
    void SetParentAtomic(RwObject* object) override { parent = object; }

    int inits = 0, starts = 0, updates = 0, renders = 0;
    uint32_t lastRange = 99;
    bool failInit = false, finish = false;

private:
    // Builds entries such as "a detach" from the name at the time of the call, so SetName must
    // come first.
    void Note(const char* what)
    {
        if (log_) log_->push_back(std::string(GetName()) + " " + what);
    }
    std::vector<std::string>* log_;
};

class EffectsTest : public ViewTest {};

TEST_F(EffectsTest, RegistrationTakesOwnershipRefusesFailedInitsAndKeepsDuplicates)
{
    std::vector<std::string> log;
    {
        // The inner block ends the manager's life before the log is compared: the entries for c
        // come from the manager's destructor, not from a DeleteAll call.
        TSFXManager manager;
        auto* a = new CountingEffect(&log);
        a->SetName("a");
        EXPECT_EQ(manager.Register("fx", a), 1);
        EXPECT_EQ(a->inits, 1);
        EXPECT_EQ(a->registered, 1u);
        EXPECT_EQ(manager.Find("fx"), a);
        EXPECT_EQ(manager.defaultDistance, 500.0f);

        // A second effect under a taken name: 1, not listed, yet freed with the rest.
        auto* b = new CountingEffect(&log);
        b->SetName("b");
        EXPECT_EQ(manager.Register("fx", b), 1);
        EXPECT_EQ(manager.Find("fx"), a);
        EXPECT_EQ(manager.effects.count, 1u);

        // A refused effect stays the caller's. This one lives on the stack, so a manager that kept
        // or freed it would corrupt memory.
        CountingEffect failing;
        failing.failInit = true;
        EXPECT_EQ(manager.Register("bad", &failing), 0);
        EXPECT_EQ(manager.Find("bad"), nullptr);
        EXPECT_EQ(manager.registeredCount, 1);
        EXPECT_EQ(manager.Register("null", nullptr), 0);

        // Register picks up the game state: the default distance goes from 500 to 650, although
        // the call below refuses its effect.
        gGameState = 1;
        CountingEffect invalid;
        invalid.valid = 0;
        EXPECT_EQ(manager.Register("invalid", &invalid), 0);
        EXPECT_EQ(manager.defaultDistance, 650.0f);
        failing.SetName("failing");
        invalid.SetName("invalid");

        // Deleting them all frees their names for new effects.
        manager.DeleteAll();
        EXPECT_EQ(manager.Find("fx"), nullptr);
        auto* c = new CountingEffect(&log);
        c->SetName("c");
        EXPECT_EQ(manager.Register("fx", c), 1);
        EXPECT_EQ(manager.Find("fx"), c);
    }
    // DeleteAll detaches all the effects before it stops the first one, then stops and deletes
    // them one by one. b, which was never listed, goes through the same steps as a.
    EXPECT_EQ(log, (std::vector<std::string>{"a detach", "b detach", "a stop", "a deleted", "b stop", "b deleted",
                                             "c detach", "c stop", "c deleted"}));
}

TEST_F(EffectsTest, ShadowsAreOwnedUpToEight)
{
    TSFXManager manager;
    for (int i = 0; i < kSFXMaxShadows; ++i) EXPECT_EQ(manager.RegisterShadow("s", new CountingEffect), 1);
    CountingEffect ninth;
    EXPECT_EQ(manager.RegisterShadow("s", &ninth), 0);
    EXPECT_EQ(manager.shadowCount, 8u);
    CountingEffect failing;
    failing.failInit = true;
    // The slots are emptied first, so that the refusal below can come only from the failed init
    // and not from the limit of eight.
    manager.DeleteAll();
    EXPECT_EQ(manager.RegisterShadow("s", &failing), 0);
    EXPECT_EQ(manager.shadowCount, 0u);
}

TEST_F(EffectsTest, UpdateClipsAtTheClipDistanceAndDeactivatesFinishedEffects)
{
    TSFXManager manager;
    // The limit is the default 500, itself still in range. With clipping on, z 500 gives range 1
    // and 500.5 gives 0 and no drawing. With clipping off, range is 0 even at z 10, yet the effect
    // is drawn, so range 0 alone does not mean hidden.
    struct Case {
        float z;
        uint32_t clipping;
        uint32_t range;
        int drawn;
    } cases[] = {{500.0f, 1, 1, 1}, {500.5f, 1, 0, 0}, {500.5f, 0, 0, 1}, {10.0f, 0, 0, 1}};
    std::vector<CountingEffect*> effects;
    int n = 0;
    for (const Case& c : cases) {
        auto* e = new CountingEffect;
        e->clump = RpClumpCreate();
        RwFrame* frame = RwFrameCreate();
        RpClumpSetFrame(e->clump, frame);
        const RwMatrix pose = Pose({0, 0, c.z});
        SetFrameWorldMatrix(frame, &pose);
        e->clipping = c.clipping;
        ASSERT_EQ(manager.Register(("e" + std::to_string(n++)).c_str(), e), 1);
        e->SetActive(1);
        effects.push_back(e);
    }
    RwFrame* cameraFrame = RwFrameCreate();
    EXPECT_EQ(manager.Update(), 1);
    manager.Render(cameraFrame);
    for (size_t i = 0; i < effects.size(); ++i) {
        // An effect out of reach is still stepped: lastRange turns from its initial 99 to 0, and
        // just the drawing is skipped.
        EXPECT_EQ(effects[i]->lastRange, cases[i].range) << i;
        EXPECT_EQ(effects[i]->renders, cases[i].drawn) << i;
    }
    // Update answers 0 on the next step, so the effect is deactivated before Render: its count
    // stays at 1 from the first frame, while its name stays registered.
    effects[0]->finish = true;
    manager.Update();
    manager.Render(cameraFrame);
    EXPECT_EQ(effects[0]->active, 0u);
    EXPECT_EQ(effects[0]->renders, 1);
    EXPECT_EQ(manager.Find("e0"), effects[0]);
    for (CountingEffect* e : effects) {
        RpClumpDestroy(e->clump);
        e->clump = nullptr;
    }
    RwFrameDestroy(cameraFrame);
}

// An effect that logs its steps and runs what a step is given to do.
class StepEffect : public TSFX_Object {
public:
    StepEffect(std::string* log, const char* name) : log_(log) { SetName(name); }
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t) override
    {
        *log_ += GetName();
        // The callback is taken out of onStep before it runs, so it runs once and a later frame
        // steps the effect without it.
        if (onStep) std::exchange(onStep, nullptr)();
        return finish ? 0 : 1;
    }
    void SetParentAtomic(RwObject*) override {}

    std::function<void()> onStep;
    bool finish = false;

private:
    std::string* log_;
};

// The manager steps only the started effects, but as a walk of its whole
// list would: in the list's order, a start or stop by a step counting
// from the next effect on, finished and deleted effects left out.
TEST_F(EffectsTest, StepsTheStartedEffectsInTheListsOrderAsTheyStartAndStop)
{
    TSFXManager manager;
    std::string log;
    auto* early = new StepEffect(&log, "z");
    early->SetActive(1);  // started before it is listed
    ASSERT_EQ(manager.Register("z", early), 1);
    StepEffect* fx[5];
    for (int i = 0; i < 5; ++i) {
        const char name[2] = {char('a' + i), 0};
        fx[i] = new StepEffect(&log, name);
        ASSERT_EQ(manager.Register(name, fx[i]), 1);
    }
    StepEffect &a = *fx[0], &b = *fx[1], &c = *fx[2], &d = *fx[3], &e = *fx[4];
    auto frame = [&] {
        log.clear();
        manager.UpdateEffects();
        return log;
    };
    EXPECT_EQ(frame(), "z");
    // Started in the order e, c, a, yet stepped as the list has them: z was registered first, then
    // a to e, which gives "zace".
    e.SetActive(1), c.SetActive(1), a.SetActive(1);
    EXPECT_EQ(frame(), "zace");
    // a starts d further on, which steps now; e starts b behind it, which
    // steps from the next frame; c stops itself and z for good.
    a.onStep = [&] { d.SetActive(1); };
    e.onStep = [&] { b.SetActive(1); };
    c.onStep = [&] { c.SetActive(0); };
    early->finish = true;
    // z and c still appear, because they stop during this very step. d joins since the walk has
    // not reached it when a starts it, and b, already passed, waits for the next frame.
    EXPECT_EQ(frame(), "zacde");
    EXPECT_EQ(frame(), "abde");
    // A step stops an effect ahead of it; another is started again.
    a.onStep = [&] { d.SetActive(0); };
    c.SetActive(1);
    EXPECT_EQ(frame(), "abce");
    // Starting d twice must not list it twice, or the frame would read "abcdde".
    d.SetActive(1), d.SetActive(1);
    EXPECT_EQ(frame(), "abcde");
    // An effect deleted while started is never stepped again.
    delete fx[2];
    // c was deleted directly, so its destruction has to take it out of the manager. Otherwise this
    // walk and the DeleteAll below would reach freed memory.
    EXPECT_EQ(frame(), "abde");
    manager.DeleteAll();
    EXPECT_EQ(frame(), "");
}

TEST_F(EffectsTest, NamesAreCutAt127Bytes)
{
    CountingEffect e;
    EXPECT_STREQ(e.GetName(), "no name");
    e.SetName(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(e.GetName()), std::string(127, 'x'));
}

TEST_F(EffectsTest, AtomicRecordsStartDrawnAndCopyWhole)
{
    RpAtomic* atomic = RpAtomicCreate();
    ASSERT_NE(atomic, nullptr);
    const RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->flags, 1u);
    EXPECT_EQ(ext->scale.x, 1.0f);
    CountingEffect owner;
    RpAtomicSetExtInfosEffect(atomic, &owner);
    RpAtomicSetExtInfosScale(atomic, 2, 3, 4);
    RpAtomicSetExtInfosBlendMode(atomic, 3);
    RpAtomicSetExtInfosRenderCallBack(atomic, RpAtomicRenderDefault);
    RpAtomicAddExtInfosUVOffset(atomic, 1.25f, -2.5f);
    // Whole turns are dropped and the sign is kept: 1.25 becomes 0.25 and -2.5 becomes -0.5, not
    // 0.5.
    EXPECT_FLOAT_EQ(ext->uvOffset.x, 0.25f);
    EXPECT_FLOAT_EQ(ext->uvOffset.y, -0.5f);
    // The value 1 from creation is kept, and the calls above added 2 to it.
    EXPECT_EQ(RpAtomicGetExtInfosFlags(atomic), 3u);
    RpAtomic* copy = RpAtomicClone(atomic);
    ASSERT_NE(copy, nullptr);
    const RpAtomicExtInfos* copied = RpAtomicGetExtInfos(copy);
    EXPECT_EQ(copied->owner, &owner);
    EXPECT_EQ(copied->savedRender, RpAtomicRenderDefault);
    EXPECT_EQ(copied->blendKind, 3);
    EXPECT_EQ(copied->scale.z, 4.0f);
    RpAtomicDestroy(copy);
    RpAtomicDestroy(atomic);
}

TEST_F(EffectsTest, DeferredAtomicsAtOneDistanceArePartedByGrowingSteps)
{
    TSFXManager manager;
    auto* effect = new CountingEffect;
    ASSERT_EQ(manager.Register("owner", effect), 1);
    effect->SetActive(1);
    RwCamera* camera = RwCameraCreate();
    RwFrame* cameraFrame = RwFrameCreate();
    RwObjectSetFrame(&camera->object, cameraFrame);
    // The sort key is the distance from the current camera, whose frame stands at the origin, so
    // the atomics at z 10 all start from key 10.
    RWSRCGLOBAL(curCamera) = camera;
    std::vector<RpAtomic*> atomics;
    for (int i = 0; i < 3; ++i) {
        RpAtomic* a = RpAtomicCreate();
        RwFrame* f = RwFrameCreate();
        RpAtomicSetFrame(a, f);
        const RwMatrix pose = Pose({0, 0, 10});
        SetFrameWorldMatrix(f, &pose);
        InstallAtomicRenderCallback(a, kRenderEffectSorted);
        RpAtomicSetExtInfosEffect(a, effect);
        atomics.push_back(a);
    }
    EmptySortedAtomics();
    gSortedTieStep = 0.01f;
    for (RpAtomic* a : atomics) SortedAtomicRender(a);
    ASSERT_EQ(gSortedAtomics.size(), 3u);
    // All three would have key 10. The tied ones are pushed on with the help of gSortedTieStep, to
    // 10.01 and 10.02, so they keep distinct places.
    auto it = gSortedAtomics.begin();
    EXPECT_FLOAT_EQ(it->first, 10.0f);
    EXPECT_FLOAT_EQ((++it)->first, 10.01f);
    EXPECT_FLOAT_EQ((++it)->first, 10.02f);
    // An inactive owner keeps its atomics out of the frame.
    EmptySortedAtomics();
    effect->SetActive(0);
    SortedAtomicRender(atomics[0]);
    EXPECT_TRUE(gSortedAtomics.empty());
    RWSRCGLOBAL(curCamera) = nullptr;
    for (RpAtomic* a : atomics) {
        RwFrame* f = RpAtomicGetFrame(a);
        RpAtomicDestroy(a);
        RwFrameDestroy(f);
    }
    RwObjectSetFrame(&camera->object, nullptr);
    RwCameraDestroy(camera);
    RwFrameDestroy(cameraFrame);
}

}  // namespace
