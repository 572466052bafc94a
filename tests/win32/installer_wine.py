"""The Windows installer and the portable zip, under Wine.

In a fresh Wine prefix on a private X desktop (the machinery of
e2e_wine.py): a silent install (/S) for the current user, then the
installed program starts from its folder and copies a colour, the
Start-menu shortcut and the uninstall entry are there, a silent uninstall
removes the files, the shortcut and the entry and keeps the user's
settings, and an uninstall with /REMOVESETTINGS removes those too. The zip
holds the program and its licence in one folder.

Usage (from tests/): python3 -m win32.installer_wine DIST_DIR BIN_DIR WORK_DIR
(BIN_DIR: the cross build's programs, for the test's probe; the build's
version is the one the uninstall entry must show.) Prints one line
per check and ends with "N passed, N failed"; exits 1 when anything failed.
"""

import glob
import hashlib
import os
import re
import signal
import subprocess
import sys
import zipfile

from harness.checks import Checks, wait_for
from win32 import e2e_wine

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VimboColor"
SETTINGS_KEY = e2e_wine.SETTINGS_KEY


class InstalledProgram(e2e_wine.Program):
    """The program started from where the installer put it."""

    def __init__(self, wine, exe):
        self.wine = wine
        self.process = wine.start(exe)
        self.state = wait_for("the window", lambda: self._shown_state(), timeout=20, interval=0.05,
                              last_on_timeout=True)


def user_folder(wine):
    users = [u for u in os.listdir(os.path.join(wine.drive_c, "users"))
             if u not in ("Public", "public")]
    return os.path.join(wine.drive_c, "users", users[0])


def registry_values(wine, key):
    r = wine.run("reg", "query", key)
    if r.returncode != 0:
        return None
    return dict((m.group(1), m.group(3).strip()) for m in
                re.finditer(r"^\s+(\S+)\s+(REG_\w+)\s*(.*)$", r.stdout, re.MULTILINE))


def settle(wine):
    """Waits for every Windows process of the prefix to end: the uninstaller
    runs on from a copy of itself after the one started has ended."""
    subprocess.run(["wineserver", "-w"], env=wine.env, timeout=60)


