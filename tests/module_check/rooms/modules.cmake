# A module kept in three rooms: a and b include each other (a cycle, allowed), c includes only b;
# every room may include the lower module.
redevadi_module(low LIBRARY fixture PATHS core/low)
redevadi_module(mid LIBRARY fixture PATHS core/mid DEPENDS low)
redevadi_room(mid a PATH core/mid/a USES b)
redevadi_room(mid b PATH core/mid/b USES a)
redevadi_room(mid c PATH core/mid/c USES b)
