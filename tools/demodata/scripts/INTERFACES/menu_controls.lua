-- The controls: which key, pad button or stick direction does what in a race.
-- The first row chooses the configuration (the keyboard's or a pad's), the
-- others its controls; Enter on a control waits for the key, button or stick
-- direction to put there. Leaving gives player 1 the chosen configuration: a
-- pad's answers alongside the keyboard.
menu_controls = {}

-- Key slots of a configuration and what they do.
CONTROL_ROWS = {
	{ 7, "ACCELERATE" }, { 2, "LEFT" }, { 3, "RIGHT" }, { 4, "AIR BRAKE" }, { 15, "USE BONUS" },
	{ 10, "ACTIVATE MODULE" }, { 12, "ATTACK MODULE" }, { 13, "DEFENCE MODULE" }, { 14, "SPEED MODULE" },
	{ 16, "NEXT MODULE" }, { 17, "CAMERA" },
}
-- How long a control waits for its key.
CONTROL_WAIT_MS = 5000

function menu_controls.Init(o)
	LoadMenuSounds()
	o.config = GetPlayerConfigIndex(0)
	if o.config < 0 then o.config = GetPlayerDefaultConfigIndex(0) end
	local items = { "CONFIGURATION" }
	for i = 1, #CONTROL_ROWS do items[i + 1] = CONTROL_ROWS[i][2] end
	o.list = MenuList.New(40, 80, 26, items)
end

function menu_controls.Update(o)
	MenuText(210, 30, "CONTROLS", 32, WHITE)
	MenuList.Update(o.list)
	menu_controls.Draw(o)
	if o.waiting then
		if IsInAcqMode() == 1 then
			MenuText(30, 440, "PRESS THE KEY, BUTTON OR STICK DIRECTION FOR " .. CONTROL_ROWS[o.waiting][2], 16, GOLD)
			return
		end
		local row = CONTROL_ROWS[o.waiting]
		PrintDebug("controls: " .. GetConfigName(o.config) .. ": " .. row[2] .. " = " ..
			(GetConfigControl(o.config, row[1]) or "-"))
		-- On to the next control, as a player sets them one after another.
		if o.waiting < #CONTROL_ROWS then o.list.chosen = o.waiting + 2 end
		o.waiting = nil
		return
	end
	MenuText(30, 440, "LEFT/RIGHT: configuration   ENTER: set   ESC: done", 16, GREY)
	local count = GetConfigNum()
	if o.list.chosen == 1 and count > 0 then
		o.config = math.fmod(o.config + TakeLeftRight() + count, count)
	end
	if TakeEnter() == 1 and o.list.chosen > 1 then
		local row = o.list.chosen - 1
		if SetConfigControl(o.config, CONTROL_ROWS[row][1], CONTROL_WAIT_MS) == 1 then o.waiting = row end
	elseif TakeEsc() == 1 then
		if AssignConfigToPlayer(o.config, 0) == 1 then
			AddPlayersControls()
			PrintDebug("controls: player 1 races with " .. GetConfigName(o.config))
		end
		LoadInterface("menu_main")
	end
end

-- The chosen configuration and the key of each control.
function menu_controls.Draw(o)
	MenuText(360, 80, "< " .. (GetConfigName(o.config) or "-") .. " >", 24, WHITE)
	for i = 1, #CONTROL_ROWS do
		MenuText(360, 80 + i * 26, GetConfigControl(o.config, CONTROL_ROWS[i][1]) or "-", 24, WHITE)
	end
end

function menu_controls.End(o)
end
