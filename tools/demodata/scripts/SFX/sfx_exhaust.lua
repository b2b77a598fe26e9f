-- A pod's exhausts: flame and haze blown back from both engines' nozzles.
particules(0, "emitter_exhaust_left", "exhaust", 0)
particules(0, "emitter_exhaust_right", "exhaust", 0)
