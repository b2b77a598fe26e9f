/*
 * Offers scripts the vocabulary for describing effects, along with calls to load, start and stop
 * them and to control video and clipping. The host runs a description as a Lua script, and the
 * describing calls do not name the effect they belong to, so their order and the moment they run
 * matter. Because the functions are Lua globals with short names, a script assigning its own
 * global `scale` or `entity` replaces the function for the rest of that state.
 */
#pragma once
// Script functions: effect descriptions, videos and clipping. Each is bound under its
// own name by the script package; arguments arrive converted by the binding.

namespace ScriptFnc {

void initSFXScriptFnc();
void terminate(int frame);
void mesh(const char* file);
void child_mesh(const char* file, const char* atomic);
void entity(const char* name);
void objet(const char* name);
void renderMode(const char* mode);
void sprite(int value);
void scale(float x, float y, float z);
void frameRate(int framesPerSecond);
// The repeat count is given at the opening; end_loop takes an argument but ignores it.
void begin_loop(int count);
void end_loop(int ignored);
void clipping(int flag);
void ClippingDist(float distance);
void mesh_envmap(const char* texture);
void enableMultiPassUV(const char* texture);
void ambiante(int duration, int r, int g, int b);
void diffuse(int duration, int r, int g, int b);
// Has the same four-int shape as `ambiante` and `diffuse`, but only the duration and alpha count.
void transparence(int duration, int alpha, int ignored1, int ignored2);
void uv_translation(int duration, float u, float v);
void g_scale(int duration, float x, float y, float z);
// After the two radii come two complete colours, the starting one first. `start` and `duration`
// are separate, unlike in `particules`, which has only a start.
void light(int start, int duration, const char* name, float startRadius, float endRadius, float startR, float g1,
           float b1, float endR, float g2, float b2, int detail);
void particules(int start, const char* name, const char* file, int detail);
void flare(int start, const char* string1, const char* string2, const char* string3, int detail);
void playAnim(int start, const char* name, float value, int mode);
void script(int start, const char* description);
void mapAnim(const char* base, int count, int loop);
void mapAnimRandom(const char* base, int count, int loop);
void changeMap(const char* texture);
void loadMap(const char* texture);
void replaceMap(const char* old, const char* newValue);
// The three strings are entity, effect name and description. startSFX and stopSFX take a name
// alone, with no entity to tell two effects apart.
const char* loadSFX(const char* entity, const char* name, const char* description);
void startSFX(const char* name);
void stopSFX(const char* name);
void sparks(const char* pod, const char* name);
void damages(const char* pod, const char* name);
void shadow(const char* pod, const char* name);
void envmap(const char* entity, const char* texture);
void podlight(const char* entity);
void bumpmap(const char* pod, const char* texture);
void HideAtomic(const char* entity, const char* atomic, int hide);
int DisplayArrowOnPods();
int DisplayFlagPos();
void SFXClippingDist(float distance);
void initLOD(const char* name);
int setVideo(const char* video, const char* sound);
void setVideoActive(int on);
void setVideoTextActive(int on);
int getVideoActive();
int getVideoTextActive();

}  // namespace ScriptFnc
