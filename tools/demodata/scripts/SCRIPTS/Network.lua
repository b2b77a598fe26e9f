-- The network game mode: races the track of the game's current race (the
-- demo's network games all race DEMO1). Init runs in the lobby when the race
-- starts; Update runs every frame, in the race with a fresh copy of this
-- table; once the race is over, the first frame after it sends the menus to
-- the network results page.
Network = {}

Network.kDefaultTrack = "DEMO1"
-- The game state of the menus.
Network.kMenus = 1

function Network.Init(o)
    local track = getSomyRaceName()
    if track == nil or track == "" then
        track = Network.kDefaultTrack
    end
    SetGlobalVariable("MenuMusic", 0)
    StartRace(track)
end

function Network.Update(o)
    if GetPartGame() ~= Network.kMenus then
        -- The menus' state is 3 once the track has loaded.
        if not o.racing and GetGameState() == 3 then
            o.racing = 1
            PrintDebug("network race " .. getNetRace() .. " start: " .. getNetNbConnectedPlayers() ..
                " stations, " .. (RaceLaps or 0) .. " laps")
        end
        return
    end
    if not o.racing then return end
    o.racing = nil
    -- The host's leaving ended the race, and network play with it: network
    -- play has sent the player to the NETWORK page, which says so.
    if GetGlobalVariable("ServerDropped") == 1 then return end
    LoadInterface("menu_netresult")
end

function Network.End(o)
end
