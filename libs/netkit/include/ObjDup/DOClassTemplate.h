#pragma once
// The generated pattern of a class of duplicated objects.
//
// An object class X derives from DOObjectTemplate<X> (or from a class that
// does) and declares:
//     static constexpr uint32_t CLASS_ID = ...;
//     static constexpr auto DataSets() { return std::tuple{&X::m_dsA, &X::m_dsB}; }     // index 1, 2 ...
//     static constexpr auto Methods()  { return std::tuple{RemoteMethod<&X::Fire>{"Fire", CALL_TO_MASTER}}; }
// Both lists are optional. Hooks X declares (ApproveEmigration, InitDO ...)
// replace the DuplicatedObject defaults. A remote method is sent with
// CallRemote<&X::Fire>(arguments) and run on the receiving station.
//
// DOClassTemplate<X, C, Parent> is the descriptor of class C for X objects;
// Parent is the descriptor of the class it derives from (RootDOClass at the top).
#include <cstdint>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ObjDup/DOClass.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DOStoreBase.h"
#include "ObjDup/DataSetTemplate.h"
#include "ObjDup/DuplicatedObject.h"
#include "ObjDup/MethodIDFactory.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/WKHandle.h"
#include "Utility/Platform.h"

namespace netkit {

enum CallDirection : uint32_t {
    CALL_TO_MASTER = 0,
    CALL_TO_DUPLICAS = 1,
};

template <auto M>
struct RemoteMethod {
    static constexpr auto pMethod = M;
    const char* szName;
    CallDirection eDirection;
};

template <class F>
struct MethodTraits;
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...)> {
    using Arguments = std::tuple<std::remove_cvref_t<A>...>;
};

template <class X>
constexpr auto DataSetsOf()
{
    if constexpr (requires { X::DataSets(); }) return X::DataSets();
    else return std::tuple<>{};
}

template <class X>
constexpr auto MethodsOf()
{
    if constexpr (requires { X::Methods(); }) return X::Methods();
    else return std::tuple<>{};
}

// Runs f(index from 1, data set) on each data set of the object.
template <class X, class F>
void ForEachDataSet(X* pObject, F&& f)
{
    constexpr auto dataSets = DataSetsOf<X>();
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f(static_cast<uint8_t>(I + 1), pObject->*std::get<I>(dataSets)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(dataSets)>>{});
}

// Runs f(std::type_identity<D>) for each data-set class of X, in index order.
template <class X, class F>
void ForEachDataSetType(F&& f)
{
    std::apply([&](auto... pDataSets) { (f(std::type_identity<std::remove_cvref_t<decltype(std::declval<X&>().*pDataSets)>>{}), ...); },
               DataSetsOf<X>());
}

template <class X, uint32_t C = X::CLASS_ID, class Parent = RootDOClass>
class DOClassTemplate : public Parent {
public:
    static constexpr size_t NB_METHODS = std::tuple_size_v<decltype(MethodsOf<X>())>;

    explicit DOClassTemplate(uint32_t ulClassID = C) : Parent(ulClassID)
    {
        std::apply(
            [&](auto... methods) {
                size_t i = 0;
                ((m_aulMethodIDs[i++] = MethodIDFactory::GetInstance().AssignMethodID(C, methods.szName)), ...);
                (void)i;
            },
            MethodsOf<X>());
    }

    void OnRegister(uint32_t ulFlag) override
    {
        if (ulFlag > 1) {
            NK_CHECK(false);
            return;
        }
        ForEachDataSetType<X>([&](auto type) {
            DataSetPerfCounters& oCounters = DataSetCounters<typename decltype(type)::type>();
            if (ulFlag == 0 && !oCounters.IsRegistered()) oCounters.Register();
            if (ulFlag == 1 && oCounters.IsRegistered()) oCounters.Unregister();
        });
    }

    DuplicatedObject* CreateDO() override
    {
        X* pObject = new (std::nothrow) X();
        if (!pObject) return nullptr;
        pObject->SetClassID(this->GetClassID());
        return pObject;
    }
    void DeleteDO(DuplicatedObject* pDO) override { delete Cast(pDO); }

