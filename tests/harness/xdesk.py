"""A private X desktop for the end-to-end checks, and what the checks need to
look at it the way a user would.

Each Desktop is its own Xvfb display with openbox (a window manager, so that
activation and frames behave as on a real desktop) and trayer (an XEmbed
tray host), with private runtime, configuration and home folders and the
session bus switched off. The X side is read through Xlib (ctypes): window
trees, properties, geometry, map and selection-owner events, and pixels.
Input goes through xdotool and the clipboard is read with xclip, as a user's
tools would.

Standard library only.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness.checks import Timeout, wait_for

# --------------------------------------------------------------------------
# Xlib through ctypes

_x11 = ctypes.CDLL("libX11.so.6")
_xfixes = ctypes.CDLL("libXfixes.so.3")

_Window = ctypes.c_ulong
_Atom = ctypes.c_ulong
_dpy = ctypes.c_void_p
_c_int_p = ctypes.POINTER(ctypes.c_int)
_c_ulong_p = ctypes.POINTER(ctypes.c_ulong)


def _sig(lib, name, restype, *argtypes):
    fn = getattr(lib, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)


_sig(_x11, "XOpenDisplay", _dpy, ctypes.c_char_p)
_sig(_x11, "XCloseDisplay", ctypes.c_int, _dpy)
_sig(_x11, "XDefaultRootWindow", _Window, _dpy)
_sig(_x11, "XInternAtom", _Atom, _dpy, ctypes.c_char_p, ctypes.c_int)
_sig(_x11, "XGetSelectionOwner", _Window, _dpy, _Atom)
_sig(_x11, "XGetWindowProperty", ctypes.c_int, _dpy, _Window, _Atom, ctypes.c_long, ctypes.c_long,
     ctypes.c_int, _Atom, ctypes.POINTER(_Atom), _c_int_p, _c_ulong_p, _c_ulong_p,
     ctypes.POINTER(ctypes.c_void_p))
_sig(_x11, "XFree", ctypes.c_int, ctypes.c_void_p)
_sig(_x11, "XQueryTree", ctypes.c_int, _dpy, _Window, ctypes.POINTER(_Window),
     ctypes.POINTER(_Window), ctypes.POINTER(ctypes.POINTER(_Window)), ctypes.POINTER(ctypes.c_uint))
_sig(_x11, "XTranslateCoordinates", ctypes.c_int, _dpy, _Window, _Window, ctypes.c_int, ctypes.c_int,
     _c_int_p, _c_int_p, ctypes.POINTER(_Window))
_sig(_x11, "XGetImage", ctypes.c_void_p, _dpy, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int)
_sig(_x11, "XDestroyImage", ctypes.c_int, ctypes.c_void_p)
_sig(_x11, "XSync", ctypes.c_int, _dpy, ctypes.c_int)
_sig(_x11, "XSelectInput", ctypes.c_int, _dpy, _Window, ctypes.c_long)
_sig(_x11, "XPending", ctypes.c_int, _dpy)
_sig(_x11, "XNextEvent", ctypes.c_int, _dpy, ctypes.c_void_p)
_sig(_x11, "XGetAtomName", ctypes.c_void_p, _dpy, _Atom)
_sig(_x11, "XCreateSimpleWindow", _Window, _dpy, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong)
_sig(_x11, "XConvertSelection", ctypes.c_int, _dpy, _Atom, _Atom, _Atom, _Window, ctypes.c_ulong)
_sig(_x11, "XDeleteProperty", ctypes.c_int, _dpy, _Window, _Atom)
_sig(_xfixes, "XFixesQueryExtension", ctypes.c_int, _dpy, _c_int_p, _c_int_p)
_sig(_xfixes, "XFixesSelectSelectionInput", None, _dpy, _Window, _Atom, ctypes.c_ulong)


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", _Window), ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


_sig(_x11, "XGetWindowAttributes", ctypes.c_int, _dpy, _Window,
     ctypes.POINTER(_XWindowAttributes))


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


# A window that vanishes between two requests is normal here (menus close,
# programs end): ignore X errors instead of letting Xlib end the process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_sig(_x11, "XSetErrorHandler", ctypes.c_void_p, _ERROR_HANDLER.__class__)
_x11.XSetErrorHandler(_ERROR_HANDLER)

IS_VIEWABLE = 2
_MAP_NOTIFY = 19
_PROPERTY_NOTIFY = 28
_SELECTION_NOTIFY = 31
_PROPERTY_CHANGE_MASK = 1 << 22
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_ZPIXMAP = 2


class Picture:
    """Pixels of a screen rectangle, read as (red, green, blue)."""

    def __init__(self, width, height, stride, data):
        self.width, self.height, self._stride, self._data = width, height, stride, data

    def px(self, x, y):
        o = y * self._stride + x * 4
        b, g, r = self._data[o], self._data[o + 1], self._data[o + 2]
        return (r, g, b)

    def count(self, pred, box=None):
        """How many pixels of the box (x0, y0, x1, y1; all by default) satisfy pred."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        return sum(1 for y in range(max(0, y0), min(self.height, y1))
                   for x in range(max(0, x0), min(self.width, x1)) if pred(self.px(x, y)))

    def dominant(self, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        seen = {}
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                c = self.px(x, y)
                seen[c] = seen.get(c, 0) + 1
        return max(seen.items(), key=lambda kv: kv[1])[0] if seen else None


class XConn:
    """One Xlib connection to a display."""

    def __init__(self, display):
        self.dpy = _x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = _x11.XDefaultRootWindow(self.dpy)
        self._atoms = {}

    def close(self):
        if self.dpy:
            _x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _x11.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        p = _x11.XGetAtomName(self.dpy, atom)
        if not p:
            return None
        name = ctypes.string_at(p).decode()
        _x11.XFree(p)
        return name

    def selection_owner(self, name):
        return _x11.XGetSelectionOwner(self.dpy, self.atom(name))

    def prop(self, win, name):
        """A property as (type name, format, value): bytes for format 8, a list of ints else."""
        atype, afmt = _Atom(), ctypes.c_int()
        nitems, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        st = _x11.XGetWindowProperty(self.dpy, win, self.atom(name), 0, 1 << 20, 0, 0,
                                     ctypes.byref(atype), ctypes.byref(afmt),
                                     ctypes.byref(nitems), ctypes.byref(after),
                                     ctypes.byref(data))
        if st != 0 or atype.value == 0:
            if data.value:
                _x11.XFree(data)
            return None
        n, fmt = nitems.value, afmt.value
        if fmt == 8:
            value = ctypes.string_at(data, n)
        elif fmt == 16:
            value = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_short))[:n])
        else:  # format 32 comes as C longs
            value = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:n])
        _x11.XFree(data)
        return (self.atom_name(atype.value), fmt, value)

    def prop_value(self, win, name):
        p = self.prop(win, name)
        return p[2] if p else None

    def name(self, win):
        v = self.prop_value(win, "_NET_WM_NAME") or self.prop_value(win, "WM_NAME")
        return v.decode("utf-8", "replace") if isinstance(v, bytes) else None

    def wm_class(self, win):
        v = self.prop_value(win, "WM_CLASS")
        return tuple(s.decode("utf-8", "replace") for s in v.split(b"\0")[:2]) if v else None

    def pid(self, win):
        v = self.prop_value(win, "_NET_WM_PID")
        return v[0] if v else None

    def atom_list(self, win, name):
        v = self.prop_value(win, name)
        return [self.atom_name(a) for a in v] if isinstance(v, list) else []

    def tree(self, win):
        """(parent, children) of a window; ([], parent 0) when it is gone."""
        root, parent = _Window(), _Window()
        children, n = ctypes.POINTER(_Window)(), ctypes.c_uint()
        if not _x11.XQueryTree(self.dpy, win, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(n)):
            return 0, []
        kids = [children[i] for i in range(n.value)]
        if children:
            _x11.XFree(children)
        return parent.value, kids

    def descendants(self, win=None):
        out, todo = [], [win or self.root]
        while todo:
            w = todo.pop()
            kids = self.tree(w)[1]
            out.extend(kids)
            todo.extend(kids)
        return out

    def attrs(self, win):
        a = _XWindowAttributes()
        if not _x11.XGetWindowAttributes(self.dpy, win, ctypes.byref(a)):
            return None
        return a

    def viewable(self, win):
        a = self.attrs(win)
        return bool(a and a.map_state == IS_VIEWABLE)

    def geometry(self, win):
        """(x, y, width, height) of a window on the screen, borders not counted; None when gone."""
        a = self.attrs(win)
        if not a:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), _Window()
        if not _x11.XTranslateCoordinates(self.dpy, win, self.root, 0, 0, ctypes.byref(x),
                                          ctypes.byref(y), ctypes.byref(child)):
            return None
        return (x.value, y.value, a.width, a.height)

    def frame(self, win):
        """The top-level window holding win: the window manager's frame for a managed window."""
        while True:
            parent, _ = self.tree(win)
            if parent in (0, self.root):
                return win
            win = parent

    def clients(self):
        """Every window that carries WM_STATE: the windows the window manager manages."""
        return [w for w in self.descendants() if self.prop(w, "WM_STATE")]

    def grab(self, x, y, w, h):
        """A Picture of a rectangle of the screen, as the user sees it."""
        p = _x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, _ZPIXMAP)
        if not p:
            raise RuntimeError("XGetImage failed for %r" % ((x, y, w, h),))
        img = ctypes.cast(p, ctypes.POINTER(_XImage)).contents
        if img.bits_per_pixel != 32 or img.byte_order != 0:
            _x11.XDestroyImage(p)
            raise RuntimeError("unexpected screen format: %d bits per pixel" % img.bits_per_pixel)
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        pic = Picture(img.width, img.height, img.bytes_per_line, data)
        _x11.XDestroyImage(p)
        return pic

    def sync(self):
        _x11.XSync(self.dpy, 0)


