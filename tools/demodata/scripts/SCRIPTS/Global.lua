-- Run first in every script state (at start-up, at each race start and when
-- the menus come back after a race).

-- The records the track notifications hand to the track scripts' Notify:
-- the host fills them through InitPodNewLap and InitEntityMort just before.
TS_POD_NEWLAP = { name = "", time = 0 }
TS_ENTITY_MORT = { name = "" }

-- The host calls this once for the track's script and once for the tracks'
-- shared script with the same lap: each lap is traced once.
LapsTraced = {}

function InitPodNewLap(name, time)
	TS_POD_NEWLAP.name = name
	TS_POD_NEWLAP.time = time
	local lap = GetPodCurrentLap(name)
	if LapsTraced[name] ~= lap then
		LapsTraced[name] = lap
		PrintDebug("lap: " .. name .. " lap " .. lap .. " in " .. time .. " s")
	end
end

function InitEntityMort(name)
	TS_ENTITY_MORT.name = name
end

-- The saved game is read once per run: script variables outlive the script
-- states, and the best values a race adds must not be overwritten by a
-- reload before the result page saves them.
if GetGlobalVariable("GameDataRead") ~= 1 then
	LoadGameData()
	SetGlobalVariable("GameDataRead", 1)
end
