/*
 * Places scripted effects through a matrix rebuilt at each update, either over a pod or at a fixed
 * spot in the camera's view. The constructors name the effect and build a script from that name;
 * init hands the script to the manager, which owns it from then on. Update decides whether the
 * effect shows, fills the matrix and lets ApplyMatrix copy it into the frame of the script's
 * clump. Hiding stops only the script, so Update keeps running and can show it again. The flag and
 * rat effects reuse this path with their own conditions and matrices.
 */
#include "presentation/effects/TSFX_Arrow.h"

#include <cmath>
#include <cstdio>

#include "game/calls/NetPlay.h"
#include "game/calls/Scripting.h"
#include "game/engine/FrameHelpers.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Race.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/effects/TSFX_Script.h"
#include "presentation/interface/TInterfaceGame.h"

namespace {

RwVector3 Cross(const RwVector3& a, const RwVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back unchanged, which avoids a division by zero.
RwVector3 Normalised(const RwVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? RwVector3{v.x / length, v.y / length, v.z / length} : v;
}

RwVector3 Negated(const RwVector3& v) { return {-v.x, -v.y, -v.z}; }

RwVector3 Along(const RwVector3& p, const RwVector3& d, float s) { return {p.x + d.x * s, p.y + d.y * s, p.z + d.z * s}; }

const RwMatrix* CameraMatrix()
{
    TCamera* camera = EngineGetRaceCamera();
    RwCamera* engineCamera = camera ? CameraGetEngineCamera(camera) : nullptr;
    RwFrame* frame = engineCamera ? RwCameraGetFrame(engineCamera) : nullptr;
    if (!frame) return nullptr;
    UpdateFrameLTM(frame);
    return RwFrameGetWorldMatrix(frame);
}

RwFrame* ClumpFrame(TEntity* entity)
{
    RpClump* clump = entity ? EntityGetClump(entity) : nullptr;
    return clump ? RpClumpGetFrame(clump) : nullptr;
}

bool IsDead(const TEntity* pod)
{
    TPodEffectView view;
    return PodGetEffectView(pod, &view) && view.dead;
}

// The player number a pod's name carries ("POD_NET%d" for remote pods,
// "Player%d" for local ones); -1 when that place holds no digit.
int PlayerNumberOf(const char* name, bool remote)
{
    if (!name) return -1;
    const size_t place = remote ? 7 : 6;
    // A name that ends early must not be read past its terminator: "POD" for a remote pod stops at
    // index 3 and gives -1.
    for (size_t i = 0; i < place; ++i)
        if (!name[i]) return -1;
    const char digit = name[place];
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

}  // namespace

TSFX_Arrow::TSFX_Arrow() { matrix = RwMatrixCreate(); }

TSFX_Arrow::TSFX_Arrow(TEntity* target) : pod(target)
{
    char effectName[kSFXNameSize];
    const char* podName = pod ? EntityGetName(pod) : nullptr;
    std::snprintf(effectName, sizeof effectName, "arrow_%s", podName ? podName : "");
    // The name must be set before CreateScript, which derives the script's name from it:
    // "arrow_Player1" leads to "arrow_Player1_script".
    SetName(effectName);
    const char* description = "sfx_arrowBlue";
    TNetRaceView net;
    NetGetRaceView(&net);
    if (net.initialized && (net.gameType == 2 || net.gameType == 3)) {
        TPodEffectView view;
        const bool remote = PodGetEffectView(pod, &view) && view.remote;
        // Only a digit that names a known player chooses the team colour.
        const int player = PlayerNumberOf(podName, remote);
        if (player >= 0 && NetGetPlayerName(player) && NetGetPlayerTeam(player) == 1) description = "sfx_arrowRed";
    }
    CreateScript(description);
    matrix = RwMatrixCreate();
    visible = 1;
}

TSFX_Arrow::~TSFX_Arrow()
{
    if (matrix) RwMatrixDestroy(matrix);
    // The script is freed here only until the manager has accepted it; afterwards the manager
    // deletes it.
    if (ownsScript) delete script;
}

void TSFX_Arrow::CreateScript(const char* description)
{
    char scriptName[kSFXNameSize + 8];
    std::snprintf(scriptName, sizeof scriptName, "%s_script", GetName());
    script = new TSFX_Script(scriptName, gTScriptHost, description);
}

// Registers the scripted effect and starts it; a refused one is deleted.
void TSFX_Arrow::init()
{
    valid = 1;
    if (!script) {
        valid = 0;
        return;
    }
    // With clipping off the manager draws the script at any distance.
    script->clipping = 0;
    // Having no pod is accepted, as the flag and rat effects have none; a pod without a clump is
    // refused.
    const bool hasClump = !pod || EntityGetClump(pod);
    if (hasClump && gTSFXManager && gTSFXManager->Register(script->GetName(), script)) {
        ownsScript = false;
        script->SetActive(1);
        return;
    }
    if (!script->registered) delete script;
    script = nullptr;
    valid = 0;
}

void TSFX_FlagPos::init() { TSFX_Arrow::init(); }
void TSFX_Rat::init() { TSFX_Arrow::init(); }

void TSFX_Arrow::SetActive(uint32_t flag)
{
    if (flag && !valid) return;
    active = flag;
    NoteStarted();
    if (script) script->SetActive(flag);
}

// Acts only on a change, so a script already running is not started again at each update. The
// arrow's own active flag stays set, because the manager steps only active effects and a hidden
// arrow must still notice when to return.
void TSFX_Arrow::Show(bool shown)
{
    if (shown == (visible != 0)) return;
    visible = shown ? 1 : 0;
    if (script) script->SetActive(visible);
}

void TSFX_Arrow::ApplyMatrix()
{
    // The rows were written directly after an identity reset, so the library has to be told that
    // the matrix changed.
    RwMatrixMarkModified(matrix);
    RpClump* clump = script ? script->GetClump() : nullptr;
    if (clump && RpClumpGetFrame(clump)) RwFrameTransform(RpClumpGetFrame(clump), matrix, rwCOMBINEREPLACE);
}

// Turns the effect to face the camera while its at row stays as near the target's at row as that
// allows. With camera at (0,1,0) and target at (0,0,1), u is (0,-1,0), r is (-1,0,0) and a is
// (0,0,1). If a frame or the camera is missing, the matrix keeps its last value.
void TSFX_Arrow::PlaceOver(TEntity* target)
{
    RwFrame* frame = ClumpFrame(target);
    const RwMatrix* camera = CameraMatrix();
    if (!frame || !camera || !matrix) return;
    UpdateFrameLTM(frame);
    const RwMatrix m = *RwFrameGetWorldMatrix(frame);
    const RwVector3 u = Negated(camera->at);
    const RwVector3 r = Normalised(Cross(u, m.at));
    const RwVector3 a = Normalised(Cross(r, u));
    RwMatrixSetIdentity(matrix);
    matrix->right = r;
    matrix->up = u;
    matrix->at = a;
    matrix->pos = Along(m.pos, m.at, 1.0f);
    const RwVector3 p = gTSFXManager ? gTSFXManager->cameraPosition : camera->pos;
    const RwVector3 d = {m.pos.x - p.x, m.pos.y - p.y, m.pos.z - p.z};
    // Growing with the distance keeps the size on screen about even: the scale is 1 at 20 units
    // and 2 at 40.
    const float s = 0.05f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    scale = RwVector3{s, s, s};
    // Scaling is applied ahead of the matrix, so the position set above is not scaled with it.
    RwMatrixScale(matrix, &scale, rwCOMBINEPRECONCAT);
    ApplyMatrix();
}

uint32_t TSFX_Arrow::Update(uint32_t)
{
    if (!valid) return 0;
    const TInterfaceGame* game = gTInterfaceGame;
    const bool hidden = (game && (game->shownPod == pod || (game->flagMode && game->flagHolder == pod))) || IsDead(pod);
    if (hidden) {
        Show(false);
        // Returning 0 would make the manager deactivate the arrow for good, so a hidden one still
        // returns 1.
        return 1;
    }
    Show(true);
    PlaceOver(pod);
    return 1;
}

TSFX_FlagPos::TSFX_FlagPos()
{
    SetName("sfx_of_flagpos");
    CreateScript("sfx_flagpos");
}

uint32_t TSFX_FlagPos::Update(uint32_t)
{
    if (!valid) return 0;
    const TInterfaceGame* game = gTInterfaceGame;
    // Testing game first also protects the later reads: holder is looked up only when shown is
    // true.
    const bool shown = game && game->flagMode && game->flagHolder && game->flagHolder != game->shownPod;
    RwFrame* holder = shown ? ClumpFrame(game->flagHolder) : nullptr;
    const RwMatrix* c = CameraMatrix();
    if (!shown || !holder || !c || !matrix) {
        Show(false);
        return 1;
    }
    Show(true);
    UpdateFrameLTM(holder);
    const RwVector3 h = RwFrameGetWorldMatrix(holder)->pos;
    const RwVector3 d = Normalised({h.x - c->pos.x, h.y - c->pos.y, h.z - c->pos.z});
    const RwVector3 r = Normalised(Cross(d, c->up));
    const RwVector3 a = Normalised(Cross(r, d));
    RwMatrixSetIdentity(matrix);
    matrix->right = r;
    // The up row points from the camera to the flag holder, so the effect turns as the holder
    // moves.
    matrix->up = d;
    matrix->at = a;
    // For a camera at the origin with at (0,1,0), up (0,0,1) and right (1,0,0), this gives (-0.35,
    // 0.6, 0.05).
    matrix->pos = Along(Along(Along(c->pos, c->at, 0.6f), c->up, 0.05f), c->right, -0.35f);
    ApplyMatrix();
    return 1;
}

TSFX_Rat::TSFX_Rat()
{
    SetName("sfx_of_the_rat");
    CreateScript("sfx_rat");
}

uint32_t TSFX_Rat::Update(uint32_t)
{
    if (!valid) return 0;
    const TInterfaceGame* game = gTInterfaceGame;
    const bool shown = game && game->flagMode && game->flagHolderNumber != 0 && game->flagHolder;
    if (!shown) {
        Show(false);
        return 1;
    }
    Show(true);
    // A holder other than the shown pod is marked in the world; for the shown pod itself the
    // effect sits in the camera's view instead.
    if (game->flagHolder != game->shownPod) {
        PlaceOver(game->flagHolder);
        return 1;
    }
    const RwMatrix* c = CameraMatrix();
    if (!c || !matrix) return 1;
    const RwVector3 u = Negated(c->at);
    const RwVector3 r = Normalised(Cross(c->right, u));
    const RwVector3 a = Normalised(Cross(u, r));
    RwMatrixSetIdentity(matrix);
    // Here r goes to the at row and a to the right row, the reverse of PlaceOver.
    matrix->right = a;
    matrix->up = u;
    matrix->at = r;
    matrix->pos = Along(Along(Along(c->pos, c->at, 0.6f), c->up, -0.35f), c->right, 0.4f);
    scale = RwVector3{0.1f, 0.1f, 0.1f};
    RwMatrixScale(matrix, &scale, rwCOMBINEPRECONCAT);
    ApplyMatrix();
    return 1;
}

bool TSFX_Arrow::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return pod == entity || TSFX::TiedTo(entity, entityClump);
}

// Without a pod ClumpFrame returns null, so PlaceOver leaves the matrix alone.
void TSFX_Arrow::Untie()
{
    TSFX::Untie();
    pod = nullptr;
}
