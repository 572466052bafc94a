"""One copy per user: a second start hands over to the first and ends."""

import os
import subprocess
import time

from e2e.common import hide_window, start
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for


def group_single(d, c):
    first = start(d, c)
    with c.step("first copy starts", required=True):
        first.wait_ready()
    docs = os.path.join(d.tmp, "docs")
    os.makedirs(docs)
    with open(os.path.join(docs, "index.html"), "w") as f:
        f.write("<p>a document</p>\n")

    with c.step("a second copy brings the hidden first window up and ends, shows nothing, "
                "leaves clipboard, tray and command line alone") as s:
        hide_window(first)
        sentinel = "kept by xclip".encode()
        holder = d.offer_clipboard(sentinel)
        watch = xdesk.Watch(d.display)
        second = start(d, c, os.path.join(docs, "index.html"))
        strange = []
        while second.alive():
            watch.poll()
            for win, _ in watch.maps:
                kids = [win] + d.x.descendants(win)
                if first.win in kids:
                    continue
                pids = {d.x.pid(k) for k in kids} - {None}
                if second.p.pid in pids or not pids:
                    strange.append(hex(win))
            watch.maps.clear()
            time.sleep(0.005)
            if len(strange) > 20:
                break
        s.equal(second.wait_exit(5), 0, "exit status of the second copy")
        s.expect("another copy is running" in second.stderr(),
                 "the second copy did not say why it ended: %r" % second.stderr())
        s.expect(not strange, "windows mapped while the second copy ran: %r" % strange)
        wait_for("the first window to show", first.visible, 3)
        try:
            wait_for("the first window to be active", lambda: d.x.prop_value(
                d.x.root, "_NET_ACTIVE_WINDOW") == [first.win], 3)
        except Timeout:
            s.expect(False, "the first window was not activated")
        s.equal(d.clipboard(), sentinel, "clipboard")
        s.expect(holder.poll() is None, "xclip lost the clipboard")
        s.equal(len(d.tray_icons()), 1, "tray icons")
        s.equal(d.opened(), [], "hand-offs to xdg-open")
        watch.close()

    with c.step("the socket in XDG_RUNTIME_DIR is the user's alone (srwx------)") as s:
        socks = []
        for root, _, files in os.walk(d.runtime):
            for f in files:
                st = os.lstat(os.path.join(root, f))
                if (st.st_mode & 0o170000) == 0o140000:
                    socks.append((f, oct(st.st_mode & 0o777)))
        s.expect(socks, "no socket in %s" % d.runtime)
        for name, mode in socks:
            s.equal(mode, "0o700", "mode of %s" % name)

    with c.step("after kill -9 of the running copy the next start works") as s:
        xdesk.kill9(first.p)
        left = [f for _, _, fs in os.walk(d.runtime) for f in fs]
        s.expect(left, "nothing stale left in the runtime folder to test against")
        again = start(d, c)
        again.wait_ready()
        s.expect(again.alive(), "not running")

    with c.step("ten copies started at once: exactly one runs, with one tray icon") as s:
        again.close_box()
        again.wait_exit()
        many = [start(d, c) for _ in range(10)]
        wait_for("nine copies to end", lambda: sum(1 for m in many if not m.alive()) >= 9, 30)
        running = [m for m in many if m.alive()]
        s.equal(len(running), 1, "copies running")
        s.equal(sorted(m.p.returncode for m in many if not m.alive()), [0] * 9,
                "exit status of the others")
        if len(running) == 1:
            running[0].wait_ready()
            s.equal(len(d.tray_icons()), 1, "tray icons")
            s.equal(len([w for w in d.x.clients() if d.x.name(w) == vb.CAPTION
                         and d.x.viewable(w)]), 1, "windows shown")

    lock = os.path.join(d.runtime, "vimbo-color.lock")
    for m in running:
        m.close_box()
        m.wait_exit()
    # Dated in the past, or in the future after the clock was set back.
    for what, aged in (("an hour ago", 3600), ("a day ahead", -86400)):
        with c.step("an empty lock left by a kill during its write, dated %s: the next start "
                    "shows its window" % what) as s:
            with open(lock, "w"):
                pass
            os.utime(lock, (time.time() - aged, time.time() - aged))
            after = start(d, c)
            after.wait_ready(timeout=4)
            s.expect(after.alive(), "not running")
            after.close_box()
            after.wait_exit()

    with c.step("a start stalled between creating its lock file and locking it, and a start "
                "meanwhile: one window, the stalled start hands over to it") as s:
        if os.path.exists(lock):
            os.remove(lock)
        # The stall: the open that creates the lock file returns 3 s late, as
        # on a loaded or swapping machine.
        err_path = os.path.join(d.tmp, "stalled.stderr")
        # A sanitizer build's leak check cannot run under a tracer.
        traced = {"ASAN_OPTIONS": ":".join(
            o for o in (d.env.get("ASAN_OPTIONS"), "detect_leaks=0") if o)}
        with open(err_path, "wb") as err:
            stalled = d.spawn(["strace", "-qq", "-o", "/dev/null", "-P", lock, "-e",
                               "trace=openat", "-e", "inject=openat:delay_exit=3000000:when=1",
                               os.path.join(d.bin, "vimbo-color")], stderr=err, env=traced)
        wait_for("the stalled start to create its lock file", lambda: os.path.exists(lock), 10)
        meanwhile = start(d, c)
        meanwhile.wait_ready()
        try:
            status = stalled.wait(15)
        except subprocess.TimeoutExpired:
            status = "still running"
        s.equal(status, 0, "exit status of the stalled start")
        with open(err_path, "rb") as f:
            said = f.read().decode(errors="replace")
        s.expect("another copy is running" in said,
                 "the stalled start did not hand over: %r" % said)
        s.expect(meanwhile.alive(), "the start meanwhile does not run")
        s.equal(len([w for w in d.x.clients() if d.x.name(w) == vb.CAPTION
                     and d.x.viewable(w)]), 1, "windows shown")
        s.equal(len(d.tray_icons()), 1, "tray icons")
        if status != 0:
            d.stop(stalled)


GROUPS = {"single": group_single}
