# A module listed twice.
redevadi_module(low LIBRARY fixture PATHS core/low)
redevadi_module(low LIBRARY fixture PATHS core/mid)
