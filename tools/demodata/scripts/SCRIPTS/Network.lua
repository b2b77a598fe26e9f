-- The network game mode: races the track of the game's current race (the
-- demo's network games all race DEMO1).
Network = {}

Network.kDefaultTrack = "DEMO1"

function Network.Init(o)
    local track = getSomyRaceName()
    if track == nil or track == "" then
        track = Network.kDefaultTrack
    end
    SetGlobalVariable("MenuMusic", 0)
    StartRace(track)
end

function Network.Update(o)
end

function Network.End(o)
end
