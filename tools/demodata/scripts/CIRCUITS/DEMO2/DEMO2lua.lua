-- DEMO2: three laps to the race music, with two track events. A force field
-- pushes the pods along the painted stretch after the start (the trigger
-- boost_zone), and a jump event gives the pods that leave the ramp's lip its
-- own gravity until they have landed (the trigger jump_zone). Every frame the
-- pods in each trigger are compared with those the event holds: a pod that
-- came in is inserted, one that left is removed, and each entry is written to
-- the race log. The events go with the race.
DEMO2lua = {}

DEMO2lua.kLaps = 3
DEMO2lua.kMusic = "race01"
-- The force field: its strength, along +x (the first straight's heading),
-- on pods only (mask 1).
DEMO2lua.kBoost = "boost"
DEMO2lua.kBoostForce = 2500
-- The jump: a stronger pull straight down than a pod's own jump gravity,
-- and the race camera's jump view for the player's pod.
DEMO2lua.kJump = "jump"
DEMO2lua.kJumpGravity = 14

function DEMO2lua.Init(o)
    RaceLaps = DEMO2lua.kLaps
    RaceNetwork = nil
    SetNbLap(DEMO2lua.kLaps)
    JoueFluxMusique(DEMO2lua.kMusic, 2, 1)
    ForceFieldCreateEvent(DEMO2lua.kBoost, "boost_zone", DEMO2lua.kBoostForce, 0, 0, 1, 0, 0, 1)
    StartEvent(DEMO2lua.kBoost)
    JumpCreateEvent(DEMO2lua.kJump, "jump_zone", 0, 1, DEMO2lua.kJumpGravity, 0, -1, 0, 1)
    StartEvent(DEMO2lua.kJump)
    o.zones = {
        { trigger = "boost_zone", event = DEMO2lua.kBoost, kind = "force field",
          enter = ForceFieldInsertEntity, leave = ForceFieldRemoveEntity, inside = {} },
        { trigger = "jump_zone", event = DEMO2lua.kJump, kind = "jump",
          enter = JumpInsertEntity, leave = JumpRemoveEntity, inside = {} },
    }
end

-- The pods in the trigger now, by name.
function DEMO2lua.PodsIn(trigger)
    local pods = {}
    if SelectEntityInTrigger(trigger, "ALL_PODS", "") == 1 then
        local name = GetFirstSelectedEntity()
        while name do
            pods[name] = 1
            name = GetNextSelectedEntity()
        end
    end
    return pods
end

function DEMO2lua.Update(o)
    if not o.zones then return end
    for i = 1, #o.zones do
        local zone = o.zones[i]
        local now = DEMO2lua.PodsIn(zone.trigger)
        for name in pairs(now) do
            if not zone.inside[name] then
                zone.enter(zone.event, name)
                PrintDebug("track event: " .. zone.kind .. " " .. zone.event .. " takes " .. name)
            end
        end
        for name in pairs(zone.inside) do
            if not now[name] then zone.leave(zone.event, name) end
        end
        zone.inside = now
    end
end

function DEMO2lua.Notify(o, event, param)
end

function DEMO2lua.End(o)
    StoppeFluxMusique(DEMO2lua.kMusic, 1)
    o.zones = nil
end
