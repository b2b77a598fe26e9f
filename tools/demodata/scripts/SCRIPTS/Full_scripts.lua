-- Run second in every script state: what the game modes and the menu pages
-- share.

ARCADE_MODE = 2
-- The tracks the Arcade page offers, and the one a race without a choice
-- (the unattended race) runs on.
DEMO_TRACKS = { "DEMO1", "DEMO2" }
DEMO_TRACK = DEMO_TRACKS[1]

-- The pods of the demo set, with the modules every pod carries and the
-- computer pilots' behaviours.
DEMO_PODS = { "vul", "kra", "zil" }
POD_MODULES = { "Module01", "Module02", "Module03" }
IA_BEHAVIOUR = "IA_Neutre"
IA_MOVEMENT = "Moden"
IA_MOVEMENT_PERCENT = 10

-- Menu texts: the font of the text archive and a few colours.
MENU_FONT = "AB16"
WHITE = { 255, 255, 255 }
GREY = { 150, 150, 160 }
GOLD = { 255, 200, 40 }
RED = { 230, 60, 50 }

-- The samples of the menus, loaded by each page that uses them.
MENU_MOVE_SOUND = "Timer"
MENU_ENTER_SOUND = "ModulVIT"
MENU_MUSIC = "menu01"

function LoadMenuSounds()
	ChargeSon(MENU_MOVE_SOUND)
	ChargeSon(MENU_ENTER_SOUND)
end

-- The menus' music, started by the page that finds it stopped: at the start,
-- and after a race (a race clears the musics: the game modes mark it stopped
-- as they start one).
function PlayMenuMusic()
	if GetGlobalVariable("MenuMusic") ~= 1 then
		JoueFluxMusique(MENU_MUSIC, 1, 1)
		SetGlobalVariable("MenuMusic", 1)
	end
end

-- A line of text whose top left corner is at (x, y) in 640 x 480 screen
-- units from the top left (the text functions count y from the bottom).
function MenuText(x, y, text, size, colour)
	PrintStringAt(x, 480 - y - size, text, MENU_FONT, size, colour[1], colour[2], colour[3], 255,
		colour[1], colour[2], colour[3], 255)
end

-- A vertical list of choices: Up and Down move between them; the chosen one
-- is drawn in gold with a marker. A page's list is hidden while a popup is
-- open, so that the popup's list is the only one on the screen.
MenuList = {}

function MenuList.New(x, y, step, items, inPopup)
	local list = clone(MenuList)
	list.x = x
	list.y = y
	list.step = step
	list.items = items
	list.chosen = 1
	list.inPopup = inPopup
	return list
end

function MenuList.Update(list)
	if not list.inPopup and IsPopupUsed() == 1 then return end
	local count = #list.items
	if PushUp() == 1 then
		StopUp()
		list.chosen = list.chosen - 1
		if list.chosen < 1 then list.chosen = count end
		JoueSon2DNoInst(MENU_MOVE_SOUND, 0, -1)
	elseif PushDown() == 1 then
		StopDown()
		list.chosen = list.chosen + 1
		if list.chosen > count then list.chosen = 1 end
		JoueSon2DNoInst(MENU_MOVE_SOUND, 0, -1)
	end
	for i = 1, count do
		local colour = GREY
		local text = list.items[i]
		if i == list.chosen then
			colour = GOLD
			text = "> " .. text
		end
		MenuText(list.x, list.y + (i - 1) * list.step, text, 24, colour)
	end
end

-- Enter was pressed this frame (and is taken, so that no later script of the
-- frame sees it too).
function TakeEnter()
	if PushEnter() == 1 then
		StopEnter()
		JoueSon2DNoInst(MENU_ENTER_SOUND, 0, -1)
		return 1
	end
	return 0
end

