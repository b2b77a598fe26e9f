#pragma once
// Shared set-up for the engine core suites: a started engine on the null
// driver, and a driver that refuses chosen system requests.
#include <gtest/gtest.h>

#include <set>

#include "rwcore.h"

// A device that behaves as the null driver except for the requests it refuses.
struct RefusingDriver {
    static inline std::set<RwInt32> refused;
    static inline RwInt32 renderStateSets = 0;
    static inline RwDevice device;

    static RwBool System(RwInt32 request, void *out, void *inOut, RwInt32 in)
    {
        if (refused.count(request)) return FALSE;
        if (request == rwDEVICESYSTEMREGISTER) {
            *(RwDevice *)out = device;
            return TRUE;
        }
        return RwNullSystem(request, out, inOut, in);
    }
    static RwBool RenderStateSet(RwInt32, void *)
    {
        ++renderStateSets;
        return TRUE;
    }
    static RwDevice *Get()
    {
        device = *RwNullGetDevice();
        device.system = System;
        device.renderStateSet = RenderStateSet;
        return &device;
    }
    static void Install(std::set<RwInt32> requests)
    {
        refused = std::move(requests);
        renderStateSets = 0;
        RwEngineSetDeviceGetFunction(Get);
    }
};

// Puts the engine back to its state before RwEngineInit, whatever a test left.
inline void ResetEngine()
{
    if (RwEngineInstanceCurrent && RWSRCGLOBAL(engineStatus) == rwENGINESTATESTARTED) RwEngineStop();
    if (RwEngineGetOpenCount() > 0) RwEngineClose();
    RwEngineTerm();
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    RefusingDriver::refused.clear();
}

inline RwError TakeError()
{
    RwError e;
    RwErrorGet(&e);
    return e;
}

inline bool StartEngine()
{
    static int window = 0;
    RwEngineOpenParams params{&window};
    return RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart();
}

// A test on a started engine; the engine is shut down after it.
class StartedEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override { ResetEngine(); }
};
