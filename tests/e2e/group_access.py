"""What people who do not use the mouse, or do not see the screen well, meet:
the value boxes' text as it shows, the keyboard focus, and the window through
a screen reader's interface (AT-SPI on the desktop's own session bus)."""

import json
import os
import subprocess

from e2e import sessionbus
from e2e.common import GREY, painted, start
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# The face of a disabled box in the toolkit's own palette (Fusion).
DISABLED_FACE = (239, 239, 239)
LIST_TIP = "ｴｸｽﾌﾟﾛｰﾗなどからここに画像ﾌｧｲﾙをﾄﾞﾗｯｸﾞして下さい。"
ROWS = (("R", "R_HScroll", "TXTRed"), ("G", "G_HScroll", "TXTGreen"),
        ("B", "B_HScroll", "TXTBlue"))


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def pixel_box(control, inset=0):
    left, top, w, h = vb.CONTROLS[control]
    return (left // 15 + inset, top // 15 + inset, (left + w) // 15 - inset,
            (top + h) // 15 - inset)


def pixels(pic, box):
    x0, y0, x1, y1 = box
    return [[pic.px(x, y) for x in range(x0, x1)] for y in range(y0, y1)]


def marked(pic, control, other):
    """How many pixels of a slider stand out (contrast 3 or more) from the
    same pixels of another slider at the same value."""
    # The value boxes lie over the sliders' right ends.
    x0, y0, x1, y1 = pixel_box(control)
    ox0, oy0, _, _ = pixel_box(other)
    x1 = min(x1, vb.CONTROLS["TXTRed"][0] // 15)
    return sum(1 for y in range(y1 - y0) for x in range(x1 - x0)
               if contrast(pic.px(x0 + x, y0 + y), pic.px(ox0 + x, oy0 + y)) >= 3)


def group_readable(d, c):
    v = start(d, c)
    with c.step("starts", required=True):
        v.wait_ready()
        v.activate()

    with c.step("the value boxes keep their disabled face; their text stands out from it at "
                "4.5:1 or more") as s:
        pic = painted(v, GREY)
        for _, _, box in ROWS:
            inside = pixel_box(box, inset=2)
            back = pic.dominant(inside)
            # The desktop under test has the toolkit's own light palette.
            s.expect(back == DISABLED_FACE, "%s: its face %r is not the disabled face %r" % (
                box, back, DISABLED_FACE))
            ink = max((px for row in pixels(pic, inside) for px in row),
                      key=lambda px: contrast(px, back))
            s.expect(contrast(ink, back) >= 4.5, "%s: text %r on %r, %.2f:1" % (
                box, ink, back, contrast(ink, back)))

    with c.step("Tab moves the focus from slider to slider, and only the focused one shows "
                "it; sizes as designed") as s:
        # The window gives the focus to its first slider; with the list
        # hidden, the mode button comes after the blue slider.
        for i, want in enumerate((["R"], ["G"], ["B"], [], ["R"])):
            if i:
                d.keys("Tab")
            seen = [None]

            def probe(want=want):
                seen[0] = focused(v.grab())
                return seen[0] == want

            try:
                wait_for("the focus to show on %r" % want, probe, 3)
            except Timeout:
                pass
            s.equal(seen[0], want, "the sliders that look focused after %d Tab" % i)
        s.equal(tuple(v.geometry()[2:]), tuple(n // 15 for n in vb.CLIENT_AT_START),
                "client size")


def focused(pic):
    """The sliders that stand out from both others at the same value."""
    return [name for name, slider, _ in ROWS
            if all(marked(pic, slider, other) >= 16 for _, other, _ in ROWS if other != slider)]


class Reader:
    """The screen reader's side: atspi_client.py on the desktop's session bus."""

    def __init__(self, d):
        self.p = d.spawn(["/usr/bin/python3", "-B", os.path.join(HERE, "atspi_client.py")],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=open(os.path.join(d.tmp, "atspi-client.stderr"), "wb"))
        if self.p.stdout.readline().strip() != b"ready":
            raise RuntimeError("the AT-SPI client did not start")

    def ask(self, **request):
        self.p.stdin.write((json.dumps(request) + "\n").encode())
        self.p.stdin.flush()
        line = self.p.stdout.readline()
        if not line:
            raise AssertionError("the AT-SPI client ended")
        reply = json.loads(line)
        if "error" in reply:
            raise AssertionError("AT-SPI: %s" % reply["error"])
        return reply["ok"]

    def tree(self, pid):
        return self.ask(op="tree", pid=pid)


def find(tree, role, name):
    found = [n for n in tree if n["role"] == role and n["name"] == name]
    if len(found) != 1:
        raise AssertionError("%d objects of role %r named %r in %r" % (
            len(found), role, name, [(n["role"], n["name"]) for n in tree]))
    return found[0]


def group_atspi(d, c):
    bus = sessionbus.SessionBus(d)
    d.spawn([BUS_LAUNCHER, "--launch-immediately"])
    wait_for("the accessibility bus", lambda: bus.has_owner("org.a11y.Bus"), 5)
    reader = Reader(d)
    watch = xdesk.Watch(d.display)
    v = start(d, c, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    with c.step("the program is on the accessibility bus", required=True):
        v.wait_ready()
        tree = wait_for("the window in the accessibility tree",
                        lambda: [n for n in reader.tree(v.p.pid) or [] if n["name"] == vb.CAPTION],
                        5)
        tree = reader.tree(v.p.pid)

    with c.step("sliders named R, G, B with their value and range; value boxes named alike "
                "with their text, read only; the list by its tip, the button by its caption") as s:
        for name, _, _ in ROWS:
            slider = find(tree, "scroll bar", name)
            s.equal(slider.get("value"), [0.0, 128.0, 255.0], "%s slider: min, value, max" % name)
            box = find(tree, "text", name)
            s.equal(box.get("text"), "128", "%s box: text" % name)
            s.expect("read only" in box["states"] and "enabled" not in box["states"]
                     and "focusable" not in box["states"],
                     "%s box: states %r" % (name, box["states"]))
        find(tree, "list", LIST_TIP)
        s.expect("Press" in find(tree, "push button", "＋").get("actions", []),
                 "the button cannot be pressed")

    def path(role, name):
        return find(reader.tree(v.p.pid), role, name)["path"]

    def text_of(name):
        return find(reader.tree(v.p.pid), "text", name).get("text")

    with c.step("a value set through the Value interface is a committed change: copied, shown "
                "in the box, announced") as s:
        reader.ask(op="events")
        before = watch.owner_sets()
        reader.ask(op="set", pid=v.p.pid, path=path("scroll bar", "R"), value=200)
        s.equal(d.wait_clipboard(b'"#C88080"'), b'"#C88080"', "clipboard")
        s.equal(text_of("R"), "200", "R box")
        events = reader.ask(op="events", wait=["object:property-change:accessible-value",
                                               "object:text-changed"])
        s.expect(any(e["type"] == "object:property-change:accessible-value"
                     and e.get("name") == "R" for e in events),
                 "no value change of the R slider announced: %r" % events)
        s.expect(any(e["type"].startswith("object:text-changed") and e.get("name") == "R"
                     for e in events), "no text change of the R box announced: %r" % events)
        s.equal(watch.owner_sets() - before, 1, "times the clipboard was taken")

    with c.step("the slider's Increase action steps it as the right key does; setting the value "
                "it holds copies nothing") as s:
        reader.ask(op="press_named", pid=v.p.pid, path=path("scroll bar", "G"), name="Increase")
        s.equal(d.wait_clipboard(b'"#C88180"'), b'"#C88180"', "clipboard")
        before = watch.owner_sets()
        reader.ask(op="set", pid=v.p.pid, path=path("scroll bar", "G"), value=129)
        reader.ask(op="set", pid=v.p.pid, path=path("scroll bar", "B"), value=127)
        s.equal(d.wait_clipboard(b'"#C8817F"'), b'"#C8817F"', "clipboard after a later change")
        s.equal(watch.owner_sets() - before, 1, "times the clipboard was taken")

    with c.step("in image mode the covered sliders take no value from the reader; back in "
                "colour mode they do") as s:
        reader.ask(op="press_named", pid=v.p.pid, path=path("push button", "＋"), name="Press")
        wait_for("the list to show",
                 lambda: "showing" in find(reader.tree(v.p.pid), "list", LIST_TIP)["states"], 3)
        held = d.clipboard()
        before = watch.owner_sets()
        reader.ask(op="set", pid=v.p.pid, path=path("scroll bar", "R"), value=10)
        reader.ask(op="press_named", pid=v.p.pid, path=path("scroll bar", "B"), name="Increase")
        s.equal(find(reader.tree(v.p.pid), "scroll bar", "R").get("value"), [0.0, 200.0, 255.0],
                "R slider")
        reader.ask(op="press_named", pid=v.p.pid, path=path("push button", "＋"), name="Press")
        wait_for("the list to hide",
                 lambda: "showing" not in find(reader.tree(v.p.pid), "list", LIST_TIP)["states"],
                 3)
        s.equal(d.clipboard(), held, "clipboard")
        s.equal(watch.owner_sets() - before, 0, "times the clipboard was taken")
        reader.ask(op="set", pid=v.p.pid, path=path("scroll bar", "B"), value=0)
        s.equal(d.wait_clipboard(b'"#C88100"'), b'"#C88100"', "clipboard")


GROUPS = {"readable": group_readable, "atspi": group_atspi}
