/*
 * Ties the engine to a replaceable driver through tables of function pointers. A driver supplies
 * an RwDevice, the engine copies it into the single current instance, and the public calls for
 * render states and 2D drawing have the same signatures as the slots of that record. System
 * requests go through one handler, selected by number, and the other driver services through the
 * standard function table. The lifecycle runs init, open, start and back through stop, close,
 * term. Modules and plugins keep their data behind the instance and reach it by byte offset.
 */
#pragma once
// The engine instance, its lifecycle, the device front ends and the tables of
// file and string functions that callers may replace.
#include <cstdarg>

#include "RwError.h"
#include "RwMemory.h"
#include "RwPlugin.h"
#include "RwTypes.h"

struct RwCamera;
struct RwImm2DVertex;

// Requests the engine sends to the device's system handler.
enum RwDeviceRequest : RwInt32 {
    rwDEVICESYSTEMOPEN = 0,
    rwDEVICESYSTEMCLOSE = 1,
    rwDEVICESYSTEMSTART = 2,
    rwDEVICESYSTEMSTOP = 3,
    rwDEVICESYSTEMREGISTER = 4,
    rwDEVICESYSTEMGETNUMMODES = 5,
    rwDEVICESYSTEMGETMODEINFO = 6,
    rwDEVICESYSTEMUSEMODE = 7,
    rwDEVICESYSTEMREQUEST8 = 8,
    // The sequence skips 9, so this value must stay explicit; engine and driver agree on these
    // requests by number alone.
    rwDEVICESYSTEMGETMODE = 10,
    rwDEVICESYSTEMSTANDARDS = 11,
    rwDEVICESYSTEMREQUEST12 = 12,
    rwDEVICESYSTEMGETNUMSUBSYSTEMS = 13,
    rwDEVICESYSTEMGETSUBSYSTEMINFO = 14,
    rwDEVICESYSTEMGETCURRENTSUBSYSTEM = 15,
    rwDEVICESYSTEMSETSUBSYSTEM = 16,
    rwDEVICESYSTEMFINALIZESTART = 17,
    rwDEVICESYSTEMINITIATESTOP = 18,
    rwDEVICESYSTEMREQUEST19 = 19,
};

// One signature serves all requests, so the meaning of the three arguments depends on the request,
// and the compiler cannot check that a caller and a driver agree on the pointer types.
typedef RwBool (*RwSystemFunc)(RwInt32 request, void *out, void *inOut, RwInt32 in);
typedef RwBool (*RwRenderStateSetFunction)(RwInt32 state, void *value);
typedef RwBool (*RwRenderStateGetFunction)(RwInt32 state, void *value);
typedef RwBool (*RwIm2DRenderLineFunction)(RwImm2DVertex *vertices, RwInt32 numVertices,
                                           RwInt32 vert1, RwInt32 vert2);
typedef RwBool (*RwIm2DRenderTriangleFunction)(RwImm2DVertex *vertices, RwInt32 numVertices,
                                               RwInt32 vert1, RwInt32 vert2, RwInt32 vert3);
typedef RwBool (*RwIm2DRenderPrimitiveFunction)(RwInt32 primType, RwImm2DVertex *vertices,
                                                RwInt32 numVertices);
typedef RwBool (*RwIm2DRenderIndexedPrimitiveFunction)(RwInt32 primType, RwImm2DVertex *vertices,
                                                       RwInt32 numVertices, RwUInt16 *indices,
                                                       RwInt32 numIndices);
typedef void (*RwDeviceSpareFunction)(void);

// The driver's device record; the engine keeps a copy of it in its instance.
typedef struct RwDevice {
    RwReal gammaCorrection;
    RwSystemFunc system;
    RwReal zBufferNear;
    RwReal zBufferFar;
    RwRenderStateSetFunction renderStateSet;
    RwRenderStateGetFunction renderStateGet;
    RwIm2DRenderLineFunction im2DRenderLine;
    RwIm2DRenderTriangleFunction im2DRenderTriangle;
    RwIm2DRenderPrimitiveFunction im2DRenderPrimitive;
    RwIm2DRenderIndexedPrimitiveFunction im2DRenderIndexedPrimitive;
    RwDeviceSpareFunction spare[4];
} RwDevice;

