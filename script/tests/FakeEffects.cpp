// The effects as the script tests see them: every call is written to a log,
// with its arguments as the script side converted them.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "script/calls/Effects.h"

// The video request variables are defined here for the test program; setVideo fills them and the
// tests read them back.
int32_t gVideoRequested = 0;
char gVideoRequestName[128] = {};
char gVideoRequestSound[128] = {};

namespace fake {
std::vector<std::string> effectCalls;
}

namespace {
// Adds one line per call, so the log keeps the order of the calls. Text beyond 511 characters is
// cut, since vsnprintf stops at the buffer's size and still terminates the line.
void Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The string copies the buffer, so the entry outlives this local array.
    fake::effectCalls.emplace_back(line);
}
// A null pointer for %s is undefined behaviour, so each text argument goes through here. It also
// makes a missing name visible in the log as "(nil)".
const char* S(const char* text) { return text ? text : "(nil)"; }
}  // namespace

namespace EffectFnc {
void ResetObjectName() { Log("ResetObjectName"); }
// Entries follow one pattern, the function's name and then its arguments in order, separated by
// spaces. Tests compare whole lines, so a changed format breaks their expectations.
void SetEndFrame(int frame) { Log("SetEndFrame %d", frame); }
void SetMesh(const char* file) { Log("SetMesh %s", S(file)); }
void SetChildMesh(const char* file, const char* atomic) { Log("SetChildMesh %s %s", S(file), S(atomic)); }
void SetEntity(const char* name) { Log("SetEntity %s", S(name)); }
void SetObject(const char* name) { Log("SetObject %s", S(name)); }
void SetRenderMode(const char* mode) { Log("SetRenderMode %s", S(mode)); }
void SetSprite(int value) { Log("SetSprite %d", value); }
// %g drops trailing zeros: 1.0f is logged as "1" and 0.5f as "0.5". Expected lines have to be
// written the same way.
void SetScale(float x, float y, float z) { Log("SetScale %g %g %g", x, y, z); }
void SetFrameRate(int framesPerSecond) { Log("SetFrameRate %d", framesPerSecond); }
void BeginLoop(int count) { Log("BeginLoop %d", count); }
// Takes no argument, so whatever count a script gives to end_loop cannot show up in the log.
void EndLoop() { Log("EndLoop"); }
void SetClipping(int flag) { Log("SetClipping %d", flag); }
void SetClipDistance(float distance) { Log("SetClipDistance %g", distance); }
void SetEnvMap(const char* texture) { Log("SetEnvMap %s", S(texture)); }
void SetMultiPassUV(const char* texture) { Log("SetMultiPassUV %s", S(texture)); }
// One entry point serves several script functions, told apart by the kind: in the tests
// transparence arrives as 2, ambiante as 0 and uv_translation as 3.
void AddModifier(int kind, int duration, float x, float y, float z)
{
    Log("AddModifier %d %d %g %g %g", kind, duration, x, y, z);
}
// The format holds eight %g for r0 to f. It must stay in step with the argument list, because a
// variadic call does not convert or check its arguments.
void AddLight(int start, int duration, const char* name, float r0, float r1, float a, float b, float c, float d,
              float e, float f, int detail)
{
    Log("AddLight %d %d %s %g %g %g %g %g %g %g %g %d", start, duration, S(name), r0, r1, a, b, c, d, e, f, detail);
}
void AddParticles(int start, const char* name, const char* file, int detail)
{
    Log("AddParticles %d %s %s %d", start, S(name), S(file), detail);
}
void AddFlare(int start, const char* a, const char* b, const char* c, int detail)
{
    Log("AddFlare %d %s %s %s %d", start, S(a), S(b), S(c), detail);
}
void AddAnim(int start, const char* name, float speed, int loop) { Log("AddAnim %d %s %g %d", start, S(name), speed, loop); }
void AddScript(int start, const char* description) { Log("AddScript %d %s", start, S(description)); }
// The last number separates the two script functions that end here: 0 from mapAnim, 1 from
// mapAnimRandom.
void MapAnim(const char* base, int count, int loop, int random) { Log("MapAnim %s %d %d %d", S(base), count, loop, random); }
void ChangeMap(const char* texture) { Log("ChangeMap %s", S(texture)); }
void LoadMap(const char* texture) { Log("LoadMap %s", S(texture)); }
void ReplaceMap(const char* a, const char* b) { Log("ReplaceMap %s %s", S(a), S(b)); }
// Hands back the caller's own pointer, not a copy, which lets a test see that the effect's result
// returns to the script. A null name comes back as null even though the log reads "(nil)".
const char* LoadSFX(const char* entity, const char* name, const char* description)
{
    Log("LoadSFX %s %s %s", S(entity), S(name), S(description));
    return name;
}
void StartSFX(const char* name) { Log("StartSFX %s", S(name)); }
void StopSFX(const char* name) { Log("StopSFX %s", S(name)); }
void Sparks(const char* pod, const char* name) { Log("Sparks %s %s", S(pod), S(name)); }
void Damages(const char* pod, const char* name) { Log("Damages %s %s", S(pod), S(name)); }
void Shadow(const char* pod, const char* name) { Log("Shadow %s %s", S(pod), S(name)); }
void EnvMap(const char* entity, const char* texture) { Log("EnvMap %s %s", S(entity), S(texture)); }
void PodLight(const char* entity) { Log("PodLight %s", S(entity)); }
void BumpMap(const char* pod, const char* texture) { Log("BumpMap %s %s", S(pod), S(texture)); }
void HideAtomic(const char* entity, const char* atomic, int hide) { Log("HideAtomic %s %s %d", S(entity), S(atomic), hide); }
// Answers 1 where DisplayFlagPos answers 0, so a test can tell that each result is passed on and
// not fixed by the binding.
int DisplayArrowOnPods()
{
    Log("DisplayArrowOnPods");
    return 1;
}
int DisplayFlagPos()
{
    Log("DisplayFlagPos");
    return 0;
}
void SetDefaultClipDistance(float distance) { Log("SetDefaultClipDistance %g", distance); }
}  // namespace EffectFnc
