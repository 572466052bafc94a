"""The program under test as a user meets it on a desktop, and the texts it
is expected to produce, worked out independently of the program."""

import math
import os
import shutil
import struct
import subprocess
import time

from harness import xdesk
from harness.checks import Timeout, wait_for

# The main window's caption, and the title of the program's message boxes.
CAPTION = "Vimbo Color for Windows95"
MESSAGE_TITLE = "ヴィンボ/Vimbo"
# The exit question's text.
EXIT_TEXT = "ヴィンボ/Vimbo\u3000 ぬり～ぃ\u3000を終了します。"


def version_box_text(version):
    """The version box's text for the build's version."""
    return "ヴィンボぬり～ぃ\u3000for Windows95 Version " + version

TWIPS_PER_PIXEL = 15

# Places and sizes of the window's controls in twips (left, top, width,
# height), relative to the client area.
CONTROLS = {
    "cmdMode": (2208, 1536, 300, 300),
    "DropList": (120, 0, 2292, 1104),
    "TXTGreen": (2040, 360, 372, 264),
    "TXTBlue": (2040, 720, 372, 264),
    "TXTRed": (2040, 0, 372, 264),
    "G_HScroll": (360, 360, 1692, 252),
    "B_HScroll": (360, 720, 1692, 252),
    "R_HScroll": (360, 0, 1692, 252),
    "Label3": (120, 1560, 1212, 252),
    "Image2": (240, 2160, 1092, 612),
    "Label2": (0, 1824, 2604, 204),
    "lbl_G": (120, 360, 252, 372),
    "lbl_B": (120, 720, 252, 372),
    "lbl_R": (120, 0, 252, 372),
    "Label1": (1320, 1560, 1212, 252),
}
CLIENT_AT_START = (2520, 2040)
# Points covered by nothing but the colour field: the window's background.
BACKGROUND = [(1500, 1300), (60, 1300), (2470, 400), (60, 100), (1000, 1200)]
SLIDERS = {"R": "R_HScroll", "G": "G_HScroll", "B": "B_HScroll"}

# ---------------------------------------------------------------------------
# Expected texts

COLOR_FORMS = {"0": '"{}"', "1": 'color="{}"', "2": 'bgcolor="{}"', "3": '<font color="{}">'}
IMAGE_PREFIX = {"0": "", "1": "ﾃﾞｨﾚｸﾄﾘ名/", "2": "../", "3": "../ﾃﾞｨﾚｸﾄﾘ名/"}


def color_code(rgb):
    return "#%02X%02X%02X" % tuple(rgb)


def color_copy(mode, rgb):
    """The clipboard after a colour copy with ColorMode mode."""
    return COLOR_FORMS[mode].format(color_code(rgb)).encode()


def _f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


# The fitted sizes (twips, single precision as the program works) of the
# pictures the checks use, by their size in pixels: written out, not
# computed, so that a fault in the fit rule cannot hide in its own copy.
FITTED = {
    (640, 480): (200.0, 150.0),
    (480, 640): (150.0, 200.0),
    # 1500 x 600 twips: the ratio 200 / 1500 rounds up in single precision.
    (100, 40): (200.00001525878906, 80.00000762939453),
    (16, 12): (200.0, 150.0),
    (4000, 3000): (200.0, 150.0),
    (60000, 60000): (200.0, 200.0),
}


def fit(width_px, height_px):
    """Fitted size of a picture the checks use, in twips."""
    return FITTED[(width_px, height_px)]


def number_text(v):
    n = math.floor(v + 0.5)
    return "" if n == 0 else str(n)


def side_text(v):
    """A fitted side in the snippet: a side too thin to round to 1 is written 1."""
    return number_text(v) or "1"


