"""The program in a Wayland session: weston, with and without XWayland.

Weston runs with its X11 back end on the desktop's Xvfb, which gives it a
seat: xdotool on the Xvfb display is the user's mouse and keyboard inside
weston, and weston's output is a window at the top left of the Xvfb screen. The
Wayland clipboard is read with wl-paste, as a Wayland program would."""

import os
import re
import subprocess

from e2e import sessionbus
from e2e.common import GREY, Colour, hide_window, second_start_shows, start
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for


SOCKET = "wayland-vimbo"


# Where the pointer waits until the checks move it into weston's output.
OUTSIDE_OUTPUT = (1200, 900)


def start_host(d):
    """Xvfb alone: weston's output window is the screen's only window, at 0, 0,
    1024 x 768 on a larger screen. weston's X11 back end moves its pointer by
    the motion relative to the place where it last saw the X pointer; with
    its window mapped under the pointer that first place and weston's own
    pointer did not always agree (every press then landed near the top left
    corner, on the panel's launcher, which opened terminals over the
    window). The pointer therefore waits outside the output: the first move
    into it is an enter, which gives weston the pointer's place outright."""
    r, w = os.pipe()
    d.procs.append(subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset"], pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL))
    os.close(w)
    with os.fdopen(r, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        raise RuntimeError("Xvfb gave no display number")
    d.host = d.display = ":" + number.decode()
    d.env["DISPLAY"] = d.display
    d.x = xdesk.XConn(d.display)
    host_xdotool(d, "mousemove", *OUTSIDE_OUTPUT)


def start_weston(d, xwayland):
    start_host(d)
    log = os.path.join(d.tmp, "weston.log")
    ini = os.path.join(d.tmp, "weston.ini")
    with open(ini, "w") as f:
        # Windows appear at once, where they stay. A key held down while the
        # checks wait for what its press shows never repeats.
        f.write("[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\n"
                "focus-animation=none\n[keyboard]\nrepeat-delay=600000\n")
    argv = ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1024", "--height=768",
            "--socket=" + SOCKET, "--idle-time=0", "--log=" + log, "--config=" + ini]
    d.spawn(argv + (["--xwayland"] if xwayland else []))
    wait_for("weston's socket", lambda: os.path.exists(os.path.join(d.runtime, SOCKET)), 10)
    d.env.update({"WAYLAND_DISPLAY": SOCKET, "XDG_SESSION_TYPE": "wayland"})
    # The session's own choice of platform, as a user's login gives it.
    del d.env["QT_QPA_PLATFORM"]
    if xwayland:
        def xserver():
            with open(log, encoding="utf-8", errors="replace") as f:
                m = re.search(r"xserver listening on display (:\d+)", f.read())
            return m and m.group(1)

        d.display = wait_for("XWayland's display", xserver, 10)
        d.env["DISPLAY"] = d.display
        d.x.close()
        d.x = xdesk.XConn(d.display)  # starts XWayland
    else:
        del d.env["DISPLAY"]
    return d


def wl_paste(d):
    """The Wayland clipboard's text, as bytes; None when it holds none."""
    try:
        r = subprocess.run(["wl-paste", "--no-newline"], env=d.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=5)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout if r.returncode == 0 else None


def wait_wl_paste(d, want, timeout=5.0):
    seen = [None]

    def probe():
        seen[0] = wl_paste(d)
        return seen[0] == want

    try:
        wait_for("the Wayland clipboard", probe, timeout)
    except Timeout:
        pass
    return seen[0]


def host_xdotool(d, *args):
    """Input on the Xvfb display: the seat of weston."""
    env = dict(d.env, DISPLAY=d.host)
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True, timeout=30,
                   stdout=subprocess.DEVNULL)


def host_grab(d, x=0, y=0, w=1024, h=768):
    """A rectangle of weston's output (all of it by default) as a Picture."""
    conn = xdesk.XConn(d.host)
    try:
        return conn.grab(x, y, w, h)
    finally:
        conn.close()


def host_screen(d):
    """weston's output below its panel as bytes, to tell whether anything changed."""
    return host_grab(d, 0, 40, 1024, 728)._data  # below the panel and its clock


def host_pixel(d, x, y):
    return host_grab(d, x, y, 1, 1).px(0, 0)


def wait_steady(what, probe, timeout):
    """Waits until probe gives the same true value twice in a row; gives it."""
    seen = [None]

    def steady():
        last, seen[0] = seen[0], probe()
        return seen[0] and seen[0] == last and seen[0]

    return wait_for(what, steady, timeout)


def changed_box(before, after):
    """The rectangle (x0, y0, x1, y1) of weston's output, below its panel, in
    which two pictures differ (every other pixel looked at); None if nowhere."""
    xs, ys = [], []
    for y in range(40, before.height, 2):
        for x in range(0, before.width, 2):
            if before.px(x, y) != after.px(x, y):
                xs.append(x)
                ys.append(y)
    return xs and (min(xs), min(ys), max(xs) + 1, max(ys) + 1)


