"""The one recorder of checks every driver prints its results with, and the
one wait for a condition."""

import time
import traceback


class Timeout(AssertionError):
    pass


def wait_for(what, fn, timeout=5.0, interval=0.01, last_on_timeout=False):
    """Polls fn until it gives something true and returns that; fails after
    timeout, or with last_on_timeout returns what fn gave last (for checks
    that report a wait that ran out themselves)."""
    end = time.monotonic() + timeout
    while True:
        v = fn()
        if v:
            return v
        if time.monotonic() > end:
            if last_on_timeout:
                return v
            raise Timeout("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Abort(Exception):
    pass


class Checks:
    """Records checks, prints each as it ends ("ok" or "FAIL", the group's
    name first where there is one) and counts them. A check is one call
    (check, equal) or a step: a with-block whose expectations all must
    hold."""

    def __init__(self, group=None):
        self.prefix = "" if group is None else group + ": "
        self.passed = 0
        self.failed = 0
        self.aborted = False
        # Programs whose standard error a failed step shows (each with
        # stderr() and its process p).
        self.programs = []

    def report(self, ok, name, detail="", secs=None):
        took = "" if secs is None else " (%.1f s)" % secs
        if ok:
            self.passed += 1
            print("ok   %s%s%s" % (self.prefix, name, took), flush=True)
        else:
            self.failed += 1
            print("FAIL %s%s%s" % (self.prefix, name, took), flush=True)
            for line in str(detail).rstrip().splitlines():
                print("       " + line, flush=True)
        return ok

    def check(self, name, ok, detail=""):
        return self.report(bool(ok), name, detail)

    def equal(self, name, got, want):
        return self.check(name, got == want, "got %r, expected %r" % (got, want))

    def step(self, name, required=False):
        return _Step(self, name, required)

    def summary(self):
        """Prints the last line, "N passed, N failed"; the exit status."""
        print("%d passed, %d failed" % (self.passed, self.failed), flush=True)
        return 1 if self.failed else 0


class _Step:
    def __init__(self, checks, name, required):
        self.c, self.name, self.required = checks, name, required
        self.problems = []

    def expect(self, ok, what):
        """Notes a failed expectation and goes on with the step."""
        if not ok:
            self.problems.append(what)
        return ok

    def equal(self, got, want, what):
        return self.expect(got == want, "%s: got %r, want %r" % (what, got, want))

    def __enter__(self):
        if self.c.aborted:
            raise Abort()
        self.t0 = time.monotonic()
        return self

    def __exit__(self, kind, exc, tb):
        if kind is Abort:
            return False
        if exc is not None:
            if isinstance(exc, AssertionError):
                self.problems.append(str(exc) or kind.__name__)
            else:
                self.problems.append("".join(traceback.format_exception(kind, exc, tb)))
        detail = "\n".join(self.problems)
        if self.problems:
            for prog in self.c.programs:
                err = prog.stderr().strip()
                if err:
                    detail += "\nvimbo-color (pid %d) wrote on stderr:\n%s" % (
                        prog.p.pid, "\n".join(err.splitlines()[-8:]))
        self.c.report(not self.problems, self.name, detail, time.monotonic() - self.t0)
        if self.problems and self.required:
            self.c.aborted = True
        return kind is None or issubclass(kind, Exception)
