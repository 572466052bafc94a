#!/usr/bin/python3
"""A stand-in for the desktop portal's colour picker, for the end-to-end checks.

    colour_portal.py answer R G B | cancel | no-picker

Owns org.freedesktop.portal.Desktop on the bus in DBUS_SESSION_BUS_ADDRESS
and prints "ready". With answer or cancel it serves
org.freedesktop.portal.Screenshot.PickColor as the portal does: the call
returns the request's path at once, and the answer follows on that path's
Response signal (R G B as the portal's doubles, 0 to 1); each call's
arguments are printed as a line of JSON first. With no-picker the object
is there without the Screenshot interface, as on a portal that lacks it.
Debian's python3-dbus and python3-gi.
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREENSHOT = "org.freedesktop.portal.Screenshot"
REQUEST = "org.freedesktop.portal.Request"


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus, answer):
        super().__init__(bus, PATH)
        self.bus = bus
        self.answer = answer
        self.requests = []

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def PickColor(self, parent_window, options, sender=None):
        print(json.dumps({"parent_window": str(parent_window),
                          "options": {str(k): str(v) for k, v in options.items()},
                          "option_types": {str(k): type(v).__name__ for k, v in options.items()}}),
              flush=True)
        token = str(options.get("handle_token", "t%d" % len(self.requests)))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        self.requests.append(request)

        def respond():
            if self.answer is None:
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                color = dbus.Struct([dbus.Double(v) for v in self.answer], signature="ddd")
                request.Response(dbus.UInt32(0),
                                 dbus.Dictionary({"color": color}, signature="sv"))
            return False

        # After the reply: the caller learns the path first, as from the portal.
        GLib.idle_add(respond)
        return dbus.ObjectPath(path)


class Bare(dbus.service.Object):
    """The portal's object with none of the picker's interface."""

    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="", out_signature="u")
    def Version(self):
        return 1


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    mode = sys.argv[1]
    if mode == "no-picker":
        obj = Bare(bus, PATH)
    else:
        obj = Portal(bus, [float(v) for v in sys.argv[2:5]] if mode == "answer" else None)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    return obj and name and 0


if __name__ == "__main__":
    sys.exit(main())
