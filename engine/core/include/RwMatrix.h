/*
 * Declares an affine matrix record, the operations that build, combine, invert and apply it, and
 * the vector and square root helpers beside them. Operations that write a matrix take it first and
 * return a matrix pointer. The product and transform routines also have pointers in the module
 * data, so a routine stored there must match the shared signature.
 */
#pragma once
// Affine matrices (row vectors: a point maps to x*right + y*up + z*at + pos),
// vectors, and the table-driven square roots every length rests on.
#include "RwTypes.h"

// Orthonormal is both low bits together, 0x1 | 0x2 = 0x3, so mask with 0x3 and compare with 0x3; a
// nonzero test would also accept a matrix that is only normal. The identity's 0x20003 has all
// three bits set.
enum RwMatrixFlag : RwUInt32 {
    rwMATRIXTYPENORMAL = 0x1,
    rwMATRIXTYPEORTHOGONAL = 0x2,
    rwMATRIXTYPEORTHONORMAL = 0x3,
    rwMATRIXINTERNALIDENTITY = 0x20000,
};

// The order matters: with row vectors the left factor of a product acts first. Moving by (1,0,0)
// and then scaling by 2 takes the origin to (2,0,0); scaling first takes it to (1,0,0).
enum RwOpCombineType : RwInt32 {
    rwCOMBINEREPLACE = 0,
    rwCOMBINEPRECONCAT = 1,
    rwCOMBINEPOSTCONCAT = 2,
};

// One 32-bit word follows each vector, which keeps the four rows evenly spaced. Writing a row
// directly leaves flags unchanged, so they may then claim a property the rows have lost.
typedef struct RwMatrix {
    RwVector3 right;
    RwUInt32 flags;
    RwVector3 up;
    RwUInt32 pad1;
    RwVector3 at;
    RwUInt32 pad2;
    RwVector3 pos;
    RwUInt32 pad3;
} RwMatrix;

typedef RwMatrix *(*RwMatrixMultiplyFunction)(RwMatrix *dst, const RwMatrix *a, const RwMatrix *b);
// Points and vectors share this type, so the compiler cannot catch the two slots being swapped.
typedef RwVector3 *(*RwVectorTransformFunction)(RwVector3 *dst, const RwVector3 *src, RwInt32 count,
                                                const RwMatrix *matrix);

typedef struct RwMatrixModuleData {
    struct RwFreeList *freeList;
    RwUInt32 shortcutFlags;
    RwMatrixMultiplyFunction multiply;
} RwMatrixModuleData;

typedef struct RwVectorModuleData {
    RwUInt32 *sqrtTable;
    RwUInt32 *invSqrtTable;
    RwVectorTransformFunction transformPoints;
    RwVectorTransformFunction transformVectors;
} RwVectorModuleData;

#define rwMATRIXMODULESIZE ((RwInt32)sizeof(RwMatrixModuleData))
#define rwVECTORMODULESIZE ((RwInt32)sizeof(RwVectorModuleData))

RwMatrix *RwMatrixCreate(void);
RwBool RwMatrixDestroy(RwMatrix *matrix);
RwMatrix *RwMatrixMultiply(RwMatrix *dst, const RwMatrix *a, const RwMatrix *b);
RwMatrix *RwMatrixInvert(RwMatrix *dst, const RwMatrix *src);
RwMatrix *RwMatrixOrthoNormalize(RwMatrix *dst, const RwMatrix *src);
RwMatrix *RwMatrixRotate(RwMatrix *matrix, const RwVector3 *axis, RwReal angle, RwOpCombineType op);
// Takes 1 - cos and sine instead of the angle: a quarter turn is 1 and 1, a half turn 2 and 0.
RwMatrix *RwMatrixRotateUnitAxis(RwMatrix *matrix, const RwVector3 *unitAxis, RwReal oneMinusCos,
                                 RwReal sine, RwOpCombineType op);
RwMatrix *RwMatrixScale(RwMatrix *matrix, const RwVector3 *scale, RwOpCombineType op);
RwMatrix *RwMatrixTranslate(RwMatrix *matrix, const RwVector3 *translation, RwOpCombineType op);
RwMatrix *RwMatrixTransform(RwMatrix *matrix, const RwMatrix *transform, RwOpCombineType op);
const RwMatrix *RwMatrixQueryRotation(const RwMatrix *matrix, RwVector3 *unitAxis, RwReal *angle,
                                      RwVector3 *center);
RwMatrix *RwMatrixUpdateFlags(RwMatrix *matrix, RwReal tolerance);
RwMatrix *RwMatrixMarkModified(RwMatrix *matrix);
RwReal RwMatrixDeterminant(const RwMatrix *matrix);
RwBool RwMatrixSetShortcutFlags(RwUInt32 flags);
RwBool RwMatrixSetProductFunction(RwMatrixMultiplyFunction multiply);
// Sets the identity with its flags 0x20003.
RwMatrix *RwMatrixSetIdentity(RwMatrix *matrix);

RwReal RwSqrt(RwReal x);
RwReal RwInvSqrt(RwReal x);
RwReal RwVector3Length(const RwVector3 *v);
RwReal RwVector2Length(const RwVector2 *v);
RwReal RwVector3Normalize(RwVector3 *dst, const RwVector3 *src);
RwReal RwVector2Normalize(RwVector2 *dst, const RwVector2 *src);
RwReal RwVector3NormalizeUnchecked(RwVector3 *dst, const RwVector3 *src);
RwVector3 *RwVector3TransformPoints(RwVector3 *dst, const RwVector3 *src, RwInt32 count,
                                    const RwMatrix *matrix);
RwVector3 *RwVector3TransformVectors(RwVector3 *dst, const RwVector3 *src, RwInt32 count,
                                     const RwMatrix *matrix);
RwChar RwHexDigit(RwInt32 value);

void *RwVectorModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwVectorModuleClose(void *instance, RwInt32 offset, RwInt32 size);
void *RwMatrixModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwMatrixModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RwVectorModuleGetOpenCount(void);
RwInt32 RwMatrixModuleGetOpenCount(void);
