"""Hand-offs to the desktop's opener (xdg-open): paths, web pages, mail."""

import os
import urllib.parse

from e2e.common import build_settings, close_program, start
from harness import vimbo as vb
from harness.checks import wait_for


def group_handoff(d, c):
    docs = os.path.join(d.tmp, "docs")
    os.makedirs(docs)
    cfg = build_settings(os.path.dirname(d.bin))
    # Arguments are joined by single blanks into one path; no shell sees it.
    args = [os.path.join(docs, "my"), "$(touch", "pwned)", "page.HTML"]
    path = " ".join(args)
    for name in (path, os.path.join(docs, "pic.gif")):
        with open(name, "w") as f:
            f.write("a document\n")
    v = start(d, c, *args, cwd=docs)
    with c.step("a .HTML path on the command line goes to xdg-open as its file URL, "
                "through no shell; the window shows") as s:
        v.wait_ready()
        got = wait_for("the hand-off", d.opened, 5)
        s.equal(len(got), 1, "calls of xdg-open")
        s.equal(len(got[0]), 1, "arguments of xdg-open")
        s.equal(urllib.parse.unquote(got[0][0]), "file://" + path, "URL (decoded)")
        s.expect(got[0][0].startswith("file:///") and " " not in got[0][0],
                 "URL not encoded: %r" % got[0][0])
        s.expect(not os.path.exists(os.path.join(docs, "pwned")), "a shell ran the path")
    close_program(d, c, v)

    v = start(d, c, os.path.join(docs, "pic.gif"))
    with c.step("a .gif path is not handed over; the download command opens the download "
                "page and the mail command a mailto: address") as s:
        v.wait_ready()
        before = len(d.opened())
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuWebVimboDownload"])
        wait_for("the download page", lambda: len(d.opened()) >= before + 1, 5)
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuMail"])
        wait_for("the mail message", lambda: len(d.opened()) >= before + 2, 5)
        got = d.opened()[before:]
        # Hand-offs run in the order asked for: the .gif would have come first.
        s.equal(before, 1, "calls of xdg-open before the commands (the .HTML start's)")
        s.equal(got[0], [cfg["VIMBO_DOWNLOAD_URL"]], "download page")
        want_mail = "mailto:%s?subject=「ぬり～ぃ」バグ報告.意見等" % cfg["VIMBO_SUPPORT_MAIL"]
        s.equal(len(got[1]), 1, "arguments of xdg-open")
        s.equal(urllib.parse.unquote(got[1][0]), want_mail, "mail address (decoded)")
        s.expect(v.alive() and v.visible(), "program running and shown")
    close_program(d, c, v)


GROUPS = {"handoff": group_handoff}
