"""The groups of end-to-end checks. Each takes a started Desktop and a Checks
recorder; the expected texts come from vimbo.py, never from the program."""

import os
import re
import select
import shutil
import stat
import subprocess
import time
import urllib.parse

import vimbo as vb
import xdesk
from vimbo import Vimbo

GREY = (128, 128, 128)


def dist(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def wait_for(what, fn, timeout=5.0):
    return xdesk.wait_for(what, fn, timeout)


def start(d, c, *args, **kw):
    v = Vimbo(d, args, **kw)
    c.programs.append(v)
    return v


def close_program(d, c, v, step_name="the close box ends the program"):
    with c.step(step_name) as s:
        if v.win is None:
            raise AssertionError("the program never showed its window")
        v.close_box()
        s.equal(v.wait_exit(), 0, "exit status")


def build_settings(build):
    """The download and mail addresses the build was configured with."""
    out = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("VIMBO_") and "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                out[k.split(":")[0]] = v
    return out


class Colour:
    """The colour the sliders hold and the form copies use, as the test expects it."""

    def __init__(self):
        self.rgb = [128, 128, 128]
        self.mode = "0"

    def set(self, component, value):
        i = "RGB".index(component)
        self.rgb[i] = max(0, min(255, value))

    def step(self, component, delta):
        self.set(component, self.rgb["RGB".index(component)] + delta)

    def text(self):
        return vb.color_copy(self.mode, self.rgb)

    def resync(self, got):
        """Takes the colour from a clipboard text in the current form, so that one
        wrong step is not reported again by every step after it."""
        m = re.fullmatch(re.escape(vb.COLOR_FORMS[self.mode]).replace(r"\{\}", "#([0-9A-F]{6})")
                         .encode(), got or b"")
        if m:
            code = m.group(1).decode()
            self.rgb = [int(code[i:i + 2], 16) for i in (0, 2, 4)]


def commit(d, s, colour, action, what, watch=None, per_commit=None):
    """Runs action, which commits one slider value, and checks the clipboard."""
    before = watch.owner_sets() if watch else 0
    action()
    want = colour.text()
    got = d.wait_clipboard(want)
    ok = s.equal(got, want, what)
    if not ok:
        colour.resync(got)
    if ok and watch and per_commit is not None:
        s.equal(watch.owner_sets() - before, per_commit,
                "%s: times the clipboard was taken" % what)
    return ok


def barrier(d, v, s, colour, what):
    """A slider commit after an action: once its text is on the clipboard, the
    program has handled everything sent before it."""
    colour.step("R", +1)
    return commit(d, s, colour, lambda: v.click(v.slider_point("R", "right")),
                  "commit after %s" % what)


def painted(v, rgb, timeout=3.0):
    """The client area once its background shows rgb (painting follows the
    commit that the clipboard shows); what it shows after timeout otherwise."""
    seen = [None]

    def probe():
        seen[0] = v.grab()
        return all(v.pixel(*p, seen[0]) == tuple(rgb) for p in vb.BACKGROUND)

    try:
        wait_for("the window's colour", probe, timeout)
    except xdesk.Timeout:
        pass
    return seen[0]


# The label surfaces that take the colour, as pixel boxes clear of the controls
# lying over them (the sliders over the letter labels, "＋" over Label1).
SURFACES = {
    "lbl_R": (8, 0, 24, 24), "lbl_G": (8, 24, 24, 48), "lbl_B": (8, 48, 24, 72),
    "Label1": (88, 104, 147, 120), "Label2": (0, 122, 168, 135), "Label3": (8, 104, 88, 120),
}


def surfaces_show(s, pic, rgb):
    """Each label's background (its main colour) is rgb."""
    for name, box in SURFACES.items():
        s.equal(pic.dominant(box), tuple(rgb), "background of %s" % name)


def popups_since(v, watch, mark):
    """Pop-up windows of the program mapped since the watch held mark events."""
    watch.poll()
    found = []
    for win, override in watch.maps[mark:]:
        if not override:
            continue
        pid = v.x.pid(win)
        types = v.x.atom_list(win, "_NET_WM_WINDOW_TYPE")
        if pid in (None, v.p.pid) and "_NET_WM_WINDOW_TYPE_TOOLTIP" not in types:
            found.append((hex(win), types))
    return found


# ---------------------------------------------------------------------------
# Window, sliders, clipboard and colour


def group_colour(d, c):
    sentinel = "there before the start ✓".encode()
    holder = d.offer_clipboard(sentinel)
    watch = xdesk.Watch(d.display)
    v = start(d, c)
    with c.step("starts: window \"%s\" shown, tray icon embedded" % vb.TITLE, required=True):
        v.wait_ready()

    with c.step("tool window: client 168x136 px, fixed size, close box only, no taskbar "
                "button, 32x32 icon") as s:
        s.equal(tuple(v.geometry()[2:]), tuple(n // 15 for n in vb.CLIENT_AT_START),
                "client size (2520 x 2040 twips)")
        hints = v.x.prop_value(v.win, "WM_NORMAL_HINTS") or [0] * 9
        s.expect(hints[0] & 16 and hints[0] & 32 and hints[5] == hints[7]
                 and hints[6] == hints[8], "min size == max size in WM_NORMAL_HINTS: %r"
                 % (hints[:9],))
        states = v.x.atom_list(v.win, "_NET_WM_STATE")
        s.expect("_NET_WM_STATE_SKIP_TASKBAR" in states,
                 "_NET_WM_STATE has no _NET_WM_STATE_SKIP_TASKBAR: %r" % states)
        s.expect("_NET_WM_WINDOW_TYPE_UTILITY" in v.x.atom_list(v.win, "_NET_WM_WINDOW_TYPE"),
                 "not a tool (utility) window")
        # Motif hints: the buttons the window asks for (openbox itself keeps its
        # minimise and maximise buttons whatever a window asks).
        mwm = v.x.prop_value(v.win, "_MOTIF_WM_HINTS") or [0, 0, 0]
        s.expect(mwm[0] & 2 and not mwm[2] & (1 | 32 | 64),
                 "motif decorations ask for minimise or maximise boxes: %r" % (mwm[:3],))
        allowed = v.x.atom_list(v.win, "_NET_WM_ALLOWED_ACTIONS")
        s.expect("_NET_WM_ACTION_CLOSE" in allowed, "close not allowed: %r" % allowed)
        for a in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                  "_NET_WM_ACTION_MAXIMIZE_VERT"):
            s.expect(a not in allowed, "the window manager allows %s" % a)
        icon = v.x.prop_value(v.win, "_NET_WM_ICON") or []
        sizes, i = [], 0
        while i + 2 <= len(icon):
            sizes.append((icon[i], icon[i + 1]))
            i += 2 + icon[i] * icon[i + 1]
        s.expect((32, 32) in sizes, "no 32x32 picture in _NET_WM_ICON: %r" % sizes)

    with c.step("start-up leaves the clipboard alone") as s:
        s.equal(d.clipboard(), sentinel, "clipboard")
        s.expect(holder.poll() is None, "the program took the clipboard from xclip")
        s.equal(watch.owner_sets(), 0, "times the clipboard was taken since the start")

    with c.step("grey (128,128,128) at start; label texts in their colours") as s:
        pic = painted(v, GREY)
        for p in vb.BACKGROUND:
            s.equal(v.pixel(*p, pic), GREY, "background at %r twips" % (p,))
        s.equal(pic.dominant(), GREY, "the window's main colour")
        surfaces_show(s, pic, GREY)
        for label, want in (("lbl_R", (255, 0, 0)), ("lbl_G", (0, 255, 0)),
                            ("lbl_B", (0, 0, 255)), ("Label2", (255, 255, 0)),
                            ("Label1", (255, 255, 255))):
            left, top, w, h = vb.CONTROLS[label]
            box = (left // 15, top // 15, (left + w) // 15, (top + h) // 15)
            if label.startswith("lbl_"):  # the slider lies over the letter label's right end
                box = (box[0], box[1], 24, box[3])
            # Small text is smoothed: count pixels nearer the text colour than the grey.
            n = pic.count(lambda px, want=want: dist(px, want) < dist(px, GREY) and
                          dist(px, want) < 100, box)
            s.expect(n >= 5, "%s shows %d pixels of its text colour %r" % (label, n, want))

    col = Colour()
    per = {}
    with c.step("red right arrow: 128 -> 129, clipboard \"#818080\", taken once") as s:
        col.set("R", 129)
        before = watch.owner_sets()
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        per["commit"] = watch.owner_sets() - before
        s.expect(per["commit"] >= 1, "the clipboard was not taken")

    with c.step("the window takes the committed colour (129,128,128)") as s:
        pic = painted(v, col.rgb)
        for p in vb.BACKGROUND:
            s.equal(v.pixel(*p, pic), tuple(col.rgb), "background at %r twips" % (p,))
        s.equal(pic.dominant(), tuple(col.rgb), "the window's main colour")
        surfaces_show(s, pic, col.rgb)

    with c.step("red trough click right of the thumb: +16") as s:
        col.step("R", 16)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "trough")), "trough click",
               watch, per["commit"])

    with c.step("green left arrow, then keys Right, PageDown, Left, PageUp") as s:
        col.step("G", -1)
        commit(d, s, col, lambda: v.click(v.slider_point("G", "left")), "left arrow", watch,
               per["commit"])
        # xdotool names Page Down and Page Up by their keysyms, Next and Prior.
        for key, delta in (("Right", 1), ("Next", 16), ("Left", -1), ("Prior", -16)):
            col.step("G", delta)
            if not commit(d, s, col, lambda key=key: d.keys(key), "key " + key, watch,
                          per["commit"]):
                break

    with c.step("blue thumb drag: nothing while dragging, one commit at release") as s:
        before, clip = watch.owner_sets(), d.clipboard()
        x, y = v.slider_point("B", "thumb")
        v.press((x, y), 1)
        for dx in range(2, 13, 2):
            d.xdotool("mousemove", x + dx, y)
        # The program owns the clipboard: reading it goes through the program's
        # event queue, behind the moves.
        s.equal(d.clipboard(), clip, "clipboard while dragging")
        s.equal(watch.owner_sets() - before, 0, "times the clipboard was taken while dragging")
        v.release(1)
        got = wait_for("a commit at release", lambda: (t := d.clipboard()) != clip and t)
        m = re.fullmatch(rb'"#([0-9A-F]{6})"', got)
        s.expect(m, "clipboard after release: %r" % got)
        if m:
            b = int(m.group(1)[4:6], 16)
            s.expect(b > 128, "blue after dragging right: %d" % b)
            col.set("B", b)
            s.equal(got, col.text(), "clipboard after release")
            # Behind a further commit, any second commit of the release would show.
            barrier(d, v, s, col, "the release")
            s.equal(watch.owner_sets() - before, 2 * per["commit"],
                    "times the clipboard was taken for the release and one more commit")

    with c.step("blue PageUp down to below 16: two digits with a leading zero") as s:
        col.step("B", -1)
        commit(d, s, col, lambda: v.click(v.slider_point("B", "left")), "left arrow")
        while col.rgb[2] >= 16:
            col.step("B", -16)
            if not commit(d, s, col, lambda: d.keys("Prior"), "key PageUp"):
                break
        s.expect(col.text()[6:8].startswith(b"0"), "code %r" % col.text())

    with c.step("the window shows the last colour") as s:
        pic = painted(v, col.rgb)
        for p in vb.BACKGROUND:
            s.equal(v.pixel(*p, pic), tuple(col.rgb), "background at %r twips" % (p,))
        surfaces_show(s, pic, col.rgb)
    watch.close()


