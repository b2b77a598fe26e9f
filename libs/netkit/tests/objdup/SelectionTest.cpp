// Selections by property, iterators over them, merged iterators, scoped
// references and call-backs by method ID.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

#include "ObjDup/DOFilter.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/MultipleIteratorsIterator.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/PtrSelection.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/UserCallback.h"
#include "TestWorld.h"

using namespace netkit;
using namespace netkit::test;

namespace {

// A sorted list of handles as a source of a merged iterator.
class ListIterator : public DOIterator {
public:
    // Takes the values as they are, without sorting them: IsSorted answers true regardless, so the
    // caller must pass them ascending.
    explicit ListIterator(std::vector<uint32_t> values) : m_values(std::move(values)) { GotoStart(); }
    DOHandle GetCurrent() override { return EndReached() ? INVALID_DOHANDLE : DOHandle(m_values[m_i]); }
    bool EndReached() override { return m_i >= m_values.size(); }
    bool IsSorted() override { return true; }
    // A value other than the start and end markers steps forward by one and stops at the end. The
    // answer is true even when there was nothing to step over.
    bool Move(uint32_t ulWhere) override
    {
        if (ulWhere == DOITERATOR_MOVE_START) m_i = 0;
        else if (ulWhere == DOITERATOR_MOVE_END) m_i = m_values.size();
        else if (m_i < m_values.size()) ++m_i;
        return true;
    }

private:
    std::vector<uint32_t> m_values;
    size_t m_i = 0;
};

// Starts over from the first element, so the iterator's earlier position does not matter, and
// leaves the iterator at its end.
std::vector<uint32_t> Walk(DOIterator& it)
{
    std::vector<uint32_t> handles;
    for (it.GotoStart(); !it.EndReached(); it.Advance(false)) handles.push_back(it.GetCurrent());
    return handles;
}

// The tests fill the store with masters through NewMasterOf and duplicas through NewDuplica, then
// look at it through the two selections of the role property.
class SelectionTest : public testing::Test {
protected:
    TestStore& Store() { return m_oWorld.Store(); }
    PtrSelection& Masters() { return *Store().GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE)->GetSelection(ROLE_DUPLICATION_MASTER); }
    PtrSelection& Duplicas() { return *Store().GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE)->GetSelection(ROLE_DUPLICA); }
    // The object names station 2 as its master. The caller picks an object ID that is not yet in
    // use for the class, since the store takes the object in under that handle.
    DOHandle NewDuplica(uint32_t ulClassID, uint32_t ulObjectID)
    {
        DuplicatedObject* pDO = DOFactory::CreateDuplica(DOHandle(ulClassID, ulObjectID), &Store(), StationHandle(2));
        EXPECT_TRUE(Store().Take(pDO, false));
        return pDO->_GetHandle();
    }

    TestWorld m_oWorld{{StationHandle(1), StationHandle(2)}};
};

