-- The results of a network race: the race's ranking and the game's totals
-- over its races so far; then back to the same game's lobby (Enter), or out
-- of the game (Esc). The station whose player won the race has every
-- player's results and ranks them; a station whose player did not win ranks
-- nothing and has only its own player's: the page shows that player's
-- result and totals and says that it did not win, never a rank. A player who
-- did not finish the race has no race time; its total counts the race once
-- the others' results are in (a player who gave the race up waits for the
-- others to end it): until then the page says so, looks again now and then,
-- and an Enter pressed meanwhile takes it to the lobby once they are in.
menu_netresult = {}

-- The total of a player whose total waits for the race's end.
menu_netresult.kWaiting = "WAITING"
-- Menu frames between two looks at a total that waits.
menu_netresult.kLookFrames = 25

-- The players' rows of one walk of the results, the race's or (`totals`)
-- the game's: each one's name and time.
function menu_netresult.Rows(more, totals)
	local rows = {}
	while more == 1 do
		local time
		if totals then time = getResultTotalTime() else time = getResultTime() end
		rows[#rows + 1] = { name = getResultPlayerName(), time = time }
		more = getNextResult()
	end
	return rows
end

-- The rows as one line of the trace: ranked ("1. PLAYER 0:00:25.12, 2. ...")
-- where this station ranks, else the player's own ("PLAYER 2 0:00:26.40").
function menu_netresult.Line(rows, ranked)
	local parts = {}
	for i, row in ipairs(rows) do
		local rank = ""
		if ranked then rank = i .. ". " end
		parts[#parts + 1] = rank .. row.name .. " " .. row.time
	end
	return table.concat(parts, ", ")
end

function menu_netresult.Init(o)
	LoadMenuSounds()
	PlayMenuMusic()
	o.race = getNetRace()
	o.won = PlayerWin() == 1
	-- The race's ranking before the game's: the totals' ranking takes the
	-- same rank table.
	o.rows = menu_netresult.Rows(getFirstResult(), false)
	o.totals = menu_netresult.Rows(getFirstTotalResult(), true)
	local head = "network results: race " .. o.race .. ": "
	if o.won then
		PrintDebug(head .. menu_netresult.Line(o.rows, true))
	else
		PrintDebug(head .. menu_netresult.Line(o.rows, false) .. ", did not win")
	end
	o.races = o.race .. " RACES"
	if o.race == 1 then o.races = "1 RACE" end
	menu_netresult.TraceTotals(o)
	o.frames = 0

	local jingle = "J_GO01"
	if o.won then jingle = "J_Win01" end
	ChargeSon(jingle)
	JoueSon2DNoInst(jingle, 0, -1)
end

function menu_netresult.TraceTotals(o)
	o.totalsLine = menu_netresult.Line(o.totals, o.won)
	PrintDebug("network results: totals after " .. string.lower(o.races) .. ": " .. o.totalsLine)
end

-- Whether a total still waits for the race's end.
function menu_netresult.Waiting(o)
	for i, row in ipairs(o.totals) do
		if row.time == menu_netresult.kWaiting then return true end
	end
	return false
end

-- A total that waits: the totals read again, and traced when they changed.
function menu_netresult.LookAgain(o)
	o.frames = o.frames + 1
	if o.frames < menu_netresult.kLookFrames or not menu_netresult.Waiting(o) then return end
	o.frames = 0
	o.totals = menu_netresult.Rows(getFirstTotalResult(), true)
	if menu_netresult.Line(o.totals, o.won) ~= o.totalsLine then menu_netresult.TraceTotals(o) end
end

-- A table of rows under its heads at y: the rank (where this station
-- ranks), the player and the time.
function menu_netresult.Table(o, timeHead, rows, y)
	MenuText(110, y, "PLAYER", 16, GREY)
	MenuText(400, y, timeHead, 16, GREY)
	for i, row in ipairs(rows) do
		local colour = WHITE
		if o.won and i == 1 then colour = GOLD end
		local at = y + i * 28
		if o.won then MenuText(60, at, i .. ".", 20, colour) end
		MenuText(110, at, row.name, 20, colour)
		MenuText(400, at, row.time, 20, colour)
	end
	if #rows == 0 then MenuText(110, y + 28, "no results", 20, GREY) end
end

function menu_netresult.Update(o)
	if o.won then
		MenuText(200, 70, "YOU WIN!", 40, GOLD)
	else
		MenuText(140, 70, "YOU DID NOT WIN", 40, RED)
	end
	MenuText(60, 130, "RACE " .. o.race, 24, WHITE)
	menu_netresult.Table(o, "RACE TIME", o.rows, 160)
	local y = 190 + math.max(#o.rows, 1) * 28
	MenuText(60, y, "GAME AFTER " .. o.races, 24, WHITE)
	menu_netresult.Table(o, "TOTAL TIME", o.totals, y + 30)
	menu_netresult.LookAgain(o)
	local waiting = menu_netresult.Waiting(o)
	if waiting then
		MenuText(60, 400, "The others race on: the total counts the race once it ends.", 16, GREY)
	elseif not o.won then
		MenuText(60, 400, "The winner's station ranks the players.", 16, GREY)
	end
	MenuText(30, 440, "ENTER: back to the lobby   ESC: leave the game", 16, GREY)
	-- The host has left, and its game has ended.
	if mustLeaveNetGame() == 1 then
		LeaveHostlessNetworkGame()
	elseif TakeEnter() == 1 or (o.toLobby and not waiting) then
		o.toLobby = waiting
		if not waiting then LoadInterface("menu_lobby") end
	elseif TakeEsc() == 1 then
		LeaveNetworkGame()
		LoadInterface("Menu_Multi")
	end
end

function menu_netresult.End(o)
end
