"""Figures for the desktop program (printed, never asserted).

    python3 -m bench.bench BUILD_DIR [RUNS]                     (from tests/)
    python3 -m bench.bench --measuring BUILD_DIR NODE_MODULES [--quick]

--measuring gives the figures of scripts/bench.sh: measuring pictures
against a bare header walk and other readers, the window's drop at several
sizes with how long the window went without answering, and the preview.
Without it:

1. Start to window shown, and resident memory once idle: vimbo-color against
   a bare Qt window with a tray icon, alternating in the same run.
2. A drop of 400 pictures onto the list: from the release of the mouse button
   to the clipboard taken with all 400 snippets.
3. Preview decode of a 4000x3000 JPEG: scaled to the preview's size against
   a full decode (time and peak memory, one process each).
"""

import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from bench import bench_corpus
from e2e import common, drags
from harness import vimbo as vb
from harness import xdesk
from harness.checks import Timeout, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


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

    win = wait_for(title, window, 15, 0.001)
    shown = time.monotonic() - t0
    wait_for("a tray icon", d.tray_icons, 15, 0.001)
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
            d, [os.path.join(d.bin, "vimbo-color")], vb.CAPTION, close_vimbo))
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
    wait_for("the list", lambda: v.pixel(1500, 300) != common.GREY, 3)
    times = []
    watch = xdesk.Watch(d.display)
    for _ in range(runs):
        watch.poll()
        mark = len(watch.owners)
        released = drags.drag(d, v, made, v.centre("DropList"), on_release=time.monotonic)
        got = wait_for("the clipboard", lambda: [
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


# ---------------------------------------------------------------------------
# Measuring figures (scripts/bench.sh)

def timed(argv, cwd, env):
    t0 = time.perf_counter()
    subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t0


def rounds_for(count, quick):
    rounds = {1: 21, 400: 11, 4000: 5, 10000: 3, 40000: 3}[count]
    return max(3, rounds // 3) if quick else rounds


def per_file(seconds, count):
    if count == 1:
        return "%.2f ms" % (seconds * 1e3)
    micro = seconds / count * 1e6
    return ("%.2f µs" if micro < 10 else "%.1f µs") % micro


def bench_tools(build, folder, corpora, node_modules, quick):
    """The readers on the same files, each paired with the floor in turn."""
    bin_dir = os.path.join(build, "bin")
    config = os.path.join(folder, "config")
    os.makedirs(os.path.join(config, "Vimbo"), exist_ok=True)
    with open(os.path.join(config, "Vimbo", "Vimbo.ini"), "w") as f:
        f.write("[VimboColor]\nIMGMode=0\n")
    env = dict(os.environ, XDG_CONFIG_HOME=config, LANG="C.UTF-8", NODE_PATH=node_modules)
    lists = {}
    for count, names in corpora.items():
        lists[count] = os.path.join(folder, "list%d.txt" % count)
        with open(lists[count], "w") as f:
            f.write("\n".join(names) + "\n")
    js = os.path.join(HERE, "bench_image_size.js")
    tools = [
        # The names from a list file, as the floor takes them.
        ("vimbo-tags", lambda c: [os.path.join(bin_dir, "vimbo-tags"), "--files-from", lists[c]]),
        ("Qt size()", lambda c: [os.path.join(bin_dir, "vimbo-bench-qt-size"), "@" + lists[c]]),
        # Debian's ImageMagick policy refuses @lists: the names as arguments,
        # each with [0] (else every frame of an animated GIF is listed).
        ("identify -ping", lambda c: ["identify", "-ping", "-format", "%w %h\n",
                                      *[n + "[0]" for n in corpora[c]]]),
        ("image-size", lambda c: ["node", js, lists[c]]),
    ]
    if not os.path.isdir(os.path.join(node_modules, "image-size")):
        tools.pop()
    floor = lambda c: [os.path.join(bin_dir, "vimbo-bench-floor"), "@" + lists[c]]  # noqa: E731
    print("Measuring pictures: per file, medians of paired runs (the floor and the reader in "
          "turn, on the same files); in brackets the median of the paired ratios reader/floor.")
    print("Floor: open, read 4 KiB, walk the headers (more by offset only when the frame header "
          "lies beyond), close. vimbo-tags reads IMGMode from the stored settings (once a run).")
    header = "| files | floor | " + " | ".join(n for n, _ in tools) + " |"
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    results = {}
    for count in corpora:
        rounds = rounds_for(count, quick)
        row = ["%d" % count]
        floors = []
        cells = []
        for name, argv in tools:
            if count == 10000 and name != "vimbo-tags":
                cells.append("")
                continue
            timed(floor(count), folder, env)
            # A first run warms the caches, and shows how many files it measured.
            measured = subprocess.run(argv(count), cwd=folder, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL).stdout.count(b"\n")
            pair_floor, pair_tool = [], []
            for _ in range(rounds):
                pair_floor.append(timed(floor(count), folder, env))
                pair_tool.append(timed(argv(count), folder, env))
            floors += pair_floor
            ratio = statistics.median(t / f for t, f in zip(pair_tool, pair_floor))
            median = statistics.median(pair_tool)
            results[(name, count)] = (median, ratio)
            cells.append("%s (%.2f×)%s" % (per_file(median, count), ratio, "" if measured >= count
                                            else " [%d of %d measured]" % (measured, count)))
        results[("floor", count)] = (statistics.median(floors), 1.0)
        row.append(per_file(statistics.median(floors), count))
        print("| " + " | ".join(row + cells) + " |", flush=True)
    return results


def measuring_threads(count):
    """The workers vimbo-tags measures count files on (MeasuringThreads)."""
    return min(max(2, min(os.cpu_count() or 1, 16)), max(count, 1))


def bench_web_tools(build, folder, corpora, web_corpora, node_modules, quick):
    """vimbo-tags --html5 against a floor on as many threads as it uses, on
    the window's formats and on the Web's, with image-size and identify."""
    bin_dir = os.path.join(build, "bin")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"), LANG="C.UTF-8",
               NODE_PATH=node_modules)
    js = os.path.join(HERE, "bench_image_size.js")
    runs = []
    for label, sets in (("JPEG/GIF/BMP", corpora), ("PNG/WebP/AVIF/HEIF/JXL/SVG", web_corpora)):
        for count in (4000, 40000):
            if count in sets:
                path = os.path.join(folder, "web-list-%s-%d.txt" % (label[:3], count))
                with open(path, "w") as f:
                    f.write("\n".join(sets[count]) + "\n")
                runs.append((label, count, path, sets[count]))
    # identify stops at the first file it has no reader for, and Debian's
    # ImageMagick has none for JPEG XL: it is given the files it can read,
    # and its time is per file it was given.
    formats = subprocess.run(["identify", "-list", "format"], stdout=subprocess.PIPE, text=True,
                             stderr=subprocess.DEVNULL).stdout
    identify_reads_jxl = any(line.split()[:1] in (["JXL"], ["JXL*"]) for line in
                             formats.splitlines())

    def identified(names):
        return [x for x in names if identify_reads_jxl or not x.endswith(".jxl")]

    threads_of = {count: measuring_threads(count) for _, count, _, _ in runs}
    tools = [
        # The floor that also keeps to the rule every reader of the program
        # keeps: a file is read only once fstat says it is a regular file.
        ("floor, regular files only", lambda c, l, n: [
            os.path.join(bin_dir, "vimbo-bench-floor"), "--threads", str(threads_of[c]),
            "--regular-only", "@" + l]),
        ("vimbo-tags --html5", lambda c, l, n: [os.path.join(bin_dir, "vimbo-tags"), "--html5",
                                               "--files-from", l]),
        ("image-size", lambda c, l, n: ["node", js, l]),
        ("identify -ping", lambda c, l, n: ["identify", "-ping", "-format", "%w %h\n",
                                           *[x + "[0]" for x in identified(n)]]),
    ]
    if not os.path.isdir(os.path.join(node_modules, "image-size")):
        tools.pop(1)
    print("Measuring the Web's formats: per file, medians of paired runs against a floor on "
          "as many threads as vimbo-tags uses (open, one 4 KiB read, the format's walk, close; "
          "each thread with a table of open files of its own, as vimbo-tags' workers have); "
          "in brackets the median of the paired ratios reader/floor.")
    header = "| formats | files | threads | floor | " + " | ".join(n for n, _ in tools) + " |"
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    results = {}
    for label, count, path, names in runs:
        threads = measuring_threads(count)
        floor = [os.path.join(bin_dir, "vimbo-bench-floor"), "--threads", str(threads), "@" + path]
        # A run over 4,000 files takes a few milliseconds, where the start of
        # 16 threads swings: more pairs than for the other tools.
        rounds = {4000: 21, 40000: 11}[count] // (2 if quick else 1)
        floors, cells = [], []
        for name, argv in tools:
            command = argv(count, path, names)
            given = len(identified(names)) if name == "identify -ping" else count
            timed(floor, folder, env)
            measured = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL).stdout.count(b"\n")
            pair_floor, pair_tool = [], []
            paired = name in ("vimbo-tags --html5", "floor, regular files only")
            for _ in range(rounds if paired else max(1, rounds_for(count, quick) // 3)):
                pair_floor.append(timed(floor, folder, env))
                pair_tool.append(timed(command, folder, env))
            floors += pair_floor
            # Per file: a tool given fewer files is set against the floor's
            # time for as many.
            ratio = statistics.median(t / given / (f / count) for t, f in zip(pair_tool, pair_floor))
            median = statistics.median(pair_tool)
            results[(label, name, count)] = (median, ratio)
            note = ""
            if given < count:
                note = " [%d of %d given: no JPEG XL reader in this ImageMagick]" % (given, count)
            if measured < given:
                note += " [%d of %d measured]" % (measured, given)
            cells.append("%s (%.2f×)%s" % (per_file(median, given), ratio, note))
        print("| %s | %d | %d | %s | %s |" % (label, count, threads,
                                              per_file(statistics.median(floors), count),
                                              " | ".join(cells)), flush=True)
    print()
    print("Against the targets:")
    for label, count, _, _ in runs:
        tags = results[(label, "vimbo-tags --html5", count)]
        checked = results[(label, "floor, regular files only", count)]
        line = ("  %s, %d files: vimbo-tags %.2f× the floor (target at most 1.2×), %.2f× the "
                "floor that reads regular files only" % (label, count, tags[1],
                                                          tags[0] / checked[0]))
        if (label, "image-size", count) in results:
            line += "; image-size %.1f× slower than vimbo-tags (target at least 20×)" % (
                results[(label, "image-size", count)][0] / tags[0])
        print(line)
    return results


_CLIENT_MESSAGE = 33
_STRUCTURE_NOTIFY_MASK = 1 << 17
_x11 = xdesk._x11
xdesk._sig(_x11, "XSendEvent", ctypes.c_int, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
           ctypes.c_long, ctypes.c_void_p)
xdesk._sig(_x11, "XFlush", ctypes.c_int, ctypes.c_void_p)


class Pinger(threading.Thread):
    """Sends the window the window manager's ping (_NET_WM_PING) every few
    milliseconds and records when each answer comes back, on a connection
    of its own."""

    def __init__(self, display, window, every=0.005):
        super().__init__(daemon=True)
        self.x = xdesk.XConn(display)
        self.window, self.every = window, every
        self.sent = {}  # ping number -> time sent
        self.answered = {}  # ping number -> time answered
        self.stop = threading.Event()
        self.protocols = self.x.atom("WM_PROTOCOLS")
        self.ping = self.x.atom("_NET_WM_PING")
        # Qt answers to the root window for whoever selects structure
        # notification there (the window manager holds the redirection).
        _x11.XSelectInput(self.x.dpy, self.x.root, _STRUCTURE_NOTIFY_MASK)
        self.x.sync()

    def run(self):
        ev = ctypes.create_string_buffer(192)
        number = 1
        while not self.stop.is_set():
            out = ctypes.create_string_buffer(192)
            out[0:4] = _CLIENT_MESSAGE.to_bytes(4, "little")
            out[32:40] = self.window.to_bytes(8, "little")
            out[40:48] = self.protocols.to_bytes(8, "little")
            out[48:52] = (32).to_bytes(4, "little")
            out[56:64] = self.ping.to_bytes(8, "little")
            out[64:72] = number.to_bytes(8, "little")
            out[72:80] = self.window.to_bytes(8, "little")
            self.sent[number] = time.monotonic()
            _x11.XSendEvent(self.x.dpy, self.window, 0, 0, out)
            _x11.XFlush(self.x.dpy)
            number += 1
            deadline = time.monotonic() + self.every
            while time.monotonic() < deadline:
                while _x11.XPending(self.x.dpy):
                    _x11.XNextEvent(self.x.dpy, ev)
                    raw = ev.raw
                    if (int.from_bytes(raw[0:4], "little") == _CLIENT_MESSAGE
                            and int.from_bytes(raw[56:64], "little") == self.ping):
                        self.answered.setdefault(int.from_bytes(raw[64:72], "little") & 0xFFFFFFFF,
                                                 time.monotonic())
                time.sleep(0.001)
        self.x.close()

    def longest_wait(self, start, end):
        """The longest a ping sent between start and end waited for its answer."""
        waits = [self.answered.get(n, end) - t for n, t in list(self.sent.items())
                 if start <= t <= end]
        return max(waits) if waits else float("nan")


def bench_window_drops(build, folder, corpora, tags, quick):
    d = xdesk.Desktop("bench-drop", build).start()
    try:
        v = vb.Vimbo(d)
        v.wait_ready()
        v.choose(v.at(*vb.BACKGROUND[0]), *vb.MENU_KEYS["mnuIMGdouitu"])
        wait_for("the list", lambda: v.pixel(1500, 300) != common.GREY, 3)
        pinger = Pinger(d.display, v.win)
        pinger.start()
        watch = xdesk.Watch(d.display)
        print()
        print("The window's drop (Xvfb + openbox; a drag source releases the files on the list): "
              "release to clipboard, and the longest the window left the window manager's ping "
              "(_NET_WM_PING, sent every 5 ms) unanswered, from release until 0.3 s after the "
              "clipboard; medians of %s drops." % ("2" if quick else "3"))
        print("| files | release to clipboard | per file | longest unanswered ping | "
              "vimbo-tags, same files | vimbo-tags, the drop's full paths |")
        print("|---|---|---|---|---|---|")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"), LANG="C.UTF-8")
        tags_bin = os.path.join(build, "bin", "vimbo-tags")
        figures = {}
        lost = {}
        for count in (400, 4000, 10000, 40000):
            listing = os.path.join(folder, "drop%d.txt" % count)
            with open(listing, "w") as f:
                f.write("\n".join(os.path.join(folder, n) for n in corpora[count]) + "\n")
            times, waits = [], []
            attempts = 0
            while len(times) < (2 if quick else 3) and attempts < 6:
                attempts += 1
                watch.poll()
                mark = len(watch.owners)
                released = drags.drag(d, v, ["--list", listing], v.centre("DropList"),
                                       on_release=time.monotonic)
                try:
                    got = wait_for("the clipboard", lambda: [
                        t for t, o in watch.poll().owners[mark:] if o], 60, 0.001)
                except Timeout:
                    # xdotool loses a drag now and then on a busy machine: again
                    lost[count] = lost.get(count, 0) + 1
                    continue
                took = got[0] - released
                time.sleep(0.3)
                times.append(took)
                waits.append(pinger.longest_wait(released, got[0] + 0.3))
            if not times:
                continue
            median = statistics.median(times)
            # The list the drag source offered: the window opens each file by
            # its full path, the table above measured names relative to the
            # corpus folder.
            full = statistics.median(timed([tags_bin, "--files-from", listing], folder, env)
                                     for _ in range(7))
            figures[count] = (median, statistics.median(waits), full)
            tag = tags.get(("vimbo-tags", count))
            print("| %d | %.0f ms | %.1f µs | %.0f ms | %s | %.0f ms (drop %.2f×) |" % (
                count, median * 1e3, median / count * 1e6, statistics.median(waits) * 1e3,
                "%.0f ms (drop %.2f×)" % (tag[0] * 1e3, median / tag[0]) if tag else "-",
                full * 1e3, median / full), flush=True)
        if lost:
            print("(drags lost before they reached the list and made again: %s)" % ", ".join(
                "%d at %d files" % (n, c) for c, n in lost.items()))
        pinger.stop.set()
        pinger.join()
        watch.close()
        v.close_box()
        v.wait_exit(10)
        return figures
    finally:
        d.close()


def bench_previews(build, folder):
    """The preview's time and peak memory against a full decode, per format."""
    print()
    preview = os.path.join(build, "bin", "vimbo-bench-preview")
    if os.access(preview, os.X_OK):
        # The preview's own benchmark: every format, into the preview against
        # a whole decode, one process per decode.
        sys.stdout.flush()
        subprocess.run([preview], check=False)
        return
    bench_decode(build, folder)
    print("  (GIF and BMP: this build has no bin/vimbo-bench-preview, which scripts/bench.sh "
          "runs when it is there)")


def run_benchmark(build, program, title, *args):
    """One of the build's Google Benchmark programs under its title, when
    the build has it."""
    path = os.path.join(build, "bin", program)
    if not os.access(path, os.X_OK):
        return
    print()
    print(title)
    sys.stdout.flush()
    subprocess.run([path, *args], check=False)


def bench_drop_handler(build):
    """The drop handler alone, headless: what the window's thread spends per picture."""
    run_benchmark(build, "vimbo-bench-drop-handler",
                  "The drop handler alone (in-memory platform, sizes and settings answered at "
                  "once):", "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true")


def bench_settings_ini(build):
    """The settings file's reader at 1 MiB: plain lines against lines continued."""
    run_benchmark(build, "vimbo-bench-settings-ini",
                  "The settings file's reader, 1 MiB of plain lines and of continued lines:")


def print_targets(tags, drops):
    print()
    print("Against the targets:")

    def ratio(name, count):
        got = tags.get((name, count))
        return got[1] if got else float("nan")

    for count in (400, 4000, 40000):
        print("  vimbo-tags per file at %d files: %.2f× the floor (target at most 1.5×)" % (
            count, ratio("vimbo-tags", count)))
    print("  vimbo-tags for one file: %.2f× the floor (target at most 3×)" % ratio("vimbo-tags", 1))
    if 10000 in drops and ("vimbo-tags", 10000) in tags:
        print("  drop of 10000 files: %.2f× vimbo-tags on the same files (target at most 2×); "
              "%.2f× vimbo-tags on the drop's full paths" % (
                  drops[10000][0] / tags[("vimbo-tags", 10000)][0],
                  drops[10000][0] / drops[10000][2]))
        print("  longest unanswered ping during the 10000-file drop: %.0f ms (target at most "
              "150 ms)" % (drops[10000][1] * 1e3))
    if 10000 in drops and 40000 in drops:
        print("  drop of 40000 files: %.2f× the 10000-file drop (target at most 4.5×)" % (
            drops[40000][0] / drops[10000][0]))


def main_measuring(args):
    quick = "--quick" in args
    args = [a for a in args if a != "--quick"]
    build, node_modules = os.path.abspath(args[0]), os.path.abspath(args[1])
    qt = subprocess.run(["qtpaths6", "--qt-version"], stdout=subprocess.PIPE, text=True,
                        stderr=subprocess.DEVNULL).stdout.strip()
    print("Machine: %s, %d cores, Qt %s" % (os.uname().machine, os.cpu_count() or 0, qt or "?"))
    folder = tempfile.mkdtemp(prefix="vimbo-bench-")
    try:
        corpora, made = bench_corpus.make(folder)
        kinds = {}
        for _, kind in made:
            kinds[kind] = kinds.get(kind, 0) + 1
        print("Corpus: 400 pictures (200 JPEG 4000x3000 camera-like, 100 GIF, 100 BMP) from %d "
              "distinct files (%s), hard-linked into corpora of %s files." % (
                  len(made), ", ".join("%d %s" % (n, k) for k, n in kinds.items()),
                  ", ".join(str(c) for c in corpora)))
        print()
        tags = bench_tools(build, folder, corpora, node_modules, quick)
        web_corpora, web_made = bench_corpus.make_web(folder)
        print()
        print("Corpus: %d distinct files of the Web's formats (%s), hard-linked into corpora of "
              "%s files." % (len(web_made), ", ".join(sorted({k for _, k in web_made})),
                             ", ".join(str(c) for c in web_corpora)))
        bench_web_tools(build, folder, corpora, web_corpora, node_modules, quick)
        print()
        drops = bench_window_drops(build, folder, corpora, tags, quick)
        bench_drop_handler(build)
        bench_settings_ini(build)
        bench_previews(build, folder)
        print_targets(tags, drops)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--measuring":
        return main_measuring(sys.argv[2:])
    if len(sys.argv) < 2 or sys.argv[1].startswith("--"):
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
