-- The main menu: Arcade, network games, the controls or quit.
menu_main = {}

function menu_main.Init(o)
	LoadMenuSounds()
	-- Back from a race the player gave up: the best values it may have
	-- changed in memory are read again from the saved game.
	if GetGlobalVariable("RaceAbandoned") == 1 then
		LoadGameData()
		SetGlobalVariable("RaceAbandoned", 0)
	end
	PlayMenuMusic()
	o.list = MenuList.New(250, 220, 40, { "ARCADE", "NETWORK", "CONTROLS", "QUIT" })
end

function menu_main.Update(o)
	MenuText(170, 110, "KOLVANTA 3", 48, WHITE)
	MenuList.Update(o.list)
	MenuText(70, 440, "UP/DOWN: choose   ENTER: select   ESC: quit", 16, GREY)
	if TakeEnter() == 1 then
		if o.list.chosen == 1 then
			LoadInterface("menu_arcade")
		elseif o.list.chosen == 2 then
			LoadInterface("Menu_Multi")
		elseif o.list.chosen == 3 then
			LoadInterface("menu_controls")
		else
			StartPopup("PopupQuit", 0)
		end
	elseif TakeEsc() == 1 then
		StartPopup("PopupQuit", 0)
	end
end

-- The quit popup's answer: 1 is yes.
function menu_main.PopupQuit(o, value, result)
	if result == 1 then
		PrintDebug("QuitGame")
		QuitGame()
	end
end

function menu_main.End(o)
end