class Watch:
    """Records, from the moment it is made, what happens on the display: every
    window mapped as a child of the root window (frames and pop-ups) and
    every change of the clipboard's owner. Uses a connection of its own."""

    def __init__(self, display):
        self.x = XConn(display)
        self.maps = []  # (window, override_redirect)
        self.owners = []  # (time of arrival, new owner; 0 for none)
        self.owner_times = []  # the server's time of each change, as owners
        base, err = ctypes.c_int(), ctypes.c_int()
        if not _xfixes.XFixesQueryExtension(self.x.dpy, ctypes.byref(base), ctypes.byref(err)):
            raise RuntimeError("no XFIXES on the display")
        self._fixes_event = base.value  # XFixesSelectionNotify
        _x11.XSelectInput(self.x.dpy, self.x.root, _SUBSTRUCTURE_NOTIFY_MASK)
        _xfixes.XFixesSelectSelectionInput(self.x.dpy, self.x.root, self.x.atom("CLIPBOARD"), 1)
        self.x.sync()
        self._ev = ctypes.create_string_buffer(192)

    def poll(self):
        self.x.sync()
        while _x11.XPending(self.x.dpy):
            _x11.XNextEvent(self.x.dpy, self._ev)
            raw = self._ev.raw
            kind = int.from_bytes(raw[0:4], "little")
            if kind == _MAP_NOTIFY:
                win = int.from_bytes(raw[40:48], "little")
                self.maps.append((win, int.from_bytes(raw[48:52], "little") != 0))
            elif kind == self._fixes_event:
                self.owners.append((time.monotonic(), int.from_bytes(raw[48:56], "little")))
                self.owner_times.append(int.from_bytes(raw[72:80], "little"))
        return self

    def owner_sets(self):
        """How many times a program took the clipboard so far."""
        self.poll()
        return sum(1 for _, o in self.owners if o)

    def close(self):
        self.x.close()


