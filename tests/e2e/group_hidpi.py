"""The program on scaled screens (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS,
also with a second screen of another scale):
the window keeps its proportions in twips and presses land on the control
under them. One group per scale, each one window, one slider commit and one
drop."""

from e2e.common import Colour, commit
from e2e.drags import drag_copy, make_pictures
from harness import vimbo as vb
from harness.checks import wait_for
from harness.vimbo import Vimbo


class ScaledVimbo(Vimbo):
    """The program whose pixels are `scale` times the design's."""

    scale = 1.0

    def at(self, tx, ty):
        gx, gy, _, _ = self.geometry()
        return (gx + int(tx * self.scale / vb.TWIPS_PER_PIXEL),
                gy + int(ty * self.scale / vb.TWIPS_PER_PIXEL))


def scaled_group(variable, value, scale):
    def group(d, c):
        d.env[variable] = value
        pics = make_pictures(d)
        v = ScaledVimbo(d)
        v.scale = scale
        c.programs.append(v)
        with c.step("%s=%s: the client area is %g times 2520 x 2040 twips" % (
                variable, value, scale), required=True) as s:
            v.wait_ready()
            w, h = (round(n * scale / vb.TWIPS_PER_PIXEL) for n in vb.CLIENT_AT_START)
            got = tuple(v.geometry()[2:])
            s.expect(abs(got[0] - w) <= 1 and abs(got[1] - h) <= 1,
                     "client size %r, want %r" % (got, (w, h)))

        with c.step("a click on the red slider's right arrow commits one step") as s:
            col = Colour()
            col.step("R", 1)
            commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")

        with c.step("\"＋\" switches to the list; a drop on it copies its snippet") as s:
            v.click(v.centre("cmdMode"))
            name = "c.BMP"
            want = vb.drop_copy("0", [(name, pics[name][1], pics[name][2])])
            wait_for("the list to show", lambda: v.grab().px(
                *(int(n * scale / vb.TWIPS_PER_PIXEL) for n in (1500, 300))) != (128, 128, 128),
                3)
            s.equal(drag_copy(d, v, [pics[name][0]], v.centre("DropList")), 1,
                    "drop action (copy)")
            s.equal(d.wait_clipboard(want), want, "clipboard")

        with c.step("the close box ends it") as s:
            v.close_box()
            s.equal(v.wait_exit(), 0, "exit status")

    return group


GROUPS = {
    "scale1": scaled_group("QT_SCALE_FACTOR", "1", 1.0),
    "scale1.25": scaled_group("QT_SCALE_FACTOR", "1.25", 1.25),
    "scale1.5": scaled_group("QT_SCALE_FACTOR", "1.5", 1.5),
    "scale2": scaled_group("QT_SCALE_FACTOR", "2", 2.0),
    "screenscale1.5": scaled_group("QT_SCREEN_SCALE_FACTORS", "1.5", 1.5),
    # Two X screens, the program on the second; the factors go to the screens
    # in their order.
    "twoscreens2": scaled_group("QT_SCREEN_SCALE_FACTORS", "1;2", 2.0),
    "twoscreens1": scaled_group("QT_SCREEN_SCALE_FACTORS", "2;1", 1.0),
}


STARTS = {name: (lambda d: d.start(screens=2, screen=1)) for name in ("twoscreens2",
                                                                        "twoscreens1")}
