"""Every group of end-to-end checks, one module each. A module gives GROUPS
(name -> function taking a started Desktop and a Checks recorder) and, where
they apply, NO_TRAY (groups whose desktop has no tray host), STARTS (name ->
how to start a desktop that is not the default one: Xvfb, openbox, trayer)
and ON_REQUEST (groups run only when named)."""

from e2e import group_access
from e2e import group_colour
from e2e import group_dbus_tray
from e2e import group_drop
from e2e import group_handoff
from e2e import group_hung
from e2e import group_hidpi
from e2e import group_keeper
from e2e import group_menus
from e2e import group_pick
from e2e import group_sanitized
from e2e import group_settings
from e2e import group_single
from e2e import group_tags_copy
from e2e import group_tray
from e2e import group_wayland

# The default desktop's groups first, then the other desktops people use:
# a D-Bus tray, Wayland sessions and scaled screens.
MODULES = (group_colour, group_menus, group_tray, group_drop, group_single, group_handoff,
           group_settings, group_sanitized, group_keeper, group_dbus_tray, group_wayland,
           group_hidpi, group_access, group_hung, group_tags_copy, group_pick)

GROUPS, NO_TRAY, STARTS, ON_REQUEST = {}, set(), {}, set()
for _m in MODULES:
    for _name in _m.GROUPS:
        if _name in GROUPS:
            raise RuntimeError("group %s named in two modules" % _name)
    GROUPS.update(_m.GROUPS)
    NO_TRAY |= getattr(_m, "NO_TRAY", set())
    STARTS.update(getattr(_m, "STARTS", {}))
    ON_REQUEST |= getattr(_m, "ON_REQUEST", set())


def start_desktop(name, desk):
    """Starts the desktop group name runs on."""
    return STARTS.get(name, lambda d: d.start(tray=name not in NO_TRAY))(desk)
