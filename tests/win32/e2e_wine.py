"""The Windows program under Wine, for real: unit tests and end-to-end checks.

On a private X desktop (Xvfb, openbox, trayer) with a fresh Wine prefix, a
Japanese locale and Wine font links to the IPA fonts, this runs every
cross-built unit test program once, then drives vimbo-color.exe as a user
would: slider keys and clicks, the pop-up menu, the tray icon inside trayer,
a real drag from another Windows program, the stored options, a second copy
and the command-line hand-off. Exact texts are read from inside the Windows
session with vimbo-probe.exe (X sees the clipboard's CR LF as LF).

The desktop itself (Xvfb, openbox, trayer, the tray's icons and the waits)
is the one the desktop end-to-end tests use, tests/harness/xdesk.py; the
version the texts carry is the cross build's (harness/build.py).

Usage (from tests/): python3 -m win32.e2e_wine BIN_DIR WORK_DIR
Prints one line per check and ends with "N passed, N failed"; exits 1 when
anything failed. Standard library only.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

from harness import xdesk
from harness.build import Identity
from harness.checks import Checks, wait_for
from harness.vimbo import CAPTION, EXIT_TEXT, MESSAGE_TITLE, version_box_text

SETTINGS_KEY = r"HKCU\Software\Vimbo\VimboColor"
TWIPS_PER_INCH = 1440
# Pictures of one real drop, enough that measuring them takes longer than the
# window waits before it goes back to its message loop.
MANY_PICTURES = 1500

# Control identifiers by name, as the window numbers them in its design
# order: read from the program's own structure by read_control_ids once Wine
# runs on the test's display.
IDS = {}


def read_control_ids(wine):
    lines = wine.probe("controls").stdout.splitlines()
    IDS.update({name: int(number) for number, name in (line.split() for line in lines)})


def start_desktop(bin_dir):
    """The desktop end-to-end tests' own desktop with its tray host, which
    keeps one size so that the icon stays where it was found; the checks' X
    tools (xdotool) find the desktop through DISPLAY."""
    desktop = xdesk.Desktop("wine", os.path.dirname(bin_dir)).start(tray=True,
                                                                    tray_size=(120, 32))
    os.environ["DISPLAY"] = desktop.display
    return desktop


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.DEVNULL)


def tray_icon_windows(desktop):
    """Where to click the tray icons shown inside trayer (Wine's explorer
    shows each in a window of its own): their centres on the screen."""
    icons = []
    for window in desktop.tray_icons():
        place = desktop.x.geometry(window)
        if place and place[2] > 1:
            x, y, w, h = place
            icons.append((x + w // 2, y + h // 2))
    return icons


# ---------------------------------------------------------------------------
# Wine


class Wine:
    def __init__(self, work, bin_dir):
        self.work = work
        self.prefix = os.path.join(work, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        # No display until the test's own desktop runs.
        self.env.pop("DISPLAY", None)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.bin_dir = bin_dir
        # The version the program's texts and records carry: the build's.
        self.identity = Identity(os.path.dirname(bin_dir))
        self.holders = []
        self.runs = 0

    def run(self, *args, timeout=60, check=False):
        """Runs a Windows program to its end. Output goes through a file, not
        a pipe: a Wine service started meanwhile inherits the handles and
        would hold a pipe open long after the program ended."""
        self.runs += 1
        out_path = os.path.join(self.work, f"run-{self.runs}.out")
        with open(out_path, "wb") as out:
            process = subprocess.Popen(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.DEVNULL)
            try:
                code = process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                if check:
                    raise
                code = -1
        with open(out_path, encoding="utf-8", errors="replace", newline="") as out:
            output = out.read()
        os.remove(out_path)
        if check and code != 0:
            raise RuntimeError(f"wine {' '.join(args)}: exit status {code}")
        return subprocess.CompletedProcess(args, code, output, "")

    def start(self, *args):
        """Starts a Windows program; its output lines can be awaited."""
        self.runs += 1
        return Started(self, args, os.path.join(self.work, f"start-{self.runs}.out"))

    def settle(self, timeout=60):
        """Waits until the prefix is idle: every Windows program of the
        session and then the server itself have ended. A program started
        while the server of an ended session is going down can fail."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            print(f"NOTE the Wine session was still busy after {timeout} s", flush=True)

    def write_registry(self, *args, tries=3):
        """Runs a registry-writing program on an idle prefix; a failed run is
        reported and tried again on a settled prefix, a few times."""
        for attempt in range(1, tries + 1):
            self.settle()
            result = self.run(*args)
            if result.returncode == 0:
                return
            print(f"NOTE wine {' '.join(args)}: exit status {result.returncode} "
                  f"(try {attempt} of {tries}) {result.stdout.strip()[-300:]!r}", flush=True)
        raise RuntimeError(f"wine {' '.join(args)} failed {tries} times")

    def probe(self, *args):
        return self.run(r"C:\vimbo\vimbo-probe.exe", *args, timeout=20)

    def clipboard(self):
        r = self.probe("clip")
        return r.stdout if r.returncode == 0 else None

    def hold_clipboard(self, text):
        """Text copied by another program that still runs (data that the
        system keeps only while its owner lives)."""
        holder = self.start(r"C:\vimbo\vimbo-probe.exe", "holdclip", text)
        holder.next_line()
        self.holders.append(holder)

    def clipboard_becomes(self, expected, timeout=3):
        """The clipboard's text once it is the expected one, or as it is
        after the time."""
        found = wait_for("the expected clipboard text",
                         lambda: (lambda c: c if c == expected else None)(self.clipboard()),
                         timeout, last_on_timeout=True)
        return found if found is not None else self.clipboard()

    def window(self, title=CAPTION):
        r = self.probe("window", title)
        return WindowState(r.stdout) if r.returncode == 0 else None

    def setting(self, name):
        r = self.run("reg", "query", SETTINGS_KEY, "/v", name)
        m = re.search(rf"{name}\s+(REG_\w+)\s+(.*)", r.stdout)
        return (m.group(1), m.group(2).strip()) if m else None


