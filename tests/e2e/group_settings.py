"""The settings file's bad days: garbage, stored values, a damaged line, a
folder or a FIFO in its place."""

import os
import shutil
import stat
import time

from e2e.common import Colour, close_program, commit, start
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for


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
        except Timeout:
            pass
        s.equal(vb.read_settings(d), {"VimboColor": {"ColorMode": "3", "IMGMode": "1"}},
                "settings file")
    close_program(d, c, v)

    # The user's own copies beside the file, long untouched.
    backups = ["Vimbo.ini.backup", "Vimbo.ini.bak001", "Vimbo.ini.orig01"]
    for name in backups:
        path = os.path.join(ini_dir, name)
        with open(path, "w") as f:
            f.write("[VimboColor]\nColorMode=1\n")
        old = time.time() - 60
        os.utime(path, (old, old))
    with open(ini, "w") as f:
        f.write("[Other\nk=v\n[VimboColor]\nColorMode=3\n")
    v = start(d, c)
    with c.step("a damaged group line before the options costs nothing: ColorMode=3 still "
                "copies the font tag; an image option keeps the other group and the user's "
                "copies beside the file") as s:
        v.wait_ready()
        col = Colour()
        col.mode = "3"
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdou"])

        def contents():
            with open(ini, "rb") as f:
                return f.read()
        try:
            wait_for("IMGMode=1", lambda: b"IMGMode=1" in contents(), 3)
        except Timeout:
            pass
        s.equal(contents(), b"[Other\nk=v\n\n[VimboColor]\nColorMode=3\nIMGMode=1\n",
                "settings file")
        s.equal(sorted(n for n in os.listdir(ini_dir) if n != "Vimbo.ini"), backups,
                "files beside the settings file")
    close_program(d, c, v)
    for name in backups:
        os.remove(os.path.join(ini_dir, name))

    os.remove(ini)
    os.makedirs(os.path.join(ini, "kept"))
    v = start(d, c)
    with c.step("a settings file that cannot be written: an option command still copies, "
                "in the form the store holds (nothing stored: the quoted code), nothing "
                "crashes, nothing else is lost") as s:
        v.wait_ready()
        # The copy the program before left is still on the clipboard (its
        # keeper holds it): the command's copy is the next owner's.
        watch = xdesk.Watch(d.display)
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuCOLORcolor"])
        wait_for("a copy", watch.owner_sets, 3)
        watch.close()
        s.equal(d.clipboard(), b'"#808080"', "clipboard")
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


GROUPS = {"settings": group_settings}
