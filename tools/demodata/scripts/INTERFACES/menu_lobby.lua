-- The lobby of the network game created or joined on the NETWORK page, and
-- again after each race's results: the players and whether each is ready,
-- until the host starts the race. Esc leaves the game, back to the NETWORK
-- page; so does the host's leaving, which the page says.
menu_lobby = {}

-- The player's pod is made known and the other stations told that this
-- player is ready.
function menu_lobby.Init(o)
	LoadMenuSounds()
	PlayMenuMusic()
	local pod = GetUsedPodName()
	if pod == nil or pod == "" then pod = DEMO_PODS[1] end
	CreatePodPlayer("Player1", pod .. ".dff", pod, 1, POD_MODULES[1], POD_MODULES[2], POD_MODULES[3])
	clientReadyToPlay()
end

-- A message under the players, traced too so that a log shows what the
-- player was told.
function menu_lobby.Tell(o, text)
	o.message = text
	PrintDebug("network page: " .. text)
end

-- The players of the game as the lobby lists them: each one's name and
-- whether it is ready to load the race.
function menu_lobby.Players()
	local players = {}
	local more = getFirstPlayer()
	while more == 1 do
		local state = getPlayerState()
		players[#players + 1] = { name = getPlayerName(), ready = state == 1 or state == 2 }
		more = getNextPlayer()
	end
	return players
end

-- Why the host cannot start the race yet, or nil when it can. Whether every
-- player is ready is network play's to say; the lobby's rows only name the
-- one it waits for (a row can lag behind the message that made it ready).
function menu_lobby.StartRefusal(players)
	if getNetNbConnectedPlayers() < 2 then return "NO OTHER PLAYER HAS JOINED YET" end
	if playersReady() == 1 then return nil end
	for _, player in ipairs(players) do
		if player.name == "" then return "A PLAYER HAS NO NAME" end
		if not player.ready then return "WAITING FOR " .. player.name .. " TO BE READY" end
	end
	return "WAITING FOR A PLAYER STILL JOINING"
end

function menu_lobby.Update(o)
	if o.starting then
		MenuText(250, 400, "LOADING...", 24, WHITE)
		return
	end
	-- The host has left, and its game has ended.
	if mustLeaveNetGame() == 1 then
		LeaveHostlessNetworkGame()
		return
	end
	MenuText(200, 110, "NETWORK GAME", 40, WHITE)
	local players = menu_lobby.Players()
	local y = 180
	local names = {}
	for _, player in ipairs(players) do
		local ready = ""
		if player.ready then ready = "  ready" end
		MenuText(120, y, player.name .. ready, 24, WHITE)
		y = y + 32
		names[#names + 1] = player.name .. ready
	end
	-- The list traced as it changes, so that a log shows whom the lobby
	-- showed; what the host was told about starting went with the old list.
	local shown = table.concat(names, ", ")
	if shown ~= o.shown then
		o.shown = shown
		o.message = nil
		PrintDebug("lobby: " .. shown)
	end
	if o.message then MenuText(30, 400, o.message, 16, GOLD) end
	local host = isGameMaster() == 1
	if host then
		MenuText(30, 440, "ENTER: start the race   ESC: leave", 16, GREY)
	else
		MenuText(30, 440, "waiting for the host to start   ESC: leave", 16, GREY)
	end
	-- The race starts from a clock rather than from here: starting it
	-- unloads this page, whose objects are being updated now.
	local start = not host and masterReadyToRegister() == 1
	if host and TakeEnter() == 1 then
		local refusal = menu_lobby.StartRefusal(players)
		if refusal then
			menu_lobby.Tell(o, refusal)
		else
			start = true
		end
	end
	if start then
		o.starting = 1
		StartClock("menu_lobby", 0, 1)
	elseif TakeEsc() == 1 then
		LeaveNetworkGame()
		LoadInterface("Menu_Multi")
	end
end

function menu_lobby.Clock(o, number)
	StartModeNetASOLO()
end

function menu_lobby.End(o)
end
