#pragma once
// Identifiers and small records shared by every module of the world library:
// chunk types, module and plugin ids, and the records the modules point at
// one another through.
#include "rwcore.h"

// Chunk types of the world library's streams.
enum RpWorldChunkType : RwUInt32 {
    rwID_MATERIAL = 0x07,
    rwID_MATLIST = 0x08,
    rwID_ATOMICSECT = 0x09,
    rwID_PLANESECT = 0x0A,
    rwID_WORLD = 0x0B,
    rwID_GEOMETRY = 0x0F,
    rwID_CLUMP = 0x10,
    rwID_LIGHT = 0x12,
    rwID_ATOMIC = 0x14,
    rwID_GEOMETRYLIST = 0x1A,
};

// Engine modules and plugins of the world library.
#define rwID_WORLDPLUGIN 2 // the id its own errors are recorded with
#define rwID_RIGHTTORENDER 0x1F
#define rwID_MATERIALMODULE 0x501
#define rwID_MESHMODULE 0x502
#define rwID_GEOMETRYMODULE 0x503
#define rwID_CLUMPMODULE 0x504
#define rwID_LIGHTMODULE 0x505
#define rwID_WORLDMODULE 0x507
#define rwID_WORLDOBJPLUGIN 0x509
#define rwID_SECTORMODULE 0x50A
#define rwID_BINWORLDMODULE 0x50B
#define rwID_BINMESHPLUGIN 0x50E
#define rwID_NATIVEDATAPLUGIN 0x510

// Errors private to the world library (recorded with its id).
enum RpWorldErrorCode : RwInt32 {
    E_RP_WORLD_CLUMPINWORLD = 3,
    E_RP_WORLD_CLUMPNOTINWORLD = 4,
    E_RP_WORLD_ATOMICNOFRAME = 5,
};

typedef struct RwRGBAReal {
    RwReal red, green, blue, alpha;
} RwRGBAReal;

typedef struct RwTexCoords {
    RwReal u, v;
} RwTexCoords;

struct RpMaterial;
struct RpMeshHeader;
struct RpGeometry;
struct RpAtomic;
struct RpClump;
struct RpLight;
struct RpWorld;
struct RpWorldSector;
struct RpSectorTie;

// Format flags shared by worlds and geometries.
enum RpGeometryFlag : RwUInt32 {
    rpGEOMETRYTRISTRIP = 0x01,
    rpGEOMETRYPOSITIONS = 0x02,
    rpGEOMETRYTEXTURED = 0x04,
    rpGEOMETRYPRELIT = 0x08,
    rpGEOMETRYNORMALS = 0x10,
    rpGEOMETRYLIGHT = 0x20,
    rpGEOMETRYMODULATEMATERIALCOLOR = 0x40,
    rpGEOMETRYTEXTURED2 = 0x80,
};
#define rpWORLDTRISTRIP rpGEOMETRYTRISTRIP
#define rpWORLDTEXTURED rpGEOMETRYTEXTURED
#define rpWORLDPRELIT rpGEOMETRYPRELIT
#define rpWORLDNORMALS rpGEOMETRYNORMALS
#define rpWORLDLIGHT rpGEOMETRYLIGHT
#define rpWORLDMODULATEMATERIALCOLOR rpGEOMETRYMODULATEMATERIALCOLOR
#define rpWORLDTEXTURED2 rpGEOMETRYTEXTURED2

// The number of texture-coordinate sets a format word asks for: bits 16-23
// when set, else what bits 7 and 2 say.
inline RwInt32 RpFormatNumTexCoordSets(RwUInt32 format)
{
    RwInt32 n = (RwInt32)((format >> 16) & 0xFF);
    if (n != 0) return n;
    return (format & rpGEOMETRYTEXTURED2) ? 2 : (format & rpGEOMETRYTEXTURED) ? 1 : 0;
}
// Records keep at most this many texture-coordinate sets.
#define rpMAXTEXCOORDSETS 2
