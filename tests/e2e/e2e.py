"""End-to-end checks of the desktop program vimbo-color: the real window on a
real (virtual) X display, used the way a user uses it.

    python3 -m e2e.e2e BUILD_DIR [GROUP...]     (from tests/; tests/e2e/run.sh)

A group named more than once runs once.

Each group of checks runs in a process of its own on a desktop of its own;
the groups run side by side. The last line is "N passed, N failed".
"""

import os
import signal
import subprocess
import sys
import time

from e2e.groups import GROUPS, ON_REQUEST, start_desktop
from harness import xdesk
from harness.checks import Abort, Checks, Timeout, wait_for

# The tests' folder, from which the groups run as modules.
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_group(build, name):
    checks = Checks(name)
    desk = xdesk.Desktop(name, build)

    def on_term(signum, frame):
        raise KeyboardInterrupt()

    signal.signal(signal.SIGTERM, on_term)
    try:
        try:
            start_desktop(name, desk)
        except Exception as e:  # noqa: BLE001
            checks.report(False, "desktop starts (Xvfb, openbox, trayer)", str(e))
        else:
            try:
                GROUPS[name](desk, checks)
            except Abort:
                pass
            if checks.aborted:
                checks.report(False, "remaining checks of the group not run")
    finally:
        desk.close()
    # Whatever the programs left behind (a clipboard keeper, say) must go with
    # the display.
    try:
        wait_for("the desktop's processes to end", lambda: not desk.processes(), 5)
        checks.report(True, "no process outlives the desktop")
    except Timeout:
        checks.report(False, "no process outlives the desktop",
                      "still running: %r" % desk.processes())
    print("@@ %d %d" % (checks.passed, checks.failed), flush=True)
    return 0 if checks.failed == 0 else 1


def main():
    args = sys.argv[1:]
    if len(args) >= 3 and args[0] == "--group":
        return run_group(args[2], args[1])
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    # A group named twice runs once: its desktop and its result are one.
    names = list(dict.fromkeys(args[1:])) or [n for n in GROUPS if n not in ON_REQUEST]
    unknown = [n for n in names if n not in GROUPS]
    if unknown:
        print("unknown group(s): %s; known: %s" % (" ".join(unknown), " ".join(GROUPS)),
              file=sys.stderr)
        return 2
    start = time.monotonic()
    jobs = int(os.environ.get("VIMBO_E2E_JOBS", 0)) or max(
        2, min(len(names), len(os.sched_getaffinity(0))))
    pending, running, results = list(names), {}, {}
    while pending or running:
        while pending and len(running) < jobs:
            n = pending.pop(0)
            argv = [sys.executable, "-B", "-m", "e2e.e2e", "--group", n, build]
            running[n] = (subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                           cwd=TESTS),
                          time.monotonic())
        for n, (p, t0) in list(running.items()):
            if p.poll() is None and time.monotonic() - t0 > 150:
                p.terminate()  # a hung group: its desktop is taken down by the group itself
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
            if p.poll() is not None:
                out = p.stdout.read().decode("utf-8", "replace")
                results[n] = (out, time.monotonic() - t0)
                del running[n]
        time.sleep(0.05)
    passed = failed = 0
    for n in names:
        out, secs = results[n]
        counts = None
        print("== %s (%.1f s)" % (n, secs))
        for line in out.splitlines():
            if line.startswith("@@ "):
                counts = tuple(map(int, line.split()[1:3]))
            else:
                print(line)
        if counts is None:
            print("FAIL %s: the group ended without its result" % n)
            counts = (0, 1)
        passed += counts[0]
        failed += counts[1]
    print("e2e time %.1f s" % (time.monotonic() - start))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
