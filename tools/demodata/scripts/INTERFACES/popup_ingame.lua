-- The pause popup of a race (Esc): go on, or give the race up. While it is up
-- the race is paused (SetRacePaused): its time stands still, and the race's
-- watch over pods standing still counts nothing.
popup_ingame = {}

function popup_ingame.Init(o)
	SetRacePaused(1)
	o.list = MenuList.New(230, 240, 40, { "CONTINUE", "QUIT RACE" }, true)
end

function popup_ingame.Update(o)
	MenuText(250, 180, "PAUSE", 40, WHITE)
	MenuList.Update(o.list)
	if TakeEsc() == 1 then
		ExitPopup(0)
	elseif TakeEnter() == 1 then
		if o.list.chosen == 1 then
			ExitPopup(0)
		else
			ExitPopup(1)
			PrintDebug("race given up")
			SetGlobalVariable("RaceAbandoned", 1)
			StopRace()
			LooseRace()
		end
	end
end

function popup_ingame.End(o)
	SetRacePaused(0)
end
