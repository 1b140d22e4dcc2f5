# A room that names a room its module does not have.
redevadi_module(low LIBRARY fixture PATHS core/low)
redevadi_module(mid LIBRARY fixture PATHS core/mid DEPENDS low)
redevadi_room(mid a PATH core/mid/a USES b)
redevadi_room(mid b PATH core/mid/b USES a)
redevadi_room(mid c PATH core/mid/c USES d)
