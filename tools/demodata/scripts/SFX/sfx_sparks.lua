-- A pod's sparks: the first system on its right side (the pod's -x), the
-- second on its left, each started while that side touches something.
particules(0, "emitter_spark_right", "spark", 0)
particules(0, "emitter_spark_left", "spark", 0)
