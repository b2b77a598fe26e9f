-- The network games: the games found on the local network, a game of one's
-- own, or one of theirs joined; then the lobby until the race starts. The
-- race itself and its results run as in the unattended network race.
menu_multi = {}

-- The most games the page lists (the game list holds 20).
local kMaxShown = 8
-- The players of a game created here.
local kMaxPlayers = "4"
-- The name of a player whose profile has none (as in Arcade).
local kDefaultName = "PLAYER"

function menu_multi.Init(o)
	LoadMenuSounds()
	PlayMenuMusic()
	-- Network play takes the player's name from the profile: a fresh one is
	-- given the default first, or the host's own player would have no name
	-- and its race could never start.
	if GetPlayerName() == nil or GetPlayerName() == "" then SetPlayerName(kDefaultName) end
	initNetwork()
	if GetGlobalVariable("ServerDropped") == 1 then
		menu_multi.Tell(o, "THE HOST HAS LEFT THE GAME")
		SetGlobalVariable("ServerDropped", 0)
	end
	menu_multi.Refresh(o, 0)
end

-- A message under the list, traced too so that a log shows what the player
-- was told.
function menu_multi.Tell(o, text)
	o.message = text
	PrintDebug("network page: " .. text)
end

-- The name the player goes by in a network game.
function menu_multi.PlayerName()
	local name = GetPlayerName()
	if name == nil or name == "" then name = kDefaultName end
	return name
end

-- Lists the games found (waiting for the answers when `wait` is 1). With no
-- filter every game matches, so the n-th listed is the game list's n-1.
function menu_multi.Refresh(o, wait)
	o.games = {}
	local more = getFirstGame("ALL", "ALL", "LAN", wait)
	while more == 1 and #o.games < kMaxShown do
		o.games[#o.games + 1] = {
			index = #o.games,
			title = getNetGameTitle(),
			players = getNetNbPlayers() .. "/" .. getNetNbMaxPlayers(),
			state = getNetGameState(),
			locked = isPasswordGame(),
		}
		more = getNextGame("ALL", "ALL")
	end
	local entries = { "REFRESH", "CREATE GAME" }
	for _, game in ipairs(o.games) do
		local lock = ""
		if game.locked == 1 then lock = "  (password)" end
		entries[#entries + 1] = game.title .. "  " .. game.players .. "  " .. game.state .. lock
	end
	PrintDebug("network page: games listed: " .. #o.games)
	o.list = MenuList.New(100, 170, 32, entries)
end

-- Into the lobby of a game created or joined: the player's pod is made known
-- and the other stations told that this player is ready.
function menu_multi.EnterLobby(o)
	local pod = GetUsedPodName()
	if pod == nil or pod == "" then pod = DEMO_PODS[1] end
	CreatePodPlayer("Player1", pod .. ".dff", pod, 1, POD_MODULES[1], POD_MODULES[2], POD_MODULES[3])
	clientReadyToPlay()
	o.lobby = 1
	o.message = nil
end

function menu_multi.Leave(o)
	if o.lobby then
		terminateNetworkGame()
	end
	terminateNetwork()
	LoadInterface("menu_main")
end

-- The players of the game as the lobby lists them: each one's name and
-- whether it is ready to load the race.
function menu_multi.LobbyPlayers()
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
function menu_multi.StartRefusal(players)
	if getNetNbConnectedPlayers() < 2 then return "NO OTHER PLAYER HAS JOINED YET" end
	if playersReady() == 1 then return nil end
	for _, player in ipairs(players) do
		if player.name == "" then return "A PLAYER HAS NO NAME" end
		if not player.ready then return "WAITING FOR " .. player.name .. " TO BE READY" end
	end
	return "WAITING FOR A PLAYER STILL JOINING"
end

function menu_multi.UpdateLobby(o)
	MenuText(200, 110, "NETWORK GAME", 40, WHITE)
	local players = menu_multi.LobbyPlayers()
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
	if mustLeaveNetGame() == 1 then
		menu_multi.Leave(o)
		return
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
		local refusal = menu_multi.StartRefusal(players)
		if refusal then
			menu_multi.Tell(o, refusal)
		else
			start = true
		end
	end
	if start then
		o.starting = 1
		StartClock("menu_multi", 0, 1)
	elseif TakeEsc() == 1 then
		menu_multi.Leave(o)
	end
end

function menu_multi.Update(o)
	if o.starting then
		MenuText(250, 400, "LOADING...", 24, WHITE)
		return
	end
	if o.lobby then
		menu_multi.UpdateLobby(o)
		return
	end
	MenuText(170, 110, "NETWORK GAMES", 40, WHITE)
	MenuList.Update(o.list)
	if #o.games == 0 then MenuText(100, 250, "no game found", 16, GREY) end
	if o.message then MenuText(100, 400, o.message, 16, WHITE) end
	MenuText(30, 440, "UP/DOWN: choose   ENTER: select   ESC: back", 16, GREY)
	if TakeEnter() == 1 then
		local chosen = o.list.chosen
		if chosen == 1 then
			menu_multi.Refresh(o, 1)
		elseif chosen == 2 then
			if createGame(menu_multi.PlayerName(), kMaxPlayers, "", "ARCADE", "SOLO", "LAN", "5", "0", "0", "1") == 1 then
				menu_multi.EnterLobby(o)
			else
				menu_multi.Tell(o, "THE GAME COULD NOT BE CREATED")
			end
		else
			local game = o.games[chosen - 2]
			if joinGame(game.index, menu_multi.PlayerName(), "", "") == 1 then
				menu_multi.EnterLobby(o)
			elseif game.locked == 1 then
				menu_multi.Tell(o, "WRONG PASSWORD")
			else
				menu_multi.Tell(o, "THE GAME COULD NOT BE JOINED")
			end
		end
	elseif TakeEsc() == 1 then
		menu_multi.Leave(o)
	end
end

function menu_multi.Clock(o, number)
	StartModeNetASOLO()
end

function menu_multi.End(o)
end