# The first row of the client area (in pixels) that the background's grey
# crosses from edge to edge, below the red and green sliders.
FIRST_GREY_ROW = 18


GREY_ROWS = [*range(18, 24), *range(42, 48), *range(66, 98)]


def find_client_area(d):
    """The native window's client area on weston's output, found by its rows
    of background grey from edge to edge: (x, y, width, height), or None."""
    conn = xdesk.XConn(d.host)
    try:
        pic = conn.grab(0, 0, 1024, 768)
    finally:
        conn.close()
    w, h = vb.CLIENT_AT_START[0] // vb.TWIPS_PER_PIXEL, vb.CLIENT_AT_START[1] // vb.TWIPS_PER_PIXEL
    rows = []
    for y in range(pic.height):
        run = 0
        for x in range(pic.width + 1):
            if x < pic.width and pic.px(x, y) == GREY:
                run += 1
                continue
            if w - 2 <= run <= w + 2:
                rows.append((y, x - run))
            run = 0
    lefts, ys = {x for _, x in rows}, {y for y, _ in rows}
    if not rows or len(lefts) != 1:
        return None
    # The grey crosses below the red slider, below the green one and, for
    # 32 rows, below the blue one: all three seen, the window is painted.
    top = rows[0][0] - FIRST_GREY_ROW
    if not ys.issuperset(top + r for r in GREY_ROWS):
        return None
    return (lefts.pop(), top, w, h)


def group_xwayland(d, c):
    bus = sessionbus.SessionBus(d)
    bus.start_watcher()
    v = start(d, c)
    col = Colour()
    with c.step("in a Wayland session with XWayland the program runs through XWayland: its "
                "window is an X window there; its item is on the session bus",
                required=True) as s:
        v.win = wait_for("the window on XWayland", lambda: (w := v.find_window())
                         and d.x.viewable(w) and d.x.geometry(w) and w, 20)
        wait_for("its item on the watcher", lambda: bus.item(v.p.pid), 5)

    with c.step("a slider commit by xdotool reaches the Wayland clipboard (wl-paste)") as s:
        col.step("R", 1)
        v.click(v.slider_point("R", "right"))
        s.equal(wait_wl_paste(d, col.text()), col.text(), "wl-paste")

    with c.step("a copy after another program took the clipboard reaches it too") as s:
        other = d.spawn(["wl-copy", "taken by wl-copy"])
        other.wait(5)
        wait_wl_paste(d, b"taken by wl-copy")
        col.step("R", 1)
        v.click(v.slider_point("R", "right"))
        s.equal(wait_wl_paste(d, col.text()), col.text(), "wl-paste")

    with c.step("single instance: a hidden window comes back at a second start") as s:
        hide_window(v)
        second_start_shows(d, c, s, v)

    with c.step("ended, the last copy stays on the Wayland clipboard") as s:
        v.p.terminate()
        s.equal(v.wait_exit(), 0, "exit status")
        s.equal(wait_wl_paste(d, col.text(), 3), col.text(), "wl-paste after the exit")
        d.spawn(["wl-copy", "--clear"]).wait(5)


