-- Speed module: fifteen per cent more top speed and ten per cent more thrust
-- for two seconds, heard as it comes on.
Module03 = {}

Module03.kOnSound = "ModuleOn"

function Module03.Init(o)
    ChargeSon(Module03.kOnSound)
    SetModuleType(2)
    SetModuleChargingType(0)
    SetModuleConso(25, 0, 0, 0, 0)
    SetModuleTime(5, 0.1, 2)
end

function Module03.Update(o)
end

function Module03.Fnc1(o)
    JoueSon3D(Module03.kOnSound, "CURRENT", 0, -1)
    AddModuleSpeed("CURRENT", 0.15, 1)
    AddModuleAcceleration("CURRENT", 0.1, 1)
end

function Module03.Fnc2(o)
    RestoreModuleSpeed("CURRENT")
    RestoreModuleAcceleration("CURRENT")
end

-- Its pod brought back after its death (ResurectEntity).
function Module03.ReInit(o)
end

-- Its pod put out of the race (KillEntity).
function Module03.KillSfx(o)
end

function Module03.End(o)
end
