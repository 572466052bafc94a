"""A private D-Bus session bus for a Desktop, the StatusNotifierWatcher that
a D-Bus tray runs on it, and a host's view of the items registered there.

Debian's python3-dbus; calls are blocking, no main loop is needed here.
"""

import os
import subprocess
import sys

import dbus

from harness.checks import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"

# A session bus that starts no services of its own: whatever runs on it was
# started by the checks.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A dbus-daemon of the Desktop's own; the programs the Desktop starts after
    this use it as their session bus."""

    def __init__(self, desk):
        self.d = desk
        path = os.path.join(desk.runtime, "bus")
        conf = os.path.join(desk.tmp, "session-bus.conf")
        with open(conf, "w") as f:
            f.write(BUS_CONFIG % path)
        self.daemon = desk.spawn(["dbus-daemon", "--nofork", "--nopidfile", "--config-file",
                                  conf, "--print-address=1"], stdout=subprocess.PIPE)
        self.address = self.daemon.stdout.readline().decode().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")
        desk.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.conn = dbus.bus.BusConnection(self.address)
        self.watcher = None

    def start_watcher(self):
        """Starts the tray's watcher and host; returns once it is on the bus."""
        self.watcher = self.d.spawn([sys.executable, "-B", os.path.join(HERE, "sni_watcher.py")],
                                    stdout=subprocess.PIPE)
        if self.watcher.stdout.readline().strip() != b"ready":
            raise RuntimeError("the watcher did not start")
        return self.watcher

    def stop_watcher(self):
        self.d.stop(self.watcher)
        wait_for("the watcher to leave the bus", lambda: not self.has_owner(WATCHER), 3)
        self.watcher = None

    def has_owner(self, name):
        return bool(self.conn.name_has_owner(name))

    def items(self):
        """The items the watcher holds; [] without a watcher."""
        if not self.has_owner(WATCHER):
            return []
        try:
            obj = self.conn.get_object(WATCHER, "/StatusNotifierWatcher")
            return [str(s) for s in obj.Get(WATCHER, "RegisteredStatusNotifierItems",
                                            dbus_interface=dbus.PROPERTIES_IFACE)]
        except dbus.exceptions.DBusException:
            return []

    def item(self, pid):
        """The item of process pid the watcher holds, or None."""
        mine = [s for s in self.items() if self.owner_pid(s) == pid]
        return Item(self.conn, mine[0]) if len(mine) == 1 else None

    def owner_pid(self, service):
        name = service.split("/", 1)[0]
        try:
            return int(self.conn.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus",
                                               "GetConnectionUnixProcessID", "s", (name,)))
        except dbus.exceptions.DBusException:
            return None

    def names_of(self, pid):
        """Every bus name a process owns."""
        return [str(n) for n in self.conn.list_names() if self.owner_pid(n) == pid]


class Item:
    """One StatusNotifierItem, seen from the host."""

    def __init__(self, conn, service):
        self.service = service
        name, _, path = service.partition("/")
        self.name, self.path = name, "/" + (path or "StatusNotifierItem")
        self.obj = conn.get_object(self.name, self.path)

    def prop(self, name):
        return self.obj.Get(ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE)

    def call(self, method, *args):
        self.obj.get_dbus_method(method, ITEM)(*args)

    def pixmaps(self):
        """IconPixmap as [(width, height, ARGB bytes)]."""
        return [(int(w), int(h), bytes(data)) for w, h, data in self.prop("IconPixmap")]