# ---------------------------------------------------------------------------
# Pop-up menu, option commands, settings file


def group_menus(d, c):
    v = start(d, c)
    watch = xdesk.Watch(d.display)
    with c.step("starts", required=True):
        v.wait_ready()

    with c.step("a right press on the background, Label1 or Label2 opens the pop-up menu at "
                "the pointer; Escape closes it") as s:
        for where, point in (("background", v.at(*vb.BACKGROUND[0])),
                             ("Label1", v.centre("Label1")), ("Label2", v.centre("Label2"))):
            menu = v.open_menu(point)
            g = v.x.geometry(menu)
            s.expect(abs(g[0] - point[0]) <= 3 and abs(g[1] - point[1]) <= 3,
                     "%s: menu at %r, pointer at %r" % (where, g[:2], point))
            d.keys("Escape")
            wait_for("the menu to close", lambda: not v.popups(), 3)

    col = Colour()
    opts = vb.OptionMenus()
    stored = {}

    def option(s, item, key):
        n = (vb.COLOR_OPTIONS if key == "ColorMode" else vb.IMAGE_OPTIONS)[item]
        value = opts.choose(key, n)
        stored[key] = value
        before = d.clipboard()
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS[item])
        want = {"VimboColor": dict(stored)}
        try:
            wait_for("the settings file", lambda: vb.read_settings(d) == want, 3)
        except xdesk.Timeout:
            pass
        s.equal(vb.read_settings(d), want, "settings file after %s" % item)
        if key == "ColorMode":
            col.mode = value
            s.equal(d.wait_clipboard(col.text()), col.text(), "clipboard after %s" % item)
        else:
            s.equal(d.clipboard(), before, "clipboard after %s" % item)

    with c.step("bgcolor= option at start: bgcolor=\"#808080\" copied, ColorMode=2 stored") as s:
        option(s, "mnuBGCOLOR", "ColorMode")
    with c.step("the same option again falls back to the plain form: \"#808080\", 0") as s:
        option(s, "mnuBGCOLOR", "ColorMode")
    with c.step("font tag option: <font color=\"#808080\">, 3; a slider commit copies the "
                "same form") as s:
        option(s, "mnuFONTcolor", "ColorMode")
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
    with c.step("color= option: color=\"#818080\", 1") as s:
        option(s, "mnuCOLORcolor", "ColorMode")

    list_point = (1500, 300)  # covered by the list only, background when it is hidden

    def list_shown():
        return v.pixel(*list_point) != tuple(col.rgb)

    with c.step("an image option (上層ﾃﾞｨﾚｸﾄﾘ) stores IMGMode=2, shows the list at outer height "
                "2300 twips, leaves the clipboard") as s:
        option(s, "mnuIMGup", "IMGMode")
        wait_for("the list to show", list_shown, 3)
        s.expect(abs(v.outer_height() - 2300 / 15) <= 1,
                 "outer height %r px, want 2300/15" % v.outer_height())

    with c.step("\"＋\" switches back to colour-code mode and again to image mode; the menu's "
                "mode command back") as s:
        for want, how in ((False, "＋"), (True, "＋"), (False, "menu")):
            if how == "＋":
                v.click(v.centre("cmdMode"))
            else:
                # Chosen with the mouse this time: a left click on the first item.
                menu = v.x.geometry(v.open_menu(v.at(*vb.BACKGROUND[0])))
                v.click((menu[0] + 30, menu[1] + 7))
            wait_for("the list %s after %s" % ("shown" if want else "hidden", how),
                     lambda: list_shown() == want, 3)
            s.expect(abs(v.outer_height() - 2300 / 15) <= 1,
                     "outer height %r px after %s" % (v.outer_height(), how))

    for what, point, button in (
            ("a left press on the background", v.at(*vb.BACKGROUND[0]), 1),
            ("a middle press on the background", v.at(*vb.BACKGROUND[0]), 2),
            ("a right press on Label3", v.centre("Label3"), 3),
            ("a right press on the letter label R", v.centre("lbl_R", dx=-40), 3),
            ("a right press on the green slider", v.centre("G_HScroll"), 3),
            ("a right press on \"＋\"", v.centre("cmdMode"), 3)):
        with c.step("%s opens nothing" % what) as s:
            mark = len(watch.poll().maps)
            v.press(point, button)
            v.release(button)
            if barrier(d, v, s, col, what):
                found = popups_since(v, watch, mark)
                s.expect(not found, "pop-up windows mapped: %r" % found)
            if v.popups():
                d.keys("Escape")

    with c.step("double-clicks on a slider, a value box, \"＋\" and a letter label do not "
                "hide the window") as s:
        for what, point in (("the red slider's right arrow", v.slider_point("R", "right")),
                            ("the value box TXTGreen", v.centre("TXTGreen")),
                            ("\"＋\"", v.centre("cmdMode")),
                            ("the letter label B", v.centre("lbl_B", dx=-40))):
            v.click(point, repeat=2)
            if "arrow" in what:
                col.step("R", 2)  # both presses step; the barrier adds one more
            if not barrier(d, v, s, col, "a double-click on " + what):
                s.expect(v.visible(), "the window was hidden by a double-click on " + what)
                break
            s.expect(v.visible(), "the window was hidden by a double-click on " + what)

    with c.step("version box from the access keys (S, A): a box titled \"%s\"; Return "
                "closes it" % vb.APP_TITLE) as s:
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuVer"])
        box = wait_for("the version box", v.message_boxes, 3)[0]
        s.equal(v.x.name(box), vb.APP_TITLE, "title")
        d.keys("Return")
        wait_for("the box to close", lambda: not v.message_boxes(), 3)
        s.expect(v.alive() and v.visible(), "program still running and shown")
    watch.close()


