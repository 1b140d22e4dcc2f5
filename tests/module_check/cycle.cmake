# A table whose dependencies form a cycle: low -> high -> low.
redevadi_module(low  LIBRARY fixture PATHS core/low DEPENDS high)
redevadi_module(high LIBRARY fixture PATHS core/high DEPENDS low)
