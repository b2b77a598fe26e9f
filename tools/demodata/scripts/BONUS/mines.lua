-- The mines bonus: the pod that drives through it stores it; used, it drops
-- three mines behind the pod, half a second apart, each waiting on the road
-- for fifteen seconds.
mines = {}

mines.kCount = 3
mines.kIntervalMs = 500
mines.kLifetimeMs = 15000

function mines.Init(o)
    o.name = GetEntityName()
end

-- A pod drove through it (the selection holds the pod).
function mines.Take(o)
    local pod = GetFirstSelectedEntity()
    if not pod then return end
    AddBonus(o.name, pod)
    OffTheBonus(o.name)
    PrintDebug("bonus: " .. pod .. " took " .. o.name)
end

-- Used from the pod's store.
function mines.Fnc1(o)
    local pod = GetPodUserName()
    InitMines(pod, mines.kLifetimeMs, mines.kCount, mines.kIntervalMs)
    PrintDebug("bonus: " .. pod .. " used " .. o.name)
end

-- Every frame while it runs: the mines that are due.
function mines.Fnc2(o)
    StartMine(GetPodUserName())
end

function mines.Fnc3(o)
end

-- Back on the track.
function mines.ReInit(o)
end

function mines.End(o)
end
