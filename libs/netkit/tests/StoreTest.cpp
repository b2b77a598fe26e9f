/*
 * Exercises reference counts, the keyed store with its iterators and selections, the instance
 * table, per-context variables and code-page conversion. A refused call is judged first by its
 * return value and then by SystemError::GetLast(), which therefore has to be read before another
 * call can replace it. Failed system checks let the program run on and write the failed expression
 * to standard output, where CheckCounter catches it. Deletions are counted in an atomic declared
 * ahead of the store, so that it outlives the items. The trace, the instance table and the
 * variable list are shared by the whole process, so tests undo their changes where they can.
 */
#include "Utility/InstanceTable.h"
#include "Utility/Iterator.h"
#include "Utility/PseudoGlobalVariable.h"
#include "Utility/RefCount.h"
#include "Utility/Store.h"
#include "Utility/StringConversion.h"
#include "Utility/SystemError.h"
#include "Utility/Trace.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace netkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Counts the failed checks written while it lives.
class CheckCounter {
public:
    // Thread ids are switched off so that the captured text is the same on every run. GoogleTest
    // allows one stdout capture at a time, so Finish has to be called on one counter before the
    // next is made.
    CheckCounter()
    {
        Trace::GetInstance()->ShowThreadId(false);
        CaptureStdout();
    }
    // Ends the capture and returns the text itself, in which the caller searches for the failed
    // expression. Call it once per object: no destructor ends the capture or turns thread ids back
    // on.
    std::string Finish()
    {
        std::string out = GetCapturedStdout();
        Trace::GetInstance()->ShowThreadId(true);
        return out;
    }
};

// A store element that carries its own reference count. With a null counter its deletion simply
// goes uncounted.
struct Item {
    explicit Item(int v, std::atomic<int>* d = nullptr) : value(v), deleted(d) {}
    ~Item()
    {
        if (deleted) ++*deleted;
    }
    // Hands out the count by reference: the release test raises refs directly and then reads the
    // same 2 through the store.
    RefCount& GetRefCountObject() { return refs; }
    int value;
    std::atomic<int>* deleted;
    RefCount refs;
};

class Counted : public RefCountedObject {
public:
    explicit Counted(std::atomic<int>& d) : deleted(d) {}
    ~Counted() override { ++deleted; }
    std::atomic<int>& deleted;
};

}  // namespace

TEST(RefCountTest, ReleaseDeletesAtTheLastReference)
{
    std::atomic<int> deleted{0};
    (new Counted(deleted))->Release();
    // A new object already holds one reference, so a single Release without any AddRef deletes it.
    EXPECT_EQ(deleted, 1);
    auto* object = new Counted(deleted);
    object->AddRef();
    object->Release();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
    EXPECT_EQ(deleted, 2);

    auto* shared = new Counted(deleted);
    shared->AddRef();
    CheckCounter checks;
    delete shared;  // a direct delete with two references fails the check
    // The check accepts a count of 1 only. Here the initial reference plus one AddRef make 2, so
    // its expression is written out.
    EXPECT_NE(checks.Finish().find("m_oRefCount.GetRefCount()==1 : System check failed"), std::string::npos);
}

TEST(StoreTest, InsertFindAndTheirErrors)
{
    Store<Item> store;
    EXPECT_TRUE(store.Insert(7, new Item(70)));
    auto* twin = new Item(71);
    EXPECT_FALSE(store.Insert(7, twin));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_DUPLICATED_KEY);
    // A refused insert leaves the item with the caller, who must delete it. The first item stays
    // under the key.
    delete twin;
    EXPECT_EQ(store.Find(7)->value, 70);
    EXPECT_EQ(store.Find(8), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ITEM_NOT_FOUND);
    EXPECT_FALSE(store.RemoveKey(8, false));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ITEM_NOT_FOUND);
}

