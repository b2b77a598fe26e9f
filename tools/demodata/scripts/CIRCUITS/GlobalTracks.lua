-- What every track's race shares: the race ends when every pod has run the
-- track's laps (the track script puts them in RaceLaps as well as giving them
-- to SetNbLap), or when the first to finish has waited long enough for the
-- others. The pods are found through the trigger "circuit_entier", which
-- each track's object list places round the whole track. On the way out the
-- race stops every pod, and the first player wins when it is ranked first.
--
-- A pod that has stood still for four seconds of the race (pinned nose first
-- against a wall, say) crashes, and a second later the crash puts it back on
-- the track at its last node. In a race on one station a computer pod is put
-- back too when it has crept for those seconds: one pod turned across the
-- road and pushed along by others moves all the while, but makes no way, and
-- no pilot drives that slowly of its own accord. The race's pause (its popup
-- sets the global variable RacePaused) counts for nothing: every pod stands
-- still in it. Nor does it count in the wait for the others after the first
-- finish: that is of the race's time (RaceTimeMs), where no pause is.
--
-- In a network race (the track script sets RaceNetwork) the stations end the
-- race together: a station whose race is over in its own view stops it, which
-- tells the others, and once every station has stopped the track hears event
-- 4 and each station ends the race, its player winning when its pod, ranked
-- as it finished, was first. A station that ended alone would leave the
-- others racing: the host's end ends the network game for all, cutting short
-- a station whose player finished first but still waits for a copy to finish,
-- and the winner's wait for the others' results would run out.
GlobalTracks = {}

-- Seconds the others have once the first pod has finished.
GlobalTracks.kGraceSeconds = 60
GlobalTracks.kGraceClock = 1
-- The watch over pods standing still: every kWatchSeconds, each pod's
-- distances to two fixed points of the track (the whole-track trigger and
-- checkpoint 1); a pod whose distances moved less than kStillMetres in each
-- second for kStillSeconds crashes. A computer pod slower than kCreepKmh all
-- that time counts as standing: the pilots take the curves at 90 km/h and
-- crawl only when something holds them. Its speed is watched rather than the
-- way it makes: its distances to the checkpoints do not tell its way along a
-- loop (in a curve a pod at 80 km/h can come nearer none of them for four
-- seconds), and the race progress is given in whole percent of the race.
-- Each check counts kWatchSeconds however late it comes (a clock fires on
-- the first frame past its time, and once when the window has the focus back
-- after losing it): a pod crashes four seconds to four and a half after it
-- stopped.
GlobalTracks.kWatchClock = 2
GlobalTracks.kWatchSeconds = 0.25
GlobalTracks.kStillMetres = 1.5
GlobalTracks.kStillWindow = 1
GlobalTracks.kCreepKmh = 45
GlobalTracks.kStillSeconds = 4
-- Pods stuck together are put back one at a time, the one furthest along
-- first: the one in front holds the others, and pods put back together land
-- on the same spot (each at the path node it last touched) and lock again. A
-- stuck pod within kApartMetres of one put back gets kStillSeconds more to
-- come clear.
GlobalTracks.kApartMetres = 12
-- How long a station that stopped waits for the others: beyond the grace a
-- station gives a pod that does not finish, for a station that never stops
-- (its program hung) must not hold the others for ever.
GlobalTracks.kStopWaitSeconds = GlobalTracks.kGraceSeconds + 15
GlobalTracks.kStopWaitClock = 3
-- The end once every station has stopped, on the next clock tick rather than
-- inside network play's own processing of the stop.
GlobalTracks.kEndClock = 4
GlobalTracks.kEndDelay = 0.01

function GlobalTracks.Init(o)
    -- The race starts unpaused, whatever the one before left.
    SetGlobalVariable("RacePaused", 0)
    o.ended = 0
    o.stopped = 0
    o.graceStarted = 0
    o.still = {}
    o.pods = {}
    o.known = {}
    SetRaceCamera()
    -- The countdown's numbers in amber, apart from the wrong-way warning's red.
    SetColorIG(9, 255, 170, 0, 255)