// Valid slots are 0 to 28; a new standard function needs this count raised as well as a number of
// its own.
#define rwSTANDARDNUMOFSTANDARD 29
// The untyped pointers let functions with different operands share one table, so each
// implementation has to cast them to the types its slot expects.
typedef RwBool (*RwStandardFunc)(void *out, void *inOut, RwInt32 in);
typedef struct RwStandardFunctionTable {
    RwStandardFunc slot[rwSTANDARDNUMOFSTANDARD];
} RwStandardFunctionTable;

// The file functions; a handle is whatever `open` returns.
typedef struct RwFileFunctions {
    RwBool (*exists)(const RwChar *name);
    void *(*open)(const RwChar *name, const RwChar *access);
    int (*close)(void *handle);
    size_t (*read)(void *buffer, size_t size, size_t count, void *handle);
    size_t (*write)(const void *buffer, size_t size, size_t count, void *handle);
    RwChar *(*gets)(RwChar *buffer, int size, void *handle);
    int (*puts)(const RwChar *text, void *handle);
    int (*eof)(void *handle);
    int (*seek)(void *handle, long offset, int origin);
    int (*flush)(void *handle);
    long (*tell)(void *handle);
} RwFileFunctions;

typedef struct RwStringFunctions {
    // No buffer size is passed, so the caller must provide room for the whole formatted text and
    // its terminator.
    int (*vecSprintf)(RwChar *buffer, const RwChar *format, ...);
    int (*vecVsprintf)(RwChar *buffer, const RwChar *format, va_list args);
    RwChar *(*vecStrcpy)(RwChar *dst, const RwChar *src);
    RwChar *(*vecStrncpy)(RwChar *dst, const RwChar *src, size_t count);
    RwChar *(*vecStrcat)(RwChar *dst, const RwChar *src);
    RwChar *(*vecStrncat)(RwChar *dst, const RwChar *src, size_t count);
    RwChar *(*vecStrrchr)(const RwChar *text, int c);
    RwChar *(*vecStrchr)(const RwChar *text, int c);
    RwChar *(*vecStrstr)(const RwChar *text, const RwChar *sub);
    int (*vecStrcmp)(const RwChar *a, const RwChar *b);
    int (*vecStricmp)(const RwChar *a, const RwChar *b);
    size_t (*vecStrlen)(const RwChar *text);
    RwChar *(*vecStrUpr)(RwChar *text);
    RwChar *(*vecStrLwr)(RwChar *text);
    RwChar *(*vecStrtok)(RwChar *text, const RwChar *delimiters);
    int (*vecSscanf)(const RwChar *buffer, const RwChar *format, ...);
} RwStringFunctions;

enum RwEngineState : RwInt32 {
    rwENGINESTATENONE = 0,
    rwENGINESTATEINITED = 1,
    rwENGINESTATEOPENED = 2,
    rwENGINESTATESTARTED = 3,
};

// The core of the engine instance; module and plugin data follow it.
typedef struct RwEngineInstance {
    RwCamera *curCamera;
    void *curWorld;
    RwUInt32 renderFrame;
    RwUInt32 lightFrame;
    RwDevice dOpenDevice;
    RwStandardFunctionTable stdFunc;
    // RwFrame carries its own link for this list, so queueing a frame needs no allocation, but a
    // frame has to be unlinked before its memory is released.
    RwLinkList dirtyFrameList;
    RwFileFunctions fileFuncs;
    RwStringFunctions stringFuncs;
    RwMemoryFunctions memoryFuncs;
    void *(*memoryAlloc)(RwFreeList *freeList);
    // Returns the free list rather than a success flag, which mirrors the argument of the
    // allocating call.
    RwFreeList *(*memoryFree)(RwFreeList *freeList, void *entry);
    void *reserved;
    RwEngineState engineStatus;
} RwEngineInstance;

// The record handed to the device's open request; its first word is the window.
typedef struct RwEngineOpenParams {
    void *displayID;
} RwEngineOpenParams;

#define rwSUBSYSTEMNAMELENGTH 512
// The name is stored inline, so a caller's record needs no separate buffer; 512 characters leave
// 511 for text and one for the terminator.
typedef struct RwSubSystemInfo {
    RwChar name[rwSUBSYSTEMNAMELENGTH];
} RwSubSystemInfo;

// A bit in RwVideoMode's flags: test it with a mask, not by equality, so that other bits do not
// disturb the result.
enum RwVideoModeFlag : RwInt32 { rwVIDEOMODEEXCLUSIVE = 0x1 };
typedef struct RwVideoMode {
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwInt32 flags;
} RwVideoMode;

