#pragma once
// What the effect script functions ask of the effects: the presentation
// library defines these (the script side only forwards its arguments), and
// the script tests bring doubles.
#include <cstdint>

namespace EffectFnc {

// The description of the effect being built (the last one when none runs).
void ResetObjectName();
void SetEndFrame(int frame);
void SetMesh(const char* file);
void SetChildMesh(const char* file, const char* atomic);
void SetEntity(const char* name);
void SetObject(const char* name);
void SetRenderMode(const char* mode);
void SetSprite(int value);
void SetScale(float x, float y, float z);
void SetFrameRate(int framesPerSecond);
void BeginLoop(int count);
void EndLoop();
void SetClipping(int flag);
void SetClipDistance(float distance);
void SetEnvMap(const char* texture);
void SetMultiPassUV(const char* texture);
// kind: 0 ambient, 1 diffuse, 2 transparency, 3 texture offset, 4 scale.
void AddModifier(int kind, int duration, float x, float y, float z);
void AddLight(int start, int duration, const char* name, float startRadius, float endRadius, float startR,
              float startG, float startB, float endR, float endG, float endB, int detail);
void AddParticles(int start, const char* name, const char* file, int detail);
void AddFlare(int start, const char* object, const char* texture, const char* third, int detail);
void AddAnim(int start, const char* name, float speed, int loop);
void AddScript(int start, const char* description);
void MapAnim(const char* base, int count, int loop, int random);
void ChangeMap(const char* texture);
void LoadMap(const char* texture);
void ReplaceMap(const char* oldName, const char* newName);

// Effects on entities.
const char* LoadSFX(const char* entity, const char* name, const char* description);
void StartSFX(const char* name);
void StopSFX(const char* name);
void Sparks(const char* pod, const char* name);
void Damages(const char* pod, const char* name);
void Shadow(const char* pod, const char* name);
void EnvMap(const char* entity, const char* texture);
void PodLight(const char* entity);
void BumpMap(const char* pod, const char* texture);
void HideAtomic(const char* entity, const char* atomic, int hide);
int DisplayArrowOnPods();
int DisplayFlagPos();
void SetDefaultClipDistance(float distance);

}  // namespace EffectFnc