# ---------------------------------------------------------------------------
# Tray icon, hiding and leaving


def group_tray(d, c):
    v = start(d, c)
    with c.step("starts; its icon is embedded in the tray host", required=True) as s:
        v.wait_ready()
        s.expect(v.icon, "no tray icon")

    def show_from_tray(s, what):
        seen = []
        v.tray_press(1, hold=lambda: seen.append(
            bool(wait_for("the window to show on the press", v.visible, 3))))
        s.expect(seen == [True] and v.visible(), "left press on the tray icon after %s" % what)

    with c.step("double-clicks hide the window on the background, Label1, Label2 and "
                "Label3; a left press on the tray icon shows it, on the press") as s:
        for what, point in (("background", v.at(*vb.BACKGROUND[0])),
                            ("Label1", v.centre("Label1")), ("Label2", v.centre("Label2")),
                            ("Label3", v.centre("Label3"))):
            v.click(point, repeat=2)
            try:
                wait_for("a double-click on %s to hide the window" % what,
                         lambda: not v.visible(), 3)
            except xdesk.Timeout as e:
                s.expect(False, str(e))
                continue
            show_from_tray(s, "hiding by " + what)

    col = Colour()
    with c.step("a left press on the tray icon while shown leaves it shown") as s:
        v.tray_press(1)
        # A commit on the window after the press: a hidden window would miss it.
        barrier(d, v, s, col, "the press")
        s.expect(v.visible() and v.alive(), "window shown")

    def exit_question(s, answer_key):
        v.tray_press(3)
        box = wait_for("the exit question", v.message_boxes, 3)[0]
        s.equal(v.x.name(box), vb.APP_TITLE, "title of the exit question")
        try:
            wait_for("the question to take the focus", lambda: v.x.prop_value(
                v.x.root, "_NET_ACTIVE_WINDOW") == [box], 3)
        except xdesk.Timeout:
            s.expect(False, "the exit question did not take the focus")
            v.d.xdotool("windowactivate", "--sync", box)
        d.keys(answer_key)
        return box

    with c.step("right press while hidden: the question comes, the window stays hidden; "
                "Cancel (Escape) changes nothing") as s:
        v.click(v.at(*vb.BACKGROUND[0]), repeat=2)
        wait_for("the window to hide", lambda: not v.visible(), 3)
        exit_question(s, "Escape")
        wait_for("the question to close", lambda: not v.message_boxes(), 3)
        s.expect(v.alive(), "the program ended")
        s.expect(not v.visible(), "the window was shown")

    with c.step("right press while shown, Cancel: still running and shown") as s:
        show_from_tray(s, "hiding")
        exit_question(s, "Escape")
        wait_for("the question to close", lambda: not v.message_boxes(), 3)
        s.expect(v.alive() and v.visible(), "program running and shown")

    with c.step("right press, OK (Return, the default): the program ends, its icon goes; "
                "the last copy stays on the clipboard") as s:
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        exit_question(s, "Return")
        s.equal(v.wait_exit(), 0, "exit status")
        wait_for("the icon to leave the tray", lambda: not d.tray_icons(), 3)
        s.equal(d.wait_clipboard(col.text(), 3), col.text(), "clipboard after the exit")

    with c.step("whatever keeps the copy after the exit ends once another program takes the "
                "clipboard") as s:
        def keepers():
            return [pa for pa in d.processes() if pa[1] and
                    os.path.basename(pa[1][0]) == "vimbo-color"]
        d.offer_clipboard("taken by xclip".encode())
        try:
            wait_for("the keeper to end", lambda: not keepers(), 3)
        except xdesk.Timeout:
            s.expect(False, "still running: %r" % keepers())

    v = start(d, c)
    with c.step("started again: the close box ends it and removes its icon") as s:
        v.wait_ready()
        v.close_box()
        s.equal(v.wait_exit(), 0, "exit status")
        wait_for("the icon to leave the tray", lambda: not d.tray_icons(), 3)


