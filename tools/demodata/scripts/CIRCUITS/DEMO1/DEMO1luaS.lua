-- DEMO1 in a network solo game: three laps of the loop to the race music, as
-- in Arcade; the race's end is GlobalTracks' (every pod finished, or the
-- first to finish has waited long enough), and its stop reaches the other
-- stations.
DEMO1luaS = {}

DEMO1luaS.kLaps = 3
DEMO1luaS.kMusic = "race01"

function DEMO1luaS.Init(o)
    RaceLaps = DEMO1luaS.kLaps
    SetNbLap(DEMO1luaS.kLaps)
    JoueFluxMusique(DEMO1luaS.kMusic, 2, 1)
end

function DEMO1luaS.Update(o)
end

function DEMO1luaS.Notify(o, event, param)
end

function DEMO1luaS.End(o)
    StoppeFluxMusique(DEMO1luaS.kMusic, 1)
end
