#!/usr/bin/python3
"""Figures for the desktop program (printed, never asserted).

    bench.py BUILD_DIR [RUNS]

1. Start to window shown, and resident memory once idle: vimbo-color against
   a bare Qt window with a tray icon, alternating in the same run.
2. A drop of 400 pictures onto the list: from the release of the mouse button
   to the clipboard taken with all 400 snippets.
3. Preview decode of a 4000x3000 JPEG: scaled to the preview's size against
   a full decode (time and peak memory, one process each).
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import groups  # noqa: E402
import vimbo as vb  # noqa: E402
import xdesk  # noqa: E402


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def start_and_idle(d, argv, title, close):
    """Seconds from spawn to window viewable and to tray icon in; idle RSS in MiB."""
    t0 = time.monotonic()
    p = d.spawn(argv)

    def window():
        for w in d.x.clients():
            if d.x.pid(w) == p.pid and d.x.name(w) == title and d.x.viewable(w):
                return w

    win = xdesk.wait_for(title, window, 15, 0.001)
    shown = time.monotonic() - t0
    xdesk.wait_for("a tray icon", d.tray_icons, 15, 0.001)
    tray = time.monotonic() - t0
    time.sleep(1.0)  # idle: let start-up's allocations settle before reading RSS
    rss = rss_mib(p.pid)
    close(p, win)
    return shown, tray, rss


def figure(values, unit, scale=1.0):
    v = [x * scale for x in values]
    return "median %.1f %s (min %.1f, max %.1f, %d runs)" % (
        statistics.median(v), unit, min(v), max(v), len(v))


def bench_start(d, runs):
    def close_vimbo(p, win):
        v = vb.Vimbo.__new__(vb.Vimbo)
        v.d, v.x, v.win = d, d.x, win
        v.close_box()
        p.wait(10)

    def close_bare(p, win):
        d.stop(p)

    rows = {"vimbo-color": [], "bare Qt window + tray icon": []}
    for _ in range(runs):
        rows["vimbo-color"].append(start_and_idle(
            d, [os.path.join(d.bin, "vimbo-color")], vb.TITLE, close_vimbo))
        rows["bare Qt window + tray icon"].append(start_and_idle(
            d, [os.path.join(d.bin, "vimbo-e2e-bare-tray")], "bare tray window", close_bare))
    print("Start-up on Xvfb + openbox + trayer (%d runs each, alternating):" % runs)
    for name, r in rows.items():
        print("  %-28s window shown %s; tray icon in %s; idle RSS %s" % (
            name, figure([x[0] for x in r], "ms", 1000), figure([x[1] for x in r], "ms", 1000),
            figure([x[2] for x in r], "MiB")))


def bench_drop(d, runs):
    pics = os.path.join(d.tmp, "drop400")
    os.makedirs(pics)
    made = []
    for fmt, count, size in (("jpg", 200, "640x480"), ("gif", 100, "320x240"),
                             ("bmp", 100, "64x48")):
        pattern = os.path.join(pics, "pic-%s-%%03d.%s" % (fmt, fmt))
        subprocess.run(["convert", "-size", size, "xc:rgb(90,120,150)", "-duplicate",
                        str(count - 1), "+adjoin", pattern], check=True)
        made += [pattern % i for i in range(count)]
    made.sort()
    v = vb.Vimbo(d)
    v.wait_ready()
    v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdouitu"])
    xdesk.wait_for("the list", lambda: v.pixel(1500, 300) != groups.GREY, 3)
    times = []
    watch = xdesk.Watch(d.display)
    for _ in range(runs):
        watch.poll()
        mark = len(watch.owners)
        released = groups.drag(d, v, made, v.centre("DropList"), on_release=time.monotonic)
        got = xdesk.wait_for("the clipboard", lambda: [
            t for t, o in watch.poll().owners[mark:] if o], 30, 0.001)
        times.append(got[0] - released)
        text = d.clipboard() or b""
        lines = text.count(b"\r\n")
        if lines != len(made):
            print("  (the clipboard held %d lines, not %d)" % (lines, len(made)))
    watch.close()
    print("Drop of %d pictures (200 JPEG 640x480, 100 GIF 320x240, 100 BMP 64x48) onto the "
          "list, release to clipboard: %s" % (len(made), figure(times, "ms", 1000)))
    v.close_box()
    v.wait_exit(10)


def bench_decode(build, tmp):
    jpeg = os.path.join(tmp, "photo-4000x3000.jpg")
    subprocess.run(["convert", "-size", "800x600", "-seed", "7", "plasma:fractal", "-resize",
                    "4000x3000!", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "90",
                    jpeg], check=True)
    fw, fh = vb.fit(4000, 3000)
    pw, ph = round(10 * fw / 15), round(10 * fh / 15)
    tool = os.path.join(build, "bin", "vimbo-bench-decode")
    print("Preview decode of a 4000x3000 JPEG (%d KiB) into the %dx%d preview, one process "
          "each:" % (os.path.getsize(jpeg) // 1024, pw, ph))
    for args in ([jpeg, str(pw), str(ph)], [jpeg]):
        r = subprocess.run([tool, *args], stdout=subprocess.PIPE, text=True, check=True)
        print("  " + r.stdout.strip())


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    qt = subprocess.run(["qtpaths6", "--qt-version"], stdout=subprocess.PIPE, text=True,
                        stderr=subprocess.DEVNULL).stdout.strip()
    print("Machine: %s, %d cores, Qt %s, Xvfb 1024x768x24" % (os.uname().machine,
                                                            os.cpu_count() or 0, qt or "?"))
    d = xdesk.Desktop("bench", build).start()
    try:
        bench_start(d, runs)
        bench_drop(d, max(3, runs // 3))
        bench_decode(build, d.tmp)
    finally:
        d.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