TEST_F(SelectionTest, IteratorsYieldByClassRoleAndPropertyThroughChanges)
{
    // A reference model of the store: handle -> (class, role).
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> model;
    // The world has already put its station group into the store as a master, so the model has to
    // know it too.
    model[m_oWorld.m_hGroup] = {DOGROUP_CLASSID, ROLE_DUPLICATION_MASTER};
    // A fixed seed gives the same sequence of classes and roles on each run.
    std::mt19937 random(31);
    const uint32_t classes[] = {POD_CLASSID, RACER_CLASSID, FLAG_CLASSID};
    // Far above the IDs of the masters, which the store counts up from 301: at most 40 are made
    // here, so the two ranges do not meet.
    uint32_t ulNextID = 1000;
    // The map is ordered by handle value, so the expected lists are ascending and the comparisons
    // below check the order as well as the content.
    auto expected = [&](uint32_t ulKind, uint32_t ulRole) {
        std::vector<uint32_t> handles;
        for (const auto& [h, info] : model)
            if (info.second == ulRole && DOClassesTable::GetInstance()->GetClass(info.first)->IsAKindOf(ulKind)) handles.push_back(h);
        return handles;
    };
    for (int round = 0; round < 40; ++round) {
        const uint32_t ulClass = classes[random() % 3];
        if (random() % 2) {
            DuplicatedObject* pDO = Store().NewMasterOf(ulClass);
            model[pDO->_GetHandle()] = {ulClass, ROLE_DUPLICATION_MASTER};
        } else {
            model[NewDuplica(ulClass, ulNextID++)] = {ulClass, ROLE_DUPLICA};
        }
    }
    // Racers are a kind of pod: the pod filter must yield classes 7 and 8, the racer filter just
    // class 8.
    for (uint32_t ulKind : {POD_CLASSID, RACER_CLASSID, FLAG_CLASSID}) {
        ClassFilter oFilter(ulKind);
        GenericSelectionIterator oMasters(Masters(), &oFilter);
        GenericSelectionIterator oDuplicas(Duplicas(), &oFilter);
        EXPECT_EQ(Walk(oMasters), expected(ulKind, ROLE_DUPLICATION_MASTER)) << ulKind;
        EXPECT_EQ(Walk(oDuplicas), expected(ulKind, ROLE_DUPLICA)) << ulKind;
        EXPECT_EQ(oMasters.Count(), expected(ulKind, ROLE_DUPLICATION_MASTER).size());
        // Walk left the iterator at its end, and Count must not have moved it.
        EXPECT_TRUE(oMasters.EndReached());
    }

    // Changes while walking the pods among the duplicas: the current object
    // changes role, one ahead is released, one ahead is added.
    ClassFilter oPods(POD_CLASSID);
    // One iterator stays in use while the selection under it changes. Steps 1, 4, 7 and so on turn
    // the current object into a master; steps 2, 5, 8 and so on release one duplica ahead and add
    // another.
    GenericSelectionIterator it(Duplicas(), &oPods);
    std::vector<uint32_t> seen;
    for (it.GotoStart(); !it.EndReached(); it.Advance(false)) {
        const DOHandle hCurrent = it.GetCurrent();
        seen.push_back(hCurrent);
        if (seen.size() % 3 == 1) {
            // Takes the current object out of the very selection being walked; Advance must still
            // find the next one from here.
            ASSERT_TRUE(Store().ChangeProperty(hCurrent, PROPERTY_ROLE, ROLE_DUPLICA, ROLE_DUPLICATION_MASTER));
            model[hCurrent].second = ROLE_DUPLICATION_MASTER;
        }
        if (seen.size() % 3 == 2) {
            // Looks for the nearest duplica above the current handle, of whichever class, so a
            // flag may be released as well. Masters are passed over because they are not in the
            // walked selection.
            auto next = model.upper_bound(hCurrent);
            while (next != model.end() && next->second.second != ROLE_DUPLICA) ++next;
            if (next != model.end()) {
                ASSERT_TRUE(Store().ReleaseReference(next->first));
                model.erase(next);
            }
            // Ahead of the position: a racer with a larger object ID.
            const DOHandle hAdded = NewDuplica(RACER_CLASSID, ulNextID++);
            // Class 8 sorts after class 7 and the object ID is the largest so far, so the walk
            // still has to reach this one. It ends all the same: at most one handle is added for
            // three steps taken.
            model[hAdded] = {RACER_CLASSID, ROLE_DUPLICA};
        }
    }
    // Every pod duplica the model still holds was seen (those turned master
    // included), and nothing released was.
    std::set<uint32_t> seenSet(seen.begin(), seen.end());
    for (const auto& [h, info] : model) {
        if (DOClassesTable::GetInstance()->GetClass(info.first)->IsAKindOf(POD_CLASSID) && info.second == ROLE_DUPLICA) {
            EXPECT_TRUE(seenSet.count(h)) << h;
        }
    }
    // Entries are erased just for handles ahead of the position, so one that was seen but is
    // absent from the model was yielded after its release.
    for (uint32_t h : seen) EXPECT_TRUE(model.count(h)) << h;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    GenericSelectionIterator oAfter(Duplicas(), &oPods);
    EXPECT_EQ(Walk(oAfter), expected(POD_CLASSID, ROLE_DUPLICA));
}