TEST(StoreTest, IteratorWalksInKeyOrderAndStopsAtTheEnd)
{
    Store<Item> store;
    // At the end from the start, because the store is empty. It stays attached and is one of the
    // two iterators counted below.
    StoreIterator<Item> empty(store);
    EXPECT_TRUE(empty.EndReached());
    // Inserted out of order, so the sorted walk must come from the store and not from the order of
    // insertion.
    for (uint32_t key : {30u, 10u, 20u}) store.Insert(key, new Item(static_cast<int>(key)));
    StoreIterator<Item> it(store);
    std::string keys;
    for (; !it.EndReached(); it.Advance()) keys += std::to_string(it.GetKey()) + " ";
    EXPECT_EQ(keys, "10 20 30 ");
    EXPECT_FALSE(it.Advance());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_END_OF_COLLECTION);
    // An iterator at its end still counts as attached until it is detached.
    EXPECT_EQ(store.GetNbCurrentIterators(), 2u);
    it.Detach();
    empty.Detach();
    EXPECT_EQ(store.GetNbCurrentIterators(), 0u);
}

TEST(StoreTest, RemovalWaitsForAnIteratorStandingOnTheKey)
{
    std::atomic<int> deleted{0};
    Store<Item> store;
    store.Insert(1, new Item(1, &deleted));
    store.Insert(2, new Item(2, &deleted));
    StoreIterator<Item> it(store);  // stands on key 1
    // With false the removal does not wait: it fails at once and leaves the item in place.
    EXPECT_FALSE(store.RemoveKey(1, false));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ITEM_IN_USE);
    EXPECT_TRUE(store.RemoveKey(2, false));  // other keys go at once
    EXPECT_EQ(deleted, 1);

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        // With true the call blocks until no iterator stands on the key.
        EXPECT_TRUE(store.RemoveKey(1, true));
        removed = true;
    });
    // Gives the remover time to reach its wait; without the pause the next check could pass merely
    // because the thread had not started.
    Sleep(50);
    EXPECT_FALSE(removed);
    EXPECT_EQ(it.GetItem()->value, 1);  // the item is still there under the iterator
    // Leaves key 1 and so lets the remover go on. Key 2 is already gone, which is why the iterator
    // is then at its end.
    it.Advance();
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(it.EndReached());
}

TEST(StoreTest, RemoversNeverSeeAnIteratorWithoutItsPosition)
{
    Store<Item> store;
    store.Insert(1, new Item(1));
    std::atomic<bool> done{false};
    // Each removal looks at every attached iterator, including one being attached.
    std::thread remover([&] {
        while (!done) store.RemoveKey(7, false);
    });
    // Many short rounds make it likely that a removal meets an iterator halfway through attaching.
    // Key 7 is never in the store, so item 1 stays and each iterator must start on key 1.
    for (int i = 0; i < 20000; ++i) {
        StoreIterator<Item> it(store);
        EXPECT_EQ(it.GetKey(), 1u);
    }
    done = true;
    remover.join();
}

TEST(StoreTest, ReleaseRemovesAtTheLastReferenceAndSelectionsFollow)
{
    std::atomic<int> deleted{0};
    // A selection refers to the store's items without owning them.
    class Selection : public Store<Item> {
    public:
        // The keys must go here, while the override of OnRemove is still in effect. Once the base
        // destructor runs, a virtual call would reach the base version instead.
        ~Selection() override { RemoveAllKeys(); }

    protected:
        // Does nothing, so an entry leaves the selection without its item being deleted. The store
        // remains the one owner.
        void OnRemove(Entry&) override {}
    };

    Store<Item> store;
    Selection selection;
    store.RegisterSelection(&selection);
    auto* item = new Item(5, &deleted);
    // The count of an Item starts at 0, so two increments give the 2 that the store reports.
    item->refs.Increment();
    item->refs.Increment();
    store.Insert(5, item);
    selection.Insert(5, item);
    EXPECT_EQ(store.GetRefCount(5), 2u);
    EXPECT_TRUE(store.Release(5));
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(store.Release(5));
    // The count went 2, 1, 0 and the item was deleted once, although the selection held it too.
    EXPECT_EQ(deleted, 1);
    // A key that is gone reports 0 references, and releasing it fails.
    EXPECT_EQ(store.GetRefCount(5), 0u);
    EXPECT_FALSE(store.Release(5));

    // Never referenced: it may sit in the store with a count of 0 until RemoveIfUnreferenced is
    // called for it.
    auto* orphan = new Item(6, &deleted);
    store.Insert(6, orphan);
    selection.Insert(6, orphan);
    store.RemoveIfUnreferenced(orphan);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(selection.Find(6), nullptr);
    // The selection is declared after the store and so destroyed first; unregistering it keeps the
    // store from holding a selection that no longer exists.
    store.UnregisterSelection(&selection);
}

