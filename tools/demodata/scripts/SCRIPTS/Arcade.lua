-- The Arcade mode: the player against two computer pilots on the chosen
-- track. Init runs in the menus when the mode is chosen (or at once when the
-- game starts without menus): it puts the pods of the race on the grid and
-- starts it. Update runs every frame, in the race with a fresh copy of this
-- table; the race scripts end the race, and the first frame after it sends
-- the menus to the result page.
Arcade = {}

function Arcade.Init(o)
	ReadGameDataOnce()
	local track = GetUsedTrackName()
	if track == nil or track == "" then track = DEMO_TRACK end
	local pod = GetUsedPodName()
	if pod == nil or pod == "" then pod = DEMO_PODS[1] end
	if GetPlayerName() == nil or GetPlayerName() == "" then SetPlayerName("PLAYER") end

	-- The player's pod at the back of the grid, the others ahead of it in
	-- the pods' order.
	CreatePodPlayer("Player1", pod .. ".dff", pod, #DEMO_PODS, POD_MODULES[1], POD_MODULES[2], POD_MODULES[3])
	local place = 1
	for i = 1, #DEMO_PODS do
		local other = DEMO_PODS[i]
		if other ~= pod then
			CreatePodIa(other, other .. ".dff", other, place, POD_MODULES[1], POD_MODULES[2], POD_MODULES[3],
				IA_BEHAVIOUR, IA_MOVEMENT, IA_MOVEMENT_PERCENT)
			place = place + 1
		end
	end
	PrintDebug("Arcade: " .. pod .. " against " .. (#DEMO_PODS - 1) .. " computer pilots on " .. track)
	SetGlobalVariable("MenuMusic", 0)
	StartRace(track)
end

function Arcade.Update(o)
	if GetPartGame() == ARCADE_MODE then
		-- The menus' state is 3 once the track has loaded.
		if not o.racing and GetGameState() == 3 then
			o.racing = 1
			-- A race of computer pods alone has no player 1.
			PrintDebug("race start: " .. (GetNamePlayer1() or "no player") .. " on the grid, " .. (RaceLaps or 0) .. " laps")
		end
		return
	end
	if not o.racing then return end
	-- The race has just ended (WinRace or LooseRace went back to the menus).
	o.racing = nil
	if PlayerWin() == 1 then
		PrintDebug("race over: WinRace")
	else
		PrintDebug("race over: LooseRace")
	end
	if GetGlobalVariable("RaceAbandoned") == 1 then
		LoadInterface("menu_main")
	else
		LoadInterface("menu_result")
	end
end

function Arcade.End(o)
end