def group_wayland_native(d, c):
    bus = sessionbus.SessionBus(d)
    bus.start_watcher()
    ini_dir = os.path.join(d.config, "Vimbo")
    os.makedirs(ini_dir)
    with open(os.path.join(ini_dir, "Vimbo.ini"), "w") as f:
        f.write("[VimboColor]\nColorMode=2\nIMGMode=3\n")
    v = start(d, c)
    box = None
    with c.step("in a Wayland session without XWayland the window shows on weston; its item "
                "is on the session bus", required=True) as s:
        # The same place twice in a row: the window has stopped moving.
        box = wait_steady("the window on weston's output",
                          lambda: v.alive() and find_client_area(d), 20)
        item = wait_for("its item on the watcher", lambda: bus.item(v.p.pid), 5)
        s.equal(str(item.prop("Title")), "Vimbo Color", "the item's Title")

    def at(tx, ty):
        return (box[0] + int(tx / vb.TWIPS_PER_PIXEL), box[1] + int(ty / vb.TWIPS_PER_PIXEL))

    col = Colour()

    def commit_arrow(s, mode):
        col.mode = mode
        col.step("R", 1)
        left, top, w, h = vb.CONTROLS["R_HScroll"]
        host_xdotool(d, "mousemove", *at(vb.CONTROLS["TXTRed"][0] - h / 2, top + h / 2),
                     "click", 1)
        # wl-paste takes the keyboard focus to read the clipboard: read it only
        # once the window shows the new colour, painted after the copy was made.
        try:
            wait_for("the window's new colour", lambda: host_pixel(
                d, *at(*vb.BACKGROUND[0])) == tuple(col.rgb), 5)
        except Timeout as e:
            with open(os.path.join(d.tmp, "weston.log"), errors="replace") as f:
                log = f.read().splitlines()[-6:]
            raise Timeout("%s: the window at %r on %s shows %r, the grey rows give %r; "
                                "weston's log ends:\n%s" % (
                                    e, box, d.host, host_pixel(d, *at(*vb.BACKGROUND[0])),
                                    find_client_area(d), "\n".join(log))) from None
        s.equal(wait_wl_paste(d, col.text()), col.text(), "wl-paste")

    with c.step("with the focus, a slider commit is on the Wayland clipboard in the stored "
                "form (bgcolor=)") as s:
        host_xdotool(d, "mousemove", *at(*vb.BACKGROUND[0]), "click", 1)
        commit_arrow(s, "2")

    with c.step("the pop-up menu's color= command stores ColorMode=1; the next commit "
                "copies that form") as s:
        # The menu opens at the pointer, down and to the right: the keys go
        # to it once it shows over the window's colour there.
        press = at(*vb.BACKGROUND[0])
        under_menu = (press[0] + 15, press[1] + 8)
        host_xdotool(d, "mousemove", *press, "mousedown", 3)
        wait_for("the pop-up menu", lambda: host_pixel(d, *under_menu) != tuple(col.rgb), 5)
        host_xdotool(d, "mouseup", 3)
        # Each key is released only once its press showed (a moved highlight,
        # a submenu, the menu gone). A submenu is a pop-up of its own, which
        # weston grants only against the serial of the latest key press; when
        # press and release arrive together the program asks with the
        # release's serial, weston refuses and the submenu never shows.
        for key in vb.MENU_KEYS["mnuCOLORcolor"]:
            before = host_screen(d)
            host_xdotool(d, "keydown", key)
            wait_for("the menu to show key %s" % key, lambda: host_screen(d) != before, 5)
            host_xdotool(d, "keyup", key)
        try:
            wait_for("ColorMode=1 stored", lambda: (vb.read_settings(d) or {}).get(
                "VimboColor", {}).get("ColorMode") == "1", 5)
        except Timeout:
            s.expect(False, "settings file %r" % vb.read_settings(d))
        commit_arrow(s, "1")

    with c.step("while another program is active, a right press on the window opens the "
                "pop-up menu over it, at the pointer") as s:
        before = host_grab(d)
        other = d.spawn(["weston-flower"])
        x0, y0, x1, y1 = wait_steady("another program's window",
                                     lambda: changed_box(before, host_grab(d)), 10)
        # weston puts it anywhere: dragged into the corner farthest from the
        # window, it stays the active one.
        left = 1024 - (x1 - x0) - 10 if box[0] + box[2] / 2 < 512 else 10
        top = 768 - (y1 - y0) - 10 if box[1] + box[3] / 2 < 384 else 50
        grip = ((x0 + x1) // 2, (y0 + y1) // 2)
        host_xdotool(d, "mousemove", *grip, "mousedown", 1)
        host_xdotool(d, "mousemove", grip[0] + left - x0, grip[1] + top - y0)
        host_xdotool(d, "mouseup", 1)
        press = at(*vb.BACKGROUND[0])
        under_menu = (press[0] + 15, press[1] + 8)
        wait_for("the window to show again", lambda: host_pixel(d, *press) == tuple(col.rgb) and
                 host_pixel(d, *under_menu) == tuple(col.rgb), 5)
        host_xdotool(d, "mousemove", *press, "mousedown", 3)
        try:
            wait_for("the pop-up menu", lambda: host_pixel(d, *under_menu) != tuple(col.rgb), 5)
        except Timeout:
            s.expect(False, "no menu at the pointer over the window")
        host_xdotool(d, "mouseup", 3)
        host_xdotool(d, "key", "Escape")
        wait_for("the menu to close", lambda: host_pixel(d, *under_menu) == tuple(col.rgb), 5)
        d.stop(other)

    with c.step("vimbo-tags reads the same settings") as s:
        r = subprocess.run([os.path.join(d.bin, "vimbo-tags"), "--code", "1", "2", "3"],
                           env=d.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        s.equal(r.returncode, 0, "exit status")
        s.equal(r.stdout.rstrip(b"\n"), vb.color_copy("1", (1, 2, 3)), "output")

    with c.step("SIGTERM ends it; its item leaves the bus") as s:
        v.p.terminate()
        # Here the exit waits its full three seconds for a clipboard keeper,
        # which cannot take the clipboard without the focus.
        s.equal(v.wait_exit(15), 0, "exit status")
        wait_for("the item to leave", lambda: not bus.items(), 3)


GROUPS = {"xwayland": group_xwayland, "wayland": group_wayland_native}


STARTS = {"xwayland": lambda d: start_weston(d, True),
          "wayland": lambda d: start_weston(d, False)}
