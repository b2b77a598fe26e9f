-- Asks before the game ends: the answer goes back to the page that asked
-- (1 for yes).
popup_quit = {}

function popup_quit.Init(o)
	o.list = MenuList.New(280, 240, 40, { "NO", "YES" }, true)
end

function popup_quit.Update(o)
	MenuText(180, 180, "QUIT KOLVANTA 3?", 32, WHITE)
	MenuList.Update(o.list)
	if TakeEsc() == 1 then
		ExitPopup(0)
	elseif TakeEnter() == 1 then
		ExitPopup(o.list.chosen - 1)
	end
end

function popup_quit.End(o)
end
