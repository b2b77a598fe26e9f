// Direct3D's vertex lighting on OpenGL: a vertex shader, made for the draw's
// light types, material sources and texture coordinates, lights each vertex
// by Direct3D's equations (lights end at their range; spots are full inside
// the inner cone, dark outside the outer one and fall off between, at any
// width). Texturing, fog and everything after stay fixed-function.
#include "GlDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace d3d8 {

namespace {

// What one generated shader is made for, packed into a key.
enum : int {
    // The key's layout: light count in bits 0 to 3, types of eight lights in bits 4 to 19, flags
    // in 20 to 22, four colour sources in 23 to 30, stages from bit 32. Fields touch each other,
    // so widening one means moving those above it. One point light (type 1) and nothing else gives
    // 1 << 4 | 1 = 0x11.
    kLightCountShift = 0,   // 4 bits
    kLightTypeShift = 4,    // 2 bits per light
    kSpecular = 1 << 20,    // specular highlights wanted
    kLocalViewer = 1 << 21, // highlights seen from the camera, not from infinitely far
    kNormalize = 1 << 22,   // normals made unit length
    kSourceShift = 23,      // 2 bits for each of diffuse, ambient, specular, emissive
};
constexpr int kStageShift = 32; // 4 bits per stage: output, generation mode (2), transform
// Tied to the arrays of 8 in the shader text and to the 32-float steps in useLighting; change them
// together.
constexpr int kMaxLights = 8;
constexpr int kMaxStages = 4;

// Material colour sources: the material itself or one of the vertex colours.
enum Source { kMaterial = 0, kVertexDiffuse = 1, kVertexSpecular = 2 };
// Generated texture coordinates.
enum Generate { kPassed = 0, kNormal = 1, kPosition = 2, kReflection = 3 };

// Where a material colour comes from, as Direct3D picks it: a vertex colour
// the vertex does not carry leaves the material's own.
Source sourceOf(DWORD state, bool colourVertex, DWORD fvf) {
    // With colour vertices off, each source state is ignored and the material supplies all four
    // colours.
    if (!colourVertex) return kMaterial;
    if (state == D3DMCS_COLOR1 && (fvf & D3DFVF_DIFFUSE)) return kVertexDiffuse;
    if (state == D3DMCS_COLOR2 && (fvf & D3DFVF_SPECULAR)) return kVertexSpecular;
    return kMaterial;
}

// Gives the GLSL expression for a source. The material name is used for any value that is not a
// vertex colour, so the caller passes the uniform that belongs to the colour it is writing.
const char* sourceName(uint64_t source, const char* material) {
    return source == kVertexDiffuse ? "gl_Color" : source == kVertexSpecular ? "gl_SecondaryColor" : material;
}

// The common part of each shader. It ends inside main, after eye, normal and fog depth are set,
// because lightingSource appends the light calls and the outputs and then closes the brace. Each
// light adds to the three sums through shine; ambient is added even when the surface faces away,
// diffuse and highlight are not. In spot, a cone from 0.9 to 0.7 with falloff 1 gives 0.5 at rho
// 0.8. Equal cosines never reach the division, since one of the comparisons settles them first.
const char kPrelude[] = R"(uniform vec4 lightPosition[8];    // camera space
uniform vec4 lightDirection[8];   // camera space, unit, the way it shines
uniform vec4 lightDiffuse[8];
uniform vec4 lightSpecular[8];
uniform vec4 lightAmbient[8];
uniform vec4 lightAttenuation[8]; // constant, linear, quadratic, range
uniform vec4 lightCone[8];        // cos(inner / 2), cos(outer / 2), falloff
uniform vec4 materialDiffuse;
uniform vec4 materialAmbient;
uniform vec4 materialSpecular;
uniform vec4 materialEmissive;
uniform vec4 ambientPower;        // the ambient render state, the specular power

vec3 eye;
vec3 normal;
vec3 diffuseSum = vec3(0.0);
vec3 ambientSum = vec3(0.0);
vec3 specularSum = vec3(0.0);

void shine(int i, vec3 towards, float amount) {
    ambientSum += lightAmbient[i].rgb * amount;
    float facing = dot(normal, towards);
    if (facing > 0.0) {
        diffuseSum += lightDiffuse[i].rgb * (facing * amount);
#ifdef SPECULAR
#ifdef LOCAL_VIEWER
        vec3 halfway = normalize(towards - normalize(eye));
#else
        vec3 halfway = normalize(towards - vec3(0.0, 0.0, 1.0));
#endif
        float highlight = dot(normal, halfway);
        if (highlight > 0.0) specularSum += lightSpecular[i].rgb * (pow(highlight, ambientPower.w) * amount);
#endif
    }
}

void directional(int i) {
    shine(i, -lightDirection[i].xyz, 1.0);
}

// Nothing beyond the range; 1 / (a0 + a1 d + a2 d^2) within it.
float reach(int i, float d) {
    vec4 a = lightAttenuation[i];
    return d <= a.w ? 1.0 / (a.x + d * (a.y + d * a.z)) : 0.0;
}

void point(int i) {
    vec3 v = lightPosition[i].xyz - eye;
    float d = length(v);
    shine(i, v / d, reach(i, d));
}

void spot(int i) {
    vec3 v = lightPosition[i].xyz - eye;
    float d = length(v);
    vec3 towards = v / d;
    vec4 cone = lightCone[i];
    float rho = -dot(towards, lightDirection[i].xyz);
    float inside = rho > cone.x ? 1.0
                 : rho > cone.y ? pow((rho - cone.y) / (cone.x - cone.y), cone.z)
                                : 0.0;
    shine(i, towards, reach(i, d) * inside);
}

void main() {
    gl_Position = ftransform();
    eye = (gl_ModelViewMatrix * gl_Vertex).xyz;
    normal = gl_NormalMatrix * gl_Normal;
#ifdef NORMALIZE
    normal *= inversesqrt(max(dot(normal, normal), 1e-30));
#endif
    gl_FogFragCoord = abs(eye.z);
)";

// The shader's source for a key.
std::string lightingSource(uint64_t key) {
    // GLSL wants #version ahead of everything else, and the defines must precede the prelude that
    // tests them, so they are gathered in their own string and put in front.
    std::string defines = "#version 120\n", body;
    if (key & kSpecular) defines += "#define SPECULAR\n";
    if (key & kLocalViewer) defines += "#define LOCAL_VIEWER\n";
    if (key & kNormalize) defines += "#define NORMALIZE\n";
    const int n = int((key >> kLightCountShift) & 0xF);
    for (int i = 0; i < n; ++i) {
        // The two bits hold Direct3D's own type number, so the value compares directly with the
        // D3DLIGHT constants. The call's argument i is the light's slot in the uniform arrays.
        const uint64_t type = (key >> (kLightTypeShift + 2 * i)) & 3;
        const char* call = type == D3DLIGHT_POINT ? "point" : type == D3DLIGHT_SPOT ? "spot" : "directional";
        body += "    " + std::string(call) + "(" + std::to_string(i) + ");\n";
    }
    const uint64_t diffuse = (key >> kSourceShift) & 3, ambient = (key >> (kSourceShift + 2)) & 3,
                   specular = (key >> (kSourceShift + 4)) & 3, emissive = (key >> (kSourceShift + 6)) & 3;
    // The sums are complete here, because the light calls were appended to the body first. The
    // diffuse source is kept as a vec4: its alpha alone becomes the vertex alpha, and lights do
    // not change it.
    body += std::string("    vec4 diffuse = ") + sourceName(diffuse, "materialDiffuse") + ";\n";
    body += std::string("    vec3 colour = ") + sourceName(emissive, "materialEmissive") + ".rgb + " +
            sourceName(ambient, "materialAmbient") + ".rgb * (ambientPower.rgb + ambientSum) + diffuse.rgb * diffuseSum;\n";
    body += "    gl_FrontColor = clamp(vec4(colour, diffuse.a), 0.0, 1.0);\n";
    // The highlight goes out as the secondary colour, so that GL adds it after texturing;
    // applyStates enables GL_COLOR_SUM for this. Its alpha is 0.
    if (key & kSpecular)
        body += std::string("    gl_FrontSecondaryColor = vec4(clamp(") + sourceName(specular, "materialSpecular") +
                ".rgb * specularSum, 0.0, 1.0), 0.0);\n";
    for (int stage = 0; stage < kMaxStages; ++stage) {
        const uint64_t bits = (key >> (kStageShift + 4 * stage)) & 0xF;
        // Stages are packed without gaps from stage 0, so the first one without its output bit
        // ends the list.
        if (!(bits & 1)) break;
        const std::string i = std::to_string(stage), in = "gl_MultiTexCoord" + i;
        std::string coord;
        // Generated coordinates take only q from the vertex's own set, which is 1 unless the set
        // has a fourth component. They use camera-space values, as GL's own generation does when
        // no shader is bound.
        switch ((bits >> 1) & 3) {
        case kNormal: coord = "vec4(normal, " + in + ".q)"; break;
        case kPosition: coord = "vec4(eye, " + in + ".q)"; break;
        case kReflection: coord = "vec4(reflect(normalize(eye), normal), " + in + ".q)"; break;
        default: coord = in; break;
        }
        body += "    gl_TexCoord[" + i + "] = " + (bits & 8 ? "gl_TextureMatrix[" + i + "] * " : std::string()) +
                coord + ";\n";
    }
    return defines + kPrelude + body + "}\n";
}

} // namespace

