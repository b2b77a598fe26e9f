-- The attack module's missile. It waits hidden in the track's pool until a
-- launch, which its pod is heard to fire, flies with a glow at its tail and
-- ends in a blast, on what it hit or where its flight ran out. The race log
-- names each launch and each end.
Missile = {}

Missile.kLaunchSound = "MisLaunch"

function Missile.Init(o)
    local name = GetEntityName()
    o.name = name
    ChargeSon(Missile.kLaunchSound)
    o.glow = loadSFX(name, name .. "_glow", "sfx_glow")
    o.blast = loadSFX(name, name .. "_blast", "sfx_blast")
    HideEntity(name)
end

-- Run once at each launch.
function Missile.Update(o)
    ShowEntity(o.name)
    if o.blast then stopSFX(o.blast) end
    if o.glow then startSFX(o.glow) end
    local pod = GetNameParentMissile(o.name)
    JoueSon3D(Missile.kLaunchSound, pod or o.name, 0, -1)
    PrintDebug("missile: " .. o.name .. " fired by " .. (pod or "nobody"))
end

-- The end of the flight.
function Missile.Fnc1(o)
    if o.glow then stopSFX(o.glow) end
    if o.blast then startSFX(o.blast) end
    -- A pod it hit heard of it just before (its Notify 0).
    local hit = HitEntity(o.name) or MissileVictim
    MissileVictim = nil
    if hit then
        PrintDebug("missile: " .. o.name .. " hit " .. hit)
    else
        PrintDebug("missile: " .. o.name .. " exploded")
    end
    HideEntity(o.name)
end

function Missile.End(o)
end
