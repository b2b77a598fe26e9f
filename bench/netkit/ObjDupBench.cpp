// Duplicated objects: packing and reading a 10-field data set, in updates per
// second, and walking 10 000 objects of a store by class.
#include <benchmark/benchmark.h>

#include <memory>

#include "ObjDup/DOFilter.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/PtrSelection.h"
#include "TestWorld.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;

namespace {

constexpr uint32_t TEN_CLASSID = 10;

// Seven floats, a double, a 32-bit and a 16-bit integer: 42 bytes of plain values per update,
// before anything the message adds.
struct TenFields : DataSet {
    static constexpr char NAME[] = "TenFields";
    float fX = 1, fY = 2, fZ = 3;
    float fQx = 0, fQy = 0, fQz = 0, fQw = 1;
    double dTime = 12.5;
    uint32_t ulFlags = 7;
    int16_t sDamage = 30;
    static constexpr auto Fields()
    {
        // Member pointers rather than values, so one list serves any instance. It names all ten
        // members in declaration order; a new member has to be added here as well.
        return std::tuple{&TenFields::fX,  &TenFields::fY,  &TenFields::fZ,    &TenFields::fQx,     &TenFields::fQy,
                          &TenFields::fQz, &TenFields::fQw, &TenFields::dTime, &TenFields::ulFlags, &TenFields::sDamage};
    }
};

// Passes itself to its base template, which can then reach the static CLASS_ID and DataSets of
// this class without virtual calls.
class TenObject : public DOObjectTemplate<TenObject> {
public:
    static constexpr uint32_t CLASS_ID = TEN_CLASSID;
    static constexpr auto DataSets() { return std::tuple{&TenObject::m_oState}; }
    TenFields m_oState;
};

// The constructor does all the work and no destructor undoes it, so the categories are still
// disabled after the benchmark returns.
struct Quiet {
    Quiet() { Trace::GetInstance()->DisableCategories(0xFFFFFFFF); }
};

// Each pass creates, fills and frees a message, so the rate includes its allocation as well as the
// packing of the fields.
void BM_DataSetPack(benchmark::State& state)
{
    Quiet quiet;
    TenObject oObject;
    oObject.SetObjectID(5);
    for (auto _ : state) {
        std::unique_ptr<Message> pMsg(DOProtocolBase::CreateUpdateMessage(oObject._GetHandle(), 1));
        PackDataSetFields(oObject.m_oState, *pMsg, false);
        *pMsg << uint8_t{0};
        benchmark::DoNotOptimize(pMsg->GetBuffer()->GetData());
    }
    // kIsRate divides by the elapsed time: 1 000 000 passes in half a second show as 2 000 000
    // updates/s.
    state.counters["updates/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataSetPack);

// Builds one update by hand from the master and applies it to the duplica repeatedly, so packing
// is not in the measured time.
void BM_DataSetRead(benchmark::State& state)
{
    Quiet quiet;
    TestWorld oWorld;
    TenObject::RegisterClass();
    TenObject oMaster, oDuplica;
    Message oUpdate;
    oUpdate << uint8_t{1};
    PackDataSetFields(oMaster.m_oState, oUpdate, false);
    oUpdate << uint8_t{0};
    std::unique_ptr<Message> pIn(Copy(oUpdate));
    for (auto _ : state) {
        // Reading moves the message's read position; without the rewind the second pass would find
        // no fields left.
        pIn->ResetRead();
        benchmark::DoNotOptimize(oDuplica.ApplyUpdateMessage(pIn.get()));
    }
    state.counters["updates/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataSetRead);

// 10 000 masters, every other one a pod; the walk yields the pods.
void BM_IterateByClass(benchmark::State& state)
{
    Quiet quiet;
    TestWorld oWorld;
    for (int i = 0; i < 10000; ++i) oWorld.Store().NewMasterOf(i % 2 ? POD_CLASSID : FLAG_CLASSID);
    PtrSelection& oMasters =
        *oWorld.Store().GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE)->GetSelection(ROLE_DUPLICATION_MASTER);
    // The iterators receive a pointer to this filter, so it has to outlive the loop.
    ClassFilter oPods(POD_CLASSID);
    for (auto _ : state) {
        GenericSelectionIterator it(oMasters, &oPods);
        uint32_t ulCount = 0;
        // Adding the comparison result makes the walk fetch each handle it yields, instead of
        // merely stepping past it.
        for (; !it.EndReached(); it.Advance(false)) ulCount += it.GetCurrent() != INVALID_DOHANDLE;
        benchmark::DoNotOptimize(ulCount);
    }
    // The rate is based on the objects walked over, those the filter rejects included, and not on
    // the pods counted.
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10001, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IterateByClass)->Unit(benchmark::kMicrosecond);

}  // namespace
