"""Handing the last copy to the clipboard keeper at exit."""

import os
import signal
import subprocess

from e2e.common import Colour, commit, start
from harness import xdesk
from harness.checks import Timeout, wait_for


def group_keeper(d, c):
    def keepers():
        return [pa for pa in d.processes() if "--keep-clipboard" in pa[1]]

    def copy_and_quit(s, v):
        v.wait_ready()
        col = Colour()
        col.step("R", 1)
        commit(d, s, col, lambda: v.click(v.slider_point("R", "right")), "arrow click")
        return col

    gate = os.path.join(d.tmp, "keeper-gate")
    os.mkfifo(gate)
    slow = {"VIMBO_CLIPBOARD_KEEPER_GATE": gate}

    def open_gate():
        """Lets the slow keeper go on, once it waits at the gate."""
        def opened():
            try:
                return os.open(gate, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return None
        fd = wait_for("the keeper to wait at its gate", opened, 5)
        os.write(fd, b"1")
        os.close(fd)

    newer = "copied in another program".encode()
    v = start(d, c)
    with c.step("a copy made in another program just before the quit stays on the clipboard") as s:
        copy_and_quit(s, v)
        holder = d.offer_clipboard(newer)
        v.p.terminate()
        s.equal(v.wait_exit(), 0, "exit status")
        s.equal(d.clipboard(), newer, "clipboard")
        s.expect(holder.poll() is None, "xclip lost the clipboard")
        d.stop(holder)

    v = start(d, c, env=slow)
    with c.step("a keeper slow to start: a copy made in another program meanwhile stays") as s:
        copy_and_quit(s, v)
        v.p.terminate()
        wait_for("the keeper to start", keepers, 5)
        holder = d.offer_clipboard(newer)
        open_gate()
        s.equal(v.wait_exit(), 0, "exit status")
        try:
            wait_for("the keeper to end", lambda: not keepers(), 5)
        except Timeout:
            s.expect(False, "the keeper still runs")
        s.equal(d.clipboard(), newer, "clipboard")
        s.expect(holder.poll() is None, "xclip lost the clipboard")
        d.stop(holder)

    v = start(d, c, env=slow)
    with c.step("a keeper slow to start takes the copy over when nobody else copied") as s:
        col = copy_and_quit(s, v)
        v.p.terminate()
        wait_for("the keeper to start", keepers, 5)
        open_gate()
        s.equal(v.wait_exit(), 0, "exit status")
        s.equal(d.wait_clipboard(col.text(), 3), col.text(), "clipboard after the exit")
        s.expect(keepers(), "no keeper holds the copy")
        d.stop(d.offer_clipboard(newer))
        wait_for("the keeper to end", lambda: not keepers(), 5)

    def stopped_keeper():
        for pid, _ in keepers():
            try:
                with open("/proc/%d/stat" % pid, "rb") as f:
                    if f.read().rsplit(b")", 1)[1].split()[0] in (b"T", b"t"):
                        return pid
            except OSError:
                pass
        return None

    def display_answers():
        """Whether another client of the display gets its answer."""
        try:
            return subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=d.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=3).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def offer_past():
        """Copies in xclip while the keeper is stopped: read back only once xclip
        owns the clipboard, as a stopped owner answers no reader."""
        before = d.x.selection_owner("CLIPBOARD")
        p = d.spawn(["xclip", "-i", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE)
        p.stdin.write(newer)
        p.stdin.close()
        wait_for("xclip to own the clipboard",
                 lambda: d.x.selection_owner("CLIPBOARD") not in (before, 0), 5)
        return p

    # A keeper stopped (a debugger, a frozen cgroup) at each step of its
    # hand-over, while another program copies or nobody does. Once the keeper
    # owns the clipboard, a program that asks before the other copy still
    # gets its answer: the keeper's text.
    for stop in ("look", "take", "check", "serve"):
        for other_copy in (True, False):
            v = start(d, c, env={"VIMBO_CLIPBOARD_KEEPER_STOP": stop})
            asks = other_copy and stop in ("check", "serve")
            name = ("a keeper stopped at its step '%s': the display answers; %s%s" % (
                stop, "a copy made in another program meanwhile stays" if other_copy else
                "continued, it keeps the copy", "; a program that asked before that copy "
                "gets the keeper's text" if asks else ""))
            with c.step(name) as s:
                col = copy_and_quit(s, v)
                program_window = d.x.selection_owner("CLIPBOARD")
                v.p.terminate()
                pid = wait_for("the keeper to stop itself", stopped_keeper, 5)
                asked = None
                try:
                    answered = display_answers()
                    s.expect(answered, "the display froze while the keeper was stopped")
                    if answered and asks:
                        wait_for("the keeper to own the clipboard", lambda: d.x.selection_owner(
                            "CLIPBOARD") not in (program_window, 0), 5)
                        asked = xdesk.SlowReader(d.display, answered=False)
                    holder = offer_past() if answered and other_copy else None
                finally:
                    os.kill(pid, signal.SIGCONT)
                if asked is not None:
                    try:
                        asked.answer(3)
                        s.equal(asked.data, col.text(), "the text the asking program got")
                    except Timeout:
                        s.expect(False, "the program that asked got no answer")
                    asked.close()
                s.equal(v.wait_exit(), 0, "exit status")
                if other_copy:
                    try:
                        wait_for("the keeper to end", lambda: not keepers(), 5)
                    except Timeout:
                        s.expect(False, "the keeper still runs")
                    s.equal(d.clipboard(), newer, "clipboard")
                    s.expect(holder is not None and holder.poll() is None,
                             "xclip lost the clipboard")
                else:
                    s.equal(d.wait_clipboard(col.text(), 3), col.text(), "clipboard")
                    s.expect(keepers(), "no keeper holds the copy")
                    holder = d.offer_clipboard(newer)
                    wait_for("the keeper to end", lambda: not keepers(), 5)
                if holder is not None:
                    d.stop(holder)

    with c.step("the keeper hands a text of 3 MiB over in pieces and answers every text "
                "target") as s:
        # The keeper fed as the program feeds it, taking over from an xclip.
        watch = xdesk.Watch(d.display)
        holder = d.offer_clipboard(b"to be taken over")
        watch.poll()
        owner, since = watch.owners[-1][1], watch.owner_times[-1]
        watch.close()
        line = "ヴィンボ/Vimbo <IMG SRC=\"é.jpg\">\r\n"
        big = (line * (3 * 1024 * 1024 // len(line.encode()) + 1)).encode()
        text = os.path.join(d.tmp, "keeper-text")
        with open(text, "wb") as f:
            f.write(big)
        with open(text, "rb") as f:
            keeper = d.spawn([os.path.join(d.bin, "vimbo-color"), "--keep-clipboard"], stdin=f, env={
                "VIMBO_CLIPBOARD_KEEPER": "1", "VIMBO_CLIPBOARD_OWNER": str(owner),
                "VIMBO_CLIPBOARD_OWNED_SINCE": str(since)})
        s.equal(d.wait_clipboard(big, 5) == big, True, "the whole text read back")

        def read(target):
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target],
                               env=d.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               timeout=5)
            return r.stdout if r.returncode == 0 else None
        s.equal(read("text/plain;charset=utf-8") == big, True, "text/plain;charset=utf-8")
        latin1 = big.decode().encode("latin-1", errors="replace")
        s.equal(read("STRING") == latin1, True, "STRING, in Latin-1")
        targets = set((read("TARGETS") or b"").decode().split())
        s.expect({"UTF8_STRING", "STRING", "TEXT", "TARGETS", "TIMESTAMP"} <= targets,
                 "targets offered: %r" % sorted(targets))
        s.equal(holder.wait(3), 0, "exit status of the xclip it took over from")

    with c.step("a transfer under way when another program copies is still completed") as s:
        reader = xdesk.SlowReader(d.display)
        s.expect(reader.incr, "the text was not handed over in pieces")
        s.expect(reader.piece(), "no first piece")
        holder = offer_past()
        try:
            while reader.piece():
                pass
        except Timeout as e:
            s.expect(False, "the transfer broke off: %s" % e)
        s.equal(reader.data == big, True, "the whole text read back")
        reader.close()
        s.equal(keeper.wait(3), 0, "exit status of the keeper")
        d.stop(holder)


GROUPS = {"keeper": group_keeper}
