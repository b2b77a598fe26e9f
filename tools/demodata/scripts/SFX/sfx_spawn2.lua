-- A pod put back on the track: a flash that swells round it and fades in
-- under a second; the pod races on once the flash has gone.
frameRate(25)
terminate(20)
mesh("glow.dff")
objet("glow")
renderMode("additive")
sprite(0)
g_scale(1, 1, 1, 1)
g_scale(19, 5, 5, 5)
transparence(1, 255, 0, 0)
transparence(19, 0, 0, 0)