// Module and engine-plugin open/close: (instance, offset, size) -> instance or null.
typedef RwPluginObjectConstructor RwEngineModuleFunction;

// The current engine instance.
extern RwEngineInstance *RwEngineInstanceCurrent;
// Expands to the field itself, so it can be read, assigned or have its address taken. It does not
// check the pointer, and an instance must exist before it is used.
#define RWSRCGLOBAL(field) (RwEngineInstanceCurrent->field)
// The data of a module or engine plugin at `offset` in the current instance.
#define RWENGINEMODULE(offset, type) ((type *)(void *)((RwUInt8 *)RwEngineInstanceCurrent + (offset)))

// Where RwEngineOpen gets its device record: the driver in use.
typedef RwDevice *(*RwDeviceGetFunction)(void);
// Call this before RwEngineOpen, which obtains its device record through the function set here.
RwBool RwEngineSetDeviceGetFunction(RwDeviceGetFunction getDevice);
RwDeviceGetFunction RwEngineGetDeviceGetFunction(void);
RwDevice *RwDeviceGetDefault(void);

RwBool RwEngineInit(const RwMemoryFunctions *memoryFunctions, RwUInt32 flags);
RwBool RwEngineOpen(RwEngineOpenParams *params);
RwBool RwEngineStart(void);
RwBool RwEngineStop(void);
RwBool RwEngineClose(void);
RwBool RwEngineTerm(void);
// Takes the device as an argument, where RwEngineOpen finds it through the device get function.
RwBool RwEngineOpenInstance(RwDevice *device, RwEngineOpenParams *params);
RwBool RwEngineRegisterCoreModules(void);

// The result is the plugin's byte offset in the instance, the form RWENGINEMODULE takes. Register
// before the engine is opened, because the plugin's size counts towards the instance's memory.
RwInt32 RwEngineRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwEngineModuleFunction open,
                               RwEngineModuleFunction close);
RwInt32 RwEngineGetPluginOffset(RwUInt32 pluginID);
RwInt32 RwEngineGetVersion(void);
RwInt32 RwEngineGetOpenCount(void);
void *RwEngineGetReservedPointer(void);
RwFileFunctions *RwEngineGetFileFunctions(void);
RwPluginRegistry *RwEngineGetPluginRegistry(void);

// Names the device explicitly, so a request does not have to go through the copy held in the
// instance.
RwBool RwEngineSystemRequest(RwDevice *device, RwInt32 request, void *out, void *inOut, RwInt32 in);
RwInt32 RwEngineGetSubSystemCount(void);
// The caller owns the record to be filled. Indices start at 0, so with a count of 2 the valid ones
// are 0 and 1.
RwSubSystemInfo *RwEngineGetSubSystemInfo(RwSubSystemInfo *info, RwInt32 index);
RwInt32 RwEngineGetCurrentSubSystem(void);
RwBool RwEngineSetSubSystem(RwInt32 index);
RwInt32 RwEngineGetVideoModeCount(void);
RwVideoMode *RwEngineGetVideoModeInfo(RwVideoMode *mode, RwInt32 index);
RwInt32 RwEngineGetCurrentVideoMode(void);
// The index counts within the current subsystem's modes, so choose the subsystem first.
RwBool RwEngineSetVideoMode(RwInt32 index);
RwBool RwEngineNotifyRequest8(RwInt32 value);
RwInt32 RwEngineQueryRequest12(void);
RwInt32 RwEngineQueryRequest19(void);

RwReal RwEngineGetZBufferNear(void);
RwReal RwEngineGetZBufferFar(void);
// The value travels in the pointer itself: an integer state is cast to void *, not passed by
// address. RwRenderStateGet differs in that its pointer must address storage for the result.
RwBool RwRenderStateSet(RwInt32 state, void *value);
RwBool RwRenderStateGet(RwInt32 state, void *value);
RwBool RwImm2DRenderLine(RwImm2DVertex *vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2);
RwBool RwImm2DRenderTriangle(RwImm2DVertex *vertices, RwInt32 numVertices, RwInt32 vert1,
                             RwInt32 vert2, RwInt32 vert3);
RwBool RwImm2DRenderPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices);
// Indices are 16 bits wide, so the highest vertex a call can name is 65535, whatever numVertices
// says.
RwBool RwImm2DRenderIndexedPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices,
                                     RwUInt16 *indices, RwInt32 numIndices);