class SlowReader:
    """Reads the clipboard as a slow client does: a transfer in pieces (INCR)
    goes on only when piece() is called. Uses a connection of its own. With
    answered=False it only asks: the request is with the owner of the moment
    when this returns, and answer() waits for the owner's answer."""

    def __init__(self, display, target="UTF8_STRING", timeout=5.0, answered=True):
        self.x = XConn(display)
        self.win = _x11.XCreateSimpleWindow(self.x.dpy, self.x.root, 0, 0, 1, 1, 0, 0, 0)
        _x11.XSelectInput(self.x.dpy, self.win, _PROPERTY_CHANGE_MASK)
        self.name = "VIMBO_E2E_READ"
        self.prop = self.x.atom(self.name)
        self.data = b""
        self.incr = False
        self._ev = ctypes.create_string_buffer(192)
        _x11.XConvertSelection(self.x.dpy, self.x.atom("CLIPBOARD"), self.x.atom(target),
                               self.prop, self.win, 0)
        self.x.sync()
        if answered:
            self.answer(timeout)

    def answer(self, timeout=5.0):
        self._wait(lambda kind, raw: kind == _SELECTION_NOTIFY, timeout)
        got = self.x.prop(self.win, self.name)
        self.incr = got is not None and got[0] == "INCR"
        if got is not None and not self.incr:
            self.data = got[2]
        # Deleting the INCR property asks for the first piece.
        _x11.XDeleteProperty(self.x.dpy, self.win, self.prop)
        self.x.sync()

    def _wait(self, wanted, timeout):
        deadline = time.monotonic() + timeout
        while True:
            self.x.sync()
            while _x11.XPending(self.x.dpy):
                _x11.XNextEvent(self.x.dpy, self._ev)
                raw = self._ev.raw
                if wanted(int.from_bytes(raw[0:4], "little"), raw):
                    return
            if time.monotonic() > deadline:
                raise Timeout("no answer from the clipboard's owner in %.0f s" % timeout)
            time.sleep(0.005)

    def piece(self, timeout=5.0):
        """Takes the next piece; False once the transfer has ended."""
        def new_value(kind, raw):
            return (kind == _PROPERTY_NOTIFY and int.from_bytes(raw[40:48], "little") == self.prop
                    and int.from_bytes(raw[56:60], "little") == 0)
        self._wait(new_value, timeout)
        got = self.x.prop(self.win, self.name)
        _x11.XDeleteProperty(self.x.dpy, self.win, self.prop)
        self.x.sync()
        if not got or not got[2]:
            return False
        self.data += got[2]
        return True

    def close(self):
        self.x.close()


