"""The Debian package as a user and a distribution get it.

Checks the built package with lintian (no error; the warnings are printed),
its metainfo with appstreamcli, its desktop file with desktop-file-validate
and its manuals with man; then installs it on this machine with apt-get,
runs the installed /usr/bin/vimbo-color on a private X desktop (window up,
one slider commit on the clipboard, a screenshot for the metainfo) and
/usr/bin/vimbo-tags on a picture, removes the package and checks that
nothing of it is left but the user's settings.

Usage (from tests/): python3 -m package.deb_test DIST_DIR BUILD_DIR
(BUILD_DIR: the build the package was made in, whose version it carries.)
Needs root (or sudo) for apt-get. Prints one line per check and ends with
"N passed, N failed"; exits 1 when anything failed.
"""

import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from harness import vimbo, xdesk
from harness.build import Identity
from harness.checks import Checks, wait_for
from harness.desktop_entry import entry_value, exec_argv

PACKAGE = "vimbo-color"


def run(*argv, env=None, input=None, check=False):
    return subprocess.run(argv, env=env, input=input, capture_output=True, check=check)


def as_root():
    return [] if os.geteuid() == 0 else ["sudo"]


def apt(*args):
    return run(*as_root(), "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-q", "-y",
               "-o", "DPkg::Lock::Timeout=900", *args)


def installed():
    r = run("dpkg-query", "-W", "-f=${Status}", PACKAGE)
    return r.returncode == 0 and b"install ok installed" in r.stdout


