"""The tray of KDE Plasma and GNOME: a StatusNotifierItem on the session bus,
shown by a watcher and host (sni_watcher.py) on a bus of the desktop's own."""

import signal

from e2e import sessionbus
from e2e.common import Colour, barrier, hide_window, second_start_shows, start
from harness import vimbo as vb
from harness.checks import Timeout, wait_for


TIP = "Vimbo Color/ヴィンボぬり～ぃ"
# What the host shows as the item's name.
ITEM_TITLE = "Vimbo Color"


def window_icon(v, size):
    """The window's icon picture of size x size from _NET_WM_ICON, as ARGB bytes
    (the item's pixmaps are in network byte order)."""
    icon = v.x.prop_value(v.win, "_NET_WM_ICON") or []
    i = 0
    while i + 2 <= len(icon):
        w, h = icon[i], icon[i + 1]
        if (w, h) == (size, size):
            return b"".join((p & 0xFFFFFFFF).to_bytes(4, "big") for p in icon[i + 2:i + 2 + w * h])
        i += 2 + w * h
    return None


def item_of(bus, v, timeout=5.0):
    return wait_for("the item of vimbo-color (pid %d) on the watcher" % v.p.pid,
                    lambda: bus.item(v.p.pid), timeout)


def gone_from_bus(s, bus, v, what):
    try:
        wait_for("the item to leave the watcher", lambda: not bus.items(), 3)
    except Timeout:
        s.expect(False, "%s: still registered: %r" % (what, bus.items()))
    s.equal(bus.names_of(v.p.pid), [], "%s: names the program holds on the bus" % what)


def exit_question(s, v, item, answer_key):
    item.call("ContextMenu", 10, 10)
    box = wait_for("the exit question", v.message_boxes, 3)[0]
    s.equal(v.x.name(box), vb.MESSAGE_TITLE, "title of the exit question")
    v.d.xdotool("windowactivate", "--sync", box)
    v.d.keys(answer_key)


def group_dbus_tray(d, c):
    """A desktop with a D-Bus tray from the start (and trayer, which must stay
    empty while the D-Bus tray is there)."""
    bus = sessionbus.SessionBus(d)
    bus.start_watcher()
    v = start(d, c)
    with c.step("the icon registers on the watcher as a StatusNotifierItem: the tip, the "
                "program's icon, its name as title; none in the XEmbed tray",
                required=True) as s:
        v.wait_ready(tray=False)
        item = item_of(bus, v)
        tip = item.prop("ToolTip")
        s.equal(str(tip[2]), TIP, "the tip's title")
        s.equal(str(item.prop("Title")), ITEM_TITLE, "Title")
        s.equal(str(item.prop("Status")), "Active", "Status")
        pixmaps = item.pixmaps()
        s.expect(str(item.prop("IconName")) or pixmaps, "neither IconName nor IconPixmap")
        for w, h, data in pixmaps:
            s.equal(len(data), 4 * w * h, "bytes of the %dx%d pixmap" % (w, h))
        at32 = [data for w, h, data in pixmaps if (w, h) == (32, 32)]
        s.expect(at32 and at32[0] == window_icon(v, 32),
                 "no 32x32 pixmap equal to the window's icon: sizes %r"
                 % [(w, h) for w, h, _ in pixmaps])
        s.equal(d.tray_icons(), [], "icons in the XEmbed tray")

    col = Colour()
    with c.step("Activate (a left press) shows the hidden window; while shown it stays") as s:
        hide_window(v)
        item.call("Activate", 10, 10)
        wait_for("the window to show", v.visible, 3)
        item.call("Activate", 10, 10)
        barrier(d, v, s, col, "the second Activate")
        s.expect(v.visible(), "the window hid")

    with c.step("ContextMenu (a right press) while hidden asks the exit question, the "
                "window stays hidden; Cancel changes nothing") as s:
        hide_window(v)
        exit_question(s, v, item, "Escape")
        wait_for("the question to close", lambda: not v.message_boxes(), 3)
        s.expect(v.alive() and not v.visible(), "running and hidden")
        s.expect(bus.item(v.p.pid), "the item left")

    with c.step("ContextMenu, OK: the program ends, its item leaves the bus") as s:
        exit_question(s, v, item, "Return")
        s.equal(v.wait_exit(), 0, "exit status")
        gone_from_bus(s, bus, v, "after OK")

    v = start(d, c)
    with c.step("the watcher goes away: the hidden window stays reachable, a second start "
                "shows it; a watcher comes back: the item is on it again") as s:
        v.wait_ready(tray=False)
        item_of(bus, v)
        bus.stop_watcher()
        hide_window(v)
        second_start_shows(d, c, s, v)
        bus.start_watcher()
        item = item_of(bus, v)
        s.equal(str(item.prop("ToolTip")[2]), TIP, "the tip's title")
        hide_window(v)
        item.call("Activate", 10, 10)
        wait_for("the window to show on Activate", v.visible, 3)

    with c.step("SIGTERM ends the program; its item leaves the bus") as s:
        v.p.send_signal(signal.SIGTERM)
        s.equal(v.wait_exit(), 0, "exit status")
        gone_from_bus(s, bus, v, "after SIGTERM")
        s.equal(d.tray_icons(), [], "icons in the XEmbed tray")


def group_dbus_late(d, c):
    """A desktop whose D-Bus tray starts after the program, and no XEmbed tray."""
    bus = sessionbus.SessionBus(d)
    v = start(d, c)
    with c.step("without any tray the program starts; hidden, a second start shows it",
                required=True) as s:
        v.wait_ready(tray=False)
        hide_window(v)
        second_start_shows(d, c, s, v)

    with c.step("a watcher that comes after the start: the window stays reachable, a second "
                "start still shows it") as s:
        bus.start_watcher()
        hide_window(v)
        second_start_shows(d, c, s, v)
        s.expect(v.alive(), "the first copy ended")
        col = Colour()
        barrier(d, v, s, col, "showing it")

    with c.step("SIGTERM ends it; nothing of it stays on the bus") as s:
        v.p.send_signal(signal.SIGTERM)
        s.equal(v.wait_exit(), 0, "exit status")
        s.equal(bus.items(), [], "items on the watcher")
        s.equal(bus.names_of(v.p.pid), [], "names the program holds on the bus")


GROUPS = {"dbustray": group_dbus_tray, "dbuslate": group_dbus_late}


NO_TRAY = {"dbuslate"}
