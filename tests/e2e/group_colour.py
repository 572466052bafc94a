"""The window, its sliders, the clipboard and the colour it shows."""

import re

from e2e.common import GREY, Colour, barrier, commit, dist, painted, start, surfaces_show
from harness import vimbo as vb
from harness import xdesk
from harness.checks import wait_for


def group_colour(d, c):
    sentinel = "there before the start ✓".encode()
    holder = d.offer_clipboard(sentinel)
    watch = xdesk.Watch(d.display)
    v = start(d, c)
    with c.step("starts: window \"%s\" shown, tray icon embedded" % vb.CAPTION, required=True):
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


GROUPS = {"colour": group_colour}
