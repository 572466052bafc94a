"""The groups that run the program on the desktops people use besides the
default one (Xvfb, openbox, trayer): a D-Bus tray, Wayland sessions and
scaled screens. Each module gives its groups, the groups whose desktop has
no tray host, and, where the desktop is not the default one, how to start it."""

import group_dbus_tray
import group_hidpi
import group_wayland

MODULES = (group_dbus_tray, group_wayland, group_hidpi)

GROUPS, NO_TRAY, STARTS = {}, set(), {}
for _m in MODULES:
    GROUPS.update(_m.GROUPS)
    NO_TRAY |= getattr(_m, "NO_TRAY", set())
    STARTS.update(getattr(_m, "STARTS", {}))