end

-- The names of the race's pods: those in the trigger now and every one it
-- held before that still exists. A pod that strays out of the trigger (a
-- network copy carried on along its last course while its station's frames
-- stall, say) is still in the race: left out, the others' finish would end
-- the race without it.
function GlobalTracks.Pods(o)
    if SelectEntityInTrigger("circuit_entier", "ALL_PODS", "") == 1 then
        local name = GetFirstSelectedEntity()
        while name do
            if not o.known[name] then
                o.known[name] = 1
                table.insert(o.pods, name)
            end
            name = GetNextSelectedEntity()
        end
    end
    local pods = {}
    for i = 1, #o.pods do
        -- A pod that no longer exists has no lap (-1).
        local name = o.pods[i]
        if GetPodCurrentLap(name) >= 0 then
            table.insert(pods, name)
        else
            o.known[name] = nil
        end
    end
    o.pods = pods
    return pods
end

-- The time the grace is counted in. A pause on one station of a network
-- race does not stop the race for the others, nor their waits for it.
function GlobalTracks.Now()
    if RaceNetwork == 1 then
        return CurrentSystemTime()
    end
    return RaceTimeMs()
end

-- The race is over in this station's view: every pod finished, or the first
-- to finish has waited long enough.
function GlobalTracks.RaceOver(o)
    if RaceNetwork ~= 1 then
        GlobalTracks.EndRace(o)
        return
    end
    if o.stopped == 1 then
        return
    end
    o.stopped = 1
    StartClockTrackGlobal(GlobalTracks.kStopWaitSeconds, GlobalTracks.kStopWaitClock)
    -- The last station to stop hears event 4 within this call.
    StopRace()
end

function GlobalTracks.EndRace(o)
    if o.ended == 1 then
        return
    end
    o.ended = 1
    if o.stopped == 0 then
        o.stopped = 1
        StopRace()
    end
    -- The result page shows no race time for a pod that did not finish.
    local laps = RaceLaps or 3
    local pods = GlobalTracks.Pods(o)
    for i = 1, #pods do
        local unfinished = 0
        if GetPodCurrentLap(pods[i]) < laps then unfinished = 1 end
        SetGlobalVariable("Unfinished_" .. pods[i], unfinished)
    end
    local player = GetNamePlayer1()
    if player and IsPod(player) == 1 and GetPodRank(player) == 1 then
        WinRace()
    else
        LooseRace()
    end
end

-- The pods that have not finished yet and stand still or creep are put back.
function GlobalTracks.Watch(o)
    if GetGlobalVariable("RacePaused") == 1 then
        return
    end
    local laps = RaceLaps or 3
    local checks = GlobalTracks.kStillWindow / GlobalTracks.kWatchSeconds
    local pods = GlobalTracks.Pods(o)
    local stuck = {}
    for i = 1, #pods do
        local name = pods[i]
        local still = o.still[name] or GlobalTracks.Unwatched()
        -- The pod's distances at this check and those of the last second's.
        local spots = still.spots
        local a = DistanceEntityToEntity(name, "circuit_entier")
        local b = DistanceEntityToEntity(name, "check_1")
        table.insert(spots, {a = a, b = b})
        if #spots > checks + 1 then
            table.remove(spots, 1)
        end
        local full = #spots == checks + 1
        local moved = not full or math.abs(a - spots[1].a) + math.abs(b - spots[1].b) >= GlobalTracks.kStillMetres
        if full and GetPodCurrentLap(name) < laps and (not moved or GlobalTracks.Creeps(name, still)) then
            -- A pod first found standing has stood for the second looked at.
            if still.standing == 0 then
                still.standing = GlobalTracks.kStillWindow
            else
                still.standing = still.standing + GlobalTracks.kWatchSeconds
            end
        else
            still.standing = 0
        end
        still.raced = still.raced or GetSpeed(name) >= GlobalTracks.kCreepKmh
        o.still[name] = still
        -- Quarters of a second add up to whole seconds exactly.
        if still.standing >= GlobalTracks.kStillSeconds then
            table.insert(stuck, name)
        end
    end
    table.sort(stuck, function(x, y) return GetPodRank(x) < GetPodRank(y) end)
    local putBack = {}
    for i = 1, #stuck do
        local name = stuck[i]
        local apart = true
        for j = 1, #putBack do
            if DistanceEntityToEntity(name, putBack[j]) < GlobalTracks.kApartMetres then
                apart = false
            end
        end
        local raced = o.still[name].raced
        if apart then
            SignalCrash(name)
            table.insert(putBack, name)
            raced = false
        end
        -- Watched afresh: its last second starts now.
        o.still[name] = GlobalTracks.Unwatched()
        o.still[name].raced = raced
    end