# ---------------------------------------------------------------------------
# Drops on the list


def make_pictures(d):
    pics = os.path.join(d.tmp, "pictures")
    os.makedirs(pics)
    made = {}
    for name, (w, h), colour, fmt in (
            ("a.gif", (640, 480), (200, 30, 40), "gif"),
            ("写真 b.jpg", (480, 640), (30, 80, 200), "jpg"),
            ("c.BMP", (100, 40), (40, 200, 60), "bmp3")):
        path = os.path.join(pics, name)
        subprocess.run(["convert", "-size", "%dx%d" % (w, h), "xc:rgb(%d,%d,%d)" % colour,
                        "-quality", "95", "%s:%s" % (fmt, path)], check=True)
        made[name] = (path, w, h, colour)
    notes = os.path.join(pics, "notes.txt")
    with open(notes, "w") as f:
        f.write("not a picture\n")
    made["notes.txt"] = (notes, 0, 0, None)
    return made


def near(a, b, tolerance=6):
    return a is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def drag(d, v, args, target, on_release=None):
    """Drags from a drag-source program onto target: press, move in steps with
    short pauses, release. Gives the drop action the source was told of, or,
    with on_release, what on_release gave just before the release."""
    # The source of the drag before has been waited on by now: end it.
    for old in getattr(d, "drag_sources", []):
        d.stop(old)
    src = d.spawn([os.path.join(d.bin, "vimbo-e2e-dragsource"), *args], stdout=subprocess.PIPE)
    d.drag_sources = [src]

    def source_window():
        for w in d.x.clients():
            if d.x.pid(w) == src.pid and d.x.viewable(w):
                return w

    win = wait_for("the drag source's window", source_window)
    fx, fy, fw, fh = d.x.geometry(d.x.frame(v.win))
    d.xdotool("windowmove", win, fx + fw + 60, fy)
    wait_for("the drag source to move", lambda: d.x.geometry(win)[0] >= fx + fw + 60)
    d.xdotool("windowactivate", "--sync", win)
    x, y, w, h = d.x.geometry(win)
    sx, sy = x + w // 2, y + h // 2
    d.xdotool("mousemove", sx, sy, "mousedown", 1)
    lines, partial = [], [b""]

    def line():
        # Read from the pipe itself: several lines may come at once, and a
        # buffered reader would keep the later ones where select cannot see.
        if select.select([src.stdout], [], [], 0.01)[0]:
            *done, partial[0] = (partial[0] + os.read(src.stdout.fileno(), 4096)).split(b"\n")
            lines.extend(ln.decode().strip() for ln in done)
        return lines and lines[-1]

    wait_for("the drag source to see the press", lambda: line() == "pressed")
    moves = []
    for i in range(1, 9):
        moves += ["mousemove", sx + (target[0] - sx) * i // 8, sy + (target[1] - sy) * i // 8,
                  "sleep", "0.02"]
    d.xdotool(*moves)
    released = on_release() if on_release else None
    d.xdotool("mouseup", 1)
    result = wait_for("the drag to end", lambda: (ln := line()) and ln.startswith("result")
                      and ln, 30)
    # Whether the target ever answered the drag with an action: then it saw
    # the drag, and what became of the drop is the target's doing.
    d.drag_answered = any(ln.startswith("status ") and int(ln.split()[1]) != 0 for ln in lines)
    return released if on_release else int(result.split()[1])


