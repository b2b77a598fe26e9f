-- The energy bonus: the pod that drives through it gets forty points of
-- energy at once.
energy = {}

energy.kPoints = 40

function energy.Init(o)
    o.name = GetEntityName()
end

function energy.Take(o)
    local pod = GetFirstSelectedEntity()
    if not pod then return end
    -- 6: energy change
    NotifyToEntity(pod, 6, energy.kPoints)
    OffTheBonus(o.name)
    PrintDebug("bonus: " .. pod .. " took " .. o.name)
end

function energy.Fnc1(o)
end

function energy.Fnc2(o)
end

function energy.Fnc3(o)
end

function energy.ReInit(o)
end

function energy.End(o)
end