end

-- A pod the watch has not seen yet, or sees afresh.
function GlobalTracks.Unwatched()
    return {spots = {}, standing = 0, raced = false}
end

-- A computer pod crawling in a race on one station, once it has raced since
-- the start or since it was last put back: setting off, it is slow for a
-- while, and on a loaded machine, whose frames run the race slower than the
-- watch's clock, for longer than the watch waits.
function GlobalTracks.Creeps(name, last)
    return RaceNetwork ~= 1 and last.raced and IsAPlayer(name) == 0 and GetSpeed(name) < GlobalTracks.kCreepKmh
end

function GlobalTracks.Notify(o, event, param)
    if o.ended == 1 then
        return
    end
    if event == 2 then
        -- The race starts: the watch begins.
        StartClockTrackGlobal(GlobalTracks.kWatchSeconds, GlobalTracks.kWatchClock)
        return
    end
    if event == 4 then
        -- Every station has stopped.
        StartClockTrackGlobal(GlobalTracks.kEndDelay, GlobalTracks.kEndClock)
        return
    end
    if event ~= 0 and event ~= 1 then
        return
    end
    -- A pod completed a lap, or one left the race (event 1: a pod died, or
    -- a network race's pod whose station left the game or whose player gave
    -- the race up was taken off the track): has every pod finished?
    local laps = RaceLaps or 3
    local pods = GlobalTracks.Pods(o)
    local finished = 0
    for i = 1, #pods do
        if GetPodCurrentLap(pods[i]) >= laps then
            finished = finished + 1
        end
    end
    if finished > 0 and finished == #pods then
        GlobalTracks.RaceOver(o)
    elseif finished > 0 and o.graceStarted == 0 then
        o.graceStarted = 1
        o.graceEnd = GlobalTracks.Now() + GlobalTracks.kGraceSeconds * 1000
        StartClockTrackGlobal(GlobalTracks.kGraceSeconds, GlobalTracks.kGraceClock)
    end
end

function GlobalTracks.Clock(o, number)
    if number == GlobalTracks.kGraceClock then
        -- The clock counted the pauses too: the grace's rest is waited again.
        local left = o.graceEnd and o.graceEnd - GlobalTracks.Now() or 0
        if left > 0 then
            StartClockTrackGlobal(left / 1000, GlobalTracks.kGraceClock)
        else
            GlobalTracks.RaceOver(o)
        end
    elseif number == GlobalTracks.kStopWaitClock or number == GlobalTracks.kEndClock then
        GlobalTracks.EndRace(o)
    elseif number == GlobalTracks.kWatchClock and o.stopped == 0 then
        GlobalTracks.Watch(o)
        StartClockTrackGlobal(GlobalTracks.kWatchSeconds, GlobalTracks.kWatchClock)
    end
end

function GlobalTracks.End(o)
end
