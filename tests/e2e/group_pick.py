"""vimbo-tags --pick as a user runs it: on an X desktop, a click on a point of
known colour (the root window's background and a window of another program),
the ways out, and the grab released however the picker ends; in a Wayland
session, the desktop portal's picker, played by a stand-in of the checks' own
(colour_portal.py) on a private session bus, and no portal at all."""

import ctypes
import json
import os
import subprocess
import sys
import threading

from e2e import sessionbus
from harness import xdesk
from harness.checks import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
PROMPT = b"vimbo-tags: click the colour to pick; Esc or the right button cancels\n"
ROOT_COLOUR = "#0a8080"
WINDOW_COLOUR = "#ff8800"

_x11 = xdesk._x11
_x11.XGrabPointer.restype = ctypes.c_int
_x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_ulong]
_x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
GRAB_SUCCESS = 0


class Run:
    """vimbo-tags started on the desktop, its error output read as it comes."""

    def __init__(self, d, args, env=None):
        self.p = d.spawn([os.path.join(d.bin, "vimbo-tags"), *args], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env)
        self.err = b""
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in iter(self.p.stderr.readline, b""):
            with self._lock:
                self.err += line

    def errors(self):
        with self._lock:
            return self.err

    def wait_grab(self):
        wait_for("the picker to grab the pointer", lambda: PROMPT in self.errors()
                 or self.p.poll() is not None, 10)

    def finish(self, timeout=10):
        out = self.p.stdout.read()
        self.p.wait(timeout)
        self._reader.join(timeout)
        return self.p.returncode, out, self.errors()


def can_grab(d):
    """Whether another client gets the pointer now (it lets go at once)."""
    status = _x11.XGrabPointer(d.x.dpy, d.x.root, 0, 0x4, 1, 1, 0, 0, 0)
    if status == GRAB_SUCCESS:
        _x11.XUngrabPointer(d.x.dpy, 0)
    d.x.sync()
    return status == GRAB_SUCCESS