# --------------------------------------------------------------------------
# The desktop

XDG_OPEN_STUB = """#!/bin/sh
# Stands in for xdg-open: records what it was asked to open, one line per call.
log="$VIMBO_E2E_OPEN_LOG"
{ printf '%s' "$#"; for a in "$@"; do printf '\\t%s' "$a"; done; printf '\\n'; } > "$log.$$"
cat "$log.$$" >> "$log"
rm -f "$log.$$"
"""


class Desktop:
    """A private display with a window manager and a tray host."""

    def __init__(self, label, build_dir):
        self.label = label
        self.bin = os.path.join(build_dir, "bin")
        self.tmp = tempfile.mkdtemp(prefix="vimbo-e2e-%s-" % label)
        self.runtime = self._dir("runtime", 0o700)
        self.config = self._dir("config")
        self.home = self._dir("home")
        stub_dir = self._dir("stub-bin")
        self.open_log = os.path.join(self.tmp, "xdg-open.log")
        stub = os.path.join(stub_dir, "xdg-open")
        with open(stub, "w") as f:
            f.write(XDG_OPEN_STUB)
        os.chmod(stub, 0o755)
        self.procs = []
        self.display = None
        self.screen = 0
        self.x = None
        self.env = {
            "PATH": stub_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": self.config,
            "XDG_CACHE_HOME": self._dir("cache"),
            "XDG_DATA_HOME": self._dir("data"),
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "NO_AT_BRIDGE": "1",
            "QT_QPA_PLATFORM": "xcb",
            "VIMBO_E2E_OPEN_LOG": self.open_log,
        }
        # A sanitizer build's options reach the programs under test.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def _dir(self, name, mode=0o755):
        path = os.path.join(self.tmp, name)
        os.makedirs(path)
        os.chmod(path, mode)
        return path

    # -- processes the desktop starts; only these are ever stopped

    def spawn(self, argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
              stdin=subprocess.DEVNULL, cwd=None, env=None):
        """env: variables added to the desktop's own for this process."""
        p = subprocess.Popen(argv, env=dict(self.env, **(env or {})), stdin=stdin, stdout=stdout,
                             stderr=stderr, cwd=cwd or self.tmp)
        self.procs.append(p)
        return p

    def start(self, tray=True, tray_size=None, screens=1, screen=0):
        """Starts Xvfb with `screens` X screens, openbox and (with tray)
        trayer; the desktop (and DISPLAY) is on `screen`. tray_size, a
        (width, height) in pixels, keeps trayer at that size; by default it
        grows with its icons, which moves them right after each one comes."""
        self.screen = screen
        r, w = os.pipe()
        sizes = [a for i in range(screens) for a in ("-screen", str(i), "1024x768x24")]
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), *sizes,
                                 "-nolisten", "tcp", "-noreset"],
                                pass_fds=(w,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb gave no display number")
        self.display = ":" + number.decode() + (".%d" % screen if screen else "")
        self.env["DISPLAY"] = self.display
        self.x = XConn(self.display)
        self.spawn(["openbox", "--sm-disable"])
        wait_for("openbox", lambda: self.x.prop(self.x.root, "_NET_SUPPORTING_WM_CHECK"))
        # openbox announces itself before its start-up is over, and a window
        # mapped in between stays unmapped and unmanaged for good (its map
        # request is never answered): the desktop is ready once openbox
        # manages a probe window. Which probe came too early cannot be told
        # from one that is merely slow on a busy machine, so none is ended
        # early: while none is managed, another joins them every two seconds.
        end = time.monotonic() + 20
        probes = []
        try:
            while True:
                probes.append(self.spawn(["xmessage", "-name", "vimbo-e2e-probe", "probe"]))
                try:
                    wait_for("openbox to manage a window", lambda: any(
                        self.x.wm_class(w) == ("vimbo-e2e-probe", "Xmessage")
                        for w in self.x.clients()), 2)
                    break
                except Timeout:
                    if time.monotonic() > end:
                        raise
        finally:
            for probe in probes:
                self.stop(probe)
                self.procs.remove(probe)
        if not tray:
            return self
        size = ["--widthtype", "request", "--height", "24"]
        if tray_size:
            size = ["--widthtype", "pixel", "--width", str(tray_size[0]), "--heighttype", "pixel",
                    "--height", str(tray_size[1])]
        self.spawn(["trayer", "--edge", "top", "--align", "right", *size, "--SetDockType", "true",
                    "--SetPartialStrut", "false", "--transparent", "false"])
        wait_for("the tray host", lambda: self.x.selection_owner("_NET_SYSTEM_TRAY_S%d" % screen))
        return self

    def stop(self, p, timeout=3.0):
        """Ends one process the desktop started: politely first."""
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def processes(self):
        """Processes that run with this desktop's runtime folder: the programs
        the checks started and whatever those started in turn, as (pid, argv)."""
        marker = ("XDG_RUNTIME_DIR=" + self.runtime).encode()
        out = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if marker not in f.read().split(b"\0"):
                        continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
                with open("/proc/%s/stat" % pid, "rb") as f:
                    if f.read().rsplit(b")", 1)[1].split()[0] == b"Z":
                        continue  # ended, not yet reaped
            except OSError:
                continue
            out.append((int(pid), argv))
        return out

    def close(self):
        if self.x:
            self.x.close()
            self.x = None
        for p in reversed(self.procs):
            self.stop(p)
        self.procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- input, as a user gives it

    def xdotool(self, *args):
        if self.screen:
            # xdotool moves the pointer on the first screen unless told.
            args = [a for arg in args
                    for a in ((arg, "--screen", self.screen) if arg == "mousemove" else (arg,))]
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=30)
        if r.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (
                " ".join(map(str, args)), r.stderr.decode(errors="replace").strip()))

    def click(self, x, y, button=1, repeat=1):
        args = ["mousemove", x, y, "click"]
        if repeat > 1:
            args += ["--repeat", repeat, "--delay", 60]
        self.xdotool(*args, button)

    def keys(self, *names):
        self.xdotool("key", "--delay", 40, *names)

    # -- the clipboard, read back with xclip

    def clipboard(self):
        """The clipboard's text as bytes, or None when nobody offers text."""
        try:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=5)
        except subprocess.TimeoutExpired:
            return None
        return r.stdout if r.returncode == 0 else None

    def offer_clipboard(self, data):
        """Puts data on the clipboard from an xclip that the desktop owns."""
        p = self.spawn(["xclip", "-i", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE)
        p.stdin.write(data)
        p.stdin.close()
        wait_for("xclip to own the clipboard", lambda: self.clipboard() == data)
        return p

    def wait_clipboard(self, expected, timeout=5.0):
        """Waits until the clipboard holds exactly expected; gives what it held last."""
        seen = [None]

        def probe():
            seen[0] = self.clipboard()
            return seen[0] == expected

        try:
            wait_for("the clipboard", probe, timeout)
        except Timeout:
            pass
        return seen[0]

    # -- the stub xdg-open's record

    def opened(self):
        """Every call of xdg-open so far, as lists of arguments."""
        try:
            with open(self.open_log, encoding="utf-8", errors="surrogateescape") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [ln.split("\t")[1:] for ln in lines]

    # -- the tray host

    def tray_icons(self):
        """The windows embedded in trayer: mapped, without WM_STATE, below trayer's own window."""
        def is_trayer(cls):
            return bool(cls) and cls[-1].lower() == "trayer"

        icons = []
        for t in [w for w in self.x.clients() if is_trayer(self.x.wm_class(w))]:
            for w in self.x.descendants(t):
                cls = self.x.wm_class(w)
                if cls and not is_trayer(cls) and not self.x.prop(w, "WM_STATE") \
                        and self.x.viewable(w):
                    icons.append(w)
        return icons


def kill9(p):
    """SIGKILL for one process the checks started, as a crash would end it."""
    os.kill(p.pid, signal.SIGKILL)
    p.wait()