TEST(InstanceTableTest, SlotsAndContexts)
{
    InstantiationContext context;
    int a = 0, b = 0;
    EXPECT_TRUE(context.SetInstance(&a, 3));
    EXPECT_FALSE(context.SetInstance(&b, 3));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_MULTIPLE_INSTANCES);
    EXPECT_FALSE(context.SetInstance(&b, 8));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND);
    // An index out of range gives INVALID_INSTANCE, while an empty slot within the range gives
    // nullptr.
    EXPECT_EQ(context.GetInstance(8), INVALID_INSTANCE);
    EXPECT_EQ(context.GetInstance(3), &a);
    EXPECT_TRUE(context.ClearInstance(&a, 3));
    EXPECT_EQ(context.GetInstance(3), nullptr);
    // A constructor has no return value, so a bad index shows only through IsValid.
    EXPECT_FALSE(InstantiationContext(&a, 9).IsValid());

    InstanceTable& table = InstanceTable::GetInstance();
    ASSERT_TRUE(table.SetInstance(&a, 7, DEFAULT_CONTEXT));
    EXPECT_EQ(table.FindContext(&a, 7), DEFAULT_CONTEXT);
    EXPECT_EQ(table.FindContext(&b, 7), INVALID_CONTEXT);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ITEM_NOT_FOUND);
    // The table is one object for the process, so the slot is emptied for whoever uses it next.
    table.ClearInstance(&a, 7, DEFAULT_CONTEXT);

    EXPECT_FALSE(InstanceTable::CheckContext());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);

    CheckCounter checks;
    // The size includes the default context, so 1 would add nothing and fails the check.
    table.CreateContexts(1);
    EXPECT_FALSE(table.DeleteContext(DEFAULT_CONTEXT));
    const std::string out = checks.Finish();
    EXPECT_NE(out.find("uiNewSize > 1 : System check failed"), std::string::npos);
    EXPECT_NE(out.find("icInstanceContext != DEFAULT_CONTEXT : System check failed"), std::string::npos);

    // Three contexts are the default one and two more, which are handed out as 1 and 2.
    table.CreateContexts(3);
    const InstanceContext first = table.CreateContext();
    const InstanceContext second = table.CreateContext();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(table.SetInstance(&b, 7, second));
    EXPECT_EQ(table.GetInstance(7, second), &b);
    // The same slot number is separate in each context.
    EXPECT_EQ(table.GetInstance(7, first), nullptr);
    EXPECT_EQ(table.FindContext(&b, 7), second);
    table.ClearInstance(&b, 7, second);
    EXPECT_TRUE(table.DeleteContext(second));
    EXPECT_FALSE(table.SetInstance(&b, 7, second));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_NOT_INITIALIZED);
    table.DeleteContexts();
}

