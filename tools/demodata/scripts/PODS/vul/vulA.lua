-- The pod vul in an Arcade race. Its life, energy, regeneration and damage
-- factors come from its property file when the race starts, and it sets off
-- with full life and energy; the properties are kept as the set the module
-- changes put back.
vulA = {}

function vulA.Init(o)
    LoadPodProperties("CURRENT", "PODS\\vul\\vulPpte.ini")
    -- set life, set energy: -1 fills them
    NotifyToEntity("CURRENT", 35, -1)
    NotifyToEntity("CURRENT", 36, -1)
    SavePodProperties("CURRENT")
end

function vulA.Update(o)
end

-- 1: an animation ended; 2: a knock against the track or another pod.
function vulA.Notify(o, event)
end

-- The race camera has started to follow this pod.
function vulA.Fnc2(o)
end

function vulA.End(o)
end
