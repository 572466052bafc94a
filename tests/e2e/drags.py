"""Pictures to drop and real drags onto the program's list, from the drag
source program (vimbo-e2e-dragsource)."""

import os
import select
import subprocess

from harness.checks import Timeout, wait_for


def make_pictures(d):
    pics = os.path.join(d.tmp, "pictures")
    os.makedirs(pics)
    made = {}
    for name, (w, h), colour, fmt in (
            ("a.gif", (640, 480), (200, 30, 40), "gif"),
            ("写真 b.jpg", (480, 640), (30, 80, 200), "jpg"),
            ("c.BMP", (100, 40), (40, 200, 60), "bmp3")):
        path = os.path.join(pics, name)
        subprocess.run(["convert", "-size", "%dx%d" % (w, h), "xc:rgb(%d,%d,%d)" % colour,
                        "-quality", "95", "%s:%s" % (fmt, path)], check=True)
        made[name] = (path, w, h, colour)
    notes = os.path.join(pics, "notes.txt")
    with open(notes, "w") as f:
        f.write("not a picture\n")
    made["notes.txt"] = (notes, 0, 0, None)
    return made


def near(a, b, tolerance=6):
    return a is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def drag(d, v, args, target, on_release=None, taken=True):
    """Drags from a drag-source program onto target: press, move in steps with
    short pauses, release. Gives the drop action the source was told of, or,
    with on_release, what on_release gave just before the release.

    taken: the target is expected to take the drop. The release then waits,
    ten seconds at most, until the target answered the drag with an action:
    a source released before the target's first answer cancels the drag (the
    answer travels through both programs' event queues, which a busy machine
    slows)."""
    # The source of the drag before has been waited on by now: end it.
    for old in getattr(d, "drag_sources", []):
        d.stop(old)
    src = d.spawn([os.path.join(d.bin, "vimbo-e2e-dragsource"), *args], stdout=subprocess.PIPE)
    d.drag_sources = [src]

    def source_window():
        for w in d.x.clients():
            if d.x.pid(w) == src.pid and d.x.viewable(w):
                return w

    win = wait_for("the drag source's window", source_window)
    fx, fy, fw, fh = d.x.geometry(d.x.frame(v.win))
    d.xdotool("windowmove", win, fx + fw + 60, fy)
    wait_for("the drag source to move", lambda: d.x.geometry(win)[0] >= fx + fw + 60)
    d.xdotool("windowactivate", "--sync", win)
    x, y, w, h = d.x.geometry(win)
    sx, sy = x + w // 2, y + h // 2
    d.xdotool("mousemove", sx, sy, "mousedown", 1)
    lines, partial = [], [b""]

    def line():
        # Read from the pipe itself: several lines may come at once, and a
        # buffered reader would keep the later ones where select cannot see.
        if select.select([src.stdout], [], [], 0.01)[0]:
            *done, partial[0] = (partial[0] + os.read(src.stdout.fileno(), 4096)).split(b"\n")
            lines.extend(ln.decode().strip() for ln in done)
        return lines and lines[-1]

    def answered():
        """Whether the target answered the drag with an action: then it saw it."""
        line()
        return any(ln.startswith("status ") and int(ln.split()[1]) != 0 for ln in lines)

    released = None
    try:
        wait_for("the drag source to see the press", lambda: line() == "pressed")
        moves = []
        for i in range(1, 9):
            moves += ["mousemove", sx + (target[0] - sx) * i // 8,
                      sy + (target[1] - sy) * i // 8, "sleep", "0.02"]
        d.xdotool(*moves)
        if taken:
            try:
                wait_for("the target to answer the drag at %r with an action" % (target,),
                         answered, 10)
            except Timeout:
                pass  # never seen by the target: the caller hears of it (drag_answered)
    finally:
        # Whatever happened, the button goes up: a held drag would block the
        # checks after this one.
        released = on_release() if on_release else None
        d.xdotool("mouseup", 1)
    result = wait_for("the drag to end", lambda: (ln := line()) and ln.startswith("result")
                      and ln, 30)
    d.drag_answered = answered()
    return released if on_release else int(result.split()[1])


def drag_copy(d, v, args, target, attempts=3):
    """A drag that the list should take as a copy: gives the drop action.

    Now and then on a very busy machine (about one drag in a hundred at a
    load of 40 on 15 cores) the target never hears of a drag at all: the
    source saw the press and the moves were made, but no answer comes in ten
    seconds. Such a drag, and only such a one, is made again and says so
    loudly. A drag the target answered is never made again: what it then
    does with the drop is the program's doing and fails the check."""
    for attempt in range(1, attempts + 1):
        action = drag(d, v, args, target)
        if action != 0 or d.drag_answered:
            return action
        if attempt < attempts:
            print("    (the drag of %s never reached the list: dragging again, attempt %d "
                  "of %d)" % (" ".join(os.path.basename(a) for a in args), attempt + 1,
                               attempts), flush=True)
    return action


def make_many_gifs(d, count, name="many"):
    """count copies of one small GIF (16x12 pixels); gives their paths."""
    folder = os.path.join(d.tmp, name)
    os.makedirs(folder)
    one = os.path.join(folder, "one.gif")
    subprocess.run(["convert", "-size", "16x12", "xc:rgb(200,30,40)", "gif:" + one], check=True)
    with open(one, "rb") as f:
        data = f.read()
    os.remove(one)
    paths = []
    for i in range(count):
        path = os.path.join(folder, "p%05d.gif" % i)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths
