-- The unattended race's result page ends the game once the result has been
-- shown for a moment.
result_quit = {}

function result_quit.Init(o)
	StartClock("result_quit", 6, 1)
end

function result_quit.Update(o)
end

function result_quit.Clock(o, number)
	PrintDebug("QuitGame")
	QuitGame()
end

function result_quit.End(o)
end
