-- Defence module: a shield of 60 life points that takes the knocks while
-- it runs, drawing energy as long as it is up; heard as it comes on.
Module02 = {}

Module02.kOnSound = "ModuleOn"

function Module02.Init(o)
    ChargeSon(Module02.kOnSound)
    SetModuleType(1)
    SetModuleChargingType(0)
    SetModuleConso(20, 0, 5, 0, 0)
    SetModuleTime(5, 0.2, 3)
    SetModuleMaxLifePointsShield(60)
end

function Module02.Update(o)
end

function Module02.Fnc1(o)
    JoueSon3D(Module02.kOnSound, "CURRENT", 0, -1)
end

function Module02.Fnc2(o)
end

-- Its pod brought back after its death (ResurectEntity).
function Module02.ReInit(o)
end

-- Its pod put out of the race (KillEntity).
function Module02.KillSfx(o)
end

function Module02.End(o)
end
