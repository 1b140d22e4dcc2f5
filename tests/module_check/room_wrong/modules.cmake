# The rooms fixture with two faults: c includes a, which its USES does not list, and a file of
# module mid lies in none of its rooms.
redevadi_module(low LIBRARY fixture PATHS core/low)
redevadi_module(mid LIBRARY fixture PATHS core/mid DEPENDS low)
redevadi_room(mid a PATH core/mid/a USES b)
redevadi_room(mid b PATH core/mid/b USES a)
redevadi_room(mid c PATH core/mid/c USES b)
