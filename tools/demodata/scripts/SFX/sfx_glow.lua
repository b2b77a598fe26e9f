-- The glow at a flying missile's tail: a small ball of flame that flickers
-- for as long as the flight can last.
frameRate(25)
terminate(100)
mesh("glow.dff")
objet("glow")
renderMode("additive")
sprite(0)
begin_loop(50)
g_scale(1, 1, 1, 1)
g_scale(1, 1.4, 1.4, 1.4)
end_loop(0)