    bool ApproveFaultRecovery(DuplicatedObject* pDO) override
    {
        RootDOClass::CountFault();
        return Cast(pDO)->ApproveFaultRecovery();
    }
    bool ApproveEmigration(DuplicatedObject* pDO, uint32_t ulReason) override
    {
        return Cast(pDO)->ApproveEmigration(ulReason);
    }
    void PropertyWillChange(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew) override
    {
        Cast(pDO)->PropertyWillChange(ulProperty, ulOld, ulNew);
    }
    void PropertyHasChanged(DuplicatedObject* pDO, uint32_t ulProperty, uint32_t ulOld, uint32_t ulNew) override
    {
        Cast(pDO)->PropertyHasChanged(ulProperty, ulOld, ulNew);
    }
    void InitDO(DuplicatedObject* pDO) override { Cast(pDO)->InitDO(); }
    double GetDistance(DuplicatedObject* pDO, uint32_t ulObserver) override { return Cast(pDO)->GetDistance(ulObserver); }
    void OperationBegin(DuplicatedObject* pDO, Operation* pOperation) override { Cast(pDO)->OperationBegin(pOperation); }
    void OperationEnd(DuplicatedObject* pDO, Operation* pOperation) override { Cast(pDO)->OperationEnd(pOperation); }

    void PackDataSets(DuplicatedObject* pDO, Message* pMsg, PeerDOS*) override
    {
        ForEachDataSet(Cast(pDO), [&](uint8_t, auto& ds) { PackDataSetFields(ds, *pMsg, true); });
    }
    bool UnpackDataSets(DuplicatedObject* pDO, Message* pMsg) override
    {
        bool bRead = true;
        ForEachDataSet(Cast(pDO), [&](uint8_t, auto& ds) { bRead = bRead && ReadDataSetOf(ds, *pMsg, true); });
        return bRead;
    }
    bool ReadDataSet(DuplicatedObject* pDO, Message* pMsg, uint32_t ulIndex) override
    {
        bool bKnown = false;
        bool bRead = false;
        ForEachDataSet(Cast(pDO), [&](uint8_t ucIndex, auto& ds) {
            if (ucIndex != ulIndex) return;
            bKnown = true;
            bRead = ReadDataSetOf(ds, *pMsg, false);
        });
        if (!bKnown) return DuplicatedObject::RefuseByDefault(0, 0);
        return bRead;
    }
    bool UpdateDataSet(DuplicatedObject* pDO, const DataSet* pDataSet) override
    {
        bool bFound = pDataSet == nullptr;
        ForEachDataSet(Cast(pDO), [&](uint8_t ucIndex, auto& ds) {
            if (pDataSet && static_cast<const DataSet*>(&ds) != pDataSet) return;
            bFound = true;
            UpdateDataSetOf(pDO, ds, ucIndex);
        });
        return bFound;
    }
    bool RefreshDataSet(DuplicatedObject* pDO, const DataSet* pDataSet) override
    {
        if (!pDataSet) return true;
        bool bResult = false;
        ForEachDataSet(Cast(pDO), [&](uint8_t, auto& ds) {
            if (static_cast<const DataSet*>(&ds) == pDataSet) bResult = ds.PostExtract();
        });
        return bResult;
    }

    bool IsAKindOf(uint32_t ulClassID) override { return ulClassID == C || Parent::IsAKindOf(ulClassID); }
    bool IsClass(uint32_t ulClassID) override { return ulClassID == C || Parent::IsClass(ulClassID); }

    bool DispatchCall(DuplicatedObject* pDO, uint32_t ulMethodID, Message* pMsg) override
    {
        if (ulMethodID == UNASSIGNED_METHODID) return false;
        bool bMatched = false;
        bool bRun = false;
        size_t i = 0;
        std::apply(
            [&](auto... methods) {
                auto tryMethod = [&](const auto& method) {
                    const size_t k = i++;
                    if (bMatched || m_aulMethodIDs[k] != ulMethodID) return;
                    bMatched = true;
                    bRun = Receive(method, Cast(pDO), *pMsg);
                };
                (tryMethod(methods), ...);
                (void)tryMethod;
            },
            MethodsOf<X>());
        if (!bMatched) return Parent::DispatchCall(pDO, ulMethodID, pMsg);
        return bRun;
    }

    uint32_t GetMethodIDAt(size_t i) const { return i < NB_METHODS ? m_aulMethodIDs[i] : UNASSIGNED_METHODID; }

