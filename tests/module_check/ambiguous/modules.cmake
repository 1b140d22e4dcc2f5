# The same header name under two include roots.
redevadi_module(low  LIBRARY fixture PATHS core/low include/low)
redevadi_module(high LIBRARY fixture PATHS core/high DEPENDS low)