def check_zip(checks, path, exe):
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        folder = os.path.basename(path)[:-len(".zip")]
        checks.equal("the zip holds the program and its licence in one folder", names,
                     [folder + "/LICENSE.txt", folder + "/vimbo-color.exe"])
        with open(exe, "rb") as f:
            built = hashlib.sha256(f.read()).hexdigest()
        inside = hashlib.sha256(z.read(folder + "/vimbo-color.exe")).hexdigest()
        checks.equal("the zip's program is the built one", inside, built)
        checks.check("the licence reads with Windows line breaks",
                     b"MIT License\r\n" in z.read(folder + "/LICENSE.txt"))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    dist, bin_dir, work = map(os.path.abspath, sys.argv[1:])
    setups = glob.glob(os.path.join(dist, "vimbo-color-*-setup.exe"))
    zips = glob.glob(os.path.join(dist, "vimbo-color-*-win64.zip"))
    if len(setups) != 1 or len(zips) != 1:
        sys.exit("installer_wine.py: no single installer and zip in " + dist)
    checks = Checks()
    check_zip(checks, zips[0], os.path.join(bin_dir, "vimbo-color.exe"))

    os.makedirs(work, exist_ok=True)
    wine = e2e_wine.setup(work, bin_dir)
    desktop = e2e_wine.start_desktop(bin_dir)
    wine.desktop = desktop
    wine.env["DISPLAY"] = desktop.display
    setup = "Z:" + setups[0].replace("/", "\\")
    try:
        wine.run("cmd", "/c", "exit", check=True)
        e2e_wine.read_control_ids(wine)
        r = wine.run(setup, "/S", timeout=120)
        settle(wine)
        checks.equal("the silent install ends well", r.returncode, 0)
        home = user_folder(wine)
        folder = os.path.join(home, "AppData", "Local", "Programs", "Vimbo Color")
        checks.check("the program is in the user's programs folder",
                     os.path.isfile(os.path.join(folder, "vimbo-color.exe"))
                     and os.path.isfile(os.path.join(folder, "uninstall.exe")), folder)
        shortcut = os.path.join(home, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                "Programs", "Vimbo Color.lnk")
        checks.check("the Start-menu shortcut is there", os.path.isfile(shortcut), shortcut)
        entry = registry_values(wine, UNINSTALL_KEY) or {}
        checks.equal("the uninstall entry", {k: entry.get(k) for k in (
            "DisplayName", "DisplayVersion", "Publisher", "NoModify")},
                     {"DisplayName": "Vimbo Color", "DisplayVersion": wine.identity.version,
                      "Publisher": "Vimbo", "NoModify": "0x1"})
        uninstaller = entry.get("UninstallString", "").strip('"')
        checks.check("it names the uninstaller", uninstaller.lower().endswith(
            r"\vimbo color\uninstall.exe"), entry)
        checks.check("nothing was written outside the user's part of the registry",
                     registry_values(wine, r"HKLM\Software\Microsoft\Windows\CurrentVersion"
                                           r"\Uninstall\VimboColor") is None)

        installed_exe = "C:\\" + "\\".join(
            os.path.relpath(os.path.join(folder, "vimbo-color.exe"), wine.drive_c).split("/"))
        program = InstalledProgram(wine, installed_exe)
        if checks.check("the installed program starts", program.state is not None):
            # A first press on the background brings the window forward; the
            # window manager may take it for itself.
            for _ in range(3):
                program.click(program.screen_point(twips_point=(900, 1300)))
                if wait_for("the window to be active",
                            lambda: program.refresh().values.get("active") == "1", 1,
                            last_on_timeout=True):
                    break
            _, _, width, height = program.state.child("R_HScroll")["rect"]
            program.click(program.screen_point("R_HScroll", dx=width // 2 - height // 2 - 2))
            checks.equal("it copies a colour", wine.clipboard_becomes('"#818080"'),
                         '"#818080"')
            # The user's own choice, as the options menu stores it.
            wine.run("reg", "add", SETTINGS_KEY, "/v", "ColorMode", "/t", "REG_SZ", "/d", "2",
                     "/f", check=True)
        # The program lives in the tray: installing over it and uninstalling
        # it while it runs close it first.
        r = wine.run(setup, "/S", timeout=120)
        checks.check("installing over the running program ends it and succeeds",
                     r.returncode == 0 and wait_for("the program to end",
                                                    lambda: not program.running(), 10,
                                                    last_on_timeout=True)
                     and os.path.isfile(os.path.join(folder, "vimbo-color.exe")))
        if program.running():
            program.process.kill()
        settle(wine)
        program = InstalledProgram(wine, installed_exe)
        checks.check("the updated program starts", program.state is not None)

        r = wine.run(uninstaller, "/S", timeout=120)
        checks.check("uninstalling ends the running program",
                     wait_for("the program to end", lambda: not program.running(), 10,
                              last_on_timeout=True))
        if program.running():
            program.process.kill()
        settle(wine)
        checks.check("the silent uninstall removes the files",
                     r.returncode == 0 and not os.path.exists(folder), os.listdir(folder)
                     if os.path.isdir(folder) else "")
        checks.check("and the shortcut", not os.path.exists(shortcut))
        checks.equal("and the uninstall entry", registry_values(wine, UNINSTALL_KEY), None)
        checks.equal("the user's settings stay", wine.setting("ColorMode"), ("REG_SZ", "2"))

        # Asked for, the settings go too.
        wine.run(setup, "/S", timeout=120)
        settle(wine)
        wine.run(uninstaller, "/S", "/REMOVESETTINGS", timeout=120)
        settle(wine)
        checks.check("/REMOVESETTINGS removes the settings as well",
                     registry_values(wine, SETTINGS_KEY) is None and not os.path.exists(folder))
    finally:
        subprocess.run(["wineserver", "-k"], env=wine.env)
        desktop.close()
    sys.exit(checks.summary())


if __name__ == "__main__":
    main()