class Started:
    def __init__(self, wine, args, out_path):
        self.out_path = out_path
        with open(out_path, "wb") as out:
            self.process = subprocess.Popen(["wine", *args], env=wine.env,
                                            stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.DEVNULL)
        self.seen = 0

    def lines(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as out:
            return out.read().splitlines()

    def next_line(self, timeout=10):
        """The next line the program prints, or None after the time."""
        lines = wait_for("the program's next line",
                         lambda: (lambda ls: ls if len(ls) > self.seen else None)(self.lines()),
                         timeout, last_on_timeout=True)
        if not lines:
            return None
        self.seen += 1
        return lines[self.seen - 1].strip()

    def poll(self):
        return self.process.poll()

    def wait(self, timeout=None):
        return self.process.wait(timeout)

    def kill(self):
        self.process.kill()


class WindowState:
    def __init__(self, text):
        self.lines = text.splitlines()
        self.values = {}
        self.children = {}
        self.items = []
        self.statics = []
        for line in self.lines:
            if line.startswith("child "):
                m = re.match(r"child (\S+) id=(-?\d+) visible=(\d) enabled=(\d) tabstop=(\d) "
                             r"rect=(-?\d+),(-?\d+),(\d+),(\d+)(?: pos=(\d+))? text=(.*)", line)
                if m:
                    child = {"class": m.group(1), "visible": m.group(3) == "1",
                             "rect": tuple(map(int, m.group(6, 7, 8, 9))),
                             "pos": int(m.group(10)) if m.group(10) else None,
                             "text": m.group(11)}
                    self.children[int(m.group(2))] = child
                    if m.group(1).lower() == "static":
                        self.statics.append(m.group(11))
            elif line.startswith("item "):
                self.items.append(line[5:])
            else:
                key, _, value = line.partition(" ")
                self.values[key] = value

    @property
    def visible(self):
        return self.values.get("visible") == "1"

    def numbers(self, key):
        return [int(v) for v in self.values.get(key, "").split()]

    def child(self, name):
        return self.children.get(IDS[name])


def px(tw, dpi):
    return int(round(tw * dpi / TWIPS_PER_INCH))


# ---------------------------------------------------------------------------
# Set-up


def make_locale(work):
    locales = os.path.join(work, "locale")
    os.makedirs(locales, exist_ok=True)
    subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                    os.path.join(locales, "ja_JP.UTF-8")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["LOCPATH"] = locales
    os.environ["LANG"] = "ja_JP.UTF-8"
    os.environ.pop("LC_ALL", None)


def registry_file(path, probe_command):
    """Font replacements and links to the IPA fonts, and .txt documents
    opened by the probe's recorder."""
    def multi_sz(text):
        data = (text + "\0\0").encode("utf-16-le")
        return "hex(7):" + ",".join(f"{b:02x}" for b in data)

    def quoted(text):
        return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'

    lines = ["Windows Registry Editor Version 5.00", "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    for face, ipa in [("ＭＳ ゴシック", "IPAGothic"), ("ＭＳ Ｐゴシック", "IPAPGothic"),
                      ("MS Gothic", "IPAGothic"), ("MS PGothic", "IPAPGothic"),
                      ("MS UI Gothic", "IPAPGothic"), ("MS Shell Dlg", "IPAPGothic"),
                      ("MS Shell Dlg 2", "IPAPGothic")]:
        lines.append(f"{quoted(face)}={quoted(ipa)}")
    lines += ["", r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion"
                  r"\FontLink\SystemLink]"]
    for face in ["Tahoma", "Microsoft Sans Serif", "MS Sans Serif", "Segoe UI", "Arial",
                 "Lucida Sans Unicode", "Courier New"]:
        lines.append(f"{quoted(face)}={multi_sz('ipagp.ttf,IPAPGothic')}")
    lines += ["", r"[HKEY_CLASSES_ROOT\.txt]", f"@={quoted('vimbotest.txt')}", "",
              r"[HKEY_CLASSES_ROOT\vimbotest.txt\shell\open\command]",
              f"@={quoted(probe_command)}", ""]
    with open(path, "w", encoding="utf-16") as out:
        out.write("\r\n".join(lines))


def setup(work, bin_dir):
    make_locale(work)
    wine = Wine(work, bin_dir)
    # The prefix is made without a display, and its server is left to end,
    # so that Wine's desktop process starts afresh on the test's display.
    subprocess.run(["wineboot", "-i"], env=wine.env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    folder = os.path.join(wine.drive_c, "vimbo")
    os.makedirs(folder, exist_ok=True)
    for name in ["vimbo-color.exe", "vimbo-probe.exe", "vimbo-dragsource.exe"]:
        shutil.copy(os.path.join(bin_dir, name), folder)
    reg = os.path.join(work, "settings.reg")
    registry_file(reg, r'"C:\vimbo\vimbo-probe.exe" record C:\vimbo\opened.log "%1"')
    # wineboot's server is still going down: the first write waits for it.
    wine.write_registry("regedit", "/S", r"Z:" + reg.replace("/", "\\"))
    wine.settle()

    # Documents and pictures, with Japanese names, blanks and half-width kana.
    documents = os.path.join(wine.drive_c, "テスト")
    os.makedirs(documents, exist_ok=True)
    for name in ["メモ.txt", "other.txt"]:
        with open(os.path.join(documents, name), "w") as out:
            out.write("memo\n")
    pictures = os.path.join(wine.drive_c, "写真")
    os.makedirs(pictures, exist_ok=True)
    subprocess.run(["convert", "-size", "640x480", "xc:#3060c0", os.path.join(pictures, "a.gif")],
                   check=True)
    subprocess.run(["convert", "-size", "30x40", "xc:#c06030", "-quality", "90",
                    os.path.join(pictures, "ｶﾅ b.jpg")], check=True)
    with open(os.path.join(pictures, "notes.txt"), "w") as out:
        out.write("not a picture\n")
    many = os.path.join(wine.drive_c, "多数")
    os.makedirs(many, exist_ok=True)
    with open(os.path.join(pictures, "a.gif"), "rb") as source:
        gif = source.read()
    for i in range(MANY_PICTURES):
        with open(os.path.join(many, f"p{i:04d}.gif"), "wb") as out:
            out.write(gif)
    with open(os.path.join(wine.drive_c, "vimbo", "many.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(rf"C:\多数\p{i:04d}.gif" for i in range(MANY_PICTURES)))
    return wine


# ---------------------------------------------------------------------------
# The unit tests


def run_unit_tests(wine, checks):
    programs = sorted(f for f in os.listdir(wine.bin_dir) if f.endswith("_tests.exe"))
    for program in programs:
        path = "Z:" + os.path.abspath(os.path.join(wine.bin_dir, program)).replace("/", "\\")
        started = time.monotonic()
        # At the fresh prefix's resolution, which the tests that depend on it
        # check (others run at further ones, check_other_resolutions).
        wine.env["VIMBO_TEST_DPI"] = "96"
        try:
            result = wine.run(path, timeout=240)
        finally:
            del wine.env["VIMBO_TEST_DPI"]
        passed = re.search(r"\[  PASSED  \] (\d+) test", result.stdout)
        failed = re.findall(r"^\[  FAILED  \] (\S+)", result.stdout, re.MULTILINE)
        count = int(passed.group(1)) if passed else 0
        checks.passed += count
        names = sorted(set(n for n in failed if "." in n))
        checks.failed += len(names) if names else (0 if result.returncode == 0 else 1)
        print(f"{'ok  ' if result.returncode == 0 else 'FAIL'} {program}: {count} passed, "
              f"{len(names)} failed ({time.monotonic() - started:.1f} s)", flush=True)
        for name in names:
            print(f"FAIL   {name}", flush=True)
        if result.returncode != 0 and not names:
            print(result.stdout[-2000:], result.stderr[-2000:], flush=True)


# ---------------------------------------------------------------------------
# The program, end to end


class Program:
    def __init__(self, wine, *args):
        self.wine = wine
        self.process = wine.start(r"C:\vimbo\vimbo-color.exe", *args)
        self.state = wait_for("the window", lambda: self._shown_state(), timeout=20, interval=0.05,
                              last_on_timeout=True)

    def _shown_state(self):
        state = self.wine.window()
        return state if state and state.visible else None

    def refresh(self):
        self.state = self.wine.window()
        return self.state

    def dpi(self):
        return self.state.numbers("dpi")[0]

    def screen_point(self, name=None, dx=0, dy=0, twips_point=None):
        """Screen coordinates of a point: a control's centre (moved by dx,
        dy pixels) or a client point in twips."""
        cx, cy = self.state.numbers("client")[:2]
        if twips_point:
            return cx + px(twips_point[0], self.dpi()), cy + px(twips_point[1], self.dpi())
        left, top, width, height = self.state.child(name)["rect"]
        return cx + left + width // 2 + dx, cy + top + height // 2 + dy

    def click(self, point, button=1, repeat=1):
        xdotool("mousemove", point[0], point[1])
        xdotool("click", "--repeat", repeat, "--delay", 120, button)

    def running(self):
        return self.process.poll() is None


def check_resources(wine, checks):
    r = wine.probe("resources", r"C:\vimbo\vimbo-color.exe")
    lines = r.stdout.splitlines()
    record, text = wine.identity.version_record, wine.identity.version_text
    checks.check("the version record reads " + record, f"fixed {record} {record}" in lines, lines)
    strings = {line.split(" ", 2)[1]: line.split(" ", 2)[2] for line in lines
               if line.startswith("string ") and line.count(" ") >= 2}
    checks.equal("the version record's texts", {k: strings.get(k) for k in (
        "FileVersion", "ProductVersion", "FileDescription", "ProductName", "LegalTrademarks")},
                 {"FileVersion": text, "ProductVersion": text,
                  "FileDescription": "簡単\u3000ＲＧＢカラーコード設定", "ProductName": "Vimbo",
                  "LegalTrademarks": MESSAGE_TITLE})
    checks.check("the version record's comments and copyright",
                 strings.get("Comments", "").startswith("警告..このソフト使用した")
                 and strings.get("Comments", "").endswith("上記までメールをお願いします。")
                 and bool(strings.get("LegalCopyright")), strings)
    checks.check("the program's icon is 32 by 32 in 16 colours",
                 "icon 32x32 colors=16 bits=4" in lines, lines)


def check_start(wine, program, checks, marker):
    state = program.state
    if not checks.check("window shows at start", state is not None):
        last = wine.probe("window", CAPTION)
        print(f"  probe: {last.returncode} {last.stdout!r} {last.stderr!r}", flush=True)
        return False
    exstyle = int(state.values["exstyle"], 16)
    style = int(state.values["style"], 16)
    checks.check("tool window with caption and close box only, fixed size",
                 exstyle & 0x80 and style & 0x00C00000 == 0x00C00000 and style & 0x00080000
                 and not style & (0x00040000 | 0x00020000 | 0x00010000), state.values)
    dpi = program.dpi()
    client = state.numbers("client")
    checks.equal("client area 2520 by 2040 twips", client[2:], [px(2520, dpi), px(2040, dpi)])
    red = state.child("R_HScroll")
    checks.equal("slider place in twips", red["rect"],
                 (px(360, dpi), 0, px(1692, dpi), px(252, dpi)))
    checks.equal("value boxes read 128",
                 [state.child(n)["text"] for n in ("TXTRed", "TXTGreen", "TXTBlue")],
                 ["128"] * 3)
    checks.check("list hidden at start", not state.child("DropList")["visible"])
    check_screen_reader_names(wine, checks)
    checks.equal("clipboard untouched at start", wine.clipboard(), marker)
    return True


def check_screen_reader_names(wine, checks):
    """Each control's name and value as a screen reader in another program
    reads them through oleacc."""
    r = wine.probe("names", CAPTION)
    read = {}
    for line in r.stdout.splitlines():
        m = re.match(r"acc (-?\d+) name=(.*) value=(.*)$", line)
        if m:
            read[int(m.group(1))] = (m.group(2), m.group(3))
    tip = "ｴｸｽﾌﾟﾛｰﾗなどからここに画像ﾌｧｲﾙをﾄﾞﾗｯｸﾞして下さい。"
    expected = {"R_HScroll": ("R", "128"), "G_HScroll": ("G", "128"), "B_HScroll": ("B", "128"),
                "TXTRed": ("R", "128"), "TXTGreen": ("G", "128"), "TXTBlue": ("B", "128"),
                "DropList": (tip, None), "cmdMode": ("＋", None)}
    got = {}
    for name, (_, value) in expected.items():
        read_name, read_value = read.get(IDS[name], (None, None))
        got[name] = (read_name, read_value if value is not None else None)
    checks.equal("a screen reader reads the sliders, value boxes, list and button by name",
                 got, expected)


def check_command_line(wine, checks, log):
    record = wait_for("the shell's record",
                      lambda: os.path.exists(log) and open(log, encoding="utf-8").read(), 10,
                      last_on_timeout=True)
    if not checks.check("a .txt on the command line is handed to the shell", bool(record)):
        return
    command, directory = (record.splitlines() + ["", ""])[:2]
    checks.check("the shell gets the path unchanged, Japanese included",
                 command.endswith('"C:\\テスト\\メモ.txt"'), command)
    checks.equal("the shell opens it in c:\\", directory.lower(), "c:\\")


def check_slider_keys(wine, program, checks):
    # The user first brings the window forward with a left press on its
    # background (which opens nothing); the window manager may take the
    # first press for itself.
    for _ in range(3):
        program.click(program.screen_point(twips_point=(900, 1300)))
        if wait_for("the window to be active",
                    lambda: program.refresh().values.get("active") == "1", 1, last_on_timeout=True):
            break
    checks.equal("a left press on the background activates the window",
                 program.state.values.get("active"), "1")
    # A press on the red slider's thumb gives it the focus and moves nothing.
    program.click(program.screen_point("R_HScroll"))
    time.sleep(0.3)
    checks.equal("a press on the thumb commits nothing", wine.clipboard(), "marker before")
    focus = program.refresh().values.get("focus")
    checks.equal("the slider has the keyboard focus", focus, f"ScrollBar {IDS['R_HScroll']}")
    steps = [("Right", '"#818080"'), ("Left", '"#808080"'), ("Prior", '"#708080"'),
             ("Next", '"#808080"'), ("End", '"#FF8080"'), ("Home", '"#008080"')]
    for key, expected in steps:
        xdotool("key", key)
        checks.equal(f"key {key} commits at once", wine.clipboard_becomes(expected), expected)


def check_slider_clicks(wine, program, checks):
    state = program.refresh()
    left, top, width, height = state.child("G_HScroll")["rect"]
    arrow = height  # the arrow buttons are square
    steps = [(width // 2 - arrow // 2 - 2, '"#008180"', "right arrow"),
             (width // 2 - arrow - 8, '"#009180"', "trough right of the thumb"),
             (-(width // 2 - arrow // 2 - 2), '"#009080"', "left arrow")]
    for dx, expected, what in steps:
        program.click(program.screen_point("G_HScroll", dx=dx))
        checks.equal(f"click on the {what} commits at once", wine.clipboard_becomes(expected),
                     expected)

    # Dragging the thumb commits nothing until it is let go.
    track = width - 2 * arrow
    thumb_x = -width // 2 + arrow + (track - arrow) * 0x90 // 255 + arrow // 2
    start = program.screen_point("G_HScroll", dx=thumb_x)
    # To the right end of the bar, inside the window: Wine follows a drag
    # only over its own windows.
    end = program.screen_point("G_HScroll", dx=width // 2 - 2)
    xdotool("mousemove", *start)
    xdotool("mousedown", 1)
    for step in range(1, 9):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * step // 8, start[1])
        time.sleep(0.02)
    time.sleep(0.2)
    checks.equal("dragging the thumb commits nothing", wine.clipboard(), '"#009080"')
    xdotool("mouseup", 1)
    checks.equal("letting the thumb go commits its place", wine.clipboard_becomes('"#00FF80"'),
                 '"#00FF80"')
    state = program.refresh()
    checks.equal("value box and thumb follow", (state.child("TXTGreen")["text"],
                                                state.child("G_HScroll")["pos"]), ("255", 255))


def open_menu(wine, program):
    program.click(program.screen_point(twips_point=(900, 1300)), button=3)
    return wait_for("the pop-up menu", lambda: wine.probe("menu").stdout.strip() not in ("", "0"),
                    5, last_on_timeout=True)


def check_menu(wine, program, checks):
    checks.check("a right press on the background opens the pop-up menu",
                 open_menu(wine, program))
    # Options, colour forms, bgcolor=.
    xdotool("key", "--delay", "80", "Down", "Down", "Right", "Right", "Down", "Down", "Return")
    checks.equal("the bgcolor= option copies at once",
                 wine.clipboard_becomes('bgcolor="#00FF80"'), 'bgcolor="#00FF80"')
    checks.equal("the colour option is stored as a string", wine.setting("ColorMode"),
                 ("REG_SZ", "2"))

    # A right press on a letter label opens nothing.
    program.click(program.screen_point("lbl_R"), button=3)
    time.sleep(0.3)
    checks.equal("a right press on a letter label opens nothing", wine.probe("menu").stdout.strip(),
                 "0")

    checks.check("a right press on Label1 opens the menu too",
                 open_menu_at(wine, program, program.screen_point("Label1")))
    # Options, image forms, one level up.
    xdotool("key", "--delay", "80", "Down", "Down", "Right", "Down", "Right", "Down", "Down",
            "Return")
    wait_for("the list",
             lambda: (lambda s: s and s.child("DropList")["visible"])(program.refresh()), 3,
             last_on_timeout=True)
    checks.check("the image option shows the list", program.state.child("DropList")["visible"])
    checks.equal("the image option is stored as a string", wine.setting("IMGMode"),
                 ("REG_SZ", "2"))

    # The version box, through the access keys of the support items.
    open_menu(wine, program)
    xdotool("key", "--delay", "80", "s", "a")
    box = wait_for("the version box", lambda: wine.window(MESSAGE_TITLE), 5,
                   last_on_timeout=True)
    if checks.check("the version box is titled with the application title", box is not None):
        checks.check("the version box's text",
                     version_box_text(wine.identity.version) in box.statics, box.statics)
        xdotool("key", "Return")
        wait_for("the version box to close", lambda: wine.window(MESSAGE_TITLE) is None, 5,
                 last_on_timeout=True)


def open_menu_at(wine, program, point):
    program.click(point, button=3)
    return wait_for("the pop-up menu", lambda: wine.probe("menu").stdout.strip() not in ("", "0"),
                    5, last_on_timeout=True)


def drag(wine, program, files, effects=None):
    args = [r"C:\vimbo\vimbo-dragsource.exe"] + (["--effects", str(effects)] if effects else [])
    source = wine.start(*args, *files)
    if source.next_line() != "ready":
        return None
    time.sleep(0.3)
    start = (660, 440)
    target = program.screen_point("DropList")
    xdotool("mousemove", *start)
    xdotool("mousedown", 1)
    if source.next_line() != "pressed":
        return None
    for step in range(1, 9):
        xdotool("mousemove", start[0] + (target[0] - start[0]) * step // 8,
                start[1] + (target[1] - start[1]) * step // 8)
        time.sleep(0.02)
    time.sleep(0.3)
    xdotool("mouseup", 1)
    outcome = source.next_line()
    source.wait(10)
    return outcome


def check_drop(wine, program, checks):
    wine.hold_clipboard("marker before")
    files = [r"C:\写真\a.gif", r"C:\写真\notes.txt", r"C:\写真\ｶﾅ b.jpg"]
    outcome = drag(wine, program, files, effects=2)
    checks.check("a drag that allows only moving is refused",
                 outcome is not None and outcome.endswith(" effect 0"), outcome)
    checks.equal("a refused drag changes nothing", wine.clipboard(), "marker before")

    outcome = drag(wine, program, files)
    checks.equal("a real drop from another program copies", outcome, "result drop effect 1")
    expected = ('\r\n<A HREF="../a.gif"><IMG SRC="../a.gif" WIDTH=200 HEIGHT=150 BORDER=0></A>'
                '\r\n<A HREF="../ｶﾅ b.jpg"><IMG SRC="../ｶﾅ b.jpg" WIDTH=150 HEIGHT=200 '
                'BORDER=0></A>')
    checks.equal("the drop's snippets reach the clipboard exactly",
                 wine.clipboard_becomes(expected, 5), expected)
    state = program.refresh()
    checks.equal("the list holds the pictures' paths", state.items, [files[0], files[2]])
    dpi = program.dpi()
    checks.equal("the window grows for the preview", state.numbers("outer")[3], px(4052, dpi))
    preview = state.child("Image2")["rect"]
    checks.equal("the preview shows the first picture at its fitted size",
                 preview, (px(240, dpi), px(2160, dpi), px(2000, dpi), px(1500, dpi)))


def check_big_drop(wine, program, checks):
    """A real drop whose pictures are measured while the window goes on with
    its message loop: every picture listed and copied, in drop order."""
    names = [f"p{i:04d}.gif" for i in range(MANY_PICTURES)]
    started = time.monotonic()
    outcome = drag(wine, program, ["--list", r"C:\vimbo\many.txt"])
    checks.equal(f"a real drop of {MANY_PICTURES} pictures copies", outcome,
                 "result drop effect 1")
    expected = "".join(f'\r\n<A HREF="../{n}"><IMG SRC="../{n}" WIDTH=200 HEIGHT=150 BORDER=0></A>'
                       for n in names)
    copied = wine.clipboard_becomes(expected, 20)
    print(f"NOTE the big drop took {time.monotonic() - started:.1f} s from the press to the "
          "clipboard", flush=True)
    checks.check("every picture of the big drop is copied, in drop order", copied == expected,
                 f"{len(copied or '')} of {len(expected)} characters")
    state = program.refresh()
    items = state.items if state else []
    checks.check("every picture of the big drop is listed, in drop order",
                 items == [rf"C:\多数\{n}" for n in names], f"{len(items)} items")


def check_tray(wine, program, checks):
    icons = wait_for("the tray icons", lambda: tray_icon_windows(wine.desktop), 5,
                     last_on_timeout=True)
    if not checks.check("the tray icon sits inside trayer", bool(icons)):
        return None
    icon = icons[0]
    program.click(program.screen_point(twips_point=(900, 1300)), repeat=2)
    wait_for("the window to hide", lambda: not (program.refresh() or program.state).visible, 3,
             last_on_timeout=True)
    checks.check("a double-click on the background hides the window", not program.state.visible)
    program.click(icon)
    wait_for("the window to show", lambda: (program.refresh() or program.state).visible, 3,
             last_on_timeout=True)
    checks.check("a left press on the tray icon shows it again", program.state.visible)

    program.click(program.screen_point(twips_point=(900, 1300)), repeat=2)
    wait_for("the window to hide", lambda: not (program.refresh() or program.state).visible, 3,
             last_on_timeout=True)
    program.click(icon, button=3)
    box = wait_for("the exit question", lambda: wine.window(MESSAGE_TITLE), 5,
                   last_on_timeout=True)
    if checks.check("a right press on the tray icon asks before leaving", box is not None):
        checks.check("the exit question's text", EXIT_TEXT in box.statics, box.statics)
        checks.check("the question leaves the window hidden", not program.refresh().visible)
        xdotool("key", "Escape")
        wait_for("the exit question to close", lambda: wine.window(MESSAGE_TITLE) is None, 5,
                 last_on_timeout=True)
        time.sleep(0.3)
        checks.check("Cancel keeps the program running", program.running())
    return icon


def check_second_copy(wine, program, checks, log):
    if os.path.exists(log):
        os.remove(log)
    second = wine.start(r"C:\vimbo\vimbo-color.exe", r"C:\テスト\other.txt")
    try:
        code = second.wait(20)
    except subprocess.TimeoutExpired:
        second.kill()
        code = None
    checks.equal("a second copy ends at once", code, 0)
    wait_for("the window to show", lambda: (program.refresh() or program.state).visible, 5,
             last_on_timeout=True)
    checks.check("the second copy brings the first one's window back", program.state.visible)
    checks.equal("only one window with the caption", wine.probe("count", CAPTION).stdout.strip(),
                 "1")
    time.sleep(0.3)
    checks.check("the second copy hands nothing to the shell", not os.path.exists(log))


def check_exit(wine, program, checks, icon):
    program.click(icon, button=3)
    if not wait_for("the exit question", lambda: wine.window(MESSAGE_TITLE), 5,
                    last_on_timeout=True):
        checks.check("the exit question comes", False)
        return
    xdotool("key", "Return")
    try:
        code = program.process.wait(10)
    except subprocess.TimeoutExpired:
        code = None
    checks.equal("OK ends the program", code, 0)
    checks.check("the tray icon is removed", wait_for("the tray icon to go",
                                                      lambda: not tray_icon_windows(wine.desktop),
                                                      5, last_on_timeout=True))
    checks.equal("no window is left", wine.probe("count", CAPTION).stdout.strip(), "0")


def check_close_while_measuring(wine, checks):
    """The close box pressed while a drop from a share that hangs is
    measured: the drop is handled, then the program ends and its tray icon
    goes. The share is a FUSE mount made by the Linux build's helper
    (build/bin/vimbo-test-hung-share), seen by Wine on drive Z:."""
    helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "bin",
                          "vimbo-test-hung-share")
    if not os.path.exists(helper):
        print("SKIP the close box during a drop from a share that hangs: the Linux build's "
              f"{helper} is missing", flush=True)
        return
    source = os.path.join(wine.work, "share-source")
    mount = os.path.join(wine.work, "share")
    os.makedirs(source, exist_ok=True)
    os.makedirs(mount, exist_ok=True)
    with open(os.path.join(wine.drive_c, "写真", "a.gif"), "rb") as gif:
        data = gif.read()
    for i in range(40):
        with open(os.path.join(source, f"h{i:02d}.gif"), "wb") as out:
            out.write(data)
    share = subprocess.Popen([helper, source, mount], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE)
    program = None
    try:
        ready = share.stdout.readline().decode().strip()
        if ready != "ready":
            print(f"SKIP the close box during a drop from a share that hangs: {ready}",
                  flush=True)
            return
        program = Program(wine)
        program.click(program.screen_point("cmdMode"))
        wait_for("the list",
                 lambda: (program.refresh() or program.state).child("DropList")["visible"], 5,
                 last_on_timeout=True)
        on_share = ["Z:" + os.path.join(os.path.abspath(mount), f"h{i:02d}.gif").replace("/", "\\")
                    for i in range(40)]
        outcome = drag(wine, program, [r"C:\写真\a.gif", *on_share])
        checks.equal("a drop from a share that hangs is taken", outcome, "result drop effect 1")
        x, y, w, _ = program.refresh().numbers("outer")
        dpi = program.dpi()
        xdotool("mousemove", x + w - px(150, dpi) - 2, y + px(150, dpi) + 2)
        xdotool("click", 1)
        try:
            code = program.process.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        checks.equal("the close box pressed meanwhile ends the program once the drop is handled",
                     code, 0)
        checks.check("its tray icon is removed",
                     wait_for("the tray icon to go", lambda: not tray_icon_windows(wine.desktop), 5,
                              last_on_timeout=True))
    finally:
        if program and program.running():
            program.process.kill()
        share.stdin.close()
        share.wait(10)


def run_value_box_test(wine, dpi):
    """The in-process test of the value boxes' text extents, at the
    resolution the prefix has now."""
    program = "Z:" + os.path.abspath(os.path.join(wine.bin_dir, "win32_tests.exe")).replace("/", "\\")
    wine.env["VIMBO_TEST_DPI"] = str(dpi)
    try:
        result = wine.run(program, "--gtest_filter=FormWindowTest.TheWidestValueFitsEveryValueBox",
                          timeout=60)
    finally:
        del wine.env["VIMBO_TEST_DPI"]
    return result.returncode == 0 and "[  PASSED  ] 1 test" in result.stdout, result.stdout[-1500:]


def check_other_resolutions(wine, checks):
    """Twips at the window's resolution, and the widest value whole in every
    value box, at other resolutions (96 dots per inch is the prefix's own,
    at which every unit test ran)."""
    for dpi in (120, 144, 192):
        # Right after the exit checks the ended session's server may still
        # be going down.
        wine.write_registry("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                            "REG_DWORD", "/d", str(dpi), "/f")
        wine.settle()
        wine.run("cmd", "/c", "exit", check=True)
        checks.check(f"'255' fits every value box at {dpi} dots per inch",
                     *run_value_box_test(wine, dpi))
        program = Program(wine)
        if checks.check(f"the program starts at {dpi} dots per inch", program.state is not None):
            checks.equal("the window's resolution", program.dpi(), dpi)
            checks.equal(f"client area 2520 by 2040 twips at {dpi} dots per inch",
                         program.state.numbers("client")[2:], [px(2520, dpi), px(2040, dpi)])
            checks.equal(f"slider place in twips at {dpi} dots per inch",
                         program.state.child("R_HScroll")["rect"],
                         (px(360, dpi), 0, px(1692, dpi), px(252, dpi)))
        program.process.kill()
        program.process.wait()


def main():
    # Ended from outside: still take the desktop and Wine down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bin_dir, work = map(os.path.abspath, sys.argv[1:])
    checks = Checks()
    began = time.monotonic()
    wine = setup(work, bin_dir)
    desktop = start_desktop(bin_dir)
    wine.env["DISPLAY"] = desktop.display
    wine.desktop = desktop
    try:
        # Wine's background services first, so that none of them holds a
        # test's output pipe.
        wine.run("cmd", "/c", "exit", check=True)
        read_control_ids(wine)
        run_unit_tests(wine, checks)
        # A fresh Wine session for the program: the tests' windows, tray
        # icons and clipboard owners are gone with their processes, but
        # Wine's desktop process keeps state of them.
        subprocess.run(["wineserver", "-k"], env=wine.env)
        subprocess.run(["wineserver", "-w"], env=wine.env)
        wine.run("cmd", "/c", "exit", check=True)

        check_resources(wine, checks)
        log = os.path.join(wine.drive_c, "vimbo", "opened.log")
        wine.hold_clipboard("marker before")
        program = Program(wine, r"C:\テスト\メモ.txt")
        if check_start(wine, program, checks, "marker before"):
            check_command_line(wine, checks, log)
            check_slider_keys(wine, program, checks)
            check_slider_clicks(wine, program, checks)
            check_menu(wine, program, checks)
            check_drop(wine, program, checks)
            check_big_drop(wine, program, checks)
            icon = check_tray(wine, program, checks)
            check_second_copy(wine, program, checks, log)
            if icon:
                check_exit(wine, program, checks, icon)
                check_close_while_measuring(wine, checks)
        if program.running():
            program.process.kill()
        check_other_resolutions(wine, checks)
    finally:
        for holder in wine.holders:
            if holder.poll() is None:
                holder.kill()
        subprocess.run(["wineserver", "-k"], env=wine.env)
        desktop.close()
    print(f"Wine checks took {time.monotonic() - began:.0f} s", end="")
    if os.environ.get("VIMBO_WIN32_STARTED"):
        print(f", {time.time() - float(os.environ['VIMBO_WIN32_STARTED']):.0f} s with the build",
              end="")
    print()
    sys.exit(checks.summary())


if __name__ == "__main__":
    main()
