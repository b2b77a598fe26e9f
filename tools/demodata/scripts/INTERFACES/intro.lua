-- The first page: the start-up video (unless the settings turn videos off),
-- then the main menu, which loads once the video has ended.
intro = {}

function intro.Init(o)
	ReadGameDataOnce()
	setVideo("sequence01", nil)
	LoadInterface("menu_main")
end

function intro.Update(o)
end

function intro.End(o)
end
