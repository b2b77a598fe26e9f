// The effect-description functions, the effect functions on entities and the
// video functions. The effects are the presentation's: these pass their
// arguments on.
#include "script/functions/TScriptFncSFX.h"

#include <cstdio>
#include <cstring>

#include "game/core/VideoSwitches.h"
#include "platwin/PathResolver.h"
#include "script/calls/Effects.h"
#include "script/calls/Presentation.h"

namespace ScriptFnc {

namespace {

// The first argument of AddModifier tells how the three floats after the duration are filled:
// three colour channels, one alpha, two UV offsets or three scale factors. Places that a kind does
// not use are passed as 0.
constexpr int kAmbient = 0, kDiffuse = 1, kAlpha = 2, kUV = 3, kScale = 4;

// Builds the path from a format with two %s, the video folder and then the name, and tries to open
// it. With "%s%s.wmv" the name intro gives VIDEOS\intro.wmv.
bool Readable(const char* format, const char* name)
{
    char path[300];
    // snprintf returns the length the whole path needs, so 300 or more means it was cut. Refusing
    // it here keeps a shortened path from naming a different file.
    if (std::snprintf(path, sizeof path, format, "VIDEOS\\", name) >= static_cast<int>(sizeof path)) return false;
    FILE* file = plat::OpenFile(path, "rb");
    if (!file) return false;
    // Opening was the whole test, so the handle is closed at once and whoever plays the file has
    // to open it again.
    std::fclose(file);
    return true;
}

}  // namespace

void initSFXScriptFnc() { EffectFnc::ResetObjectName(); }
void terminate(int frame) { EffectFnc::SetEndFrame(frame); }
void mesh(const char* file) { EffectFnc::SetMesh(file); }
void child_mesh(const char* file, const char* atomic) { EffectFnc::SetChildMesh(file, atomic); }
void entity(const char* name) { EffectFnc::SetEntity(name); }
void objet(const char* name) { EffectFnc::SetObject(name); }
void renderMode(const char* mode) { EffectFnc::SetRenderMode(mode); }
void sprite(int value) { EffectFnc::SetSprite(value); }
void scale(float x, float y, float z) { EffectFnc::SetScale(x, y, z); }
void frameRate(int framesPerSecond) { EffectFnc::SetFrameRate(framesPerSecond); }
void begin_loop(int count) { EffectFnc::BeginLoop(count); }
// The argument is ignored; the loop's count was given to begin_loop.
void end_loop(int) { EffectFnc::EndLoop(); }
void clipping(int flag) { EffectFnc::SetClipping(flag); }
void ClippingDist(float distance) { EffectFnc::SetClipDistance(distance); }
void mesh_envmap(const char* texture) { EffectFnc::SetEnvMap(texture); }
void enableMultiPassUV(const char* texture) { EffectFnc::SetMultiPassUV(texture); }

void ambiante(int duration, int r, int g, int b)
{
    // Each channel keeps its low byte, so 256 becomes 0 and -1 becomes 255. The floats stay in the
    // range 0 to 255 and are not scaled to 0 to 1.
    EffectFnc::AddModifier(kAmbient, duration, static_cast<float>(r & 0xFF), static_cast<float>(g & 0xFF),
                           static_cast<float>(b & 0xFF));
}
void diffuse(int duration, int r, int g, int b)
{
    // The channels are masked as in ambiante; only the modifier kind differs.
    EffectFnc::AddModifier(kDiffuse, duration, static_cast<float>(r & 0xFF), static_cast<float>(g & 0xFF),
                           static_cast<float>(b & 0xFF));
}
void transparence(int duration, int alpha, int, int)
{
    // Alpha travels in the first of the three values, masked to 0 to 255. The two unnamed
    // parameters have no effect.
    EffectFnc::AddModifier(kAlpha, duration, static_cast<float>(alpha & 0xFF), 0, 0);
}
// Unlike the colours, the offsets are passed unmasked, so negative and fractional values go
// through.
void uv_translation(int duration, float u, float v) { EffectFnc::AddModifier(kUV, duration, u, v, 0); }
void g_scale(int duration, float x, float y, float z) { EffectFnc::AddModifier(kScale, duration, x, y, z); }

void light(int start, int duration, const char* name, float startRadius, float endRadius, float startR, float g1,
           float b1, float endR, float g2, float b2, int detail)
{
    EffectFnc::AddLight(start, duration, name, startRadius, endRadius, startR, g1, b1, endR, g2, b2, detail);
}
void particules(int start, const char* name, const char* file, int detail)
{
    EffectFnc::AddParticles(start, name, file, detail);
}
void flare(int start, const char* string1, const char* string2, const char* string3, int detail)
{
    EffectFnc::AddFlare(start, string1, string2, string3, detail);
}
void playAnim(int start, const char* name, float value, int mode) { EffectFnc::AddAnim(start, name, value, mode); }
void script(int start, const char* description) { EffectFnc::AddScript(start, description); }
void mapAnim(const char* base, int count, int loop) { EffectFnc::MapAnim(base, count, loop, 0); }
// Differs from mapAnim only in the last argument, 1 instead of 0.
void mapAnimRandom(const char* base, int count, int loop) { EffectFnc::MapAnim(base, count, loop, 1); }
void changeMap(const char* texture) { EffectFnc::ChangeMap(texture); }
void loadMap(const char* texture) { EffectFnc::LoadMap(texture); }
void replaceMap(const char* old, const char* newValue) { EffectFnc::ReplaceMap(old, newValue); }

const char* loadSFX(const char* entity, const char* name, const char* description)
{
    return EffectFnc::LoadSFX(entity, name, description);
}
void startSFX(const char* name) { EffectFnc::StartSFX(name); }
void stopSFX(const char* name) { EffectFnc::StopSFX(name); }
void sparks(const char* pod, const char* name) { EffectFnc::Sparks(pod, name); }
void damages(const char* pod, const char* name) { EffectFnc::Damages(pod, name); }
void shadow(const char* pod, const char* name) { EffectFnc::Shadow(pod, name); }
void envmap(const char* entity, const char* texture) { EffectFnc::EnvMap(entity, texture); }
void podlight(const char* entity) { EffectFnc::PodLight(entity); }
void bumpmap(const char* pod, const char* texture) { EffectFnc::BumpMap(pod, texture); }
void HideAtomic(const char* entity, const char* atomic, int hide) { EffectFnc::HideAtomic(entity, atomic, hide); }
int DisplayArrowOnPods() { return EffectFnc::DisplayArrowOnPods(); }
int DisplayFlagPos() { return EffectFnc::DisplayFlagPos(); }
void SFXClippingDist(float distance) { EffectFnc::SetDefaultClipDistance(distance); }
void initLOD(const char*) {}

// Stores a request to play a video and returns 1, or returns 0 and stores nothing. The sound may
// be null, but a sound that is given must pass the same tests as the video.
int setVideo(const char* video, const char* sound)
{
    if (!video) return 0;
    // The request keeps both names whole or refuses them.
    if (std::strlen(video) >= sizeof gVideoRequestName || (sound && std::strlen(sound) >= sizeof gVideoRequestSound))
        return 0;
    // The video must open as a .wmv and the sound, if given, as a .wav, both under the video
    // folder.
    if (!Readable("%s%s.wmv", video) || (sound && !Readable("%s%s.wav", sound))) return 0;
    // This switch is looked at after the names and files, so a bad name and disabled videos both
    // give 0 and the caller cannot tell them apart.
    if (gNoVideo) return 0;
    // All refusals lie above this line, so a refused call leaves an earlier request untouched.
    // From here on the flag and both names are written together.
    gVideoRequested = 1;
    std::snprintf(gVideoRequestName, sizeof gVideoRequestName, "%s", video);
    // A null sound is stored as an empty string, which also clears the sound name of an earlier
    // request.
    std::snprintf(gVideoRequestSound, sizeof gVideoRequestSound, "%s", sound ? sound : "");
    return 1;
}
// The stored switch has the opposite sense: 1 means no video. Only exactly 1 turns videos on; 2 or
// -1 turns them off just as 0 does.
void setVideoActive(int on) { gNoVideo = on == 1 ? 0 : 1; }
void setVideoTextActive(int on) { gVideoTextOff = on == 1 ? 0 : 1; }
// Turns the inverted switch back, so scripts read 1 for active.
int getVideoActive() { return gNoVideo == 0 ? 1 : 0; }
int getVideoTextActive() { return gVideoTextOff == 0 ? 1 : 0; }

}  // namespace ScriptFnc