TEST_F(SelectionTest, EndsAndPropertiesAnswerTheirMarkers)
{
    PtrSelection& oDuplicas = Duplicas();
    // No filter, over a selection with nothing in it: the iterator is at its end from the start.
    GenericSelectionIterator it(oDuplicas, nullptr);
    EXPECT_TRUE(it.EndReached());
    // Cleared so that the code checked below can only come from GetCurrent.
    SystemError::ClearLast();
    EXPECT_EQ(it.GetCurrent(), INVALID_DOHANDLE);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_END_OF_COLLECTION);

    SelectionByProperty* pRoles = Store().GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE);
    // A handle the store does not hold answers PROPERTY_NONE instead of a role.
    EXPECT_EQ(pRoles->GetProperty(DOHandle(POD_CLASSID, 4242)), PROPERTY_NONE);
    const DOHandle h = NewDuplica(POD_CLASSID, 50);
    EXPECT_EQ(pRoles->GetProperty(h), ROLE_DUPLICA);
    // A change to the value the object already has succeeds and leaves it selected.
    EXPECT_TRUE(pRoles->ChangeProperty(h, ROLE_DUPLICA, ROLE_DUPLICA));
    EXPECT_EQ(pRoles->GetProperty(h), ROLE_DUPLICA);
    // A handle the store does not hold cannot be selected.
    EXPECT_FALSE(oDuplicas.Insert(DOHandle(POD_CLASSID, 4242)));
    EXPECT_EQ(Store().GetDOSBP().GetSelectionByProperty(2), nullptr);
}

TEST_F(SelectionTest, MergedIteratorsYieldEachHandleOnceAscending)
{
    struct Case {
        std::vector<std::vector<uint32_t>> sources;
        std::vector<uint32_t> merged;
    };
    // In the first case 5 is in both sources and must come out once: 2, 5, 7, 9. The others cover
    // an empty source beside a full one, sources with equal heads, and nothing to yield at all.
    const Case cases[] = {
        {{{2, 5, 9}, {5, 7}}, {2, 5, 7, 9}},
        {{{}, {3}}, {3}},
        {{{1, 2}, {1, 2}, {2, 8}}, {1, 2, 8}},
        {{{}, {}}, {}},
    };
    for (const Case& c : cases) {
        // The unset entry must be passed over as if it were an empty source.
        MultipleIteratorsIterator oMerged(static_cast<int32_t>(c.sources.size()) + 1);  // one entry left unset
        for (size_t i = 0; i < c.sources.size(); ++i) oMerged.SetIterator(static_cast<int32_t>(i), new ListIterator(c.sources[i]), true);
        EXPECT_EQ(Walk(oMerged), c.merged);
        SystemError::ClearLast();
        EXPECT_EQ(oMerged.GetCurrent(), INVALID_DOHANDLE);
        // At its end the merged iterator refuses a further step, unlike the ListIterator sources,
        // whose Move answers true there.
        EXPECT_FALSE(oMerged.Move(DOITERATOR_MOVE_NEXT));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_END_OF_COLLECTION);
    }
}

TEST_F(SelectionTest, ScopedReferencesKeepObjectsAlive)
{
    TestPod* pPod = Store().NewMaster<TestPod>();
    const DOHandle h = pPod->_GetHandle();
    {
        ScopedDORef oRef(&Store(), h);
        ASSERT_EQ(oRef.GetDOPtr(), pPod);
        // One reference is the store's, taken in Take, the other is oRef's.
        EXPECT_EQ(pPod->GetRefCount(), 2u);
        // The store lets go of it; the reference still holds it.
        ASSERT_TRUE(Store().ReleaseReference(h));
        EXPECT_EQ(Store().Lookup(h), pPod);
        EXPECT_EQ(pPod->GetRefCount(), 1u);
    }
    // The end of the block dropped the last reference, and with it the object left the store; its
    // role is gone too.
    EXPECT_EQ(Store().Lookup(h), nullptr);
    EXPECT_EQ(Store().GetProperty(h, PROPERTY_ROLE), PROPERTY_NONE);

    ScopedDORef oMissing(&Store(), DOHandle(POD_CLASSID, 12345));
    EXPECT_EQ(oMissing.GetDOPtr(), nullptr);
    // A reference that found no object has nothing to let go of, and says so.
    EXPECT_FALSE(oMissing.Release());

    // Two body bytes are too few for a 32-bit handle, so the reference built from the message
    // stays empty.
    std::unique_ptr<Message> pMsg(Received({1, 2}));
    ScopedDORef oShort(&Store(), *pMsg);
    EXPECT_EQ(oShort.GetDOPtr(), nullptr);

    RefTemplate<TestPod> oWrongClass(&Store(), m_oWorld.m_hGroup);
    EXPECT_EQ(oWrongClass.GetDOPtr(), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_MISMATCHED_TYPES);
    // The store holds the group, but it is no TestPod. The refused reference must not leave its
    // count behind, so just the store's own remains.
    EXPECT_EQ(Store().Lookup(m_oWorld.m_hGroup)->GetRefCount(), 1u);
}

