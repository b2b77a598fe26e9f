// Transform, light and material caches: each call compares with the value the
// device last got and calls it only on a change.
#include "RwD3D8Transform.h"

#include <cstring>

#include "RwCamera.h"
#include "RwD3D8Driver.h"
#include "RwError.h"
#include "RwMemory.h"

namespace {

// Shared through the pointer RwD3D8GetAmbientColour returns. A change reaches the device only when
// RwD3D8SetSurfaceProperties next builds a material; the alpha here is not used there.
D3DCOLORVALUE gAmbient = {0, 0, 0, 1.0f};

constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
constexpr RwReal kInv255 = 0.003921568859368563f;

// Compares bits, not numbers: 0.0 and -0.0 differ, which costs at most one extra device call.
bool SameWords(const void *a, const void *b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// Caches `m` for `state`, making the block on first use. Without a block the
// call fails before reaching the device, so the cache never disagrees with it.
RwBool SendTransform(RwUInt32 state, const D3DMATRIX &m)
{
    // A reference into the shared table, so the block allocated below is kept for later calls. The
    // state is used as an index unchecked and must lie within the table.
    D3DMATRIX *&slot = gD3D8.transforms[state];
    if (slot == nullptr) {
        slot = (D3DMATRIX *)RwMalloc(sizeof(D3DMATRIX));
        if (slot == nullptr) {
            RwErrorReport(E_RW_NOMEM, (RwUInt32)sizeof(D3DMATRIX));
            return FALSE;
        }
    }
    *slot = m;
    return SUCCEEDED(gD3D8.device->SetTransform((D3DTRANSFORMSTATETYPE)state, &m));
}

bool SameColour(const D3DCOLORVALUE &a, const D3DCOLORVALUE &b) { return SameWords(&a, &b, sizeof a); }

}  // namespace

D3DCOLORVALUE *RwD3D8GetAmbientColour(void) { return &gAmbient; }

// A null matrix stands for identity.
RwBool RwD3D8SetTransform(RwUInt32 state, const D3DMATRIX *matrix)
{
    const D3DMATRIX &m = matrix != nullptr ? *matrix : kIdentity;
    D3DMATRIX *cached = gD3D8.transforms[state];
    // A state with no block yet is sent even when the matrix is identity, since nothing records
    // what the device holds.
    if (cached != nullptr && SameWords(cached, &m, sizeof m)) return TRUE;
    RwBool ok = SendTransform(state, m);
    // The flag may be TRUE only while the cached world matrix is identity. An identity passed by
    // pointer leaves it FALSE, which is merely slower. Without a block nothing was sent, so the
    // flag keeps its value.
    if (state == D3DTS_WORLD && gD3D8.transforms[state] != nullptr) gD3D8.worldIsIdentity = matrix == nullptr;
    return ok;
}

// A state that was never set reads back as identity.
void RwD3D8GetTransform(RwUInt32 state, D3DMATRIX *matrix)
{
    if (matrix == nullptr) return;
    *matrix = gD3D8.transforms[state] != nullptr ? *gD3D8.transforms[state] : kIdentity;
}

RwBool RwD3D8SetTransformWorld(const RwMatrix *matrix)
{
    // The identity flag alone decides here; the elements of a flagged matrix are not read.
    if (matrix == nullptr || (matrix->flags & rwMATRIXINTERNALIDENTITY)) {
        if (gD3D8.worldIsIdentity) return TRUE;
        RwBool ok = SendTransform(D3DTS_WORLD, kIdentity);
        if (gD3D8.transforms[D3DTS_WORLD] != nullptr) gD3D8.worldIsIdentity = TRUE;
        return ok;
    }
    // The fourth column is filled in as 0, 0, 0, 1 and the translation becomes the last row: a pos
    // of (5, 0, 2) gives 5, 0, 2, 1.
    const D3DMATRIX m = {{{matrix->right.x, matrix->right.y, matrix->right.z, 0},
                          {matrix->up.x, matrix->up.y, matrix->up.z, 0},
                          {matrix->at.x, matrix->at.y, matrix->at.z, 0},
                          {matrix->pos.x, matrix->pos.y, matrix->pos.z, 1}}};
    const D3DMATRIX *cached = gD3D8.transforms[D3DTS_WORLD];
    if (!gD3D8.worldIsIdentity && cached != nullptr && SameWords(cached, &m, sizeof m)) return TRUE;
    RwBool ok = SendTransform(D3DTS_WORLD, m);
    if (gD3D8.transforms[D3DTS_WORLD] != nullptr) gD3D8.worldIsIdentity = FALSE;
    return ok;
}

// Compares the whole material, unlike RwD3D8SetSurfaceProperties, but both share the same cached
// copy.
RwBool RwD3D8SetMaterial(const D3DMATERIAL8 *material)
{
    if (SameWords(&gD3D8.material, material, sizeof *material)) return TRUE;
    gD3D8.material = *material;
    return SUCCEEDED(gD3D8.device->SetMaterial(material));
}

RwBool RwD3D8SetSurfaceProperties(const RwRGBA *c, const RwSurfaceProperties *properties, RwBool modulate)
{
    RwReal a = properties->ambient, d = properties->diffuse;
    D3DMATERIAL8 m{};
    // White scales by one, so it shares the path without modulation. The colour is not read when
    // modulate is FALSE.
    if (!modulate || (c->red == 255 && c->green == 255 && c->blue == 255 && c->alpha == 255)) {
        m.Diffuse = {d, d, d, d};
        m.Ambient = a == 1.0f ? D3DCOLORVALUE{gAmbient.r, gAmbient.g, gAmbient.b, 1.0f}
                              : D3DCOLORVALUE{a * gAmbient.r, a * gAmbient.g, a * gAmbient.b, a};
    } else {
        // Folds the step from 0-255 to 0-1 into the factors: red 128 with diffuse 0.5 gives about
        // 0.251.
        RwReal k = d * kInv255, am = a * kInv255;
        m.Diffuse = {c->red * k, c->green * k, c->blue * k, c->alpha * k};
        m.Ambient = {c->red * gAmbient.r * am, c->green * gAmbient.g * am, c->blue * gAmbient.b * am, c->alpha * am};
    }
    if (SameColour(m.Diffuse, gD3D8.material.Diffuse) && SameColour(m.Ambient, gD3D8.material.Ambient)) return TRUE;
    m.Specular = {0, 0, 0, 1.0f};
    m.Emissive = {0, 0, 0, 1.0f};
    m.Power = 0;
    gD3D8.material = m;
    return SUCCEEDED(gD3D8.device->SetMaterial(&m));
}

// Stores and sends without comparing; RwD3D8SetLightIfChanged adds the comparison.
RwBool RwD3D8SetLight(RwInt32 index, const D3DLIGHT8 *light)
{
    if (index < 0 || index >= rwD3D8MAXLIGHTS) return FALSE;
    gD3D8.lights[index] = *light;
    // The count is the highest index set plus one and does not shrink here: setting light 5 when
    // it is 2 makes it 6.
    if (gD3D8.lightCount < index + 1) gD3D8.lightCount = index + 1;
    return SUCCEEDED(gD3D8.device->SetLight((DWORD)index, light));
}

RwBool RwD3D8SetLightIfChanged(RwInt32 index, const D3DLIGHT8 *light)
{
    // An index outside the cached range falls through to RwD3D8SetLight, which refuses it if it is
    // out of bounds.
    if (index >= 0 && index < gD3D8.lightCount && SameWords(&gD3D8.lights[index], light, sizeof *light)) return TRUE;
    return RwD3D8SetLight(index, light);
}

// An index outside the cached range yields a light of all zero bytes.
void RwD3D8GetLight(RwInt32 index, D3DLIGHT8 *light)
{
    if (index >= 0 && index < gD3D8.lightCount) *light = gD3D8.lights[index];
    else std::memset(light, 0, sizeof *light);
}

RwBool RwD3D8EnableLight(RwInt32 index, RwBool enable)
{
    if (index < 0 || index >= rwD3D8MAXLIGHTS) return FALSE;
    // Compared as numbers, so 1 and 2 count as different although both mean enabled.
    if (gD3D8.lightEnabled[index] == enable) return TRUE;
    gD3D8.lightEnabled[index] = enable;
    return SUCCEEDED(gD3D8.device->LightEnable((DWORD)index, enable));
}

// Compares type and diffuse red, green and blue, then just the fields picked for that type.
// Diffuse alpha, specular, ambient, falloff and attenuation play no part.
RwBool RwD3D8LightsEqual(const D3DLIGHT8 *a, const D3DLIGHT8 *b)
{
    auto same = [](const auto &x, const auto &y) { return SameWords(&x, &y, sizeof x); };
    if (!same(a->Type, b->Type) || !same(a->Diffuse.r, b->Diffuse.r) || !same(a->Diffuse.g, b->Diffuse.g) ||
        !same(a->Diffuse.b, b->Diffuse.b))
        return FALSE;
    switch (a->Type) {
    case D3DLIGHT_DIRECTIONAL: return same(a->Direction, b->Direction);
    case D3DLIGHT_POINT: return same(a->Position, b->Position) && same(a->Range, b->Range);
    case D3DLIGHT_SPOT:
        return same(a->Position, b->Position) && same(a->Direction, b->Direction) && same(a->Range, b->Range) &&
               same(a->Theta, b->Theta) && same(a->Phi, b->Phi);
    default: return TRUE;
    }
}

RwBool RwD3D8CameraIsSphereFullyInsideFrustum(const RwCamera *camera, const RwSphere *sphere)
{
    for (const RwFrustumPlane &p : camera->frustumPlanes) {
        const RwVector3 &n = p.plane.normal, &c = sphere->center;
        // Normals point out of the frustum, so inside is negative. With radius 2, a centre at -3
        // passes, -2 touches the plane and still passes, and -1 fails.
        if (n.x * c.x + n.y * c.y + n.z * c.z - p.plane.distance > -sphere->radius) return FALSE;
    }
    return TRUE;
}

RwBool RwD3D8CameraIsBBoxFullyInsideFrustum(const RwCamera *camera, const RwBBox *box)
{
    for (const RwFrustumPlane &p : camera->frustumPlanes) {
        // Picks the corner farthest along the outward normal; if it is inside, the whole box is. A
        // normal of (1, 0, -1) takes sup.x and inf.z. The closest flags must match the signs of
        // the current normals.
        RwVector3 corner{p.closestX ? box->sup.x : box->inf.x, p.closestY ? box->sup.y : box->inf.y,
                         p.closestZ ? box->sup.z : box->inf.z};
        const RwVector3 &n = p.plane.normal;
        RwReal v = n.x * corner.x + n.y * corner.y + n.z * corner.z - p.plane.distance;
        if (v > 0) return FALSE; // zero of either sign counts as inside
    }
    return TRUE;
}

// Treats vectors as rows, so the result applies a first and then b. The flags of dst are left as
// they were.
void RwD3D8MatrixMultiply(RwMatrix *dst, const RwMatrix *a, const RwMatrix *b)
{
    auto row = [b](const RwVector3 &r, RwReal w) {
        return RwVector3{r.x * b->right.x + r.y * b->up.x + r.z * b->at.x + w * b->pos.x,
                         r.x * b->right.y + r.y * b->up.y + r.z * b->at.y + w * b->pos.y,
                         r.x * b->right.z + r.y * b->up.z + r.z * b->at.z + w * b->pos.z};
    };
    // Directions use w = 0 and the position w = 1, so b's translation moves only pos. All four
    // rows are computed before any is stored, which lets dst be a or b.
    RwVector3 right = row(a->right, 0), up = row(a->up, 0), at = row(a->at, 0), pos = row(a->pos, 1);
    dst->right = right;
    dst->up = up;
    dst->at = at;
    dst->pos = pos;
}