-- Left or Right was pressed this frame: -1 or 1 (taken, with the menus'
-- move sound), else 0.
function TakeLeftRight()
	local step = 0
	if PushLeft() == 1 then
		StopLeft()
		step = -1
	elseif PushRight() == 1 then
		StopRight()
		step = 1
	end
	if step ~= 0 then JoueSon2DNoInst(MENU_MOVE_SOUND, 0, -1) end
	return step
end

function TakeEsc()
	if PushEsc() == 1 then
		StopEsc()
		return 1
	end
	return 0
end

-- The race's pause, its popup up: RacePaused (a global variable) is 1 while
-- it lasts. The race's own time leaves the pauses out, as the pods' race
-- clocks do; the scripts' clocks count them (a clock of a race's wait starts
-- again for what is left of it). A race starts with a new script state, and
-- its time with no pause.
RacePausedMs = 0

function SetRacePaused(paused)
	local now = CurrentSystemTime()
	if paused == 1 then
		RacePausedSince = RacePausedSince or now
	elseif RacePausedSince then
		RacePausedMs = RacePausedMs + now - RacePausedSince
		RacePausedSince = nil
	end
	SetGlobalVariable("RacePaused", paused)
end

-- The race's time in milliseconds, from a start of its own: differences of
-- it are what the race has run.
function RaceTimeMs()
	local now = CurrentSystemTime()
	local paused = RacePausedMs
	if RacePausedSince then paused = paused + now - RacePausedSince end
	return now - paused
end

-- A time in milliseconds as minutes, seconds and thousandths.
function RaceTimeText(ms)
	if ms == nil or ms < 0 then return "-:--.---" end
	local minutes = math.floor(ms / 60000)
	local seconds = math.floor(ms / 1000) - minutes * 60
	return string.format("%d:%02d.%03d", minutes, seconds, math.fmod(ms, 1000))
end

-- The race camera's views, set when a track's race starts (the camera is
-- new with each track and takes its view when it starts following the
-- player's pod). Offsets are in the pod's axes: its nose points along -y,
-- its top along +z. Type 1 follows close behind, type 2 further back and
-- higher, type 0 sits on the nose (F1 goes through them).
RACE_CAMERA_VIEWS = {
	[1] = { position = { 0, 9, 3.2 }, target = { 0, -6, 0.5 }, damping = 0.8 },
	[2] = { position = { 0, 15, 6 }, target = { 0, -8, 0 }, damping = 0.85 },
	[0] = { position = { 0, -2.2, 0.9 }, target = { 0, -20, 0.6 }, damping = 0.9 },
}

function SetRaceCamera()
	for kind, view in pairs(RACE_CAMERA_VIEWS) do
		setCameraPositionInMode(view.position[1], view.position[2], view.position[3], kind)
		setCameraTargetInMode(view.target[1], view.target[2], view.target[3], kind)
		setCameraAmortiInMode(view.damping, kind)
	end
	-- The same views after the game's camera events (knocks, track types).
	for event = 1, 7 do cloneCameraConfig(0, event) end
end

-- The name of a player whose profile has none (as in Arcade).
DEFAULT_PLAYER_NAME = "PLAYER"

-- The name the player goes by in a network game.
function NetworkPlayerName()
	local name = GetPlayerName()
	if name == nil or name == "" then name = DEFAULT_PLAYER_NAME end
	return name
end

-- Leaves the network game this station is in (from its lobby or a race's
-- results): the host ends it for every station, which are told; a joiner
-- leaves the host's session, whose lobby shows it gone. Network play ends
-- with it; the NETWORK page starts it again.
function LeaveNetworkGame()
	if isGameMaster() == 1 then
		leaveNetGame()
	else
		terminateNetworkGame()
	end
	terminateNetwork()
	PrintDebug("network page: left the game")
end

-- The host has left the game: out of it, to the NETWORK page, which says so
-- (as it does when the host's leaving ends a race).
function LeaveHostlessNetworkGame()
	LeaveNetworkGame()
	SetGlobalVariable("ServerDropped", 1)
	LoadInterface("Menu_Multi")
end
