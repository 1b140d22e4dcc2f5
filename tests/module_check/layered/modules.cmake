# Two modules: high may include low, not the other way.
redevadi_module(low  LIBRARY fixture PATHS core/low)
redevadi_module(high LIBRARY fixture PATHS core/high DEPENDS low)
