"""What the end-to-end groups share: starting and closing the program under
the group's checks, the colour the checks expect, slider commits read back
from the clipboard, and what the window shows. The expected texts come from
harness/vimbo.py, never from the program."""

import os
import re

from harness import vimbo as vb
from harness.checks import Timeout, wait_for
from harness.vimbo import Vimbo


GREY = (128, 128, 128)


def dist(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def start(d, c, *args, **kw):
    v = Vimbo(d, args, **kw)
    c.programs.append(v)
    return v


def hide_window(v):
    """Hides the window as the user does: a double-click on its background."""
    v.click(v.at(*vb.BACKGROUND[0]), repeat=2)
    wait_for("the window to hide", lambda: not v.visible(), 3)


def second_start_shows(d, c, s, v):
    """Starts the program again: the second copy ends at once with status 0
    and the first copy's window shows."""
    again = start(d, c)
    s.equal(again.wait_exit(5), 0, "exit status of the second start")
    wait_for("the window to show", v.visible, 3)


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
    except Timeout:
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
