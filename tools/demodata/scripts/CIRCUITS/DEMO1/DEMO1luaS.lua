-- DEMO1 in a network solo game: three laps of the loop to the race music, as
-- in Arcade; the race's end is GlobalTracks' (every pod finished, or the
-- first to finish has waited long enough), and the stations end it together
-- once every one has stopped. A station's own pod that dies comes back where
-- it fell after the respawn delay, and the other stations bring their copies
-- of it back. Once the race is over (End) a death is the end of the player's
-- race: the pod stays out.
DEMO1luaS = {}

DEMO1luaS.kLaps = 3
DEMO1luaS.kMusic = "race01"
DEMO1luaS.kRespawnSeconds = 3
DEMO1luaS.kRespawnClock = 1

function DEMO1luaS.Init(o)
    RaceLaps = DEMO1luaS.kLaps
    RaceNetwork = 1
    SetNbLap(DEMO1luaS.kLaps)
    setRespawnDelay(DEMO1luaS.kRespawnSeconds)
    JoueFluxMusique(DEMO1luaS.kMusic, 2, 1)
end

function DEMO1luaS.Update(o)
end

function DEMO1luaS.Notify(o, event, param)
    -- 1: an entity died; TS_ENTITY_MORT names it.
    if event == 1 and o.over ~= 1 and param and param.name == GetNamePlayer1() then
        StartClockTrack(DEMO1luaS.kRespawnSeconds, DEMO1luaS.kRespawnClock)
    end
end

function DEMO1luaS.Clock(o, number)
    if number == DEMO1luaS.kRespawnClock and o.over ~= 1 then
        ResurectEntity(GetNamePlayer1(), 1, 1)
        sendResurrect()
    end
end

function DEMO1luaS.End(o)
    o.over = 1
    StoppeFluxMusique(DEMO1luaS.kMusic, 1)
end
