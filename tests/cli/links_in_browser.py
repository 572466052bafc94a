#!/usr/bin/python3
"""The snippets of vimbo-tags, put into a page and opened in headless
Chromium from file://: every link and every image must lead to the picture
file itself, and every image must render at the snippet's WIDTH x HEIGHT.
The same for the --html5 tags (with --link, --base and --srcset), whose
srcset must give a screen of two pixels to a CSS pixel the @2x picture.

Usage: links_in_browser.py VIMBO_TAGS
Exits 77 (skipped) with a message when chromium or ImageMagick's convert is
not installed.
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SKIPPED = 77

# Names a browser could read as something else, and names with blanks,
# kanji, half-width kana and the other characters an address may trip on.
NAMES = [
    "R&copy.jpg",
    "x&amp;y.jpg",
    "&lt;tag&gt;.gif",
    "a&b c.bmp",
    "my pic.gif",
    "two  blanks .bmp",
    "写真.jpg",
    "ﾃﾞｨﾚｸﾄﾘ.gif",
    "a#1.jpg",
    "100%.gif",
    "a%20b.bmp",
    "it's.bmp",
    "$5.jpg",
    "(1).gif",
    'say "hi".jpg',
    "why?.jpg",
    "semi;colon=plus+at@.gif",
]
if os.sep != "\\":
    # On Linux a backslash is an ordinary character of a name.
    NAMES.append("back\\slash.jpg")

PREFIX_DIR = "ﾃﾞｨﾚｸﾄﾘ名"
# Where each mode's page lies so that its prefix leads to the pictures,
# which lie in PREFIX_DIR: the folder names the prefixes hold are made
# for real here.
PAGE_DIRS = {
    "0": PREFIX_DIR,
    "1": ".",
    "2": os.path.join(PREFIX_DIR, "page"),
    "3": "page",
}

# Written into the page: on load, what the browser made of each snippet.
REPORT_SCRIPT = """
<script>
window.addEventListener('load', () => {
  const found = [];
  for (const img of document.images) {
    const link = img.closest('a');
    found.push({src: img.src, href: link ? link.href : null, currentSrc: img.currentSrc,
                width: img.getAttribute('width'), height: img.getAttribute('height'),
                complete: img.complete, naturalWidth: img.naturalWidth,
                naturalHeight: img.naturalHeight,
                clientWidth: img.clientWidth, clientHeight: img.clientHeight});
  }
  const out = document.createElement('pre');
  out.id = 'found';
  out.textContent = JSON.stringify(found);
  document.body.appendChild(out);
});
</script>
"""


def picture_size(index):
    # A size of its own for each picture, so the size a browser decodes
    # tells which file it found.
    return 40 + index, 30 + index % 7


def fitted(width_px, height_px):
    # The pictures are wider than tall and wider than the box: WIDTH is 200.
    height = height_px * 200 / width_px
    assert abs(height - int(height) - 0.5) > 0.01, "a size too near a half"
    return 200, int(height + 0.5)


def make_pictures(folder):
    for index, name in enumerate(NAMES):
        width, height = picture_size(index)
        kind = name.rsplit(".", 1)[1]
        # Made under a plain name, then renamed: convert reads characters
        # of its own in names.
        plain = os.path.join(folder, "plain." + kind)
        subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#336699", plain],
                       check=True)
        os.rename(plain, os.path.join(folder, name))


def chromium_dump(page, profile, scale=1):
    command = ["chromium", "--headless=new", "--disable-gpu", "--allow-file-access-from-files",
               "--virtual-time-budget=5000", f"--user-data-dir={profile}",
               f"--force-device-scale-factor={scale}", "--dump-dom",
               "file://" + urllib.parse.quote(page)]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # the sandbox refuses to run as root
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")
    run = subprocess.run(command, capture_output=True, text=True, timeout=120, env=env)
    if run.returncode != 0:
        raise SystemExit(f"chromium failed ({run.returncode}):\n{run.stderr}")
    found = re.search(r'<pre id="found">(.*?)</pre>', run.stdout, re.S)
    if not found:
        raise SystemExit(f"the page reported nothing:\n{run.stdout}\n{run.stderr}")
    return json.loads(html.unescape(found.group(1)))


def file_path(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "file" or parts.query or parts.fragment:
        return None
    return urllib.parse.unquote(parts.path)


def size_faults(where, image, natural, size, names):
    """What the browser made of one picture otherwise than its tag says: the
    picture decoded at its natural size, the tag's size attributes (named
    names) and the size drawn."""
    faults = []
    width, height = size
    if not image["complete"] or (image["naturalWidth"], image["naturalHeight"]) != natural:
        faults.append(f"{where}: the browser decoded "
                      f"{image['naturalWidth']}x{image['naturalHeight']}, not {natural}")
    if (image["width"], image["height"]) != (str(width), str(height)):
        faults.append(f"{where}: {names[0]}={image['width']} {names[1]}={image['height']}, "
                      f"not {width}x{height}")
    if (image["clientWidth"], image["clientHeight"]) != (width, height):
        faults.append(f"{where}: rendered {image['clientWidth']}x{image['clientHeight']}, "
                      f"not {width}x{height}")
    return faults


def check_mode(tags, root, mode, profile):
    pictures = os.path.join(root, PREFIX_DIR)
    page_dir = os.path.normpath(os.path.join(root, PAGE_DIRS[mode]))
    os.makedirs(page_dir, exist_ok=True)
    # Full paths, as a drop gives them.
    paths = [os.path.join(pictures, name) for name in NAMES]
    run = subprocess.run([tags, "--mode", mode, "--files-from", "-"],
                         input="\n".join(paths).encode(), capture_output=True, timeout=60,
                         env=dict(os.environ, XDG_CONFIG_HOME=root))
    if run.returncode != 0:
        return [f"mode {mode}: vimbo-tags exited {run.returncode}: {run.stderr.decode()}"]
    snippets = run.stdout.decode("utf-8")
    page = os.path.join(page_dir, f"mode{mode}.html")
    with open(page, "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body>')
        out.write(snippets)
        out.write(REPORT_SCRIPT)
        out.write("</body></html>\n")

    found = chromium_dump(page, profile)
    faults = []
    if len(found) != len(NAMES):
        faults.append(f"mode {mode}: {len(found)} images for {len(NAMES)} snippets")
    for index, (name, image) in enumerate(zip(NAMES, found)):
        where = f"mode {mode}, {name!r}"
        path = paths[index]
        for kind in ("href", "src"):
            if file_path(image[kind] or "") != path:
                faults.append(f"{where}: {kind} leads to {image[kind]}, not to {path}")
        natural = picture_size(index)
        faults += size_faults(where, image, natural, fitted(*natural), ("WIDTH", "HEIGHT"))
    return faults


# The --html5 page: the pictures named as given (relative to the folder of
# the run), the addresses relative to the page's folder (--base). A 1x
# picture with its @2x form, in a folder whose name holds a blank and a
# comma (which part the candidates of a srcset), and a @2x picture alone.
HTML5_PAGE_DIR = os.path.join("site", "pages")
DENSE_DIR = "hi dpi, x"
DENSE = [("logo.gif", (61, 23)), ("logo@2x.gif", (122, 46)), ("solo@2x.gif", (81, 41)),
         ("shot.png", (45, 35)), ("webp.webp", (47, 33))]
# Each measured by its content, whatever its name says.
DISGUISED = {"shot.png": "shot.jpg"}


def check_html5(tags, root, profile):
    for name, (width, height) in DENSE:
        os.makedirs(os.path.join(root, DENSE_DIR), exist_ok=True)
        subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#993366",
                        os.path.join(root, DENSE_DIR, name)], check=True)
    with open(os.path.join(root, DENSE_DIR, "drawing.svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="52" height="28">'
                '<rect width="52" height="28" fill="#336699"/></svg>')
    for made, name in DISGUISED.items():
        os.rename(os.path.join(root, DENSE_DIR, made), os.path.join(root, DENSE_DIR, name))
    page_dir = os.path.join(root, HTML5_PAGE_DIR)
    os.makedirs(page_dir, exist_ok=True)
    given = [os.path.join(PREFIX_DIR, name) for name in NAMES]
    given += [os.path.join(DENSE_DIR, name)
              for name in ("logo.gif", "solo@2x.gif", "shot.jpg", "webp.webp", "drawing.svg")]
    run = subprocess.run([tags, "--html5", "--link", "--srcset", "--base", HTML5_PAGE_DIR,
                          "--files-from", "-"], input="\n".join(given).encode(),
                         capture_output=True, timeout=60, cwd=root,
                         env=dict(os.environ, XDG_CONFIG_HOME=root))
    if run.returncode != 0:
        return [f"--html5: vimbo-tags exited {run.returncode}: {run.stderr.decode()}"]
    tags_text = run.stdout.decode("utf-8")
    page = os.path.join(page_dir, "html5.html")
    with open(page, "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body>')
        out.write(tags_text)
        out.write(REPORT_SCRIPT)
        out.write("</body></html>\n")

    # name, its path, the 1x size (what the tag is sized by), and which
    # file a screen of each scale should load.
    expected = []
    for index, name in enumerate(NAMES):
        path = os.path.join(root, PREFIX_DIR, name)
        expected.append((name, path, picture_size(index), {1: path, 2: path}))
    logo = os.path.join(root, DENSE_DIR, "logo.gif")
    logo2 = os.path.join(root, DENSE_DIR, "logo@2x.gif")
    solo = os.path.join(root, DENSE_DIR, "solo@2x.gif")
    expected.append(("logo.gif", logo, (61, 23), {1: logo, 2: logo2}))
    expected.append(("solo@2x.gif", solo, (41, 21), {1: solo, 2: solo}))
    for name, size in (("shot.jpg", (45, 35)), ("webp.webp", (47, 33)), ("drawing.svg", (52, 28))):
        path = os.path.join(root, DENSE_DIR, name)
        expected.append((name, path, size, {1: path, 2: path}))
    natural = {path: size for _, path, size, _ in expected}  # as drawn at 1x
    # A browser gives the natural size of a srcset candidate in CSS pixels:
    # the 2x picture's pixels halved. A @2x picture in src alone has no
    # density for it.
    natural.update({logo2: (61, 23), solo: (81, 41)})

    faults = []
    for scale in (1, 2):
        found = chromium_dump(page, profile, scale)
        if len(found) != len(expected):
            faults.append(f"--html5 at {scale}x: {len(found)} images for {len(expected)} tags")
        for (name, path, (width, height), loads), image in zip(expected, found):
            where = f"--html5 at {scale}x, {name!r}"
            for kind in ("href", "src"):
                if file_path(image[kind] or "") != path:
                    faults.append(f"{where}: {kind} leads to {image[kind]}, not to {path}")
            loaded = file_path(image["currentSrc"] or "")
            if loaded != loads[scale]:
                faults.append(f"{where}: the browser loaded {image['currentSrc']}, "
                              f"not {loads[scale]}")
            faults += size_faults(where, image, natural.get(loaded), (width, height),
                                  ("width", "height"))
    return faults


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    tags = os.path.abspath(sys.argv[1])
    for tool, package in (("chromium", "chromium"), ("convert", "imagemagick")):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed (Debian package {package})")
            return SKIPPED
    with tempfile.TemporaryDirectory(prefix="vimbo-links-") as root:
        os.makedirs(os.path.join(root, PREFIX_DIR))
        make_pictures(os.path.join(root, PREFIX_DIR))
        faults = []
        for mode in PAGE_DIRS:
            faults += check_mode(tags, root, mode, os.path.join(root, "profile"))
        faults += check_html5(tags, root, os.path.join(root, "profile"))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(NAMES)} names in 4 modes and as --html5 tags: every link and image leads to "
          "its file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
