-- The Arcade set-up: the track and the player's pod, then the race.
menu_arcade = {}

function menu_arcade.Init(o)
	LoadMenuSounds()
	-- Back from a race refused as it loaded: the race start stopped the music.
	PlayMenuMusic()
	-- The lists are laid again in the same order on every visit, and their
	-- cursors stay where the player left them: the page shows the track and
	-- pod last chosen (the menus start with both on the first entry).
	ClearTrack()
	for i = 1, #DEMO_TRACKS do
		AddTrack(0, DEMO_TRACKS[i])
		SetTrackAvailable(0, DEMO_TRACKS[i], 1)
	end
	ClearPod()
	for i = 1, #DEMO_PODS do
		AddCompletePod(0, DEMO_PODS[i], POD_MODULES[1], POD_MODULES[2], POD_MODULES[3])
		SetPodAvailable(0, DEMO_PODS[i], 1)
	end
	o.list = MenuList.New(150, 200, 40, { "TRACK", "POD", "START RACE" })
end

function menu_arcade.Update(o)
	if o.starting then
		MenuText(250, 400, "LOADING...", 24, WHITE)
		return
	end
	MenuText(230, 110, "ARCADE", 40, WHITE)
	MenuList.Update(o.list)
	MenuText(350, 200, "< " .. GetUsedTrackName() .. " >", 24, WHITE)
	MenuText(350, 240, "< " .. GetUsedPodName() .. " >", 24, WHITE)
	MenuText(350, 280, "against " .. (#DEMO_PODS - 1) .. " computer pilots", 16, GREY)
	MenuText(30, 440, "LEFT/RIGHT: change   ENTER: race   ESC: back", 16, GREY)
	local step = TakeLeftRight()
	if step ~= 0 then
		if o.list.chosen == 1 then
			if step > 0 then NextTrack() else PreviousTrack() end
		elseif o.list.chosen == 2 then
			if step > 0 then NextPod() else PreviousPod() end
		end
	end
	if TakeEnter() == 1 then
		-- The race starts from a clock rather than from here: starting it
		-- unloads this page, whose objects are being updated now.
		o.starting = 1
		StartClock("menu_arcade", 0, 1)
	elseif TakeEsc() == 1 then
		LoadInterface("menu_main")
	end
end

function menu_arcade.Clock(o, number)
	StartModeArcade()
end

function menu_arcade.End(o)
end
