#pragma once
// Where an object is duplicated: each duplication space of the object's class
// lists stations, and the object's duplication set is their union.
#include <cstdint>
#include <map>

#include "ObjDup/DOHandle.h"
#include "Utility/PseudoGlobalVariable.h"

namespace netkit {

class DOIterator;
class DOStoreBase;
class DuplicatedObject;
class MultipleIteratorsIterator;

class DuplicationSpace {
public:
    virtual ~DuplicationSpace() = default;
    // Null when the space holds no station for the object.
    virtual DOIterator* CreateIterator(DuplicatedObject* pDO) = 0;
    virtual void ReleaseIterator(DOIterator* pIterator) = 0;
};

// The stations of a group: every object of the space goes to the whole group.
class GroupDuplicationSpace : public DuplicationSpace {
public:
    explicit GroupDuplicationSpace(DOHandle hStationGroup = INVALID_DOHANDLE) : m_hStationGroup(hStationGroup) {}

    void SetStationGroup(DOHandle hStationGroup);
    DOHandle GetStationGroup() const { return m_hStationGroup; }
    DOIterator* CreateIterator(DuplicatedObject* pDO) override;
    void ReleaseIterator(DOIterator* pIterator) override;

private:
    DOHandle m_hStationGroup;
};

class DuplicationSpaceTable {
public:
    static constexpr uint32_t INSTANCE_KIND = 6;

    DuplicationSpaceTable();
    ~DuplicationSpaceTable();
    DuplicationSpaceTable(const DuplicationSpaceTable&) = delete;
    DuplicationSpaceTable& operator=(const DuplicationSpaceTable&) = delete;

    // The table of the current context, or null.
    static DuplicationSpaceTable* GetInstance();

    void Register(uint32_t ulSpaceID, DuplicationSpace* pSpace) { m_mapDS[ulSpaceID] = pSpace; }
    void Unregister(uint32_t ulSpaceID);
    DuplicationSpace* GetDuplicationSpace(uint32_t ulSpaceID);

    // The merged stations of every space of the object, under the read side of
    // the duplication-set lock until released.
    MultipleIteratorsIterator* CreateDuplicationSetIterator(DuplicatedObject* pDO);
    void ReleaseDuplicationSetIterator(MultipleIteratorsIterator* pIterator);

private:
    std::map<uint32_t, DuplicationSpace*> m_mapDS;
    InstanceContext m_icContext;
    bool m_bRegistered = false;
};

}  // namespace netkit