def attribute_name(name):
    """The file name in HREF and SRC: the characters that would break the address
    or start a character reference, and the backslash, an ordinary character of
    a Linux name, as their URL escapes (control characters above 127 as their
    UTF-8 bytes)."""
    out = []
    for ch in name:
        o = ord(ch)
        if ch in '"#?%&\\' or o < 0x20 or o == 0x7F or 0x80 <= o <= 0x9F:
            out.append("".join("%%%02X" % b for b in ch.encode()))
        else:
            out.append(ch)
    return "".join(out)


def snippet(mode, name, width_px, height_px):
    fw, fh = fit(width_px, height_px)
    ref = IMAGE_PREFIX[mode] + attribute_name(name)
    return '<A HREF="%s"><IMG SRC="%s" WIDTH=%s HEIGHT=%s BORDER=0></A>' % (
        ref, ref, side_text(fw), side_text(fh))


def drop_copy(mode, pictures):
    """Clipboard after a drop: pictures is a list of (file name, width px, height px)."""
    return "".join("\r\n" + snippet(mode, *p) for p in pictures).encode()


def preview_height_twips(width_px, height_px):
    """The window's outer height while the picture is previewed."""
    return _f32(2052 + 10 * fit(width_px, height_px)[1] + 500)


def preview_box(width_px, height_px):
    """The preview's place in the client area, in pixels: (x0, y0, x1, y1)."""
    fw, fh = fit(width_px, height_px)
    left, top = 240 / TWIPS_PER_PIXEL, 2160 / TWIPS_PER_PIXEL
    return (left, top, left + 10 * fw / TWIPS_PER_PIXEL, top + 10 * fh / TWIPS_PER_PIXEL)


# ---------------------------------------------------------------------------
# The running program


