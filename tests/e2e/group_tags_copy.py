"""The file manager's "Open with > Vimbo Color tags": the installed desktop
entry's Exec line run on selected pictures as a file manager runs it (the
Desktop Entry rules for quoting and field codes, no shell), and the
clipboard read back with xclip once the command has ended."""

import os
import shutil
import struct
import subprocess

from e2e import group_wayland
from harness.checks import Timeout, wait_for
from harness.desktop_entry import entry_value, exec_argv

ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "cli",
                     "resources", "vimbo-color-tags.desktop")


def gif(width, height):
    return b"GIF89a" + struct.pack("<HH", width, height) + b"\x00\x00\x00;"


SIZES = {"beach.gif": (640, 480), "R&D #1.gif": (33, 17), "logo@2x.gif": (121, 41)}


def selection(d):
    """Pictures in a folder of the user's, and how to open them with the entry
    and what their tags are."""
    env = dict(d.env, PATH=d.bin + ":" + d.env["PATH"])
    folder = os.path.join(d.tmp, "Pictures", "trip 2026")
    os.makedirs(folder)
    for name, (width, height) in SIZES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(gif(width, height))

    def open_with(names):
        """Runs the entry's Exec line on the files, as a file manager does:
        by their full paths, in the folder of the user's home."""
        exec_line = entry_value(ENTRY, "Exec")
        argv = exec_argv(exec_line, [os.path.join(folder, n) for n in names])
        argv[0] = shutil.which(argv[0], path=env["PATH"]) or argv[0]
        return subprocess.run(argv, env=dict(d.env, PATH=env["PATH"]), cwd=d.home,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    def tag(name, width, height):
        address = os.path.join(folder, name).replace("&", "%26").replace("#", "%23")
        return '<img src="%s" width="%d" height="%d" alt="">\n' % (address, width, height)

    return open_with, tag


def group_tags_copy(d, c):
    open_with, tag = selection(d)

    def keepers():
        return [pa for pa in d.processes() if "--keep-clipboard" in pa[1]]

    with c.step("the entry opens the image types and stays out of the menus") as s:
        s.equal(entry_value(ENTRY, "NoDisplay"), "true", "NoDisplay")
        types = set((entry_value(ENTRY, "MimeType") or "").split(";"))
        wanted = {"image/jpeg", "image/gif", "image/bmp", "image/png", "image/webp",
                  "image/avif", "image/svg+xml", "image/jxl"}
        s.expect(wanted <= types, "MimeType lacks %s" % sorted(wanted - types))

    first = (tag("beach.gif", 640, 480) + tag("R&D #1.gif", 33, 17)).encode()
    with c.step("Open with on two pictures: their tags are on the clipboard once the "
                "command has ended, nothing printed") as s:
        run = open_with(["beach.gif", "R&D #1.gif"])
        s.equal(run.returncode, 0, "exit status (%s)" % run.stderr.decode(errors="replace"))
        s.equal(run.stdout, b"", "standard output")
        s.equal(run.stderr, b"", "standard error")
        s.equal(d.clipboard(), first, "clipboard")
        s.equal(len(keepers()), 1, "keepers holding the tags")

    second = tag("logo@2x.gif", 61, 21).encode()
    with c.step("Open with again: the new tags replace the old, whose keeper ends") as s:
        run = open_with(["logo@2x.gif"])
        s.equal(run.returncode, 0, "exit status")
        s.equal(d.clipboard(), second, "clipboard")
        try:
            wait_for("one keeper to be left", lambda: len(keepers()) == 1, 5)
        except Timeout:
            s.expect(False, "keepers running: %d" % len(keepers()))

    newer = "copied in another program".encode()
    with c.step("a copy made in another program afterwards replaces the tags, and the "
                "keeper ends") as s:
        holder = d.offer_clipboard(newer)
        try:
            wait_for("the keeper to end", lambda: not keepers(), 5)
        except Timeout:
            s.expect(False, "the keeper still runs")
        s.equal(d.clipboard(), newer, "clipboard")

    with c.step("Open with while another program holds the clipboard takes it from that "
                "program") as s:
        run = open_with(["beach.gif", "R&D #1.gif"])
        s.equal(run.returncode, 0, "exit status")
        s.equal(d.clipboard(), first, "clipboard")
        s.equal(holder.wait(5), 0, "exit status of the xclip it took the clipboard from")
        d.stop(d.offer_clipboard(newer))
        wait_for("the keeper to end", lambda: not keepers(), 5)


def group_tags_copy_wayland(d, c):
    open_with, tag = selection(d)
    first = (tag("beach.gif", 640, 480) + tag("logo@2x.gif", 61, 21)).encode()
    with c.step("Open with in a Wayland session: the tags are on the Wayland clipboard once "
                "the command has ended") as s:
        run = open_with(["beach.gif", "logo@2x.gif"])
        s.equal(run.returncode, 0, "exit status (%s)" % run.stderr.decode(errors="replace"))
        s.equal(run.stdout, b"", "standard output")
        s.equal(group_wayland.wl_paste(d), first, "wl-paste")
    with c.step("Open with again in the Wayland session replaces the tags") as s:
        run = open_with(["R&D #1.gif"])
        s.equal(run.returncode, 0, "exit status")
        s.equal(group_wayland.wl_paste(d), tag("R&D #1.gif", 33, 17).encode(), "wl-paste")
    with c.step("a copy made in another Wayland program replaces the tags") as s:
        subprocess.run(["wl-copy", "copied in another program"], env=d.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=10)
        s.equal(group_wayland.wait_wl_paste(d, b"copied in another program"),
                b"copied in another program", "wl-paste")


GROUPS = {"tags-copy": group_tags_copy, "tags-copy-wayland": group_tags_copy_wayland}
NO_TRAY = {"tags-copy"}
STARTS = {"tags-copy-wayland": lambda d: group_wayland.start_weston(d, False)}