TEST_F(SelectionTest, CallbacksReachObjectsWhoseClassDefinesTheMethod)
{
    // Filled in order of creation. Object IDs count up, so this is also the order in which an
    // iteration meets the flags.
    std::vector<DOHandle> flags;
    for (uint32_t ulPoints : {10u, 20u, 30u}) {
        TestFlag* pFlag = Store().NewMaster<TestFlag>();
        pFlag->m_ulPoints = ulPoints;
        flags.push_back(pFlag->_GetHandle());
    }
    // A master without the method: the iterations over the masters below have to pass over it.
    Store().NewMaster<TestPod>();
    const DOHandle hDuplica = NewDuplica(FLAG_CLASSID, 5000);

    // The second flag has 20 points, and with the argument 5 the call answers 25.
    EXPECT_EQ(UserCallback::CallMethod(Store(), flags[1], TestFlag::METHOD_SCORE, 5), 25u);
    // The store holds this flag, but as a duplica, so a search among the masters does not find it.
    EXPECT_EQ(UserCallback::CallMethod(Masters(), hDuplica, TestFlag::METHOD_SCORE, 5), USERCALLBACK_FAILED);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_DO_NOT_FOUND);
    EXPECT_EQ(UserCallback::CallMethod(Store(), flags[0], TestFlag::METHOD_SCORE + 1, 5), USERCALLBACK_FAILED);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED);

    // With the argument 1 the flags answer 11, 21 and 31, so the second one stops the iteration.
    EXPECT_EQ(UserCallback::IterateMethod(Masters(), nullptr, TestFlag::METHOD_SCORE, 1, ITERATE_UNTIL_EQUAL, 21), flags[1]);
    // The first flag answers 10, the value given, so the iteration goes on; the second answers 20
    // and stops it.
    EXPECT_EQ(UserCallback::IterateMethod(Masters(), nullptr, TestFlag::METHOD_SCORE, 0, ITERATE_UNTIL_DIFFERENT, 10), flags[1]);
    // This mode has no condition to stop on, so no handle is singled out.
    EXPECT_EQ(UserCallback::IterateMethod(Store(), nullptr, TestFlag::METHOD_SCORE, 0, ITERATE_ALL, 0), INVALID_DOHANDLE);
    SystemDOFilter oSystem;
    // The first flag would answer 10, but the filter keeps the flags out, so nothing matches.
    EXPECT_EQ(UserCallback::IterateMethod(Store(), &oSystem, TestFlag::METHOD_SCORE, 0, ITERATE_UNTIL_EQUAL, 10), INVALID_DOHANDLE);
    // 3 is not a mode the iteration accepts. The result looks like that of a search without a
    // match; the error code tells the two apart.
    EXPECT_EQ(UserCallback::IterateMethod(Store(), nullptr, TestFlag::METHOD_SCORE, 0, 3, 10), INVALID_DOHANDLE);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_INVALID_PARAMETER);

    UserDOFilter oUser;
    GenericSelectionIterator oApplication(Store(), &oUser);
    for (uint32_t h : Walk(oApplication)) EXPECT_GE(DOHandle(h).GetClassID(), FIRST_USER_CLASSID);
}

}  // namespace
