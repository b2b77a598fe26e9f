/*
 * Holds the message tables for general, network, cluster and object duplication errors, each with
 * its number of entries. The entries carry no code of their own, so a text is identified by its
 * position alone. A static object registers the cluster table during program start; the other
 * tables are only defined here.
 */
#include "Utility/ErrorTexts.h"

#include <iterator>

#include "Utility/SystemError.h"

namespace netkit {

// Add new texts at the end, as inserting one shifts those behind it. The nullptr at index 17 holds
// a place: without it "Parameter out of range" would move from 18 to 17, and the texts after it
// would move too. Code that reads this table must expect the null.
const char* const g_apszGeneralErrorTexts[] = {
    "Insufficient Memory",
    "Illegal Memory Access",
    "Win32 function returned an error",
    "Index out of bound",
    "Duplicated key within the collection",
    "The item was in use, and could not be deleted",
    "The item was not found",
    "An access beyond the end of the collection has occured",
    "Object not initialized",
    "Feature not implemented",
    "IDGenerator is out of ID",
    "Internal Exception",
    "Timeout occured",
    "Child process could not be launched",
    "Invalid operation",
    "Multiple instances not allowed",
    "Multiple exception handlers not allowed",
    nullptr,
    "Parameter out of range",
    "Assertion Failed",
    "Deadlock detected",
    "NetKit has not been initialized",
    "Invalid parameter",
    "IO error",
};
// Taken from the array, so it follows when a text is added. The null entry counts as well, which
// gives 24.
const uint32_t g_ulNbGeneralErrorTexts = std::size(g_apszGeneralErrorTexts);

const char* const g_apszNetworkErrorTexts[] = {
    "Generic exception",
    "Failed to create socket",
    "Cannot initialize WinSock",
    "IO Error",
    "Could not connect",
    "Network is shutting down",
    "IO was cancelled",
    "IO was completed partially",
    "Network is not connected",
    "Network is connected",
    "An invalid handle was passed to the network",
    "Buffer too large",
    "Maximum number of listening port reached",
    "Corrupted buffer",
    "Illegal operation, network subsystem is already initialized",
    "String length was greater than defined",
    "A packet received was invalid",
    "The network signature was not found on the lan",
};
const uint32_t g_ulNbNetworkErrorTexts = std::size(g_apszNetworkErrorTexts);

const char* const g_apszClusterErrorTexts[] = {
    "Cluster redefinition",
    "Cluster join denied",
    "Cluster join failed (server did not respond)",
    "Mismatched barrier ID",
    "Barrier timeout",
    "Cluster not initialized",
    "Not a game master",
    "Invalid state transition",
    "Cluster already initialized",
};
// A compile-time constant, 9 here, so it already has its value when gClusterTexts is constructed.
const uint32_t g_ulNbClusterErrorTexts = std::size(g_apszClusterErrorTexts);

const char* const g_apszObjDupErrorTexts[] = {
    "Operation invalid on a duplica",
    "Operation invalid on a duplication master",
    "Invalid property transition",
    "Callback not defined",
    "Duplicated object not found",
    "Method called with an invalid parameter",
    "Duplicated object cannot emmigrate",
    "Invalid duplicated object construction",
    "Duplicated object already published",
    "Missing dataset callback",
    "Some well known handles are not initialized ",
    "Invalid well known handle creation",
    "Mismatched duplicated object types",
    "Well known handle already created",
};
// With 14 entries, the valid indexes run from 0 to 13.
const uint32_t g_ulNbObjDupErrorTexts = std::size(g_apszObjDupErrorTexts);

namespace {
// The cluster texts are known from program start.
const ErrorTextRegistration gClusterTexts(SYSTEMERROR_FACILITY_DC, g_apszClusterErrorTexts, g_ulNbClusterErrorTexts);
}  // namespace

}  // namespace netkit
