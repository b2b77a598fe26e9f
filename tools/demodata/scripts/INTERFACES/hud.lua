-- The object of the race interface's page. The race interface draws the
-- readouts itself; the page's script has nothing to add.
hud = {}

function hud.Init(o)
end

function hud.Update(o)
end

function hud.End(o)
end
