"""Drops on the list, and a drop of very many files."""

import os
import shutil

from e2e.common import GREY, start
from e2e.drags import drag, drag_copy, make_many_gifs, make_pictures, near
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for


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
        except Timeout:
            s.expect(False, "outer height %r px (want %.1f), preview centre %r (want %r)" % (
                v.outer_height(), height_for("a.gif"), preview_colour("a.gif"),
                pics["a.gif"][3]))
        try:
            wait_for("the window to be active", lambda: v.x.prop_value(
                v.x.root, "_NET_ACTIVE_WINDOW") == [v.win], 3)
        except Timeout:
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
            except Timeout:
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
        s.equal(drag(d, v, ["--move-link", pics["c.BMP"][0]], target, taken=False), 0,
                "drop action")
        s.equal(d.clipboard(), want, "clipboard")
        s.expect(shows("a.gif"), "the preview or height changed")

    def no_file_list_drop(s, args, what):
        s.equal(drag_copy(d, v, args, target), 1, "drop action")
        try:
            wait_for("the preview to empty", lambda: not near(preview_colour("a.gif"),
                                                              pics["a.gif"][3]), 3)
        except Timeout:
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
        except Timeout:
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

    with c.step("names with character references and a backslash: one name each, their "
                "& and \\ as %26 and %5C in HREF and SRC") as s:
        awkward = []
        for name in ("R&copy.gif", "x&amp;y.gif", "back\\slash.gif"):
            path = os.path.join(d.tmp, "pictures", name)
            shutil.copyfile(pics["a.gif"][0], path)
            awkward.append(path)
        s.equal(drag_copy(d, v, awkward, target), 1, "drop action")
        tail = '" WIDTH=200 HEIGHT=150 BORDER=0></A>'
        escaped = b"".join(('\r\n<A HREF="../%s"><IMG SRC="../%s%s' % (n, n, tail)).encode()
                           for n in ("R%26copy.gif", "x%26amp;y.gif", "back%5Cslash.gif"))
        s.equal(d.wait_clipboard(escaped), escaped, "clipboard")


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


GROUPS = {"drop": group_drop, "bigdrop": group_bigdrop}