def drag_copy(d, v, args, target, attempts=3):
    """A drag that the list should take as a copy. A drag driven through
    xdotool on a busy machine is now and then lost before it reaches the
    target (the source then reports no action and the target never answered
    it): such a drag is made again, a few times at most, and says so. A drag
    the target answered is never made again: a drop it then refused or
    handled wrongly is the program's fault and fails the check."""
    for attempt in range(1, attempts + 1):
        action = drag(d, v, args, target)
        if action != 0 or d.drag_answered:
            return action
        if attempt < attempts:
            print("    (the drag of %s was lost before the list saw it: dragging again, "
                  "attempt %d of %d)" % (" ".join(os.path.basename(a) for a in args), attempt + 1,
                                         attempts), flush=True)
    return action


def group_drop(d, c):
    pics = make_pictures(d)
    v = start(d, c)
    with c.step("starts", required=True):
        v.wait_ready()
    with c.step("an image option (上層ﾃﾞｨﾚｸﾄﾘ) shows the list", required=True):
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGup"])
        wait_for("IMGMode=2 stored", lambda: (vb.read_settings(d) or {}).get(
            "VimboColor", {}).get("IMGMode") == "2", 3)
        wait_for("the list to show", lambda: v.pixel(1500, 300) != GREY, 3)

    target = v.centre("DropList")
    order = ["a.gif", "notes.txt", "写真 b.jpg", "c.BMP"]
    want = vb.drop_copy("2", [(n, pics[n][1], pics[n][2]) for n in order if n != "notes.txt"])

    def preview_colour(name):
        x0, y0, x1, y1 = vb.preview_box(pics[name][1], pics[name][2])
        pic = v.grab()
        x, y = int((x0 + x1) / 2), int((y0 + y1) / 2)
        return pic.px(x, y) if x < pic.width and y < pic.height else None

    def height_for(name):
        return vb.preview_height_twips(pics[name][1], pics[name][2]) / 15

    def shows(name):
        return abs(v.outer_height() - height_for(name)) <= 1 and near(preview_colour(name),
                                                                      pics[name][3])

    with c.step("a drop of a.gif, notes.txt, 写真 b.jpg, c.BMP: their snippets on the "
                "clipboard, preview of a.gif, outer height 4052 twips, window to the front") as s:
        before = d.clipboard()
        s.equal(drag_copy(d, v, [pics[n][0] for n in order], target), 1, "drop action (copy)")
        got = d.wait_clipboard(want) if before != want else d.clipboard()
        s.equal(got, want, "clipboard")
        try:
            wait_for("the preview of a.gif", lambda: shows("a.gif"), 3)
        except xdesk.Timeout:
            s.expect(False, "outer height %r px (want %.1f), preview centre %r (want %r)" % (
                v.outer_height(), height_for("a.gif"), preview_colour("a.gif"),
                pics["a.gif"][3]))
        try:
            wait_for("the window to be active", lambda: v.x.prop_value(
                v.x.root, "_NET_ACTIVE_WINDOW") == [v.win], 3)
        except xdesk.Timeout:
            s.expect(False, "the window was not brought to the front")
        s.equal(v.geometry()[2], 168, "client width (never changes)")

    with c.step("the list holds the three pictures in order: selecting each previews it and "
                "sizes the window; the clipboard stays") as s:
        left, top, _, _ = vb.CONTROLS["DropList"]
        v.click(v.at(left + 450, top + 120))
        for key, name in ((None, "a.gif"), ("Down", "写真 b.jpg"), ("Down", "c.BMP"),
                          ("Up", "写真 b.jpg"), ("End", "c.BMP"), ("Home", "a.gif")):
            if key:
                d.keys(key)
            try:
                wait_for("%s previewed" % name, lambda name=name: shows(name), 3)
            except xdesk.Timeout:
                s.expect(False, "after %s: outer height %r px (want %.1f for %s), preview "
                         "centre %r" % (key or "a click on the first entry", v.outer_height(),
                                        height_for(name), name, preview_colour(name)))
                break
        s.equal(d.clipboard(), want, "clipboard")

    with c.step("a double-click on the list selects, it does not hide the window") as s:
        v.click(v.at(left + 450, top + 120), repeat=2)
        d.keys("Down")  # behind the double-click: once it shows, both were handled
        wait_for("写真 b.jpg previewed", lambda: shows("写真 b.jpg"), 3)
        s.expect(v.visible(), "the window was hidden")
        d.keys("Home")
        wait_for("a.gif previewed", lambda: shows("a.gif"), 3)

    with c.step("a source that allows only move and link: no drop (action none), nothing "
                "changes") as s:
        s.equal(drag(d, v, ["--move-link", pics["c.BMP"][0]], target), 0, "drop action")
        s.equal(d.clipboard(), want, "clipboard")
        s.expect(shows("a.gif"), "the preview or height changed")

    def no_file_list_drop(s, args, what):
        s.equal(drag_copy(d, v, args, target), 1, "drop action")
        try:
            wait_for("the preview to empty", lambda: not near(preview_colour("a.gif"),
                                                              pics["a.gif"][3]), 3)
        except xdesk.Timeout:
            s.expect(False, "the preview still shows a.gif after %s" % what)
        s.equal(d.clipboard(), want, "clipboard")
        s.expect(abs(v.outer_height() - height_for("a.gif")) <= 1, "outer height changed")
        # The list kept its entries: selecting one shows it again. (Such a drop
        # does not bring the window to the front.)
        v.activate()
        d.keys("Down")
        wait_for("写真 b.jpg previewed", lambda: shows("写真 b.jpg"), 3)
        d.keys("Home")
        wait_for("a.gif previewed", lambda: shows("a.gif"), 3)

    with c.step("dragged text is no file list: preview emptied, list, clipboard and height "
                "kept") as s:
        no_file_list_drop(s, ["--text", "just text"], "dropped text")

    with c.step("a remote address is no file list either") as s:
        no_file_list_drop(s, ["--url", "http://vimbo.example/remote.gif"], "a remote address")

    with c.step("a drop of notes.txt alone: empty clipboard text, empty preview, height "
                "kept") as s:
        s.equal(drag_copy(d, v, [pics["notes.txt"][0]], target), 1, "drop action")
        got = wait_for("the clipboard to change", lambda: (t := d.clipboard()) != want and [t],
                       3)[0]
        s.expect(got in (b"", None), "clipboard %r, want the empty text" % got)
        try:
            wait_for("the preview to empty", lambda: not near(preview_colour("a.gif"),
                                                              pics["a.gif"][3]), 3)
        except xdesk.Timeout:
            s.expect(False, "the preview still shows a.gif")
        s.expect(abs(v.outer_height() - height_for("a.gif")) <= 1, "outer height changed")

    with c.step("a JPEG whose header claims 60000x60000 pixels: the drop completes, the "
                "program stays alive and answers") as s:
        huge = os.path.join(d.tmp, "pictures", "huge.jpg")
        with open(pics["写真 b.jpg"][0], "rb") as f:
            data = bytearray(f.read())
        sof = data.index(b"\xff\xc0")  # the frame header: length, precision, height, width
        data[sof + 5:sof + 9] = (60000).to_bytes(2, "big") * 2
        with open(huge, "wb") as f:
            f.write(data)
        watch = xdesk.Watch(d.display)
        s.equal(drag_copy(d, v, [huge], target), 1, "drop action")
        wait_for("the drop to fill the clipboard", watch.owner_sets, 5)
        watch.close()
        got = d.clipboard()
        # Measured from its header it fits 200x200; a loader may also refuse it.
        s.expect(got in (vb.drop_copy("2", [("huge.jpg", 60000, 60000)]), b"", None),
                 "clipboard %r" % got)
        v.activate()
        d.keys("Home")  # nothing to show, or the huge picture: either way it answers
        v.click(v.centre("cmdMode"))
        wait_for("the mode command to hide the list", lambda: v.pixel(1500, 300) == GREY, 5)
        s.expect(v.alive(), "the program ended")
        v.click(v.centre("cmdMode"))
        wait_for("the list to show again", lambda: v.pixel(1500, 300) != GREY, 5)

    with c.step("a drag mixing remote addresses with local pictures takes the local ones in "
                "their order") as s:
        args = ["--url", "http://vimbo.example/remote.gif", pics["c.BMP"][0], "--url",
                "sftp://vimbo.example/b.gif", pics["a.gif"][0]]
        s.equal(drag_copy(d, v, args, target), 1, "drop action")
        mixed = vb.drop_copy("2", [(n, pics[n][1], pics[n][2]) for n in ("c.BMP", "a.gif")])
        s.equal(d.wait_clipboard(mixed), mixed, "clipboard")

