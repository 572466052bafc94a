"""Handing the last copy to the clipboard keeper at exit."""

import os

import xdesk
from common import Colour, commit, start, wait_for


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
        except xdesk.Timeout:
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


GROUPS = {"keeper": group_keeper}
