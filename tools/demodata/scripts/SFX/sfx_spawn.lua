-- A wrecked pod, for the second it waits to be put back on the track: a
-- flame that flickers over the wreck, lighting the road red round it.
frameRate(25)
terminate(25)
mesh("blast.dff")
objet("blast")
renderMode("additive")
transparence(1, 200, 0, 0)
begin_loop(6)
g_scale(2, 1.4, 1.4, 1.4)
g_scale(2, 2.0, 2.0, 2.0)
end_loop(0)
light(0, 25, "blast", 4, 5, 0.9, 0.35, 0.1, 0.6, 0.2, 0.05, 0)