def static_checks(checks, deb, ddeb, tmp, version):
    # Lintian's errors fail; its warnings are shown (docs/packaging.md lists the
    # ones kept and why).
    for package in filter(None, [deb, ddeb]):
        r = run("lintian", package)
        lines = r.stdout.decode(errors="replace").splitlines()
        errors = [ln for ln in lines if ln.startswith("E:")]
        for ln in lines:
            if ln.startswith("W:"):
                print("  lintian:", ln, flush=True)
        checks.check("lintian finds no error in %s" % os.path.basename(package),
                     not errors and r.returncode == 0 and not r.stderr.replace(
                         b"running with root privileges is not recommended!", b"").strip(),
                     "\n".join(errors) or r.stderr.decode(errors="replace"))

    tree = os.path.join(tmp, "tree")
    run("dpkg-deb", "-x", deb, tree, check=True)
    metainfo = glob.glob(os.path.join(tree, "usr/share/metainfo/*.metainfo.xml"))
    r = run("appstreamcli", "validate", "--no-net", "--pedantic", *metainfo)
    checks.check("appstreamcli validates the metainfo", len(metainfo) == 1 and r.returncode == 0,
                 r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace"))
    with open(metainfo[0], encoding="utf-8") as f:
        text = f.read()
    packaged = run("dpkg-deb", "-f", deb, "Version").stdout.decode().strip()
    checks.check("the package and its metainfo carry the version " + version,
                 packaged == version and '<release version="%s"' % version in text, packaged)
    desktop = os.path.join(tree, "usr/share/applications/vimbo-color.desktop")
    r = run("desktop-file-validate", desktop)
    checks.check("desktop-file-validate passes the desktop file",
                 r.returncode == 0 and not r.stdout.strip(), r.stdout.decode(errors="replace"))
    with open(desktop, encoding="utf-8") as f:
        entry = f.read()
    checks.check("the desktop file has keywords and one main category",
                 "\nKeywords=" in entry and "\nCategories=Development;WebDevelopment;\n" in entry)
    action = entry.partition("\n[Desktop Action pick-colour]\n")[2].partition("\n[")[0]
    checks.check("the launcher's action picks a colour onto the clipboard, named in both "
                 "languages",
                 "\nActions=pick-colour;\n" in entry and action.splitlines() == [
                     "Name=Pick a colour", "Name[ja]=色を拾う", "Exec=vimbo-tags --pick --copy"],
                 action)
    tags_entry = os.path.join(tree, "usr/share/applications/vimbo-color-tags.desktop")
    r = run("desktop-file-validate", tags_entry)
    checks.check("desktop-file-validate passes the Open with entry",
                 r.returncode == 0 and not r.stdout.strip(), r.stdout.decode(errors="replace"))
    checks.check("the Open with entry stays out of the menus and runs vimbo-tags on the files",
                 os.path.isfile(tags_entry) and entry_value(tags_entry, "NoDisplay") == "true"
                 and exec_argv(entry_value(tags_entry, "Exec"), ["/x.png"])
                 == ["vimbo-tags", "--html5", "--copy", "--", "/x.png"])

    for page in ("vimbo-color.1.gz", "vimbo-tags.1.gz"):
        path = os.path.join(tree, "usr/share/man/man1", page)
        r = run("man", "--warnings", "-E", "UTF-8", "-l", path,
                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        text = r.stdout.decode(errors="replace")
        checks.check("man shows %s without warnings" % page,
                     r.returncode == 0 and not r.stderr and version in text and "EXIT STATUS" in text,
                     r.stderr.decode(errors="replace"))

    # The debug symbols belong to the programs that the package holds.
    if checks.check("a package of debug symbols is built", ddeb is not None):
        symbols = os.path.join(tmp, "symbols")
        run("dpkg-deb", "-x", ddeb, symbols, check=True)
        for program in ("vimbo-color", "vimbo-tags"):
            binary = os.path.join(tree, "usr/bin", program)
            notes = run("readelf", "-n", binary).stdout.decode()
            build_id = notes.split("Build ID: ")[1].split()[0] if "Build ID: " in notes else ""
            debug = os.path.join(symbols, "usr/lib/debug/.build-id", build_id[:2],
                                 build_id[2:] + ".debug")
            sections = run("readelf", "-S", binary).stdout.decode()
            checks.check("%s is stripped and its symbols are in the debug package" % program,
                         bool(build_id) and os.path.isfile(debug) and ".debug_info" not in sections
                         and ".symtab" not in sections, build_id)


def desktop_checks(checks, dist, version):
    desk = xdesk.Desktop("deb", "/usr")
    try:
        desk.start()
        settings = os.path.join(desk.config, "Vimbo", "Vimbo.ini")
        program = vimbo.Vimbo(desk).wait_ready()
        checks.check("the installed vimbo-color shows its window and tray icon", program.visible())
        program.click(program.slider_point("R", "right"))
        checks.equal("a slider commit puts the code on the clipboard",
                     desk.wait_clipboard(b'"#818080"'), b'"#818080"')
        shot = os.path.join(dist, "vimbo-color-screenshot.png")
        r = run("import", "-window", str(program.win), shot, env=desk.env)
        checks.check("the screenshot for the metainfo is made", r.returncode == 0
                     and os.path.getsize(shot) > 0, r.stderr.decode(errors="replace"))
        # The user's own choice, stored as the program stores it.
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            f.write("[VimboColor]\nColorMode=2\nIMGMode=0\n")

        picture = os.path.join(desk.tmp, "my pic.gif")
        run("convert", "-size", "640x480", "xc:#3060c0", picture, check=True)
        r = run("/usr/bin/vimbo-tags", picture, env=desk.env)
        checks.equal("the installed vimbo-tags gives a picture's snippet", r.stdout,
                     b'\r\n<A HREF="my pic.gif"><IMG SRC="my pic.gif" WIDTH=200 HEIGHT=150 '
                     b'BORDER=0></A>')
        r = run("/usr/bin/vimbo-tags", "--code", "10", "128", "128", env=desk.env)
        checks.equal("the installed vimbo-tags reads the user's settings", r.stdout,
                     b'bgcolor="#0A8080"')
        # A colour from the screen: the root window's, clicked where nothing
        # covers it, wrapped as the user's ColorMode says.
        run("xsetroot", "-solid", "#3060c0", env=desk.env, check=True)
        spot = (4, 760)
        wait_for("the background at the spot", lambda: desk.x.grab(*spot, 1, 1).px(0, 0)
                 == (0x30, 0x60, 0xC0), 10)
        log = os.path.join(desk.tmp, "pick.err")
        with open(log, "wb") as err:
            picker = desk.spawn(["/usr/bin/vimbo-tags", "--pick"], stdout=subprocess.PIPE,
                                stderr=err)
        wait_for("the picker's grab", lambda: b"Esc" in open(log, "rb").read()
                 or picker.poll() is not None, 10)
        desk.xdotool("mousemove", *spot, "click", 1)
        out = picker.stdout.read()
        checks.equal("the installed vimbo-tags picks a colour from the screen",
                     (picker.wait(10), out), (0, b'bgcolor="#3060C0"'))
        # The installed vimbo-tags finds its installed portal helper: without
        # a session bus the helper itself answers.
        r = run("/usr/bin/vimbo-tags", "--pick",
                env=dict(desk.env, WAYLAND_DISPLAY="wayland-none",
                         DBUS_SESSION_BUS_ADDRESS="disabled:"))
        checks.check("in a Wayland session vimbo-tags --pick asks the installed portal helper",
                     r.returncode == 1 and b"session bus" in r.stderr,
                     r.stderr.decode(errors="replace"))
        # The launcher's action, as the desktop runs it: the pick lands on the
        # clipboard in the user's ColorMode wrapping.
        with open("/usr/share/applications/vimbo-color.desktop", encoding="utf-8") as f:
            action = f.read().partition("[Desktop Action pick-colour]")[2]
        command = [line[5:] for line in action.splitlines() if line.startswith("Exec=")]
        with open(log, "wb") as err:
            picker = desk.spawn(shlex.split(command[0] if command else "false"),
                                stdout=subprocess.PIPE, stderr=err)
        wait_for("the action's grab", lambda: b"Esc" in open(log, "rb").read()
                 or picker.poll() is not None, 10)
        desk.xdotool("mousemove", *spot, "click", 1)
        out = picker.stdout.read()
        checks.equal("the launcher's Pick a colour puts the colour on the clipboard",
                     (picker.wait(10), out, desk.wait_clipboard(b'bgcolor="#3060C0"')),
                     (0, b"", b'bgcolor="#3060C0"'))
        entry = "/usr/share/applications/vimbo-color-tags.desktop"
        argv = exec_argv(entry_value(entry, "Exec"), [picture])
        r = run(*argv, env=desk.env)
        checks.equal("Open with > Vimbo Color tags puts the picture's tag on the clipboard",
                     (r.returncode, r.stdout, desk.clipboard()),
                     (0, b"", ('<img src="%s" width="640" height="480" alt="">\n'
                               % picture).encode()))
        checks.equal("vimbo-tags --version", run("/usr/bin/vimbo-tags", "--version").stdout,
                     ("vimbo-tags %s\n" % version).encode())
        checks.check("man finds the manuals", run("man", "-w", "vimbo-tags").returncode == 0
                     and run("man", "-w", "vimbo-color").returncode == 0)

        program.close_box()
        program.wait_exit(10)
        # The clipboard keeper it handed the last copy to is ours to end.
        for pid, _ in desk.processes():
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        wait_for("the programs to end", lambda: not desk.processes(), 10)
        return settings, desk
    except Exception:
        desk.close()
        raise


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dist = os.path.abspath(sys.argv[1])
    version = Identity(os.path.abspath(sys.argv[2])).version
    debs = glob.glob(os.path.join(dist, PACKAGE + "_*_amd64.deb"))
    ddebs = glob.glob(os.path.join(dist, PACKAGE + "-dbgsym_*_amd64.ddeb"))
    if len(debs) != 1:
        sys.exit("deb_test.py: no single %s package in %s" % (PACKAGE, dist))
    deb, ddeb = debs[0], (ddebs[0] if ddebs else None)
    checks = Checks()
    tmp = tempfile.mkdtemp(prefix="vimbo-deb-")
    try:
        static_checks(checks, deb, ddeb, tmp, version)
        if installed():
            # Never take away a copy that the user installed.
            print("SKIP installing: %s is already installed on this machine" % PACKAGE)
        else:
            r = apt("install", deb)
            if checks.check("apt-get installs the package", r.returncode == 0 and installed(),
                            r.stderr.decode(errors="replace")[-2000:]):
                files = [p for p in run("dpkg-query", "-L", PACKAGE).stdout.decode().splitlines()
                         if p.startswith("/") and os.path.isfile(p)]
                checks.check("both programs are in /usr/bin",
                             {"/usr/bin/vimbo-color", "/usr/bin/vimbo-tags"} <= set(files), files)
                desk = None
                try:
                    settings, desk = desktop_checks(checks, dist, version)
                finally:
                    r = apt("remove", PACKAGE)
                    checks.check("apt-get removes the package", r.returncode == 0
                                 and not installed(), r.stderr.decode(errors="replace")[-2000:])
                # Its files, and the one folder that is its alone.
                left = [p for p in files + ["/usr/share/doc/vimbo-color", "/usr/libexec/vimbo"]
                        if os.path.lexists(p)]
                checks.equal("nothing of the package is left", left, [])
                status = run("dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE)
                checks.check("dpkg keeps no record of it", status.returncode != 0
                             or status.stdout in (b"not-installed", b""), status.stdout)
                if desk:
                    with open(settings) as f:
                        checks.check("the user's settings stay", "ColorMode=2" in f.read())
                    running = [argv for _, argv in desk.processes()]
                    checks.equal("no process of it runs", running, [])
                    desk.close()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(checks.summary())


if __name__ == "__main__":
    main()
