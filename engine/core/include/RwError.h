#pragma once
// The engine's one stored error: the first report since the last read.
#include "RwTypes.h"

typedef struct RwError {
    RwUInt32 pluginID;
    RwInt32 errorCode;
} RwError;

// Codes common to the whole engine (stored with plugin id 0).
enum RwErrorCommon : RwInt32 {
    E_RW_NOERROR = (RwInt32)0x80000000,
    E_RW_BADENGINESTATE = (RwInt32)0x80000001,
    E_RW_BADOPEN = (RwInt32)0x80000002,
    E_RW_INVALIDPARAM = (RwInt32)0x80000003,
    E_RW_BADVERSION = (RwInt32)0x80000004,
    E_RW_NOMEM = (RwInt32)0x80000013,
    E_RW_NULLP = (RwInt32)0x80000016,
    E_RW_PLUGININIT = (RwInt32)0x80000017,
    E_RW_READ = (RwInt32)0x8000001a,
    E_RW_WRITE = (RwInt32)0x8000001c,
};

// Codes private to the core (stored with plugin id 1).
enum RwErrorCore : RwInt32 {
    E_RW_ENDOFSTREAM = 5,
    E_RW_RESOURCESARENA = 12,
    E_RW_BADACCESS = 13,
    E_RW_BADSTREAMTYPE = 14,
    E_RW_RENDERSTATEOUTSIDEUPDATE = 16,
    E_RW_SYSTEMREQUEST = 24,
    E_RW_ZEROLENGTH = 25,
};

#define rwID_COREPLUGIN 1
#define rwID_ERRORMODULE 0x40F

// The message arguments (sizes, request numbers, names) are dropped.
RwInt32 RwErrorCode(RwInt32 code, ...);
RwError *RwErrorSet(RwError *error);
RwError *RwErrorGet(RwError *error);

// Reports {core, code} with its message arguments: the form of every core report.
template <class... Args>
inline void RwErrorReport(RwInt32 code, Args... args)
{
    RwError e{rwID_COREPLUGIN, RwErrorCode(code, args...)};
    RwErrorSet(&e);
}

void *RwErrorModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwErrorModuleClose(void *instance, RwInt32 offset, RwInt32 size);
