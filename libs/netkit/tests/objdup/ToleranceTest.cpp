// Update error tolerance and update contexts.
#include <gtest/gtest.h>

#include <cmath>

#include "Network/QualityFactor.h"
#include "ObjDup/DataSet.h"
#include "ObjDup/ErrorToleranceFunction.h"
#include "ObjDup/ObjDupErrors.h"
#include "ObjDup/Observer.h"
#include "ObjDup/UpdateContextMap.h"

using namespace netkit;

namespace {

// The tolerance a + b d + c d^2 capped at m, as the formula gives it.
double Reference(double a, double b, double c, double m, double d)
{
    const double t = a + b * d + c * d * d;
    // A negative cap means no cap at all: the uncapped quadratic row passes -1, and at distance 50
    // it gives 0.5 + 5 + 75 = 80.5.
    return m < 0 ? t : std::min(t, m);
}

// Each row configures a function through one of three setters. The row is then turned into plain
// coefficients for Reference, so the helpers are checked against the same formula as Set.
TEST(ErrorToleranceTest, TolerancesFollowTheFormula)
{
    struct Case {
        const char* szName;
        double a, b, c, m;  // Set(a, b, c, m) or, through the helpers, the equivalent
        int iHelper;        // 0 Set, 1 SetLinear(a, b, c), 2 SetQuadratic(a, b, c)
    };
    const Case cases[] = {
        {"constant", 2.5, 0, 0, -1, 0},
        {"linear capped", 1, 0.2, 0, 3, 0},
        {"quadratic uncapped", 0.5, 0.1, 0.03, -1, 0},
        {"linear helper 1..3 over 10", 1, 3, 10, 0, 1},
        {"quadratic helper 0..4 over 2", 0, 4, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        ErrorToleranceFunction f;
        double a = c.a, b = c.b, q = c.c, m = c.m;
        if (c.iHelper == 0) f.Set(a, b, q, m);
        if (c.iHelper == 1) {
            ASSERT_TRUE(f.SetLinear(c.a, c.b, c.c));
            // The helper takes start, end and the distance at which the end is reached. Here 1, 3,
            // 10 becomes slope (3 - 1) / 10 = 0.2 with the cap at 3.
            a = c.a, b = (c.b - c.a) / c.c, q = 0, m = c.b;
        }
        if (c.iHelper == 2) {
            ASSERT_TRUE(f.SetQuadratic(c.a, c.b, c.c));
            // The growth is spread over the squared distance: 0, 4, 2 becomes 4 / 4 = 1 per unit
            // squared, so distance 0.5 gives 0.25 and distance 2 reaches the cap.
            a = c.a, b = 0, q = (c.b - c.a) / (c.c * c.c), m = c.b;
        }
        for (double d : {0.0, 0.5, 1.0, 2.0, 5.0, 10.0, 50.0}) {
            const double expected = Reference(a, b, q, m, d);
            EXPECT_NEAR(f.GetTolerance(d), expected, 1e-9) << d;
            EXPECT_NEAR(f.GetSquaredTolerance(d, nullptr), expected * expected, 1e-9) << d;
            // A quality of 0.5 doubles the distance.
            QualityFactor oHalf(0.5);
            EXPECT_NEAR(f.GetSquaredTolerance(d / 2, &oHalf), expected * expected, 1e-9) << d;
        }
    }
    ErrorToleranceFunction oLinear;
    ASSERT_TRUE(oLinear.SetLinear(1, 3, 10));
    // 1 + 0.2 * 5 = 2; at 50 the line would give 11, so the cap of 3 answers.
    EXPECT_NEAR(oLinear.GetTolerance(5), 2.0, 1e-12);
    EXPECT_NEAR(oLinear.GetTolerance(50), 3.0, 1e-12);
    // The squared tolerance of a linear one is quadratic; a constant's is not.
    EXPECT_TRUE(oLinear.IsBeyondLinear());
    ErrorToleranceFunction oConstant;
    oConstant.SetConstant(2);
    EXPECT_FALSE(oConstant.IsBeyondLinear());
    ErrorToleranceFunction oQuadratic;
    ASSERT_TRUE(oQuadratic.SetQuadratic(0, 4, 2));
    EXPECT_NEAR(oQuadratic.GetTolerance(1), 1.0, 1e-12);
    EXPECT_TRUE(oQuadratic.IsBeyondLinear());
}

TEST(ErrorToleranceTest, DefaultsAndRefusals)
{
    ErrorToleranceFunction f;
    // A function that was never set tolerates no error at any distance.
    for (double d : {0.0, 3.0, 1e6}) EXPECT_EQ(f.GetTolerance(d), 0.0);
    ASSERT_TRUE(f.SetLinear(2, 4, 4));
    f.SetDefaultDistance(2);
    // The unknown distance is replaced by the default of 2: 2 + 0.5 * 2 = 3.
    EXPECT_NEAR(f.GetTolerance(UNKNOWN_DISTANCE), 3.0, 1e-12);
    // An end below the start, a zero distance and a negative distance are each refused.
    for (auto [x0, x1, t] : {std::tuple{3.0, 1.0, 5.0}, std::tuple{1.0, 3.0, 0.0}, std::tuple{1.0, 3.0, -2.0}}) {
        EXPECT_FALSE(f.SetLinear(x0, x1, t));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_OBJDUP_INVALID_PARAMETER);
        EXPECT_FALSE(f.SetQuadratic(x0, x1, t));
    }
    // The refused calls must leave the earlier setting in place: 2 + 0.5 * 4 = 4.
    EXPECT_NEAR(f.GetTolerance(4), 4.0, 1e-12);
    // The error is passed squared, so a tolerance of 4 admits exactly 16 and nothing above it.
    EXPECT_TRUE(DataSet::IsErrorTolerated(f, 4, 16.0));
    EXPECT_FALSE(DataSet::IsErrorTolerated(f, 4, 16.5));
}

TEST(UpdateContextMapTest, KeysAreHandleAndWord)
{
    UpdateContextMap oMap;
    int a = 0, b = 0;
    EXPECT_EQ(oMap.Get(DOHandle(7), 1), nullptr);
    oMap.Set(DOHandle(7), 1, &a);
    oMap.Set(DOHandle(7), 2, &b);
    EXPECT_EQ(oMap.Get(DOHandle(7), 1), &a);
    EXPECT_EQ(oMap.Get(DOHandle(7), 2), &b);
    // Setting an existing key replaces its context and adds no entry, which the final size of 1
    // relies on.
    oMap.Set(DOHandle(7), 1, &b);
    EXPECT_EQ(oMap.Get(DOHandle(7), 1), &b);
    oMap.Remove(DOHandle(7), 1);
    EXPECT_EQ(oMap.Get(DOHandle(7), 1), nullptr);
    EXPECT_EQ(oMap.GetSize(), 1u);
}

TEST(ObserverTest, RegistrationIsAnsweredWithOrWithoutTheWord)
{
    Observer oObserver;
    uint32_t ulWord = 0;
    EXPECT_FALSE(oObserver.GetObserver(&ulWord));
    oObserver.Register(0x1C00005);
    // The word is optional: a null pointer just asks whether anyone is registered.
    EXPECT_TRUE(oObserver.GetObserver(nullptr));
    EXPECT_TRUE(oObserver.GetObserver(&ulWord));
    EXPECT_EQ(ulWord, 0x1C00005u);
    oObserver.Unregister();
    EXPECT_FALSE(oObserver.GetObserver(nullptr));
}

}  // namespace