// Packs whatever changes the shader's text into one number, so that draws with equal keys share a
// program. Values such as light colours stay out of it and go in as uniforms; adding a state that
// alters the generated source means adding it here too.
uint64_t GlDevice::lightingKey(DWORD fvf) const {
    const auto& rs = renderStates_;
    uint64_t key = 0;
    int n = 0;
    for (const auto& [index, on] : lightEnabled_) {
        // Enabled lights are numbered in the map's order, and those after the eighth are dropped.
        // useLighting walks the map with the same test; if the two differed, the shader would read
        // a light's values under another light's type. Each enabled index needs an entry in
        // lights_, since at() throws otherwise.
        if (!on || n == kMaxLights) continue;
        key |= uint64_t(lights_.at(index).Type & 3) << (kLightTypeShift + 2 * n);
        ++n;
    }
    key |= uint64_t(n) << kLightCountShift;
    if (rs[D3DRS_SPECULARENABLE]) key |= kSpecular;
    if (rs[D3DRS_LOCALVIEWER]) key |= kLocalViewer;
    if (rs[D3DRS_NORMALIZENORMALS]) key |= kNormalize;
    const bool colourVertex = rs[D3DRS_COLORVERTEX] != 0;
    const DWORD sources[4] = {rs[D3DRS_DIFFUSEMATERIALSOURCE], rs[D3DRS_AMBIENTMATERIALSOURCE],
                              rs[D3DRS_SPECULARMATERIALSOURCE], rs[D3DRS_EMISSIVEMATERIALSOURCE]};
    // The order of sources[] sets the bit positions, and lightingSource unpacks them in that
    // order: diffuse, ambient, specular, emissive.
    for (int i = 0; i < 4; ++i) key |= uint64_t(sourceOf(sources[i], colourVertex, fvf)) << (kSourceShift + 2 * i);
    for (DWORD stage = 0; stage < kMaxStages && stage < caps_.MaxTextureBlendStages; ++stage) {
        const auto& s = stageStates_[stage];
        if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        const DWORD generate = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000;
        const uint64_t mode = generate == D3DTSS_TCI_CAMERASPACENORMAL            ? kNormal
                              : generate == D3DTSS_TCI_CAMERASPACEPOSITION          ? kPosition
                              : generate == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? kReflection
                                                                                    : kPassed;
        // The same condition under which applyTextureStages loads a texture matrix, so the shader
        // multiplies only where one was set.
        const bool transformed = (s[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF) && transforms_.count(D3DTS_TEXTURE0 + stage);
        // Four bits a stage: camera-space normals with a transform give 1 | 1 << 1 | 1 << 3 = 11.
        key |= (1 | mode << 1 | uint64_t(transformed) << 3) << (kStageShift + 4 * stage);
    }
    return key;
}

// Returns the program for a key, building it at the first request, or null if it could not be
// built.
GlDevice::LightingProgram* GlDevice::lightingProgram(uint64_t key) {
    auto found = lightingPrograms_.find(key);
    if (found != lightingPrograms_.end()) return found->second.program ? &found->second : nullptr;
    // The entry is made before the build. After a failure it stays without a program, so later
    // draws with this key get null at once and neither compile nor print the message again.
    LightingProgram& p = lightingPrograms_[key];
    const std::string source = lightingSource(key);
    const char* text = source.c_str();
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = "";
        // A compile error is in the shader's log; if that is empty, the failure came from linking
        // and the program's log has it.
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        if (!log[0]) glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8: the vertex lighting shader failed to build, drawing unlit: %s\n", log);
        glDeleteShader(shader);
        glDeleteProgram(program);
        return nullptr;
    }
    // GL only marks an attached shader for deletion and keeps it as long as the program needs it.
    glDeleteShader(shader);
    p.program = program;
    static const char* const names[LightingProgram::kUniforms] = {
        "lightPosition", "lightDirection", "lightDiffuse", "lightSpecular", "lightAmbient", "lightAttenuation",
        "lightCone", "materialDiffuse", "materialAmbient", "materialSpecular", "materialEmissive", "ambientPower"};
    // A uniform the generated text does not use, such as lightCone without a spot, is dropped by
    // the GLSL compiler and has location -1; useLighting skips those.
    for (int i = 0; i < LightingProgram::kUniforms; ++i) p.location[i] = glGetUniformLocation(program, names[i]);
    return &p;
}