    static X* Cast(DuplicatedObject* pDO) { return pDO ? static_cast<X*>(pDO) : nullptr; }

private:
    // The receiving stub: a call runs only where its direction leads (a call
    // to the master on the master, one to the duplicas on a duplica), and
    // only when its arguments, read in order, fill the message exactly.
    template <auto M>
    static bool Receive(const RemoteMethod<M>& method, X* pObject, Message& oMsg)
    {
        const bool bToMaster = method.eDirection == CALL_TO_MASTER;
        if (pObject->IsADuplicationMaster() != bToMaster) {
            SystemError::SetLast(0, 0,
                                 bToMaster ? SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA
                                           : SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER,
                                 0);
            return false;
        }
        typename MethodTraits<decltype(M)>::Arguments arguments;
        const bool bRead = std::apply(
            [&](auto&... args) { return (FieldCodec<std::remove_cvref_t<decltype(args)>>::Unpack(oMsg, args) && ...); },
            arguments);
        if (!bRead || oMsg.GetRemaining() != 0) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_PARAMETER, 0);
            return false;
        }
        GuardedCall("DuplicatedObject", method.szName, [&] { std::apply([&](auto&... args) { (pObject->*M)(args...); }, arguments); });
        return true;
    }

    uint32_t m_aulMethodIDs[NB_METHODS > 0 ? NB_METHODS : 1] = {};
};

// The object part of the generated pattern: sets the class ID, converts, and
// offers the class functions (register, create, create well-known, publish)
// and the sending stubs of remote methods.
template <class X, class Base = DuplicatedObject>
class DOObjectTemplate : public Base {
public:
    DOObjectTemplate() { this->SetClassID(X::CLASS_ID); }

    static X* FromDO(DuplicatedObject* pDO) { return pDO ? static_cast<X*>(pDO) : nullptr; }

    // Constructs the class's descriptor (DOClassTemplate<X> unless another is
    // named) and registers it.
    template <class Descriptor = void>
    static void RegisterClass()
    {
        using D = std::conditional_t<std::is_void_v<Descriptor>, DOClassTemplate<X>, Descriptor>;
        (new D())->Register();
    }

    // Through the store's user control interface, as every generated class.
    static X* Create()
    {
        DOControl* pControl = Control();
        return pControl ? FromDO(pControl->CreateDO(X::CLASS_ID)) : nullptr;
    }
    static X* CreateWellKnown(WKHandle& oHandle)
    {
        if (oHandle.GetHandle().GetClassID() != X::CLASS_ID) {
            SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_INVALID_CONSTRUCTION, 0);
            return nullptr;
        }
        DOControl* pControl = Control();
        return pControl ? FromDO(pControl->CreateWellKnownDO(oHandle)) : nullptr;
    }
    static bool Publish(X* pObject)
    {
        DOControl* pControl = Control();
        return pControl && pObject && pControl->PublishDO(pObject);
    }

protected:
    // The sending stub of a remote method: arguments in declaration order,
    // towards the duplicas or the master as the method is declared.
    template <auto M, class... A>
    bool CallRemote(A&&... args)
    {
        const char* szName = nullptr;
        CallDirection eDirection = CALL_TO_MASTER;
        std::apply(
            [&](auto... methods) {
                auto match = [&](auto method) {
                    if constexpr (std::is_same_v<std::remove_const_t<decltype(method.pMethod)>, decltype(M)>)
                        if (method.pMethod == M) {
                            szName = method.szName;
                            eDirection = method.eDirection;
                        }
                };
                (match(methods), ...);
                (void)match;
            },
            MethodsOf<X>());
        const uint32_t ulMethodID = MethodIDFactory::GetInstance().GetMethodID(X::CLASS_ID, szName ? szName : "");
        Message* pMsg = this->CreateCallMessage(ulMethodID);
        typename MethodTraits<decltype(M)>::Arguments arguments{std::forward<A>(args)...};
        std::apply([&](const auto&... a) { (FieldCodec<std::remove_cvref_t<decltype(a)>>::Pack(*pMsg, a), ...); }, arguments);
        return this->SendCallMessage(eDirection == CALL_TO_DUPLICAS, pMsg);
    }

private:
    static DOControl* Control()
    {
        DOStoreBase* pStore = DOStoreBase::GetInstance();
        if (!pStore) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_NOT_INITIALIZED, 0);
            return nullptr;
        }
        // The kit's own classes go through the core interface.
        if constexpr (X::CLASS_ID < FIRST_USER_CLASSID)
            if (pStore->GetCoreControl()) return pStore->GetCoreControl();
        return pStore->GetUserControl();
    }
};

}  // namespace netkit
