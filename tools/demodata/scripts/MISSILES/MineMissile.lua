-- A mine: it waits hidden in the track's pool until a pod lays it, heard
-- as it drops, then hovers where it was laid until a pod runs into it or its
-- time is up, and ends in a blast. The race log names each mine laid and each
-- end.
MineMissile = {}

MineMissile.kDropSound = "MineDrop"

function MineMissile.Init(o)
    local name = GetEntityName()
    o.name = name
    ChargeSon(MineMissile.kDropSound)
    o.blast = loadSFX(name, name .. "_blast", "sfx_blast")
    HideEntity(name)
end

-- Run once as it is laid.
function MineMissile.Update(o)
    ShowEntity(o.name)
    if o.blast then stopSFX(o.blast) end
    JoueSon3D(MineMissile.kDropSound, o.name, 0, -1)
    PrintDebug("mine: " .. o.name .. " laid by " .. (GetNameParentMissile(o.name) or "nobody"))
end

function MineMissile.Fnc1(o)
    if o.blast then startSFX(o.blast) end
    -- A pod it hit heard of it just before (its Notify 0).
    local hit = HitEntity(o.name) or MissileVictim
    MissileVictim = nil
    if hit then
        PrintDebug("mine: " .. o.name .. " hit " .. hit)
    else
        PrintDebug("mine: " .. o.name .. " exploded")
    end
    HideEntity(o.name)
end

function MineMissile.End(o)
end