# ---------------------------------------------------------------------------
# One copy per user


def group_single(d, c):
    first = start(d, c)
    with c.step("first copy starts", required=True):
        first.wait_ready()
    docs = os.path.join(d.tmp, "docs")
    os.makedirs(docs)
    with open(os.path.join(docs, "index.html"), "w") as f:
        f.write("<p>a document</p>\n")

    with c.step("a second copy brings the hidden first window up and ends, shows nothing, "
                "leaves clipboard, tray and command line alone") as s:
        first.click(first.at(*vb.BACKGROUND[0]), repeat=2)
        wait_for("the window to hide", lambda: not first.visible(), 3)
        sentinel = "kept by xclip".encode()
        holder = d.offer_clipboard(sentinel)
        watch = xdesk.Watch(d.display)
        second = start(d, c, os.path.join(docs, "index.html"))
        strange = []
        while second.alive():
            watch.poll()
            for win, _ in watch.maps:
                kids = [win] + d.x.descendants(win)
                if first.win in kids:
                    continue
                pids = {d.x.pid(k) for k in kids} - {None}
                if second.p.pid in pids or not pids:
                    strange.append(hex(win))
            watch.maps.clear()
            time.sleep(0.005)
            if len(strange) > 20:
                break
        s.equal(second.wait_exit(5), 0, "exit status of the second copy")
        s.expect("another copy is running" in second.stderr(),
                 "the second copy did not say why it ended: %r" % second.stderr())
        s.expect(not strange, "windows mapped while the second copy ran: %r" % strange)
        wait_for("the first window to show", first.visible, 3)
        try:
            wait_for("the first window to be active", lambda: d.x.prop_value(
                d.x.root, "_NET_ACTIVE_WINDOW") == [first.win], 3)
        except xdesk.Timeout:
            s.expect(False, "the first window was not activated")
        s.equal(d.clipboard(), sentinel, "clipboard")
        s.expect(holder.poll() is None, "xclip lost the clipboard")
        s.equal(len(d.tray_icons()), 1, "tray icons")
        s.equal(d.opened(), [], "hand-offs to xdg-open")
        watch.close()

    with c.step("the socket in XDG_RUNTIME_DIR is the user's alone (srwx------)") as s:
        socks = []
        for root, _, files in os.walk(d.runtime):
            for f in files:
                st = os.lstat(os.path.join(root, f))
                if (st.st_mode & 0o170000) == 0o140000:
                    socks.append((f, oct(st.st_mode & 0o777)))
        s.expect(socks, "no socket in %s" % d.runtime)
        for name, mode in socks:
            s.equal(mode, "0o700", "mode of %s" % name)

    with c.step("after kill -9 of the running copy the next start works") as s:
        xdesk.kill9(first.p)
        left = [f for _, _, fs in os.walk(d.runtime) for f in fs]
        s.expect(left, "nothing stale left in the runtime folder to test against")
        again = start(d, c)
        again.wait_ready()
        s.expect(again.alive(), "not running")

    with c.step("ten copies started at once: exactly one runs, with one tray icon") as s:
        again.close_box()
        again.wait_exit()
        many = [start(d, c) for _ in range(10)]
        wait_for("nine copies to end", lambda: sum(1 for m in many if not m.alive()) >= 9, 30)
        running = [m for m in many if m.alive()]
        s.equal(len(running), 1, "copies running")
        s.equal(sorted(m.p.returncode for m in many if not m.alive()), [0] * 9,
                "exit status of the others")
        if len(running) == 1:
            running[0].wait_ready()
            s.equal(len(d.tray_icons()), 1, "tray icons")
            s.equal(len([w for w in d.x.clients() if d.x.name(w) == vb.TITLE
                         and d.x.viewable(w)]), 1, "windows shown")

    with c.step("an empty lock left by a kill during its write: the next start shows its "
                "window") as s:
        for m in running:
            m.close_box()
            m.wait_exit()
        lock = os.path.join(d.runtime, "vimbo-color.lock")
        with open(lock, "w"):
            pass
        os.utime(lock, (time.time() - 60, time.time() - 60))
        after = start(d, c)
        after.wait_ready(timeout=4)
        s.expect(after.alive(), "not running")