def show_colour_window(d):
    """A window of another program in one colour; its middle on the screen."""
    png = os.path.join(d.tmp, "orange.png")
    subprocess.run(["convert", "-size", "160x120", "xc:" + WINDOW_COLOUR, png], check=True)
    d.spawn(["display", "-geometry", "+400+300", png])
    win = wait_for("the colour window", lambda: next(
        (w for w in d.x.clients() if d.x.wm_class(w)[1].startswith("Display")
         and d.x.viewable(w)), None), 10)
    x, y, w, h = wait_for("the colour window's place", lambda: d.x.geometry(win))
    wait_for("the window drawn", lambda: d.x.grab(x + w // 2, y + h // 2, 1, 1).px(0, 0)
             == (0xff, 0x88, 0x00), 10)
    return x + w // 2, y + h // 2


def pick(d, args, where, button=1, env=None):
    run = Run(d, args, env)
    run.wait_grab()
    d.xdotool("mousemove", *where, "click", button)
    return run.finish()


def group_pick(d, c):
    """The X11 picker: a crosshair grab, a click, Esc and the right button."""
    subprocess.run(["xsetroot", "-solid", ROOT_COLOUR], env=d.env, check=True)
    middle = show_colour_window(d)
    background = (20, 740)
    with c.step("a click on the background prints its colour, as --css asks") as s:
        code, out, err = pick(d, ["--pick", "--css", "hex"], background)
        s.equal(code, 0, "exit status")
        s.equal(out, (ROOT_COLOUR + "\n").encode(), "output")
        s.equal(err, PROMPT, "error output")
    with c.step("a click on another program's window prints that window's colour") as s:
        code, out, _ = pick(d, ["--pick", "--css", "rgb"], middle)
        s.equal((code, out), (0, b"rgb(255 136 0)\n"), "status and output")
    with c.step("without --form or --css the pick is wrapped as the window copies it, in "
                "the stored ColorMode") as s:
        os.makedirs(os.path.join(d.config, "Vimbo"), exist_ok=True)
        with open(os.path.join(d.config, "Vimbo", "Vimbo.ini"), "w") as f:
            f.write("[VimboColor]\nColorMode=3\n")
        code, out, _ = pick(d, ["--pick"], middle)
        s.equal((code, out), (0, b'<font color="#FF8800">'), "status and output")
        code, out, _ = pick(d, ["--pick", "--form", "2"], background)
        s.equal((code, out), (0, b'bgcolor="#0A8080"'), "status and output with --form 2")
    with c.step("with --copy the pick goes on the clipboard, in the stored ColorMode, and "
                "nothing is printed") as s:
        code, out, _ = pick(d, ["--pick", "--copy"], middle)
        s.equal((code, out), (0, b""), "status and output")
        s.equal(d.wait_clipboard(b'<font color="#FF8800">'), b'<font color="#FF8800">',
                "the clipboard")
        code, out, _ = pick(d, ["--pick", "--copy", "--css", "hex"], background)
        s.equal((code, out, d.wait_clipboard(b"#0a8080\n")), (0, b"", b"#0a8080\n"),
                "status, output and clipboard with --css hex")

    keeper = d.offer_clipboard(b"kept")
    for what, act in (("Esc", lambda: d.keys("Escape")),
                      ("the right button", lambda: d.xdotool("mousemove", *middle, "click", 3))):
        with c.step("%s cancels: status 1, nothing printed, the clipboard untouched, the "
                    "pointer free" % what) as s:
            run = Run(d, ["--pick", "--copy", "--css", "hex"])
            run.wait_grab()
            s.expect(not can_grab(d), "the pointer was not grabbed while picking")
            act()
            code, out, err = run.finish()
            s.equal((code, out, err), (1, b"", PROMPT), "status, output and error output")
            s.equal(d.clipboard(), b"kept", "the clipboard")
            s.expect(can_grab(d), "the pointer is still grabbed after the picker ended")
    d.stop(keeper)

    with c.step("killed while picking, the picker leaves the pointer free for others") as s:
        run = Run(d, ["--pick"])
        run.wait_grab()
        s.expect(not can_grab(d), "the pointer was not grabbed while picking")
        xdesk.kill9(run.p)
        run.finish()
        wait_for("another client to get the pointer", lambda: can_grab(d), 5)
        s.expect(True, "")
    with c.step("an X desktop goes through the portal once WAYLAND_DISPLAY or "
                "XDG_SESSION_TYPE=wayland says it is a Wayland session (no portal here)") as s:
        for env in ({"WAYLAND_DISPLAY": "wayland-vimbo-none"}, {"XDG_SESSION_TYPE": "wayland"}):
            run = Run(d, ["--pick", "--css", "hex"], env=env)
            code, out, err = run.finish()
            s.equal((code, out), (1, b""), "status and output with %r" % env)
            s.expect(b"portal" in err and PROMPT not in err, "error output %r" % err)


def portal(d, mode, *values):
    p = d.spawn([sys.executable, "-B", os.path.join(HERE, "colour_portal.py"), mode,
                 *map(str, values)], stdout=subprocess.PIPE)
    if p.stdout.readline().strip() != b"ready":
        raise RuntimeError("the stand-in portal did not start")
    return p


WAYLAND = {"WAYLAND_DISPLAY": "wayland-vimbo", "XDG_SESSION_TYPE": "wayland"}


def group_pick_portal(d, c):
    """The picker of a Wayland session: the desktop portal's PickColor."""
    bus = sessionbus.SessionBus(d)
    with c.step("no portal on the bus: a clear message, status 1, nothing printed") as s:
        code, out, err = Run(d, ["--pick", "--css", "hex"], env=WAYLAND).finish()
        s.equal((code, out), (1, b""), "status and output")
        s.equal(err, b"vimbo-tags: no desktop portal (org.freedesktop.portal.Desktop) on the "
                     b"session bus\n", "error output")
    with c.step("a portal without the colour picker: a clear message, status 1") as s:
        p = portal(d, "no-picker")
        code, out, err = Run(d, ["--pick", "--css", "hex"], env=WAYLAND).finish()
        s.equal((code, out), (1, b""), "status and output")
        s.equal(err, b"vimbo-tags: the desktop portal cannot pick colours (no "
                     b"Screenshot.PickColor)\n", "error output")
        d.stop(p)
        wait_for("the portal to leave", lambda: not bus.has_owner("org.freedesktop.portal.Desktop"))
    with c.step("the portal's answer, 0 to 1 a channel, printed in 8 bits; the call as the "
                "portal asks for it; Wayland wins over DISPLAY") as s:
        # 0.0392157 is 10.0 of 255; 0.5 is 127.5 and rounds up; 0.49 is 124.95.
        p = portal(d, "answer", 0.0392157, 0.5, 0.49)
        code, out, err = Run(d, ["--pick", "--css", "rgb"], env=WAYLAND).finish()
        s.equal((code, out, err), (0, b"rgb(10 128 125)\n", b""), "status, output, errors")
        call = json.loads(p.stdout.readline())
        s.equal(call["parent_window"], "", "parent_window (no window of its own)")
        s.equal(call["option_types"].get("handle_token"), "String", "handle_token's type")
        s.expect(call["options"].get("handle_token"), "no handle_token: %r" % call)
        code, out, _ = Run(d, ["--pick"], env=WAYLAND).finish()
        s.equal((code, out), (0, b'"#0A807D"'), "without --css: the stored ColorMode's form")
        d.stop(p)
        wait_for("the portal to leave", lambda: not bus.has_owner("org.freedesktop.portal.Desktop"))
    with c.step("cancelled in the portal: status 1, nothing printed or said") as s:
        p = portal(d, "cancel")
        code, out, err = Run(d, ["--pick", "--css", "hex"], env=WAYLAND).finish()
        s.equal((code, out, err), (1, b"", b""), "status, output and error output")
        d.stop(p)


GROUPS = {"pick": group_pick, "pick-portal": group_pick_portal}
NO_TRAY = {"pick", "pick-portal"}
