// Direct3D fixed-function state, transforms and draws on OpenGL (lit vertices
// in GlLighting.cpp).
#include "Formats.h"
#include "GlDevice.h"

#include <algorithm>
#include <cstring>

namespace d3d8 {

namespace {

// Direct3D passes float states as the bits of a DWORD, so 0x3F800000 means 1.0. Copying the bytes
// keeps the bits, where a cast would convert the integer's value.
float asFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Unpacks ARGB into the red, green, blue, alpha order of GL: 0xFF800000 becomes (0.502, 0, 0, 1).
void colourOf(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

GLenum compare(DWORD f) {
    // Indexed by the Direct3D comparison number, 1 (never) to 8 (always). Slot 0 only fills the
    // gap; larger numbers never reach the table.
    static const GLenum table[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL,
                                   GL_LEQUAL,  GL_GREATER,  GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? table[f] : GL_ALWAYS;
}

GLenum blendFactor(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum stencilOp(DWORD op) {
    // Direct3D's saturating steps, 4 and 5, are GL's plain GL_INCR and GL_DECR, which clamp; its
    // plain steps, 7 and 8, wrap around and need the _WRAP forms.
    static const GLenum table[] = {GL_KEEP, GL_KEEP,    GL_ZERO,   GL_REPLACE, GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op <= 8 ? table[op] : GL_KEEP;
}

GLenum addressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    // Clamping to the edge keeps the border colour out of the filter; only the border mode lets it
    // in.
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum primitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
    }
}

void setFog(DWORD mode) {
    glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
}

// Where each element of a flexible vertex format lies in a vertex.
struct VertexLayout {
    // Offsets are in bytes from the start of the vertex, and -1 means that the format has no such
    // element.
    int position = 0;
    int positionFloats = 3;
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};
    int size = 0;
};

// Walks the elements in the fixed order of a flexible vertex format, adding up sizes as it goes.
// XYZ, normal and one texture set of two floats give normal 12, texture 24, size 32. The if order
// below is the memory order, so it must not be rearranged.
VertexLayout layoutOf(DWORD fvf) {
    VertexLayout l;
    int offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW: offset = 16, l.positionFloats = 4; break;
    // Blended positions count from 6 in steps of 2, each adding one float: the value 8 gives (8 -
    // 6) / 2 + 1 = 2 extra floats, 20 bytes in all.
    default: offset = 12 + 4 * int(((fvf & D3DFVF_POSITION_MASK) - 6) / 2 + 1); break; // blend weights follow
    }
    if (fvf & D3DFVF_NORMAL) l.normal = offset, offset += 12;
    if (fvf & D3DFVF_PSIZE) l.pointSize = offset, offset += 4;
    if (fvf & D3DFVF_DIFFUSE) l.diffuse = offset, offset += 4;
    if (fvf & D3DFVF_SPECULAR) l.specular = offset, offset += 4;
    l.texCount = int(std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
    for (int i = 0; i < l.texCount; ++i) {
        static const int sizes[4] = {2, 3, 4, 1};
        l.texOffset[i] = offset;
        // Two bits for each set, from bit 16 on, and their code is not the count itself: 0 stands
        // for two floats, 3 for one.
        l.texSize[i] = sizes[(fvf >> (16 + 2 * i)) & 3];
        offset += 4 * l.texSize[i];
    }
    l.size = offset;
    return l;
}

struct CombineArg {
    GLenum source;
    GLenum operand;
};

// Turns one Direct3D stage argument into a GL source and operand. GL_TEXTURE is only a placeholder
// here, which combiner replaces with the source it was given.
CombineArg combineArg(DWORD arg, DWORD stage, bool alpha) {
    GLenum source;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    case D3DTA_CURRENT:
    // Nothing comes before stage 0, so its current colour is the vertex colour.
    case D3DTA_TEMP: source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS; break;
    default: source = GL_PRIMARY_COLOR; break; // diffuse, and specular as its nearest
    }
    bool complement = arg & D3DTA_COMPLEMENT;
    // The alpha combiner accepts alpha operands only, so there the alpha form is used whether or
    // not the argument asks for replication.
    bool replicate = alpha || (arg & D3DTA_ALPHAREPLICATE);
    GLenum operand = replicate ? (complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA)
                               : (complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
    return {source, operand};
}

// One half (colour or alpha) of a stage as a GL combiner; `texture` is the
// source that stands for the stage's texture.
Combiner combiner(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2, DWORD stage, bool alpha, bool modulateAdd,
                  GLenum texture) {
    // Slots 0 and 1 start as arg1 and arg2, which suits the two-argument modes. Slot 2 is read
    // only by the three-argument modes, which set it below; for the others it just needs a valid
    // value.
    CombineArg args[3] = {combineArg(arg1, stage, alpha), combineArg(arg2, stage, alpha),
                          combineArg(D3DTA_CURRENT, stage, true)};
    GLenum mode = GL_MODULATE;
    float scale = 1.0f;
    switch (op) {
    case D3DTOP_DISABLE: // alpha only: the alpha carries on unchanged
        mode = GL_REPLACE, args[0] = combineArg(D3DTA_CURRENT, stage, alpha);
        break;
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
    case D3DTOP_SELECTARG2: mode = GL_REPLACE, args[0] = args[1]; break;
    case D3DTOP_MODULATE4X: scale = 4.0f, mode = GL_MODULATE; break;
    case D3DTOP_MODULATE2X: scale = 2.0f, mode = GL_MODULATE; break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH: mode = GL_ADD; break;
    case D3DTOP_ADDSIGNED2X: scale = 2.0f, mode = GL_ADD_SIGNED; break;
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    // GL_INTERPOLATE computes slot 0 * slot 2 + slot 1 * (1 - slot 2), so the weight belongs in
    // slot 2. With a diffuse alpha of 0.25 the result is a quarter arg1 and three quarters arg2.
    case D3DTOP_BLENDDIFFUSEALPHA: mode = GL_INTERPOLATE, args[2] = {GL_PRIMARY_COLOR, GL_SRC_ALPHA}; break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: mode = GL_INTERPOLATE, args[2] = {GL_TEXTURE, GL_SRC_ALPHA}; break;
    case D3DTOP_BLENDFACTORALPHA: mode = GL_INTERPOLATE, args[2] = {GL_CONSTANT, GL_SRC_ALPHA}; break;
    case D3DTOP_BLENDCURRENTALPHA:
        mode = GL_INTERPOLATE, args[2] = {stage == 0 ? GLenum(GL_PRIMARY_COLOR) : GLenum(GL_PREVIOUS), GL_SRC_ALPHA};
        break;
    // GL_DOT3_RGBA is a mode of the colour combiner alone and writes its result to alpha as well;
    // the alpha half gets a mode that is valid there.
    case D3DTOP_DOTPRODUCT3: mode = alpha ? GL_MODULATE : GL_DOT3_RGBA; break;
    case D3DTOP_MULTIPLYADD: // arg0 + arg1 * arg2
        if (modulateAdd) {
            // This mode computes slot 0 * slot 2 + slot 1, so arg2 moves to slot 2 and arg0 takes
            // slot 1 as the addend. Slot 1 has to be copied before it is overwritten.
            mode = GL_MODULATE_ADD_ATI;
            args[2] = args[1];
            args[1] = combineArg(arg0, stage, alpha);
        } else {
            mode = GL_MODULATE;
        }
        break;
    case D3DTOP_LERP: // arg0 * arg1 + (1 - arg0) * arg2
        // Here arg0 is the weight, which is slot 2 of GL_INTERPOLATE; arg1 and arg2 already stand
        // where they should.
        mode = GL_INTERPOLATE, args[2] = combineArg(arg0, stage, alpha);
        break;
    default: break;
    }
    Combiner c;
    c.mode = GLint(mode);
    for (int i = 0; i < 3; ++i) {
        c.source[i] = GLint(args[i].source == GL_TEXTURE ? texture : args[i].source);
        c.operand[i] = GLint(args[i].operand);
    }
    c.scale = scale;
    return c;
}

// Sets the active unit's colour or alpha combiner where it differs from `had`.
void setCombiner(const Combiner& c, const Combiner* had, bool alpha) {
    // The GL names for the three slots, chosen by which half is being set.
    const GLenum srcName[3] = {GLenum(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB), GLenum(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                               GLenum(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum opName[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                              GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                              GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    // A null `had` means the unit was never set up, and everything is sent. Otherwise `had` must
    // be exactly what the unit holds, or a needed change would be skipped.
    if (!had || had->mode != c.mode) glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, c.mode);
    for (int i = 0; i < 3; ++i) {
        if (!had || had->source[i] != c.source[i]) glTexEnvi(GL_TEXTURE_ENV, srcName[i], c.source[i]);
        if (!had || had->operand[i] != c.operand[i]) glTexEnvi(GL_TEXTURE_ENV, opName[i], c.operand[i]);
    }
    if (!had || had->scale != c.scale) glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, c.scale);
}

// Whether the stage reads the texture factor (the unit's constant colour).
bool readsFactor(const DWORD* s) {
    if (s[D3DTSS_COLOROP] == D3DTOP_BLENDFACTORALPHA || s[D3DTSS_ALPHAOP] == D3DTOP_BLENDFACTORALPHA) return true;
    for (auto arg : {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1,
                     D3DTSS_ALPHAARG2})
        if ((s[arg] & D3DTA_SELECTMASK) == D3DTA_TFACTOR) return true;
    return false;
}

// Whether alpha value 1 passes the alpha test against this reference.
bool onePasses(DWORD function, DWORD reference) {
    // The reference counts in its low 8 bits, and alpha 1 is 0xFF on that scale. So "greater"
    // passes for any reference but 0xFF, and "less or equal" only for 0xFF; "greater or equal" and
    // "always" pass for each.
    const DWORD ref = reference & 0xFF;
    switch (function) {
    case D3DCMP_NEVER:
    case D3DCMP_LESS: return false;
    case D3DCMP_EQUAL:
    case D3DCMP_LESSEQUAL: return ref == 0xFF;
    case D3DCMP_GREATER:
    case D3DCMP_NOTEQUAL: return ref != 0xFF;
    default: return true;
    }
}

// A stage argument that names what the stage receives, unchanged: the
// previous stage's output (the diffuse colour at the first stage).
bool passedOn(DWORD arg, DWORD stage) {
    // A complemented or replicated argument is altered on its way, so it does not count as
    // unchanged.
    if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
    const DWORD select = arg & D3DTA_SELECTMASK;
    return select == D3DTA_CURRENT || (stage == 0 && select == D3DTA_DIFFUSE);
}

bool passesOn(DWORD op, DWORD arg1, DWORD arg2, DWORD stage) {
    return (op == D3DTOP_SELECTARG1 && passedOn(arg1, stage)) || (op == D3DTOP_SELECTARG2 && passedOn(arg2, stage));
}

// A stage that hands on what it receives needs no texture unit: a disabled
// GL unit passes its input through and later units still apply.
bool passThrough(const DWORD* s, DWORD stage) {
    // Both halves must hand on their input. A disabled alpha operation does so by itself, while
    // the colour half needs a select operation naming the current colour.
    return passesOn(s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2], stage) &&
           (s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ||
            passesOn(s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2], stage));
}

void loadD3DMatrix(const D3DMATRIX& m) {
    // A row-vector matrix read column by column is the column-vector one.
    glLoadMatrixf(&m.m[0][0]);
}

} // namespace

// Follows the alpha through the stages as the combiners would and answers true only where it must
// be 1 for each pixel. Unknown cases answer false, which merely leaves blending and the test on.
// It asks about the textures' texels, so applyStates calls it after applyTextureStages.
bool GlDevice::alphaIsOne(DWORD fvf, bool lit, bool vertexAlphaOne) const {
    const auto& rs = renderStates_;
    // Without a diffuse element the vertex colour is white, as draw sets it, so its alpha is 1.
    bool diffuse = !(fvf & D3DFVF_DIFFUSE) || vertexAlphaOne;
    if (lit) {
        // Lit vertices take their alpha from the diffuse source alone, as the lighting shader
        // does. A specular vertex colour is not scanned and therefore counts as unknown.
        const DWORD source = rs[D3DRS_COLORVERTEX] ? rs[D3DRS_DIFFUSEMATERIALSOURCE] : D3DMCS_MATERIAL;
        diffuse = source == D3DMCS_COLOR1 && (fvf & D3DFVF_DIFFUSE)    ? vertexAlphaOne
                  : source == D3DMCS_COLOR2 && (fvf & D3DFVF_SPECULAR) ? false
                                                                       : material_.Diffuse.a >= 1.0f;
    }
    bool current = diffuse;
    for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES && stage < caps_.MaxTextureBlendStages; ++stage) {
        const auto& s = stageStates_[stage];
        if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        auto one = [&](DWORD arg) {
            // The complement of 1 is 0, and the complement of an unknown alpha is still unknown.
            if (arg & D3DTA_COMPLEMENT) return false;
            switch (arg & D3DTA_SELECTMASK) {
            // A stage without a texture reads white, so its alpha is 1.
            case D3DTA_TEXTURE: return !textures_[stage] || opaque(*textures_[stage]);
            case D3DTA_TFACTOR: return (rs[D3DRS_TEXTUREFACTOR] >> 24) == 0xFF;
            case D3DTA_CURRENT:
            case D3DTA_TEMP: return current;
            default: return diffuse; // the specular colour is taken as the diffuse one
            }
        };
        const DWORD arg1 = s[D3DTSS_ALPHAARG1], arg2 = s[D3DTSS_ALPHAARG2];
        switch (s[D3DTSS_ALPHAOP]) {
        // Leaves the switch, not the loop: the alpha carries on and later stages still apply.
        case D3DTOP_DISABLE: break;
        case D3DTOP_SELECTARG1: current = one(arg1); break;
        case D3DTOP_SELECTARG2: current = one(arg2); break;
        // 1 * 1 stays 1, and the 2x and 4x forms are clamped back to it.
        case D3DTOP_MODULATE:
        case D3DTOP_MODULATE2X:
        case D3DTOP_MODULATE4X: current = one(arg1) && one(arg2); break;
        case D3DTOP_ADD: current = one(arg1) || one(arg2); break; // clamped
        default: current = false; break;
        }
    }
    return current;
}

// Brings the GL state in line with the render states for one draw. The lighting program comes
// first, as its result decides `lit`; textures follow, since alphaIsOne needs them; then the
// per-pixel states and last the matrices. The render states are sent anew each time, while texture
// units and matrices are compared with what was last loaded.
void GlDevice::applyStates(DWORD fvf, bool vertexAlphaOne) {
    const auto& rs = renderStates_;
    const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const bool hasDepth = depthStencil_ != nullptr;
    // Lit vertices get their colours from the lighting shader, which also
    // does what the fixed-function vertex stage would; the rest is fixed-function.
    const bool lit = rs[D3DRS_LIGHTING] && !pretransformed && useLighting(fvf);
    // A program left over from an earlier lit draw would otherwise go on transforming these
    // vertices.
    if (!lit) glUseProgram(0);
    // Textures are brought up to date first: what their texels' alpha is decides below.
    applyTextureStages();

    if (hasDepth && rs[D3DRS_ZENABLE]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(compare(rs[D3DRS_ZFUNC]));
    } else {
        // With its depth test off GL writes no depth either, whatever the mask says; depthWritten
        // below counts on this.
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (rs[D3DRS_ZBIAS]) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // A negative offset pulls the surface towards the viewer, so a higher bias wins over
        // coplanar geometry.
        glPolygonOffset(0.0f, -float(rs[D3DRS_ZBIAS]));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Blending by source alpha and the alpha test cost every pixel: where the
    // alpha is 1 throughout they change nothing and are left off.
    const bool alphaOne = (rs[D3DRS_ALPHABLENDENABLE] || rs[D3DRS_ALPHATESTENABLE]) && alphaIsOne(fvf, lit, vertexAlphaOne);
    // Blending is dropped when its result is the source itself: ONE with ZERO by definition, and
    // source alpha with its inverse when alpha is 1, as source * 1 + destination * 0.
    const DWORD source = rs[D3DRS_SRCBLEND], dest = rs[D3DRS_DESTBLEND];
    const bool replaces = rs[D3DRS_BLENDOP] <= 1 /* add */ &&
                          ((source == D3DBLEND_ONE && dest == D3DBLEND_ZERO) ||
                           (alphaOne && source == D3DBLEND_SRCALPHA && dest == D3DBLEND_INVSRCALPHA));
    if (rs[D3DRS_ALPHABLENDENABLE] && !replaces) {
        glEnable(GL_BLEND);
        glBlendFunc(blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND]));
        static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                     GL_MAX};
        // Indexed by the Direct3D operation number, 1 (add) to 5 (max). Slot 0 and numbers beyond
        // the table also add, in step with the <= 1 tests around it.
        glBlendEquation(rs[D3DRS_BLENDOP] <= 5 ? ops[rs[D3DRS_BLENDOP]] : GL_FUNC_ADD);
    } else {
        glDisable(GL_BLEND);
    }
    // Blended by source alpha, a fragment of alpha 0 leaves its pixel as it
    // was; a test dropping only those changes nothing where they would leave
    // no other trace (depth written, stencil). Without it GL tests depth
    // before shading.
    const bool depthWritten = hasDepth && rs[D3DRS_ZENABLE] && rs[D3DRS_ZWRITEENABLE];
    // Stencil operations run for fragments that blend to nothing as well, so with stencil on the
    // alpha test has to stay.
    const bool stencilUsed = hasDepth && rs[D3DRS_STENCILENABLE];
    const bool zeroLeavesNoTrace = rs[D3DRS_ALPHABLENDENABLE] && !replaces && rs[D3DRS_BLENDOP] <= 1 &&
                                   source == D3DBLEND_SRCALPHA && dest == D3DBLEND_INVSRCALPHA && !depthWritten &&
                                   !stencilUsed;
    // With reference 0, both "greater" and "not equal" reject alpha 0 and nothing else.
    const bool dropsOnlyZero = (rs[D3DRS_ALPHAFUNC] == D3DCMP_GREATER || rs[D3DRS_ALPHAFUNC] == D3DCMP_NOTEQUAL) &&
                               (rs[D3DRS_ALPHAREF] & 0xFF) == 0;
    if (rs[D3DRS_ALPHATESTENABLE] && !(alphaOne && onePasses(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF])) &&
        !(zeroLeavesNoTrace && dropsOnlyZero)) {
        glEnable(GL_ALPHA_TEST);
        // The 8-bit reference becomes GL's 0 to 1 range: 128 gives 0.502.
        glAlphaFunc(compare(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }

    if (hasDepth && rs[D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(compare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
        // GL takes the stencil failure first, then the depth failure, then the pass, in the order
        // given here.
        glStencilOp(stencilOp(rs[D3DRS_STENCILFAIL]), stencilOp(rs[D3DRS_STENCILZFAIL]),
                    stencilOp(rs[D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    // Clockwise on a Direct3D screen (rows downwards) is counter-clockwise in
    // GL window space; drawing into a texture flips rows once more.
    DWORD cull = rs[D3DRS_CULLMODE];
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // The != swaps the culled side when flipY_ is set, because mirroring the rows reverses
        // each triangle's winding.
        bool cullBack = (cull == D3DCULL_CW) != flipY_;
        glCullFace(cullBack ? GL_BACK : GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                     : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                               : GL_FILL);
    DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    // The mask's bits from the lowest up are red, green, blue and alpha, the order of glColorMask:
    // 7 writes colour and leaves alpha alone.
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    if (rs[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    // The size is a float held as bits, and anything below one pixel is raised to 1, as GL rejects
    // a size of 0.
    glPointSize(std::max(1.0f, asFloat(rs[D3DRS_POINTSIZE])));

    // Fog: table fog is per pixel by depth; vertex fog is taken the same way,
    // screen-space vertices carry their own and get none here.
    DWORD fogMode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    if (rs[D3DRS_FOGENABLE] && fogMode != D3DFOG_NONE && !pretransformed) {
        glEnable(GL_FOG);
        setFog(fogMode);
        glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
        glFogf(GL_FOG_START, asFloat(rs[D3DRS_FOGSTART]));
        glFogf(GL_FOG_END, asFloat(rs[D3DRS_FOGEND]));
        glFogf(GL_FOG_DENSITY, asFloat(rs[D3DRS_FOGDENSITY]));
        float c[4];
        colourOf(rs[D3DRS_FOGCOLOR], c);
        glFogfv(GL_FOG_COLOR, c);
    } else {
        glDisable(GL_FOG);
    }

    if (rs[D3DRS_NORMALIZENORMALS])
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    // The specular colour is added after texturing.
    if (rs[D3DRS_SPECULARENABLE] && (lit || (fvf & D3DFVF_SPECULAR)))
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);

    // Collects everything loadMatrices reads. For pretransformed vertices the transforms are left
    // out, so changing them causes no reload between such draws.
    Matrices m;
    m.pretransformed = pretransformed;
    m.flipY = flipY_;
    m.viewport = viewport_;
    if (!pretransformed) {
        auto p = transforms_.find(D3DTS_PROJECTION);
        if (p != transforms_.end()) m.hasProjection = true, m.projection = p->second;
        auto view = transforms_.find(D3DTS_VIEW);
        m.view = view == transforms_.end() ? identityMatrix() : view->second;
        auto world = transforms_.find(D3DTS_WORLD);
        if (world != transforms_.end()) m.hasWorld = true, m.world = world->second;
    }
    // Code that changes GL's projection or model-view matrix by other means has to restore it or
    // clear loadedMatrices_, or a needed load is skipped here.
    if (!loadedMatrices_ || !(*loadedMatrices_ == m)) {
        loadMatrices(m);
        loadedMatrices_ = m;
    }
}

// Compared bit for bit: equal inputs build the very same matrices.
bool GlDevice::Matrices::operator==(const Matrices& o) const {
    // Members are compared one by one, so padding in the struct plays no part. Bitwise comparison
    // can call 0.0 and -0.0 different, which only costs a reload.
    return pretransformed == o.pretransformed && flipY == o.flipY && hasProjection == o.hasProjection &&
           hasWorld == o.hasWorld && std::memcmp(&viewport, &o.viewport, sizeof viewport) == 0 &&
           std::memcmp(&projection, &o.projection, sizeof projection) == 0 &&
           std::memcmp(&view, &o.view, sizeof view) == 0 && std::memcmp(&world, &o.world, sizeof world) == 0;
}

bool GlDevice::TextureMatrix::operator==(const TextureMatrix& o) const {
    return identity == o.identity && std::memcmp(&m, &o.m, sizeof m) == 0;
}

// Each GL call multiplies on the right, so the last matrix given reaches the vertex first: world,
// view, projection, then the pixel shift and, for flipped targets, the mirroring of rows.
void GlDevice::loadMatrices(const Matrices& m) {
    const D3DVIEWPORT8& v = m.viewport;
    // An empty viewport counts as one pixel, so the divisions below stay finite.
    const float w = float(std::max<DWORD>(v.Width, 1)), h = float(std::max<DWORD>(v.Height, 1));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (m.flipY) glScalef(1.0f, -1.0f, 1.0f);
    // Direct3D has pixel centres at whole coordinates, GL half a pixel in. The
    // shift stays a little short of half a pixel so that edges through pixel
    // centres fall as Direct3D's top-left rule wants, not on GL's tie-break.
    const float shift = 0.5f - 1.0f / 32.0f;
    // The viewport is 2 units wide, so 2 * shift / w moves by `shift` pixels: right, and down on
    // the screen. Coming after the projection, the offset is scaled by w and survives the
    // perspective division as the same distance at any depth.
    glTranslatef(2.0f * shift / w, -2.0f * shift / h, 0.0f);
    // The matrix below takes the viewport's left edge to -1, its right edge to 1 and its top to 1.
    // For X = 100 and Width = 200, x = 100 gives 1 - 1 - 1 = -1 and x = 300 gives 3 - 1 - 1 = 1.
    // Depth runs from 0 at MinZ to 1 at MaxZ.
    if (m.pretransformed) {
        float depth = v.MaxZ - v.MinZ;
        // A viewport with MinZ equal to MaxZ would divide by zero.
        if (depth == 0.0f) depth = 1.0f;
        // Screen pixels (rows downwards) of the viewport to clip space.
        const float screen[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1.0f / depth, 0,
                                  -1.0f - 2.0f * float(v.X) / w, 1.0f + 2.0f * float(v.Y) / h, -v.MinZ / depth, 1.0f};
        glMultMatrixf(screen);
    } else if (m.hasProjection) {
        // Multiplied onto the shift and the flip, not loaded, as loading would discard them.
        glMultMatrixf(&m.projection.m[0][0]);
    }
    glMatrixMode(GL_MODELVIEW);
    if (m.pretransformed) {
        glLoadIdentity();
    } else {
        loadD3DMatrix(m.view);
        if (m.hasWorld) glMultMatrixf(&m.world.m[0][0]);
    }
}

// Coordinate generation on the active unit: mode 0 turns it off.
void GlDevice::setTexGen(UnitState& unit, GLint mode) {
    // unit.texGen mirrors GL's setting for this unit. The caller must have made the unit active
    // first, since the calls below act on the active one.
    if (unit.texGen == mode) return;
    for (GLenum coord : {GL_S, GL_T, GL_R}) {
        GLenum enable = coord == GL_S ? GL_TEXTURE_GEN_S : coord == GL_T ? GL_TEXTURE_GEN_T : GL_TEXTURE_GEN_R;
        if (!mode) {
            glDisable(enable);
            continue;
        }
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, mode);
        glEnable(enable);
    }
    if (mode == GL_EYE_LINEAR) {
        // GL multiplies an eye plane by the inverse of the model-view matrix current at the time
        // of the call. With the identity there, the planes yield the plain eye-space x, y and z.
        // The push and pop keep the matrix that loadedMatrices_ describes.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const float sPlane[4] = {1, 0, 0, 0}, tPlane[4] = {0, 1, 0, 0}, rPlane[4] = {0, 0, 1, 0};
        glTexGenfv(GL_S, GL_EYE_PLANE, sPlane);
        glTexGenfv(GL_T, GL_EYE_PLANE, tPlane);
        glTexGenfv(GL_R, GL_EYE_PLANE, rPlane);
        glPopMatrix();
    }
    unit.texGen = mode;
}

// Sets up each texture unit from its stage: texture, sampler, combiners, coordinate generation and
// matrix. Each UnitState records what its unit was last given and only differences are sent, so
// any other change to a unit must update the record too.
void GlDevice::applyTextureStages() {
    // Once set it stays set for the remaining stages, so the loop still visits them and switches
    // off units that an earlier draw used.
    bool disabled = false;
    for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) {
        const auto& s = stageStates_[stage];
        auto& unit = units_[stage];
        glActiveTexture(GL_TEXTURE0 + stage);
        // A disabled stage ends the cascade; a stage that hands its input on
        // unchanged needs no unit.
        disabled = disabled || s[D3DTSS_COLOROP] == D3DTOP_DISABLE || stage >= caps_.MaxTextureBlendStages;
        if (disabled || passThrough(s.data(), stage)) {
            // Only the texturing flag is cleared. The unit's combiners and sampler settings stay
            // in GL and in the record, so switching it on again sends just what differs.
            if (unit.textured) glDisable(GL_TEXTURE_2D);
            setTexGen(unit, 0);
            unit.textured = false;
            continue;
        }
        if (!unit.textured) glEnable(GL_TEXTURE_2D);
        unit.textured = true;
        Texture* texture = textures_[stage];
        // A stage without a texture still needs one bound, because GL skips the combiner of a unit
        // that has none enabled; the white texture serves.
        const GLuint name = texture ? upload(*texture) : whiteTexture_;
        // One colour throughout: its 1x1 stand-in, where no border colour can show.
        const bool flat = (!texture || texture->flatTexel) && s[D3DTSS_ADDRESSU] != D3DTADDRESS_BORDER &&
                          s[D3DTSS_ADDRESSV] != D3DTADDRESS_BORDER;
        glBindTexture(GL_TEXTURE_2D, flat && texture ? texture->glFlatName : name);
        // A single colour looks the same at each level and with each filter, so flat stages use no
        // mipmaps and the nearest texel.
        bool mipmapped = !flat && texture && texture->levelCount() > 1;
        bool minLinear = !flat && s[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
        // GL joins both filters in one value: linear minification with point mip filtering gives
        // GL_LINEAR_MIPMAP_NEAREST. With no mip filter the plain value stays and only the base
        // level is read.
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mipmapped && s[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mipmapped && s[D3DTSS_MIPFILTER] == D3DTEXF_LINEAR)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        const GLint sampling[4] = {GLint(minFilter),
                                   !flat && s[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST,
                                   GLint(addressMode(s[D3DTSS_ADDRESSU])), GLint(addressMode(s[D3DTSS_ADDRESSV]))};
        const GLenum samplingName[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                        GL_TEXTURE_WRAP_T};
        // Sampler objects override a texture's own parameters, so one texture can be used in two
        // stages with different filters or addressing.
        const GLuint sampler = samplers_[stage];
        for (int i = 0; i < 4; ++i)
            if (!unit.sampled || unit.sampling[i] != sampling[i])
                glSamplerParameteri(sampler, samplingName[i], sampling[i]);
        if (!unit.sampled || unit.border != s[D3DTSS_BORDERCOLOR]) {
            float border[4];
            colourOf(s[D3DTSS_BORDERCOLOR], border);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        }
        if (!unit.sampled || unit.lodBias != s[D3DTSS_MIPMAPLODBIAS])
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, asFloat(s[D3DTSS_MIPMAPLODBIAS]));
        // The sampler stays bound to its unit, so binding it at the first use is enough.
        if (!unit.sampled) glBindSampler(stage, sampler);
        // The record is updated only after the comparisons above have used the old values.
        std::copy(sampling, sampling + 4, unit.sampling);
        unit.border = s[D3DTSS_BORDERCOLOR];
        unit.lodBias = s[D3DTSS_MIPMAPLODBIAS];

        // A stage without a texture reads white. The unit's constant colour
        // gives the same white where the texture factor does not need it, and
        // a texture no argument names is not sampled: a fetch less a pixel.
        const bool whiteConstant = !texture && !readsFactor(s.data());
        // A unit has one constant colour, either white standing in for the texture or the texture
        // factor. That is why whiteConstant requires that the stage does not read the factor.
        const DWORD constant = whiteConstant ? 0xFFFFFFFF : renderStates_[D3DRS_TEXTUREFACTOR];
        const GLenum textureSource = whiteConstant ? GL_CONSTANT : GL_TEXTURE;
        const Combiner colour = combiner(s[D3DTSS_COLOROP], s[D3DTSS_COLORARG0], s[D3DTSS_COLORARG1],
                                         s[D3DTSS_COLORARG2], stage, false, modulateAdd_, textureSource);
        const Combiner alpha = combiner(s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG0], s[D3DTSS_ALPHAARG1],
                                        s[D3DTSS_ALPHAARG2], stage, true, modulateAdd_, textureSource);
        // GL ignores the combiner settings unless the environment mode is GL_COMBINE; it is set
        // once and kept.
        if (!unit.sampled) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        if (!unit.sampled || unit.constant != constant) {
            float c[4];
            colourOf(constant, c);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
        }
        // Before the first setup the record holds nothing GL was told, so null is passed to have
        // all values sent.
        setCombiner(colour, unit.sampled ? &unit.colour : nullptr, false);
        setCombiner(alpha, unit.sampled ? &unit.alpha : nullptr, true);
        unit.constant = constant;
        unit.colour = colour;
        unit.alpha = alpha;
        unit.sampled = true;

        // Generated coordinates, in view space as Direct3D's camera space.
        DWORD generate = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000;
        GLint mode = generate == D3DTSS_TCI_CAMERASPACENORMAL     ? GL_NORMAL_MAP
                     : generate == D3DTSS_TCI_CAMERASPACEPOSITION ? GL_EYE_LINEAR
                     : generate == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? GL_REFLECTION_MAP
                                                                          : 0;
        setTexGen(unit, mode);
        // Stays an identity unless the stage asks for a transform and one has been set.
        TextureMatrix matrix;
        auto m = transforms_.find(D3DTS_TEXTURE0 + stage);
        if ((s[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF) && m != transforms_.end()) {
            matrix.identity = false;
            // Example for the row exchange below: a shift of u by 0.5 is in m[2][0]. GL expands
            // (u, v) to (u, v, 0, 1), which would multiply it by 0; moved to m[3][0] it is
            // multiplied by 1. Generated coordinates have a real third component and keep their
            // rows. Without the projected flag the fourth column is reset, so that q passes
            // through unaltered.
            matrix.m = m->second;
            // Two coordinates go in as (u, v, 1): the translation sits in the
            // third row here, in the fourth for GL.
            if (!mode) std::swap(matrix.m.m[2], matrix.m.m[3]);
            // GL divides by the fourth output; Direct3D only when told to.
            if (!(s[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED))
                for (int row = 0; row < 4; ++row) matrix.m.m[row][3] = row == 3 ? 1.0f : 0.0f;
        }
        auto& loaded = loadedTextureMatrices_[stage];
        // An empty record forces the first load, since what the unit's matrix holds is not yet
        // known.
        if (!loaded || !(*loaded == matrix)) {
            glMatrixMode(GL_TEXTURE);
            if (matrix.identity)
                glLoadIdentity();
            else
                loadD3DMatrix(matrix.m);
            glMatrixMode(GL_MODELVIEW);
            loaded = matrix;
        }
    }
    // Unit 0 is left active for GL calls that follow and do not choose a unit.
    glActiveTexture(GL_TEXTURE0);
}

// The common path of the four draw calls. `vertices` is where vertex 0 lies, indices are null for
// a plain draw, and vertexSpan says how many vertices from there may be read. The checks come
// first, then target, viewport and states, then the arrays. GL reads the vertices from client
// memory during the draw call, so the pointers must stay valid until it returns.
HRESULT GlDevice::draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, UINT stride,
                       UINT firstVertex, UINT count, const void* indices, bool indices32, UINT vertexSpan) {
    const DWORD fvf = vertexShader_;
    // Declarations (odd handles) would need programmable shading: not drawn yet.
    if ((fvf & 1) || count == 0) return D3D_OK;
    const VertexLayout layout = layoutOf(fvf);
    // A vertex must hold all elements its format names; otherwise the last one would be read past
    // the end. Position, diffuse and one 2D texture set need a stride of 24 or more.
    if (UINT(layout.size) > stride) return D3DERR_INVALIDCALL;
    if (!bindTarget()) return D3DERR_INVALIDCALL;
    setViewport();
    // The scan below looks at the top byte of each ARGB colour, which is byte 3 in memory, and
    // stops at the first that is not 0xFF. It runs only when blending or the alpha test is on, as
    // nothing else uses the answer.
    bool vertexAlphaOne = true;
    if (layout.diffuse >= 0 && (renderStates_[D3DRS_ALPHABLENDENABLE] || renderStates_[D3DRS_ALPHATESTENABLE]))
        for (UINT i = firstVertex; i < vertexSpan && vertexAlphaOne; ++i)
            vertexAlphaOne = vertices[size_t(i) * stride + size_t(layout.diffuse) + 3] == 0xFF;
    applyStates(fvf, vertexAlphaOne);

    const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    if (pretransformed) {
        // (x, y, z, 1/w) becomes the homogeneous (xw, yw, zw, w) for perspective-correct texturing.
        positions_.resize(size_t(vertexSpan) * 4);
        // Converts from vertex 0, not from firstVertex, so that indices and firstVertex mean the
        // same in positions_ as in the source.
        for (UINT i = 0; i < vertexSpan; ++i) {
            float p[4];
            std::memcpy(p, vertices + size_t(i) * stride, sizeof p);
            // With x = 100 and 1/w = 0.5, w is 2 and the stored x is 200; GL's division by 2
            // restores 100. A 1/w of 0 is taken as w = 1.
            float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            positions_[i * 4 + 0] = p[0] * w;
            positions_[i * 4 + 1] = p[1] * w;
            positions_[i * 4 + 2] = p[2] * w;
            positions_[i * 4 + 3] = w;
        }
        glVertexPointer(4, GL_FLOAT, 0, positions_.data());
    } else {
        // Only three floats are read, so blend weights after the position are stepped over by the
        // stride.
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), vertices + layout.position);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    // Arrays are switched only where they change; an attribute without its
    // array keeps the value set when the array went off.
    auto array = [&](unsigned bit, GLenum name, bool on, auto&& point, auto&& constant) {
        if (on) {
            // The pointer is given at each draw, because the vertex address or layout may differ
            // even when the array was already on.
            point();
            if (!(clientArrays_ & bit)) glEnableClientState(name);
            clientArrays_ |= bit;
        } else if (clientArrays_ & bit) {
            glDisableClientState(name);
            // GL leaves an attribute's current value undefined after drawing from its array, so a
            // known one is set as the array goes off.
            constant();
            clientArrays_ &= ~bit;
        }
    };
    // A zero normal faces no light, so lit vertices without normals get only ambient and emissive
    // light.
    array(
        kNormalArray, GL_NORMAL_ARRAY, layout.normal >= 0,
        [&] { glNormalPointer(GL_FLOAT, GLsizei(stride), vertices + layout.normal); },
        [] { glNormal3f(0.0f, 0.0f, 0.0f); });
    // GL_BGRA matches the byte order of a packed ARGB colour in memory. White is the fallback that
    // alphaIsOne assumes for vertices without a diffuse colour.
    array(
        kColourArray, GL_COLOR_ARRAY, layout.diffuse >= 0,
        [&] { glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), vertices + layout.diffuse); },
        [] { glColor4f(1.0f, 1.0f, 1.0f, 1.0f); });
    // Needs no fallback: the lighting shader reads the secondary colour only if the format has
    // one, and applyStates turns the colour sum off for unlit vertices without it.
    array(
        kSpecularArray, GL_SECONDARY_COLOR_ARRAY, layout.specular >= 0,
        [&] { glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), vertices + layout.specular); },
        [] {});
    for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) {
        const int set = int(stageStates_[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        // Stage bits fill the low end of clientArrays_, so the bits of the normal, colour and
        // specular arrays must lie above them.
        const unsigned bit = 1u << stage;
        // A stage whose set the vertex lacks, and whose array is already off, needs no call at
        // all.
        if (set >= layout.texCount && !(clientArrays_ & bit)) continue;
        glClientActiveTexture(GL_TEXTURE0 + stage);
        array(
            bit, GL_TEXTURE_COORD_ARRAY, set < layout.texCount,
            [&] {
                glTexCoordPointer(layout.texSize[set], GL_FLOAT, GLsizei(stride), vertices + layout.texOffset[set]);
            },
            [] {});
    }
    // Later glTexCoordPointer and array switches act on the selected client unit, so it goes back
    // to 0.
    glClientActiveTexture(GL_TEXTURE0);

    GLsizei n = GLsizei(vertexCount(type, primitiveCount));
    if (indices)
        glDrawElements(primitiveMode(type), n, indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    else
        glDrawArrays(primitiveMode(type), GLint(firstVertex), n);
    return D3D_OK;
}

namespace {
// The highest index an indexed draw reads, for bounds checks.
UINT maxIndex(const void* indices, bool wide, UINT count) {
    // An empty list gives 0, the same as a list naming only vertex 0.
    UINT top = 0;
    for (UINT i = 0; i < count; ++i) {
        UINT v;
        if (wide) {
            uint32_t x;
            // Copied byte by byte, as the caller's index pointer need not be aligned for its type.
            std::memcpy(&x, static_cast<const uint8_t*>(indices) + size_t(i) * 4, 4);
            v = x;
        } else {
            uint16_t x;
            std::memcpy(&x, static_cast<const uint8_t*>(indices) + size_t(i) * 2, 2);
            v = x;
        }
        top = std::max(top, v);
    }
    return top;
}
} // namespace

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    // The base class gets the call first, and its failure ends the draw before any stream data is
    // touched.
    HRESULT hr = DeviceBase::DrawPrimitive(type, startVertex, primitiveCount);
    if (FAILED(hr)) return hr;
    UINT n = vertexCount(type, primitiveCount);
    // Vertices are counted from the start of the stream, so the span ends at startVertex + n.
    return draw(type, primitiveCount, stream_->data(), streamStride_, startVertex, n, nullptr, false,
                startVertex + n);
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                       UINT primitiveCount) {
    HRESULT hr = DeviceBase::DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    if (FAILED(hr)) return hr;
    bool wide = indices_->format() == D3DFMT_INDEX32;
    const uint8_t* first = indices_->data() + size_t(startIndex) * (wide ? 4 : 2);
    // Qualified because the parameter vertexCount hides the member function of that name.
    UINT n = DeviceBase::vertexCount(type, primitiveCount);
    // The span is one more than the highest index: indices 0 to 3 need 4 vertices. With a base
    // vertex of 10 and a stride of 32, the stream must then hold (10 + 4) * 32 = 448 bytes. The
    // product is taken in 64 bits so that it cannot wrap.
    UINT span = maxIndex(first, wide, n) + 1;
    // Every vertex an index names must lie inside the bound stream.
    if ((uint64_t(baseVertexIndex_) + span) * streamStride_ > stream_->size()) return D3DERR_INVALIDCALL;
    // The base vertex is applied by moving the pointer, so the indices go to GL unchanged and the
    // span counts from the moved start.
    return draw(type, primitiveCount, stream_->data() + size_t(baseVertexIndex_) * streamStride_, streamStride_, 0,
                n, first, wide, span);
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    HRESULT hr = DeviceBase::DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    if (FAILED(hr)) return hr;
    UINT n = vertexCount(type, primitiveCount);
    // The caller's array starts at the first vertex drawn, so firstVertex is 0 and the span is
    // just the vertex count.
    return draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, 0, n, nullptr, false, n);
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride) {
    HRESULT hr = DeviceBase::DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                                    indexFormat, vertices, stride);
    if (FAILED(hr)) return hr;
    bool wide = indexFormat == D3DFMT_INDEX32;
    UINT n = DeviceBase::vertexCount(type, primitiveCount);
    // The size of the caller's array is known only through minIndex and vertexCount, so an index
    // at or past their sum is refused. With minIndex 4 and 8 vertices, 11 is the highest allowed.
    if (maxIndex(indices, wide, n) >= minIndex + vertexCount) return D3DERR_INVALIDCALL;
    // Indices count from the start of the array, not from minIndex, so the pointer is not moved
    // and the span includes the vertices before minIndex.
    return draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, 0, n, indices, wide,
                minIndex + vertexCount);
}

} // namespace d3d8