# ---------------------------------------------------------------------------
# Hand-offs to the desktop's opener


def group_handoff(d, c):
    docs = os.path.join(d.tmp, "docs")
    os.makedirs(docs)
    cfg = build_settings(os.path.dirname(d.bin))
    # Arguments are joined by single blanks into one path; no shell sees it.
    args = [os.path.join(docs, "my"), "$(touch", "pwned)", "page.HTML"]
    path = " ".join(args)
    for name in (path, os.path.join(docs, "pic.gif")):
        with open(name, "w") as f:
            f.write("a document\n")
    v = start(d, c, *args, cwd=docs)
    with c.step("a .HTML path on the command line goes to xdg-open as its file URL, "
                "through no shell; the window shows") as s:
        v.wait_ready()
        got = wait_for("the hand-off", d.opened, 5)
        s.equal(len(got), 1, "calls of xdg-open")
        s.equal(len(got[0]), 1, "arguments of xdg-open")
        s.equal(urllib.parse.unquote(got[0][0]), "file://" + path, "URL (decoded)")
        s.expect(got[0][0].startswith("file:///") and " " not in got[0][0],
                 "URL not encoded: %r" % got[0][0])
        s.expect(not os.path.exists(os.path.join(docs, "pwned")), "a shell ran the path")
    close_program(d, c, v)

    v = start(d, c, os.path.join(docs, "pic.gif"))
    with c.step("a .gif path is not handed over; the download command opens the download "
                "page and the mail command a mailto: address") as s:
        v.wait_ready()
        before = len(d.opened())
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuWebVimboDownload"])
        wait_for("the download page", lambda: len(d.opened()) >= before + 1, 5)
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuMail"])
        wait_for("the mail message", lambda: len(d.opened()) >= before + 2, 5)
        got = d.opened()[before:]
        # Hand-offs run in the order asked for: the .gif would have come first.
        s.equal(before, 1, "calls of xdg-open before the commands (the .HTML start's)")
        s.equal(got[0], [cfg["VIMBO_DOWNLOAD_URL"]], "download page")
        want_mail = "mailto:%s?subject=「ぬり～ぃ」バグ報告.意見等" % cfg["VIMBO_SUPPORT_MAIL"]
        s.equal(len(got[1]), 1, "arguments of xdg-open")
        s.equal(urllib.parse.unquote(got[1][0]), want_mail, "mail address (decoded)")
        s.expect(v.alive() and v.visible(), "program running and shown")
    close_program(d, c, v)


# ---------------------------------------------------------------------------
# The settings file's bad days


def group_settings(d, c):
    ini_dir = os.path.join(d.config, "Vimbo")
    ini = os.path.join(ini_dir, "Vimbo.ini")
    os.makedirs(ini_dir)

    with open(ini, "wb") as f:
        f.write(b"\x00\xff\xfe garbage [[[ \n=\n[VimboColor\nColorMode\n")
    v = start(d, c)
    with c.step("a garbage settings file reads as nothing stored: \"#818080\"") as s:
        v.wait_ready()
        col = Colour()
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
    close_program(d, c, v)

    with open(ini, "w") as f:
        f.write("[VimboColor]\nColorMode=3\n")
    v = start(d, c)
    with c.step("ColorMode=3 stored before the start: slider commits copy the font tag; an "
                "image option keeps it in the file") as s:
        v.wait_ready()
        col = Colour()
        col.mode = "3"
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdou"])
        try:
            wait_for("IMGMode=1", lambda: (vb.read_settings(d) or {}).get(
                "VimboColor", {}).get("IMGMode") == "1", 3)
        except xdesk.Timeout:
            pass
        s.equal(vb.read_settings(d), {"VimboColor": {"ColorMode": "3", "IMGMode": "1"}},
                "settings file")
    close_program(d, c, v)

    os.remove(ini)
    os.makedirs(os.path.join(ini, "kept"))
    v = start(d, c)
    with c.step("a settings file that cannot be written: an option command still copies, "
                "in the form the store holds (nothing stored: the quoted code), nothing "
                "crashes, nothing else is lost") as s:
        v.wait_ready()
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuCOLORcolor"])
        got = wait_for("a copy", lambda: d.clipboard(), 3)
        s.equal(got, b'"#808080"', "clipboard")
        s.expect(v.alive(), "the program ended")
        s.expect(os.path.isdir(os.path.join(ini, "kept")), "the folder in its way was touched")
    close_program(d, c, v)

    shutil.rmtree(ini)
    os.mkfifo(ini)
    v = start(d, c)
    with c.step("a FIFO in place of the settings file: a commit copies the quoted code, an "
                "option command (which cannot be stored) copies it again, the FIFO stays") as s:
        v.wait_ready()
        col = Colour()
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        watch = xdesk.Watch(d.display)
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuCOLORcolor"])
        wait_for("the option command's copy", watch.owner_sets, 3)
        watch.close()
        s.equal(d.clipboard(), col.text(), "clipboard after the option command")
        s.expect(stat.S_ISFIFO(os.lstat(ini).st_mode), "the FIFO was replaced")
    close_program(d, c, v)


def group_notray(d, c):
    v = start(d, c)
    with c.step("without a tray host the program starts and copies", required=True) as s:
        v.wait_ready(tray=False)
        col = Colour()
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
    with c.step("a hidden window comes back when the program is started again") as s:
        v.click(v.at(*vb.BACKGROUND[0]), repeat=2)
        wait_for("the window to hide", lambda: not v.visible(), 3)
        again = start(d, c)
        s.equal(again.wait_exit(5), 0, "exit status of the second start")
        wait_for("the window to show", v.visible, 3)
        s.expect(v.alive(), "the first copy ended")
    close_program(d, c, v)


