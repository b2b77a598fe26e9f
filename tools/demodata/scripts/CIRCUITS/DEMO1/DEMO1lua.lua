-- DEMO1: three laps of the loop to the race music.
DEMO1lua = {}

DEMO1lua.kLaps = 3
DEMO1lua.kMusic = "race01"

function DEMO1lua.Init(o)
    RaceLaps = DEMO1lua.kLaps
    RaceNetwork = nil
    SetNbLap(DEMO1lua.kLaps)
    JoueFluxMusique(DEMO1lua.kMusic, 2, 1)
end

function DEMO1lua.Update(o)
end

function DEMO1lua.Notify(o, event, param)
end

function DEMO1lua.End(o)
    StoppeFluxMusique(DEMO1lua.kMusic, 1)
end
