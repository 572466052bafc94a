"""Drops from a file share that hangs: a real FUSE mount whose reads wait
until the check releases them (vimbo-test-hung-share)."""

import os
import select
import subprocess
import time

from e2e.common import GREY, start
from e2e.drags import drag_copy, make_many_gifs, make_pictures
from harness import vimbo as vb
from harness.checks import Timeout, wait_for

# The most worker threads the program keeps for measuring, stuck ones
# included (kMostWorkerThreads), and what else may run beside them.
MOST_WORKERS = 24
OTHER_THREADS = 12


class HungShare:
    """The share: its files' names and sizes answer, their reads hang."""

    def __init__(self, d, source):
        self.d = d
        self.mount = os.path.join(d.tmp, "share")
        os.makedirs(self.mount)
        self.p = d.spawn([os.path.join(d.bin, "vimbo-test-hung-share"), source, self.mount],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.ready = self._line(10)

    def _line(self, timeout):
        if not select.select([self.p.stdout], [], [], timeout)[0]:
            return "no answer from the share"
        return self.p.stdout.readline().decode().strip() or "the share ended"

    def command(self, text):
        self.p.stdin.write(text.encode() + b"\n")
        self.p.stdin.flush()
        return self._line(5)

    def held(self):
        """Reads held now."""
        return int(self.command("held").split()[1])

    def close(self):
        try:
            self.p.stdin.close()
        except OSError:
            pass
        self.d.stop(self.p)


def threads(v):
    return len(os.listdir("/proc/%d/task" % v.p.pid))


def group_hungshare(d, c):
    pics = make_pictures(d)
    shared = make_many_gifs(d, 1000, "share-source")
    share = HungShare(d, os.path.dirname(shared[0]))
    if share.ready != "ready":
        print("SKIP hungshare: no FUSE file system can be mounted here (%s); the checks of a "
              "share that hangs did not run" % share.ready, flush=True)
        share.close()
        return
    on_share = [os.path.join(share.mount, os.path.basename(p)) for p in shared]
    local = [pics["a.gif"][0], pics["c.BMP"][0]]
    want = vb.drop_copy("0", [("a.gif", 640, 480), ("c.BMP", 100, 40)])
    listing = os.path.join(d.tmp, "hung.txt")
    with open(listing, "w") as f:
        f.write("\n".join([local[0], *on_share, local[1]]) + "\n")

    def start_in_image_mode(what):
        v = start(d, c)
        with c.step(what, required=True):
            v.wait_ready()
            v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdouitu"])
            wait_for("the list to show", lambda: v.pixel(1500, 300) != GREY, 3)
        return v

    try:
        w = start_in_image_mode("starts in image mode")
        with c.step("the close box pressed while a drop of 40 pictures from the share is "
                    "measured: the drop is handled, then the program ends and its tray icon "
                    "goes") as s:
            s.equal(drag_copy(d, w, [local[0], *on_share[:40]], w.centre("DropList")), 1,
                    "drop action")
            w.close_box()
            first = vb.drop_copy("0", [("a.gif", 640, 480)])
            s.equal(d.wait_clipboard(first, 30), first, "clipboard")
            try:
                s.equal(w.wait_exit(10), 0, "exit status")
            except Timeout as e:
                s.expect(False, "%s; tray icon %s" % (
                    e, "still there" if w.find_icon() else "gone"))
            if not w.alive():
                s.expect(wait_for("the tray icon to go", lambda: not d.tray_icons(), 3),
                         "the tray icon stays")

        v = start_in_image_mode("started again")
        before = threads(v)
        with c.step("a drop of 1,000 pictures on the share between two local ones: the local "
                    "ones' snippets come within seconds, the share's are passed over, and the "
                    "threads stay few") as s:
            s.equal(drag_copy(d, v, ["--list", listing], v.centre("DropList")), 1,
                    "drop action")
            released = time.monotonic()
            got = d.wait_clipboard(want, 20)
            took = time.monotonic() - released
            s.equal(got, want, "clipboard %.1f s after the release" % took)
            print("    (the drop's snippets %.1f s after the release; %d reads hang)" % (
                took, share.held()), flush=True)
            s.expect(threads(v) <= before + MOST_WORKERS + OTHER_THREADS,
                     "%d threads (%d before the drop)" % (threads(v), before))
            s.expect(v.alive(), "the program ended")

        with c.step("while its reads hang, the program ends at once when asked to (the tray's "
                    "exit)") as s:
            s.expect(share.held() > 0, "no read of the share hangs")
            v.tray_press(3)
            box = wait_for("the exit question", v.message_boxes, 10)[0]
            v.d.xdotool("windowactivate", "--sync", box)
            d.keys("Return")
            s.equal(v.wait_exit(5), 0, "exit status")
    finally:
        share.close()


GROUPS = {"hungshare": group_hungshare}
