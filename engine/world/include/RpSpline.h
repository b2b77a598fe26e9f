#pragma once
// Splines (engine plugin 0x102): uniform cubic B-spline paths through a list
// of points, open or closed, evaluated from precomputed basis tables, and
// the spline chunk (0xC).
#include "rwcore.h"

#define rwID_SPLINEPLUGIN 0x102
#define rwID_SPLINE 0x0C
#define rpSPLINE 12 // the object type byte
#define rpSPLINENAMELENGTH 32

enum RpSplineType : RwUInt32 {
    rpSPLINETYPEOPENLOOPBSPLINE = 1,
    rpSPLINETYPECLOSEDLOOPBSPLINE = 2,
};

enum RpSplinePathType : RwInt32 {
    rpSPLINEPATHSMOOTH = 10,   // the parameter as given
    rpSPLINEPATHNICEENDS = 11, // eased in and out
};

// Errors private to the plugin (recorded with its id).
enum RpSplineErrorCode : RwInt32 {
    E_RP_SPLINE_BADTYPE = 1,
    E_RP_SPLINE_TABLES = 3,
};

// A header followed by its control points (numCtrlPoints vectors) in one block.
typedef struct RpSpline {
    RwObject tType; // type rpSPLINE; its pointer is reserved
    RwUInt32 numCtrlPoints; // points + 2 (open) or + 3 (closed)
    RwUInt32 nSplineType;   // RpSplineType
    void *reserved;         // freed with the spline when set
    RwVector3 *points;      // the points the spline was made from, a block of its own
    RwChar name[rpSPLINENAMELENGTH]; // zero-terminated when shorter
} RpSpline;

RwBool RpSplinePluginAttach(void);

RpSpline *RpSplineCreate(RwInt32 numPoints, RwInt32 type, const RwVector3 *points);
RwBool RpSplineDestroy(RpSpline *spline);
RpSpline *RpSplineClone(const RpSpline *spline);
RwInt32 RpSplineGetNumControlPoints(const RpSpline *spline);
RwVector3 *RpSplineGetControlPoint(const RpSpline *spline, RwInt32 index, RwVector3 *point);
RpSpline *RpSplineSetControlPoint(RpSpline *spline, RwInt32 index, const RwVector3 *point);
RwVector3 *RpSplineEvaluate(const RpSpline *spline, RwInt32 pathType, RwReal t, RwVector3 *position,
                            RwVector3 *tangent);
RwReal RpSplineFindMatrix(const RpSpline *spline, RwInt32 pathType, RwReal t, const RwVector3 *up, RwMatrix *matrix);
RpSpline *RpSplineBuildControlPoints(RpSpline *spline, const RwVector3 *points);

RwUInt32 RpSplineStreamGetSize(const RpSpline *spline);
RpSpline *RpSplineStreamRead(RwStream *stream);
const RpSpline *RpSplineStreamWrite(const RpSpline *spline, RwStream *stream);
RpSpline *RpSplineLoad(const RwChar *fileName);
RwBool RpSplineSave(const RpSpline *spline, const RwChar *fileName);
