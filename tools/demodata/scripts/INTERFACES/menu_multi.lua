-- The network games: the games found on the local network, a game of one's
-- own, or one of theirs joined, whose lobby (menu_lobby) follows. A player
-- who leaves a game, or whose host left it, comes back here.
menu_multi = {}

-- The most games the page lists (the game list holds 20).
local kMaxShown = 8
-- The players of a game created here.
local kMaxPlayers = "4"

function menu_multi.Init(o)
	LoadMenuSounds()
	PlayMenuMusic()
	-- Network play takes the player's name from the profile: a fresh one is
	-- given the default first, or the host's own player would have no name
	-- and its race could never start.
	if GetPlayerName() == nil or GetPlayerName() == "" then SetPlayerName(DEFAULT_PLAYER_NAME) end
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

function menu_multi.Update(o)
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
			if createGame(NetworkPlayerName(), kMaxPlayers, "", "ARCADE", "SOLO", "LAN", "5", "0", "0", "1") == 1 then
				LoadInterface("menu_lobby")
			else
				menu_multi.Tell(o, "THE GAME COULD NOT BE CREATED")
			end
		else
			local game = o.games[chosen - 2]
			if joinGame(game.index, NetworkPlayerName(), "", "") == 1 then
				LoadInterface("menu_lobby")
			elseif game.locked == 1 then
				menu_multi.Tell(o, "WRONG PASSWORD")
			else
				menu_multi.Tell(o, "THE GAME COULD NOT BE JOINED")
			end
		end
	elseif TakeEsc() == 1 then
		terminateNetwork()
		LoadInterface("menu_main")
	end
end

function menu_multi.End(o)
end