// The number of contexts may be raised once per process, so the single- and
// multi-context behaviours are one test.
TEST(PseudoGlobalTest, ContextsKeepTheirValuesApart)
{
    // The constructor argument is the starting value in every context, not just in the default
    // one.
    PseudoGlobal<uint32_t> station(0);
    PseudoGlobal<uint32_t> state(5);
    EXPECT_EQ(PseudoGlobalVariableList::IndexOf(&state), PseudoGlobalVariableList::IndexOf(&station) + 1);
    station.Set(PseudoSingleton::GetCurrentContext(), 42);
    EXPECT_EQ(station.Get(DEFAULT_CONTEXT), 42u);
    {
        CheckCounter checks;
        EXPECT_EQ(station.Get(1), 0u);  // no such context yet
        EXPECT_NE(checks.Finish().find("icInstanceContext < s_uiNbOfExtraContexts : System check failed"),
                  std::string::npos);
    }

    // The 3 includes the default context, so the valid numbers are 0 to 2. The default keeps its
    // 42, and the new contexts begin with the starting values.
    PseudoGlobalVariableRoot::SetNbOfExtraContexts(3);
    PseudoGlobal<uint32_t> later(9);  // made after the switch: has its array at once
    station.Set(1, 100);
    station.Set(2, 200);
    state.Set(2, 7);
    later.Set(1, 1);
    EXPECT_EQ(station.Get(DEFAULT_CONTEXT), 42u);
    EXPECT_EQ(station.Get(1), 100u);
    EXPECT_EQ(station.Get(2), 200u);
    EXPECT_EQ(state.Get(1), 5u);
    EXPECT_EQ(state.Get(2), 7u);
    EXPECT_EQ(later.Get(1), 1u);
    EXPECT_EQ(later.Get(2), 9u);
    PseudoGlobalVariableRoot::ResetContext(2);
    // A reset gives each variable its own starting value back, 0 and 5 here, and leaves context 1
    // alone.
    EXPECT_EQ(station.Get(2), 0u);
    EXPECT_EQ(state.Get(2), 5u);
    EXPECT_EQ(station.Get(1), 100u);

    CheckCounter checks;
    // The number can be raised only while it is still 1. The refused call leaves it at 3.
    PseudoGlobalVariableRoot::SetNbOfExtraContexts(4);
    EXPECT_NE(checks.Finish().find("s_uiNbOfExtraContexts == 1 : System check failed"), std::string::npos);
    EXPECT_EQ(PseudoGlobalVariableRoot::GetNbOfContexts(), 3u);
    CheckCounter resetChecks;
    PseudoGlobalVariableRoot::ResetContext(3);
    EXPECT_NE(resetChecks.Finish().find("icContext<s_uiNbOfExtraContexts : System check failed"), std::string::npos);
    EXPECT_EQ(station.Get(1), 100u);

    const uint32_t count = PseudoGlobalVariableList::GetCount();
    PseudoGlobalVariableList::Remove(&later);
    EXPECT_EQ(PseudoGlobalVariableList::GetCount(), count - 1);
    // 0xFFFF is the answer for a variable that is not in the list.
    EXPECT_EQ(PseudoGlobalVariableList::IndexOf(&later), 0xFFFFu);
    PseudoGlobalVariableList::Remove(&later);  // not in the chain: left alone
    EXPECT_EQ(PseudoGlobalVariableList::GetCount(), count - 1);
    PseudoGlobalVariableList::Add(&later);  // its destructor removes it again
}

TEST(StringConversionTest, AnsiCodePageRoundTrips)
{
    wchar_t wide[8];
    StringConversion::StringToWide("a\x80\xe9", wide, 8);
    EXPECT_EQ(wide[0], L'a');
    // Byte 0x80 becomes 0x20AC while 0xE9 keeps its value, so copying bytes into wide characters
    // would fail here.
    EXPECT_EQ(wide[1], static_cast<wchar_t>(0x20AC));
    EXPECT_EQ(wide[2], static_cast<wchar_t>(0xE9));
    char back[8];
    StringConversion::WideToString(wide, back, 8);
    EXPECT_STREQ(back, "a\x80\xe9");
    char small[2] = "z";
    // Three characters and the terminator need 4 bytes. With only 2 the call writes nothing, not
    // even a shortened text.
    StringConversion::WideToString(wide, small, 2);  // too small: untouched
    EXPECT_STREQ(small, "z");
    // A character without a counterpart in the code page becomes a question mark.
    const wchar_t unmapped[] = {0x4E2D, 0};
    StringConversion::WideToString(unmapped, back, 8);
    EXPECT_STREQ(back, "?");
    char copy[8];
    // No size is passed, so the target must be large enough: 5 bytes of the 8 are used.
    StringConversion::AnsiToString("text", copy);
    EXPECT_STREQ(copy, "text");
}
