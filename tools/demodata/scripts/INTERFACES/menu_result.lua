-- The result of an Arcade race: the ranking, the times and the best time of
-- the track, which is saved here.
menu_result = {}

function menu_result.Init(o)
	LoadMenuSounds()
	PlayMenuMusic()
	o.track = GetUsedTrackName()
	if o.track == nil or o.track == "" then o.track = DEMO_TRACK end
	o.won = PlayerWin()
	o.saved = SaveGameData()

	PrintDebug("ranking:")
	o.rows = {}
	for rank = 1, #DEMO_PODS do
		local pod = GetPodAtRank(rank)
		if pod ~= nil then
			local row = { rank = rank, pod = pod, best = GetPodStat(pod, 1), time = GetPodStat(pod, 10) }
			o.rows[#o.rows + 1] = row
			PrintDebug("  " .. rank .. ". " .. pod .. "  best lap " .. row.best .. "  race " .. row.time)
		end
	end
	o.bestTime = GetTrackBestValue(1, ARCADE_MODE, o.track)
	o.bestLap = GetTrackBestValue(0, ARCADE_MODE, o.track)
	o.holder = GetTrackBestName(1, ARCADE_MODE, o.track)
	if o.saved == 1 then
		PrintDebug("best time saved: " .. o.track .. " race " .. tostring(o.bestTime) .. " lap " ..
			tostring(o.bestLap) .. " (SAVE\\game.dat)")
	else
		PrintDebug("best time not saved")
	end

	local jingle = "J_GO01"
	if o.won == 1 then jingle = "J_Win01" end
	ChargeSon(jingle)
	JoueSon2DNoInst(jingle, 0, -1)
end

function menu_result.Update(o)
	if o.won == 1 then
		MenuText(200, 90, "YOU WIN!", 40, GOLD)
	else
		MenuText(190, 90, "RACE OVER", 40, RED)
	end
	MenuText(60, 160, "RANK", 16, GREY)
	MenuText(120, 160, "POD", 16, GREY)
	MenuText(290, 160, "BEST LAP", 16, GREY)
	MenuText(460, 160, "RACE", 16, GREY)
	for i = 1, #o.rows do
		local row = o.rows[i]
		local colour = WHITE
		if row.pod == "Player1" then colour = GOLD end
		local y = 160 + i * 30
		MenuText(60, y, row.rank .. ".", 20, colour)
		MenuText(120, y, row.pod, 20, colour)
		MenuText(290, y, row.best, 20, colour)
		MenuText(460, y, row.time, 20, colour)
	end
	MenuText(60, 330, o.track .. " best race " .. tostring(o.bestTime) .. "  best lap " .. tostring(o.bestLap), 16, WHITE)
	MenuText(30, 440, "ENTER: main menu", 16, GREY)
	if TakeEnter() == 1 or TakeEsc() == 1 then LoadInterface("menu_main") end
end

function menu_result.End(o)
end
