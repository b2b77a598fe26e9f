#pragma once
// The duplicated-object facility's error words.
#include "Utility/ErrorTexts.h"
#include "Utility/SystemError.h"

namespace netkit {

constexpr uint32_t SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_DUPLICA = KitError(3, 0x0);
constexpr uint32_t SYSTEMERROR_OBJDUP_OPERATION_INVALID_ON_MASTER = KitError(3, 0x1);
constexpr uint32_t SYSTEMERROR_OBJDUP_INVALID_PROPERTY_TRANSITION = KitError(3, 0x2);
constexpr uint32_t SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED = KitWarning(3, 0x3);
constexpr uint32_t SYSTEMERROR_OBJDUP_DO_NOT_FOUND = KitWarning(3, 0x4);
constexpr uint32_t SYSTEMERROR_OBJDUP_INVALID_PARAMETER = KitError(3, 0x5);
// SYSTEMERROR_OBJDUP_CANNOT_EMIGRATE, KitError(3, 0x6), is the general header's.
constexpr uint32_t SYSTEMERROR_OBJDUP_INVALID_CONSTRUCTION = KitError(3, 0x7);
constexpr uint32_t SYSTEMERROR_OBJDUP_ALREADY_PUBLISHED = KitError(3, 0x8);
constexpr uint32_t SYSTEMERROR_OBJDUP_WK_NOT_INITIALIZED = KitError(3, 0xA);
constexpr uint32_t SYSTEMERROR_OBJDUP_INVALID_WK_CREATION = KitError(3, 0xB);
constexpr uint32_t SYSTEMERROR_OBJDUP_MISMATCHED_TYPES = KitError(3, 0xC);
constexpr uint32_t SYSTEMERROR_OBJDUP_WK_ALREADY_CREATED = KitError(3, 0xD);

// Makes the facility's texts known while it lives; the kit's start-up holds one.
class ObjDupErrorTexts {
public:
    ObjDupErrorTexts() : m_oTexts(SYSTEMERROR_FACILITY_OBJDUP, g_apszObjDupErrorTexts, g_ulNbObjDupErrorTexts) {}

private:
    ErrorTextRegistration m_oTexts;
};

}  // namespace netkit
