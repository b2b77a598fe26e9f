/*
 * Holds what the rest of the codec leans on: the initialised flag, the step and index tables, and
 * the error texts. Adpcm_Init must succeed once before the other entry points do any work, since
 * they ask IsInitialised first.
 */
#include "ApcCore.h"
#include "adpcm/ApcCodec.h"

#include <atomic>
#include <cstdio>

namespace apc {

namespace {
// Set once by Adpcm_Init, never cleared. Atomic because stream decoding runs on
// the sound library's thread while the main thread may initialise again.
std::atomic<bool> gInitialised{false};

// Indexed directly by error code, so the order must follow the ADPCM_ERR values. A new code
// without a text here would leave a null pointer for Adpcm_GetErrorString to print.
const char* const kErrorTexts[ADPCM_LAST_ERROR + 1] = {
    "The request completed successfully.",
    "Wrong Adpcm library version.",
    "You must call Adpcm_Init() first.",
    "PcmSize parameter must be even (Pcm samples are 16 bits).",
    "PcmSize parameter must not be 0.",
    "PcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "Frequency parameter must not be NULL.",
    "AdpcmSize parameter must not be 0.",
    "AdpcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "fStereo parameter must not be NULL.",
    "StreamDatas parameter must not be NULL.",
    "File is not a valid APC file.",
    "Invalid APC file version.",
    "Unknown ErrorCode parameter",
    "szOutStr parameter must not be NULL.",
    "PcmBuf parameter must not be NULL.",
    "AdpcmSize parameter is too small for the APC data.",
    "PcmSize parameter is too small for the APC data.",
};
}  // namespace

// Quantiser step sizes for indexes 0 to 88. An index outside that range would read past the table,
// so both coding directions rely on NextIndex to stay within it.
const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index change by code magnitude, without the sign bit: codes 0 to 3 shrink the step slowly, 4 to
// 7 enlarge it quickly.
const int32_t kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

bool IsInitialised() { return gInitialised.load(std::memory_order_acquire); }

}  // namespace apc

int Adpcm_Init(int version)
{
    if (version != ADPCM_VERSION) return ADPCM_ERR_VERSION;
    apc::gInitialised.store(true, std::memory_order_release);
    return ADPCM_OK;
}

// Output that does not fit is cut and still terminated, and the call returns ADPCM_OK. Needs
// Adpcm_Init like the rest, so the text for ADPCM_ERR_NOT_INIT cannot be fetched before it.
int Adpcm_GetErrorString(int errorCode, char* szOutStr, size_t outSize)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (errorCode < 0 || errorCode > ADPCM_LAST_ERROR) return ADPCM_ERR_UNKNOWN_CODE;
    if (!szOutStr || outSize == 0) return ADPCM_ERR_OUTSTR_NULL;
    std::snprintf(szOutStr, outSize, "Adpcm Error : %s", apc::kErrorTexts[errorCode]);
    return ADPCM_OK;
}
