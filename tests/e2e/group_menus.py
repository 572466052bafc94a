"""The pop-up menu, its option commands and the settings file they write."""

from e2e.common import Colour, barrier, commit, popups_since, start
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for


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
        except Timeout:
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
                "closes it" % vb.MESSAGE_TITLE) as s:
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuVer"])
        box = wait_for("the version box", v.message_boxes, 3)[0]
        s.equal(v.x.name(box), vb.MESSAGE_TITLE, "title")
        d.keys("Return")
        wait_for("the box to close", lambda: not v.message_boxes(), 3)
        s.expect(v.alive() and v.visible(), "program still running and shown")
    watch.close()


GROUPS = {"menus": group_menus}