class Vimbo:
    """One started copy of vimbo-color on a Desktop."""

    count = 0

    def __init__(self, desk, args=(), cwd=None, env=None):
        Vimbo.count += 1
        self.d, self.x = desk, desk.x
        self.err_path = os.path.join(desk.tmp, "vimbo-color-%d.stderr" % Vimbo.count)
        self._err = open(self.err_path, "wb")
        self.p = desk.spawn([os.path.join(desk.bin, "vimbo-color"), *args], stderr=self._err,
                            cwd=cwd, env=env)
        self.win = None
        self.icon = None

    # -- start and end

    def find_window(self):
        for w in self.x.clients():
            if self.x.pid(w) == self.p.pid and self.x.name(w) == CAPTION:
                return w
        return None

    def wait_ready(self, timeout=20.0, tray=True):
        """Waits until the window shows and, the last step of start-up, its tray icon is in."""
        try:
            self.win = wait_for(
                "the window of vimbo-color (pid %d)" % self.p.pid,
                lambda: self.p.poll() is None and (w := self.find_window()) and self.x.viewable(w)
                and w, timeout)
        except Timeout as e:
            raise Timeout("%s; exit status %r; its standard error: %r%s" % (
                e, self.p.poll(), self.stderr()[-2000:], self.where())) from None
        if tray:
            self.icon = wait_for("its tray icon", self.find_icon, timeout)
        self.wait_settled()
        return self

    def where(self):
        """Where a running program waits, for the report of a start that hangs."""
        if self.p.poll() is not None:
            return ""
        out = []
        for tid in sorted(os.listdir("/proc/%d/task" % self.p.pid)):
            try:
                with open("/proc/%d/task/%s/wchan" % (self.p.pid, tid)) as f:
                    wchan = f.read().strip()
                with open("/proc/%d/task/%s/comm" % (self.p.pid, tid)) as f:
                    comm = f.read().strip()
            except OSError:
                continue
            out.append("%s:%s" % (comm, wchan))
        text = "; its threads wait in: " + ", ".join(out)
        if shutil.which("gdb"):
            try:
                r = subprocess.run(["gdb", "-p", str(self.p.pid), "-batch", "-ex",
                                    "thread apply all bt 12"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   timeout=30)
                frames = [ln for ln in r.stdout.decode("utf-8", "replace").splitlines()
                          if ln.startswith(("#", "Thread"))]
                text += "\n" + "\n".join(frames[:60])
            except (OSError, subprocess.TimeoutExpired):
                pass
        return text

    def find_icon(self):
        cls = self.x.wm_class(self.win)
        icons = [i for i in self.d.tray_icons() if self.x.wm_class(i) == cls]
        return icons[0] if len(icons) == 1 else None

    def wait_settled(self):
        """Waits until the window manager has framed the window at its final place."""
        wait_for("the window's frame",
                       lambda: self.x.prop(self.win, "_NET_FRAME_EXTENTS") and self.geometry())

    def alive(self):
        return self.p.poll() is None

    def wait_exit(self, timeout=5.0):
        try:
            return self.p.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("vimbo-color (pid %d) still runs after %.0f s (window %s, "
                                "active window %s)" % (
                                    self.p.pid, timeout,
                                    "never found" if self.win is None else
                                    "shown" if self.visible() else "not shown",
                                    "it" if self.win is not None and self.x.prop_value(
                                        self.x.root, "_NET_ACTIVE_WINDOW") == [self.win]
                                    else "another"))

    def stderr(self):
        self._err.flush()
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def close_button(self):
        """The close box of the window's frame: openbox's title bar ends with it."""
        client_y = self.geometry()[1]
        boxes = []
        for w in self.x.descendants(self.x.frame(self.win)):
            g = self.x.geometry(w)
            if g and g[2] == g[3] and 6 <= g[2] <= 24 and g[1] + g[3] <= client_y \
                    and self.x.viewable(w):
                boxes.append(g)
        if not boxes:
            raise AssertionError("no buttons in the window's title bar")
        return max(boxes)

    def close_box(self):
        """A click on the close box in the window's title bar."""
        x, y, w, h = self.close_button()
        self.d.click(x + w // 2, y + h // 2)

    # -- where things are

    def geometry(self):
        return self.x.geometry(self.win)

    def outer_height(self):
        g = self.x.geometry(self.x.frame(self.win))
        return g[3] if g else None

    def visible(self):
        return self.x.viewable(self.win)

    def at(self, tx, ty):
        """Screen point of a client-area point given in twips."""
        gx, gy, _, _ = self.geometry()
        return (gx + int(tx / TWIPS_PER_PIXEL), gy + int(ty / TWIPS_PER_PIXEL))

    def centre(self, control, dx=0, dy=0):
        left, top, w, h = CONTROLS[control]
        return self.at(left + w / 2 + dx, top + h / 2 + dy)

    def slider_point(self, component, where):
        """A point on a slider: the left or right arrow, or the trough right of the thumb."""
        left, top, w, h = CONTROLS[SLIDERS[component]]
        y = top + h / 2
        # The value boxes lie over the slider's last twelve twips.
        right = min(left + w, CONTROLS["TXTRed"][0])
        x = {"left": left + h / 2, "right": right - h / 2, "trough": left + w * 0.78,
             "thumb": left + w / 2}[where]
        return self.at(x, y)

    def grab(self):
        """The client area as the user sees it."""
        return self.x.grab(*self.geometry())

    def pixel(self, tx, ty, pic=None):
        pic = pic or self.grab()
        return pic.px(int(tx / TWIPS_PER_PIXEL), int(ty / TWIPS_PER_PIXEL))

    # -- input

    def activate(self):
        self.d.xdotool("windowactivate", "--sync", self.win)

    def click(self, point, button=1, repeat=1):
        self.d.click(point[0], point[1], button, repeat)

    def press(self, point, button):
        self.d.xdotool("mousemove", point[0], point[1], "mousedown", button)

    def release(self, button):
        self.d.xdotool("mouseup", button)

    # -- its other windows

    def popups(self):
        """Its open pop-up menus, top first."""
        out = []
        for w in self.x.tree(self.x.root)[1]:
            a = self.x.attrs(w)
            if a and a.override_redirect and a.map_state == xdesk.IS_VIEWABLE \
                    and self.x.pid(w) == self.p.pid \
                    and "_NET_WM_WINDOW_TYPE_TOOLTIP" not in self.x.atom_list(
                        w, "_NET_WM_WINDOW_TYPE"):
                out.append(w)
        return out

    def message_boxes(self):
        return [w for w in self.x.clients() if w != self.win and self.x.pid(w) == self.p.pid
                and self.x.viewable(w)]

    def open_menu(self, point):
        """Right press and release on point; waits for the pop-up menu."""
        self.press(point, 3)
        menu = wait_for("the pop-up menu", self.popups, 3.0)
        self.release(3)
        return menu[0]

    def choose(self, point, *keys):
        """Opens the pop-up menu on point and chooses an item with the keyboard."""
        self.open_menu(point)
        self.d.keys(*keys)

    def tray_press(self, button, hold=None):
        """A press on the tray icon; more than the double-click time after the last one."""
        gap = 0.45 - (time.monotonic() - getattr(self.d, "last_tray_press", 0))
        if gap > 0:
            time.sleep(gap)  # a second press sooner would count as a double click
        x, y, w, h = self.x.geometry(self.icon)
        self.d.xdotool("mousemove", x + w // 2, y + h // 2, "mousedown", button)
        self.d.last_tray_press = time.monotonic()
        if hold:
            hold()
        self.d.xdotool("mouseup", button)


# Keys that reach each command of the pop-up menu from a freshly opened menu.
MENU_KEYS = {
    "mnuMode": ("Down", "Return"),
    "mnuColorHojyoNashi": ("Down", "Down", "Right", "Right", "Return"),
    "mnuCOLORcolor": ("Down", "Down", "Right", "Right", "Down", "Return"),
    "mnuBGCOLOR": ("Down", "Down", "Right", "Right", "Down", "Down", "Return"),
    "mnuFONTcolor": ("Down", "Down", "Right", "Right", "Down", "Down", "Down", "Return"),
    "mnuIMGdouitu": ("Down", "Down", "Right", "Down", "Right", "Return"),
    "mnuIMGdou": ("Down", "Down", "Right", "Down", "Right", "Down", "Return"),
    "mnuIMGup": ("Down", "Down", "Right", "Down", "Right", "Down", "Down", "Return"),
    "mnuIMGdown": ("Down", "Down", "Right", "Down", "Right", "Down", "Down", "Down", "Return"),
    "mnuWebVimboDownload": ("s", "Return"),
    "mnuMail": ("s", "Down", "Return"),
    # Through the access keys: サポートサイト(&S), then バージョン情報(&A).
    "mnuVer": ("s", "a"),
}
COLOR_OPTIONS = {"mnuColorHojyoNashi": 0, "mnuCOLORcolor": 1, "mnuBGCOLOR": 2, "mnuFONTcolor": 3}
IMAGE_OPTIONS = {"mnuIMGdouitu": 0, "mnuIMGdou": 1, "mnuIMGup": 2, "mnuIMGdown": 3}


class OptionMenus:
    """The value each option command stores, which depends on the check marks
    the commands chosen so far left: an unchecked item checks alone and stores
    its number; the checked item again falls back to the plain item and stores
    0; the plain item toggles and always stores 0."""

    def __init__(self):
        self.checked = {"ColorMode": 0, "IMGMode": 0}  # None: no item checked

    def choose(self, key, n):
        earlier = self.checked[key] == n
        if n == 0:
            self.checked[key] = None if earlier else 0
            return "0"
        self.checked[key] = 0 if earlier else n
        return "0" if earlier else str(n)


def read_settings(desk):
    """The settings file as {section: {key: value}}, or None when there is none."""
    path = os.path.join(desk.config, "Vimbo", "Vimbo.ini")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (FileNotFoundError, IsADirectoryError, UnicodeDecodeError):
        return None
    out, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = out.setdefault(line[1:-1], {})
        elif "=" in line and section is not None:
            k, v = line.split("=", 1)
            section[k.strip()] = v.strip()
    return out
