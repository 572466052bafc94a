"""The tray icon, hiding and leaving; and a desktop without a tray host."""

import os

from e2e.common import (Colour, barrier, close_program, commit, hide_window, second_start_shows,
                        start)
from harness import vimbo as vb
from harness.checks import Timeout, wait_for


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
            except Timeout as e:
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
        s.equal(v.x.name(box), vb.MESSAGE_TITLE, "title of the exit question")
        try:
            wait_for("the question to take the focus", lambda: v.x.prop_value(
                v.x.root, "_NET_ACTIVE_WINDOW") == [box], 3)
        except Timeout:
            s.expect(False, "the exit question did not take the focus")
            v.d.xdotool("windowactivate", "--sync", box)
        d.keys(answer_key)
        return box

    with c.step("right press while hidden: the question comes, the window stays hidden; "
                "Cancel (Escape) changes nothing") as s:
        hide_window(v)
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
        except Timeout:
            s.expect(False, "still running: %r" % keepers())

    v = start(d, c)
    with c.step("started again: the close box ends it and removes its icon") as s:
        v.wait_ready()
        v.close_box()
        s.equal(v.wait_exit(), 0, "exit status")
        wait_for("the icon to leave the tray", lambda: not d.tray_icons(), 3)


def group_notray(d, c):
    v = start(d, c)
    with c.step("without a tray host the program starts and copies", required=True) as s:
        v.wait_ready(tray=False)
        col = Colour()
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
    with c.step("a hidden window comes back when the program is started again") as s:
        hide_window(v)
        second_start_shows(d, c, s, v)
        s.expect(v.alive(), "the first copy ended")
    close_program(d, c, v)


GROUPS = {"tray": group_tray, "notray": group_notray}
# Groups whose desktop has no tray host.
NO_TRAY = {"notray"}
