#pragma once
// The code generated for each data-set class D: packing its fields into update
// and discovery messages, sending an update, and reading it back.
//
// D derives from DataSet and either lists its fields in declaration order,
//     static constexpr auto Fields() { return std::tuple{&D::m_a, &D::m_b}; }
// or packs and reads itself with `void PackFields(Message&, bool bDiscovery)`
// and `bool UnpackFields(Message&)`. D names itself with `static constexpr char NAME[]`.
#include <cstdint>
#include <tuple>
#include <utility>

#include "ObjDup/DOProtocolBase.h"
#include "ObjDup/DOStoreBase.h"
#include "ObjDup/DataSet.h"
#include "ObjDup/DataSetField.h"
#include "ObjDup/DataSetPerfCounters.h"
#include "ObjDup/DuplicatedObject.h"
#include "ObjDup/Operation.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

template <class D>
concept SelfPackingDataSet = requires(D& ds, Message& oMsg) {
    ds.PackFields(oMsg, true);
    { ds.UnpackFields(oMsg) } -> std::same_as<bool>;
};

// One counter set per data-set class.
template <class D>
DataSetPerfCounters& DataSetCounters()
{
    static DataSetPerfCounters s_oCounters(D::NAME);
    return s_oCounters;
}

template <class D>
void PackDataSetFields(D& ds, Message& oMsg, bool bDiscovery)
{
    if constexpr (SelfPackingDataSet<D>) {
        ds.PackFields(oMsg, bDiscovery);
    } else {
        std::apply([&](auto... pFields) { (FieldCodec<std::remove_cvref_t<decltype(ds.*pFields)>>::Pack(oMsg, ds.*pFields), ...); },
                   D::Fields());
    }
}

// All or nothing: the fields are read into copies and kept only when every one
// was read.
template <class D>
bool UnpackDataSetFields(D& ds, Message& oMsg)
{
    if constexpr (SelfPackingDataSet<D>) {
        return ds.UnpackFields(oMsg);
    } else {
        constexpr auto fields = D::Fields();
        auto copies = std::apply([&](auto... pFields) { return std::tuple{(ds.*pFields)...}; }, fields);
        const bool bRead = [&]<size_t... I>(std::index_sequence<I...>) {
            return (FieldCodec<std::tuple_element_t<I, decltype(copies)>>::Unpack(oMsg, std::get<I>(copies)) && ...);
        }(std::make_index_sequence<std::tuple_size_v<decltype(copies)>>{});
        if (bRead)
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((ds.*std::get<I>(fields) = std::move(std::get<I>(copies))), ...);
            }(std::make_index_sequence<std::tuple_size_v<decltype(copies)>>{});
        return bRead;
    }
}

// The update of data set `ds`, index `ucIndex`, of a duplication master. The
// update is counted once, with the number of messages sent (0 when PrePack
// refused it).
template <class D>
void UpdateDataSetOf(DuplicatedObject* pDO, D& ds, uint8_t ucIndex)
{
    DataSetPerfCounters& oCounters = DataSetCounters<D>();
    if (!ds.PrePack()) {
        oCounters.CountUpdate(0);
        return;
    }
    const DOHandle hDO = pDO->_GetHandle();
    NK_TRACE(0x20, "Updating DataSet index %d of DO <%d,%d>", ucIndex, hDO.GetClassID(), hDO.GetObjectID());
    Message* pMsg = DOProtocolBase::CreateUpdateMessage(hDO, ucIndex);
    PackDataSetFields(ds, *pMsg, false);
    *pMsg << uint8_t{0};
    PerfCounterSample oTally;
    pDO->SendToDuplicas(pMsg, &oTally);
    if (DOStoreBase* pStore = DOStoreBase::GetInstance()) pStore->CountUpdatesSent(oTally.GetFirst());
    oCounters.CountUpdate(oTally.GetFirst());
    delete pMsg;
    ds.PostPack();
}

// Reads data set `ds` from a discovery (initial) or update message.
template <class D>
bool ReadDataSetOf(D& ds, Message& oMsg, bool bInitial)
{
    Refresh oRefresh(&ds, bInitial);
    GuardedCall("DataSet", "OperationBegin", [&] { ds.OperationBegin(&oRefresh); });
    oRefresh.TraceEvent(OPERATION_BEGIN);
    const bool bRead = UnpackDataSetFields(ds, oMsg);
    GuardedCall("DataSet", "OperationEnd", [&] { ds.OperationEnd(&oRefresh); });
    oRefresh.TraceEvent(OPERATION_END);
    if (bRead) GuardedCall("DataSet", "DataSetRefreshed", [&] { ds.DataSetRefreshed(); });
    return bRead;
}

}  // namespace netkit
