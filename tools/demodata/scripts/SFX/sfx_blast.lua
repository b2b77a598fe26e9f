-- A missile's blast: a glowing ball of fire, added to what is behind it,
-- that swells and dims away in under a second, lighting the track round it.
frameRate(25)
terminate(22)
mesh("blast.dff")
objet("blast")
renderMode("additive")
g_scale(6, 0.6, 0.6, 0.6)
g_scale(16, 3.2, 3.2, 3.2)
g_scale(1, 4.2, 4.2, 4.2)
diffuse(8, 255, 255, 255)
diffuse(14, 255, 255, 255)
diffuse(1, 0, 0, 0)
light(0, 20, "blast", 6, 18, 1, 0.75, 0.35, 0.3, 0.1, 0, 0)