// Binds the program for the current lights, material and stages and brings its uniforms up to
// date. False means no program is bound, and applyStates then treats the vertices as unlit.
bool GlDevice::useLighting(DWORD fvf) {
    LightingProgram* p = lightingProgram(lightingKey(fvf));
    if (!p) {
        glUseProgram(0);
        return false;
    }
    glUseProgram(p->program);

    // Lights go into camera space, where the shader works.
    auto view = transforms_.find(D3DTS_VIEW);
    const D3DMATRIX& v = view == transforms_.end() ? identityMatrix() : view->second;
    auto toCamera = [&v](const D3DVECTOR& a, float w, float out[4]) {
        // Row vector times view matrix. With w = 1 the fourth row adds the translation, for
        // positions; with w = 0 it drops out, for directions.
        for (int c = 0; c < 3; ++c) out[c] = a.x * v.m[0][c] + a.y * v.m[1][c] + a.z * v.m[2][c] + w * v.m[3][c];
        out[3] = 0.0f;
    };
    // Laid out as the uniforms are: seven arrays of 8 vec4 (32 floats each, 224 in all), then five
    // single vec4. Clearing it keeps unused slots equal from draw to draw for the memcmp below.
    float u[LightingProgram::kFloats] = {};
    int n = 0;
    for (const auto& [index, on] : lightEnabled_) {
        if (!on || n == kMaxLights) continue;
        const D3DLIGHT8& l = lights_.at(index);
        // A light's slot is 4 floats wide, and each further array lies 32 floats on: light 1 has
        // its position at 4, its direction at 36 and its diffuse colour at 68.
        float* position = u + 4 * n;
        float* direction = position + 32;
        toCamera(l.Position, 1.0f, position);
        toCamera(l.Direction, 0.0f, direction);
        const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                       direction[2] * direction[2]);
        // The shader expects a unit direction. A zero one is left as it is instead of being
        // divided by zero.
        if (length > 0.0f)
            for (int c = 0; c < 3; ++c) direction[c] /= length;
        std::memcpy(position + 64, &l.Diffuse, 16);
        std::memcpy(position + 96, &l.Specular, 16);
        std::memcpy(position + 128, &l.Ambient, 16);
        const float attenuation[4] = {l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range};
        std::memcpy(position + 160, attenuation, 16);
        // Theta and Phi are full cone angles, while the shader compares cosines measured from the
        // axis, hence the halves. An outer angle of 120 degrees gives cos 60 = 0.5.
        const float cone[4] = {std::cos(l.Theta * 0.5f), std::cos(l.Phi * 0.5f), l.Falloff, 0.0f};
        std::memcpy(position + 192, cone, 16);
        ++n;
    }
    float* material = u + 224;
    std::memcpy(material, &material_.Diffuse, 16);
    std::memcpy(material + 4, &material_.Ambient, 16);
    std::memcpy(material + 8, &material_.Specular, 16);
    std::memcpy(material + 12, &material_.Emissive, 16);
    const DWORD a = renderStates_[D3DRS_AMBIENT];
    // The colour is packed as ARGB with red in bits 16 to 23. Its alpha has no use in lighting, so
    // the fourth float carries the specular power.
    const float ambientPower[4] = {float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                                   float(a & 0xFF) / 255.0f, material_.Power};
    std::memcpy(material + 16, ambientPower, 16);

    // A program keeps its uniforms: send them only when they changed.
    if (!p->loaded || std::memcmp(p->last, u, sizeof u) != 0) {
        std::memcpy(p->last, u, sizeof u);
        p->loaded = true;
        // The first seven locations are the per-light arrays, of which only the n slots in use are
        // sent.
        for (int i = 0; i < 7; ++i)
            if (p->location[i] >= 0 && n > 0) glUniform4fv(p->location[i], n, u + 32 * i);
        for (int i = 7; i < LightingProgram::kUniforms; ++i)
            if (p->location[i] >= 0) glUniform4fv(p->location[i], 1, material + 4 * (i - 7));
    }
    return true;
}

} // namespace d3d8
