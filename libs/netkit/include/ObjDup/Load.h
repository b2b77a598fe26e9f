#pragma once
// How much work a station does, per category: this build rates one, the
// duplication masters of the application's objects.
#include <cstdint>

namespace netkit {

constexpr uint32_t LOADARRAY_SIZE = 1;
constexpr uint32_t LOADCAT_DUPLICATIONMASTERS = 0;

enum LoadLevel : uint32_t {
    LOAD_NOT_RATED = 0,
    LOAD_LOW = 1,
    LOAD_FAIR = 2,
    LOAD_HIGH = 3,
};

class Load {
public:
    virtual ~Load() = default;
    void Reset();
    void Set(uint32_t ulCat, double dValue);
    double Get(uint32_t ulCat) const;
    void Add(uint32_t ulCat, double dAmount);
    void AddLoad(const Load& oOther);
    void Divide(double dDivisor);
    // Traces when the level changes.
    void SetLevel(uint32_t ulCat, uint32_t ulLevel, double dReference);
    uint32_t GetLevel(uint32_t ulCat) const;
    void Trace(const char* szName, uint32_t ulTraceCategory) const;

private:
    double m_adLoad[LOADARRAY_SIZE] = {};
    uint32_t m_aulLevel[LOADARRAY_SIZE] = {};
};

}  // namespace netkit