# ---------------------------------------------------------------------------
# The sanitizer build: the main paths once, with any report a failure


def group_sanitized(d, c):
    pics = make_pictures(d)
    v = start(d, c)

    def no_report(s):
        err = v.stderr()
        s.expect("runtime error" not in err and "Sanitizer" not in err,
                 "a sanitizer report:\n%s" % err[-3000:])

    with c.step("starts", required=True) as s:
        v.wait_ready()
        no_report(s)
    col = Colour()
    with c.step("a press on the red right arrow commits \"#818080\"") as s:
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        no_report(s)
    with c.step("a drop of a.gif in image mode copies its snippet") as s:
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdouitu"])
        wait_for("the list to show", lambda: v.pixel(1500, 300) != GREY, 3)
        want = vb.drop_copy("0", [("a.gif", pics["a.gif"][1], pics["a.gif"][2])])
        s.equal(drag_copy(d, v, [pics["a.gif"][0]], v.centre("DropList")), 1, "drop action")
        s.equal(d.wait_clipboard(want), want, "clipboard")
        no_report(s)
    with c.step("the tray's exit question, OK: the program ends with status 0") as s:
        v.tray_press(3)
        box = wait_for("the exit question", v.message_boxes, 3)[0]
        v.d.xdotool("windowactivate", "--sync", box)
        d.keys("Return")
        s.equal(v.wait_exit(10), 0, "exit status")
        no_report(s)


# ---------------------------------------------------------------------------
# Handing the last copy to the keeper at exit


def group_keeper(d, c):
    def keepers():
        return [pa for pa in d.processes() if "--keep-clipboard" in pa[1]]

    def copy_and_quit(s, v):
        v.wait_ready()
        col = Colour()
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        return col

    gate = os.path.join(d.tmp, "keeper-gate")
    os.mkfifo(gate)
    slow = {"VIMBO_CLIPBOARD_KEEPER_GATE": gate}

    def open_gate():
        """Lets the slow keeper go on, once it waits at the gate."""
        def opened():
            try:
                return os.open(gate, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return None
        fd = wait_for("the keeper to wait at its gate", opened, 5)
        os.write(fd, b"1")
        os.close(fd)

    newer = "copied in another program".encode()
    v = start(d, c)
    with c.step("a copy made in another program just before the quit stays on the clipboard") as s:
        copy_and_quit(s, v)
        holder = d.offer_clipboard(newer)
        v.p.terminate()
        s.equal(v.wait_exit(), 0, "exit status")
        s.equal(d.clipboard(), newer, "clipboard")
        s.expect(holder.poll() is None, "xclip lost the clipboard")
        d.stop(holder)

    v = start(d, c, env=slow)
    with c.step("a keeper slow to start: a copy made in another program meanwhile stays") as s:
        copy_and_quit(s, v)
        v.p.terminate()
        wait_for("the keeper to start", keepers, 5)
        holder = d.offer_clipboard(newer)
        open_gate()
        s.equal(v.wait_exit(), 0, "exit status")
        try:
            wait_for("the keeper to end", lambda: not keepers(), 5)
        except xdesk.Timeout:
            s.expect(False, "the keeper still runs")
        s.equal(d.clipboard(), newer, "clipboard")
        s.expect(holder.poll() is None, "xclip lost the clipboard")
        d.stop(holder)

    v = start(d, c, env=slow)
    with c.step("a keeper slow to start takes the copy over when nobody else copied") as s:
        col = copy_and_quit(s, v)
        v.p.terminate()
        wait_for("the keeper to start", keepers, 5)
        open_gate()
        s.equal(v.wait_exit(), 0, "exit status")
        s.equal(d.wait_clipboard(col.text(), 3), col.text(), "clipboard after the exit")
        s.expect(keepers(), "no keeper holds the copy")
        d.stop(d.offer_clipboard(newer))
        wait_for("the keeper to end", lambda: not keepers(), 5)


# Groups whose desktop has no tray host.
NO_TRAY = {"notray"}

# ---------------------------------------------------------------------------
# A drop of very many files


def make_many_gifs(d, count, name="many"):
    """count copies of one small GIF (16x12 pixels); gives their paths."""
    folder = os.path.join(d.tmp, name)
    os.makedirs(folder)
    one = os.path.join(folder, "one.gif")
    subprocess.run(["convert", "-size", "16x12", "xc:rgb(200,30,40)", "gif:" + one], check=True)
    with open(one, "rb") as f:
        data = f.read()
    os.remove(one)
    paths = []
    for i in range(count):
        path = os.path.join(folder, "p%05d.gif" % i)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def group_bigdrop(d, c):
    count = 40000
    paths = make_many_gifs(d, count)
    listing = os.path.join(d.tmp, "many.txt")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    v = start(d, c)
    with c.step("starts in image mode", required=True):
        v.wait_ready()
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdouitu"])
        wait_for("the list to show", lambda: v.pixel(1500, 300) != GREY, 3)
    with c.step("a drag of %d files released quickly is taken: every snippet on the "
                "clipboard" % count) as s:
        s.equal(drag_copy(d, v, ["--list", listing], v.centre("DropList")), 1, "drop action")
        want = vb.drop_copy("0", [(os.path.basename(paths[0]), 16, 12)])
        got = wait_for("the clipboard to hold every snippet", lambda: (
            t := d.clipboard()) and t.count(b"\r\n") == count and t, 30)
        s.expect(got.startswith(want + b"\r\n"), "first line %r" % got[:120])
        s.expect(got.endswith(b"p%05d.gif\" WIDTH=200 HEIGHT=150 BORDER=0></A>" % (count - 1)),
                 "last line %r" % got[-120:])


GROUPS = {
    "colour": group_colour,
    "menus": group_menus,
    "tray": group_tray,
    "drop": group_drop,
    "single": group_single,
    "handoff": group_handoff,
    "settings": group_settings,
    "notray": group_notray,
    "sanitized": group_sanitized,
    "keeper": group_keeper,
    "bigdrop": group_bigdrop,
}

# Groups run only when named: the sanitizer build's.
ON_REQUEST = {"sanitized"}
