"""The sanitizer build: the main paths once, with any report a failure."""

from e2e.common import GREY, Colour, commit, start
from e2e.drags import drag_copy, make_pictures
from harness import vimbo as vb
from harness.checks import wait_for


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


GROUPS = {"sanitized": group_sanitized}
# Run only when named: the sanitizer build's.
ON_REQUEST = {"sanitized"}
