-- Attack module: a missile that costs energy and carries the module's fire
-- value as its damage, with a four-second wait before the next one. Each pod
-- that carries it adds missiles to the track's pool.
Module01 = {}

Module01.kMissile = "Missile"
Module01.kFlightMs = 3000
Module01.kLauncher = "hull"

function Module01.Init(o)
    SetModuleType(0)
    SetModuleChargingType(0)
    -- energy cost, life cost, energy and life drain per second; cost mode
    SetModuleConso(30, 0, 0, 0, 0)
    -- wait before the next use, delay before it acts, how long it acts (s)
    SetModuleTime(4, 0.2, 1.5)
    SetModuleValTir(20)
    SetModuleValTirNRJ(10)
    CreatUsedMissileType(Module01.kMissile)
end

function Module01.Update(o)
end

function Module01.Fnc1(o)
    StartMissile(Module01.kMissile, Module01.kFlightMs, Module01.kLauncher)
end

function Module01.Fnc2(o)
end

-- Its pod brought back after its death (ResurectEntity).
function Module01.ReInit(o)
end

-- Its pod put out of the race (KillEntity).
function Module01.KillSfx(o)
end

function Module01.End(o)
end
