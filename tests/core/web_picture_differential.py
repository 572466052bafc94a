#!/usr/bin/python3
"""The readers of AVIF, HEIF and SVG against independent readers.

Makes a corpus with the Debian reference tools (avifenc, heif-enc, Pillow,
plain SVG texts) of every header kind: still pictures of several sizes,
every turn and mirror, clean apertures, thumbnails, animations, and damaged
files (cut off, bytes changed). Each file's size from the probe (our
readers) is compared with an independent reader's:

- AVIF from avifenc: avifdec --info (size, irot, imir, crop rectangle) and
  heif-info (the displayed size); a crop applies only from the top left
  corner, as Chromium shows it;
- AVIF and HEIC from heif-enc: heif-info;
- damaged files: heif-info; where both give a size they must agree;
- SVG: the size of rsvg-convert's rendering (which rounds fractions up,
  where browsers and our reader round half up); texts that our reader
  refuses must be refused with the expected reason.

  web_picture_differential.py PROBE

Exits 77 (skipped) when a tool is missing, unless VIMBO_REFERENCE_TOOLS is
"required" (scripts/test.sh), when it fails instead.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOLS = ["avifenc", "avifdec", "heif-enc", "heif-info", "rsvg-convert"]


def skip_or_fail(why):
    if os.environ.get("VIMBO_REFERENCE_TOOLS") == "required":
        print(f"FAIL: {why}")
        sys.exit(1)
    print(f"SKIPPED: {why}")
    sys.exit(77)


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace")


def probe(program, paths):
    """Our readers' answer per file: (width, height) or the refusal's text."""
    answers = {}
    for start in range(0, len(paths), 200):
        out = run([program] + paths[start:start + 200]).stdout
        for line in out.splitlines():
            path, answer = line.split("\t", 1)
            fields = answer.split()
            if fields[0] != "refused":
                answers[path] = (fields[0], int(fields[1]), int(fields[2]))
            else:
                answers[path] = " ".join(answer.split("\t"))
    return answers


def heif_info_size(path):
    """The primary image's displayed size as libheif gives it, or None."""
    result = run(["heif-info", path])
    match = re.search(r"^image: (\d+)x(\d+) \(id=\d+\), primary", result.stdout, re.M)
    if result.returncode != 0 or not match:
        return None
    return int(match.group(1)), int(match.group(2))


def avifdec_size(path):
    """The displayed size from libavif's report: resolution, then the crop
    rectangle (from the top left corner only), the quarter turns."""
    result = run(["avifdec", "--info", path])
    if result.returncode != 0:
        return None
    match = re.search(r"Resolution\s*: (\d+)x(\d+)", result.stdout)
    width, height = int(match.group(1)), int(match.group(2))
    crop = re.search(r"derived crop rect: X: (\d+), Y: (\d+), W: (\d+), H: (\d+)", result.stdout)
    if crop and crop.group(1) == "0" and crop.group(2) == "0":
        width, height = int(crop.group(3)), int(crop.group(4))
    turn = re.search(r"irot \(Rotation\)\s*: (\d)", result.stdout)
    if turn and int(turn.group(1)) % 2 == 1:
        width, height = height, width
    return width, height


def rendered_size(path, work):
    from PIL import Image  # noqa: E402 (only once the tools are known to be there)

    out = os.path.join(work, os.path.basename(path) + ".png")
    if run(["rsvg-convert", path, "-o", out]).returncode != 0:
        return None
    with Image.open(out) as image:
        return image.size


def make_sources(work):
    from PIL import Image

    sources = {}
    for width, height in [(1, 1), (37, 21), (64, 48), (17, 301), (300, 17), (2, 3)]:
        path = os.path.join(work, f"src-{width}x{height}.png")
        Image.new("RGB", (width, height), (width % 256, height % 256, 90)).save(path)
        sources[(width, height)] = path
    alpha = os.path.join(work, "src-alpha.png")
    Image.new("RGBA", (40, 30), (10, 200, 10, 128)).save(alpha)
    sources["alpha"] = alpha
    return sources


def avifenc(irot, imir):
    """avifenc, fast, with the turn and mirror given (None: no such box)."""
    args = ["avifenc", "-s", "10", "-j", "1"]
    if irot is not None:
        args += ["--irot", str(irot)]
    if imir is not None:
        args += ["--imir", str(imir)]
    return args


def avif_jobs(work, sources):
    """(file, command, independent reader) for every AVIF and HEIF kind."""
    jobs = []
    still = [s for k, s in sources.items() if k != "alpha"]
    for source in still + [sources["alpha"]]:
        name = os.path.basename(source)[4:-4]
        for irot in [None, 0, 1, 2, 3]:
            for imir in [None, 0, 1]:
                out = os.path.join(work, f"avifenc-{name}-r{irot}-m{imir}.avif")
                args = avifenc(irot, imir)
                jobs.append((out, args + [source, out], "avifdec+heif-info"))
    # Clean apertures from the top left corner and from inside.
    for crop in ["0,0,20,10", "4,6,20,10", "0,0,40,30", "2,0,30,30"]:
        for irot in [None, 1]:
            out = os.path.join(work, f"avifenc-clap{crop.replace(',', '_')}-r{irot}.avif")
            args = avifenc(irot, None) + ["--crop", crop]
            jobs.append((out, args + [sources["alpha"], out], "avifdec"))
    # Animations: two and three frames, turned and mirrored.
    for frames in [2, 3]:
        for size in [(37, 21), (17, 301)]:
            for irot, imir in [(None, None), (1, None), (3, 1), (2, 0)]:
                out = os.path.join(work, f"avis-{frames}-{size[0]}x{size[1]}-r{irot}-m{imir}.avif")
                args = avifenc(irot, imir)
                jobs.append((out, args + [sources[size]] * frames + [out], "avifdec+heif-info"))
    # libheif's own files: AVIF and HEIC, with and without a thumbnail.
    for source in still + [sources["alpha"]]:
        name = os.path.basename(source)[4:-4]
        for suffix, flags in [("avif", ["-A"]), ("heic", [])]:
            for thumb in [None, 16] if "64x48" in name or "37x21" in name or "alpha" in name else [None]:
                out = os.path.join(work, f"heif-enc-{name}-t{thumb}.{suffix}")
                args = ["heif-enc", "-q", "40"] + flags
                if thumb:
                    args += ["-t", str(thumb)]
                jobs.append((out, args + [source, "-o", out], "heif-info"))
    return jobs


def damaged(work, originals):
    """Cut-off files and files with single bytes changed, from originals
    without clean apertures (where libheif and browsers differ)."""
    made = []
    for original in originals:
        with open(original, "rb") as f:
            data = f.read()
        name = os.path.basename(original)
        cuts = sorted(set([8, 16, 24, 31, 40, 64, 100, 200, 300, len(data) // 2, len(data) - 1]))
        for n in cuts:
            if n < len(data):
                path = os.path.join(work, f"cut{n}-{name}")
                with open(path, "wb") as f:
                    f.write(data[:n])
                made.append(path)
        for at in range(3, min(len(data), 400), 13):
            for value in (0x00, 0xFF):
                path = os.path.join(work, f"byte{at}-{value}-{name}")
                changed = bytearray(data)
                changed[at] = value
                with open(path, "wb") as f:
                    f.write(changed)
                made.append(path)
    return made


NS = 'xmlns="http://www.w3.org/2000/svg"'


def svg_cases():
    """(name, text, expected reason or None, whether its size has fractions)."""
    cases = []
    for width in ["1", "16", "300", "1024", "33"]:
        for height in ["1", "9", "480"]:
            for unit in ["", "px"]:
                cases.append((f"wh-{width}x{height}{unit}",
                              f'<svg {NS} width="{width}{unit}" height="{height}{unit}">', None, False))
    for box in ["0 0 300 150", "-10 -10 64 48", "0,0,17,301", "5 5 1 1"]:
        cases.append((f"vb-{box.replace(' ', '_').replace(',', '_')}",
                      f'<svg {NS} viewBox="{box}">', None, False))
        cases.append((f"vbw-{box.replace(' ', '_').replace(',', '_')}",
                      f'<svg {NS} viewBox="{box}" width="128">', None, True))
        cases.append((f"vbh-{box.replace(' ', '_').replace(',', '_')}",
                      f'<svg {NS} viewBox="{box}" height="96">', None, True))
    for value in ["10.5", "10.49", "10.2", "99.9", "0.6"]:
        cases.append((f"frac-{value}", f'<svg {NS} width="{value}" height="{value}">', None, True))
    prologs = {
        "decl": '<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n',
        "bom": "\ufeff",
        "comment": "<!-- Created by hand -->\n",
        "pi": '<?xml-stylesheet href="s.css" type="text/css"?>\n',
        "doctype": '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
                   '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n',
        "subset": '<!DOCTYPE svg [\n<!ENTITY ns_svg "http://www.w3.org/2000/svg">\n]>\n',
    }
    for name, prolog in prologs.items():
        cases.append((f"prolog-{name}", prolog + f'<svg {NS} width="77" height="55">', None, False))
    refused = [
        ("em", 'width="2em" height="10"', "width in em"),
        ("percent", 'width="100%" height="100%" viewBox="0 0 10 10"', "width in %"),
        ("mm", 'width="10mm" height="10mm"', "width in mm"),
        ("none", "", "no size"),
        ("zero", 'width="0" height="10"', "width of zero"),
        ("negative", 'width="10" height="-1"', "negative height"),
        ("only-width", 'width="10"', "no height"),
        ("zero-viewbox", 'viewBox="0 0 0 10"', "viewBox of zero size"),
    ]
    for name, attributes, reason in refused:
        cases.append((f"refused-{name}", f"<svg {NS} {attributes}>", reason, False))
    cases.append(("refused-no-namespace", '<svg width="10" height="10">',
                  "the svg element is not in the SVG namespace", False))
    return [(name, text + '<rect width="1" height="1"/></svg>\n', reason, fraction)
            for name, text, reason, fraction in cases]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    missing = [t for t in TOOLS if shutil.which(t) is None]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    if missing:
        skip_or_fail("reference tools missing: " + ", ".join(missing) +
                     " (scripts/install-deps.sh installs them)")

    failures = []
    counts = {}
    with tempfile.TemporaryDirectory() as work:
        sources = make_sources(work)
        jobs = avif_jobs(work, sources)
        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            for (out, args, _), result in zip(jobs, pool.map(lambda j: run(j[1]), jobs)):
                if result.returncode != 0:
                    failures.append(f"{os.path.basename(out)}: {args[0]} failed: {result.stderr[-300:]}")
            jobs = [j for j in jobs if os.path.exists(j[0])]
            paths = [j[0] for j in jobs]
            answers = probe(program, paths)
            infos = dict(zip(paths, pool.map(heif_info_size, paths)))
            avifs = dict(zip(paths, pool.map(avifdec_size, paths)))
            for out, _, reader in jobs:
                ours = answers.get(out)
                wanted = avifs[out] if reader.startswith("avifdec") else infos[out]
                name = os.path.basename(out)
                if not isinstance(ours, tuple) or ours[1:] != wanted:
                    failures.append(f"{name}: ours {ours}, {reader} {wanted}")
                if reader == "avifdec+heif-info" and infos[out] != wanted:
                    failures.append(f"{name}: avifdec {wanted}, heif-info {infos[out]}")
                kind = "heif-enc" if name.startswith("heif-enc") else name.split("-")[0]
                counts[kind] = counts.get(kind, 0) + 1

            # Damaged files, against libheif's header reader.
            originals = [j[0] for j in jobs if "clap" not in j[0] and
                         any(s in j[0] for s in ["37x21", "17x301", "alpha"]) and
                         ("-rNone-mNone" in j[0] or "-r1-m0" in j[0] or "-r3-m1" in j[0] or
                          "heif-enc" in j[0])]
            broken = damaged(work, originals)
            answers = probe(program, broken)
            infos = dict(zip(broken, pool.map(heif_info_size, broken)))
            agreed = lenient = stricter = 0
            for path in broken:
                ours, theirs = answers.get(path), infos[path]
                if isinstance(ours, tuple) and theirs is not None:
                    if ours[1:] != theirs:
                        failures.append(f"{os.path.basename(path)}: ours {ours}, heif-info {theirs}")
                    agreed += 1
                elif isinstance(ours, tuple):
                    lenient += 1
                elif theirs is not None:
                    stricter += 1
                    if os.environ.get("VIMBO_DIFFERENTIAL_VERBOSE"):
                        print(f"stricter: {os.path.basename(path)}: ours {ours}, heif-info {theirs}")
                else:
                    agreed += 1
                    if not ours or not ours.split(":", 1)[-1].strip():
                        failures.append(f"{os.path.basename(path)}: refused without a reason: {ours}")
            counts["damaged"] = len(broken)

            # SVG texts, against librsvg's rendering.
            cases = svg_cases()
            svg_paths = []
            for name, text, _, _ in cases:
                path = os.path.join(work, name + ".svg")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                svg_paths.append(path)
            answers = probe(program, svg_paths)
            rendered = list(pool.map(lambda p: rendered_size(p, work), svg_paths))
            for (name, _, reason, fraction), path, theirs in zip(cases, svg_paths, rendered):
                ours = answers.get(path)
                if reason is not None:
                    if not isinstance(ours, str) or not ours.endswith(": " + reason):
                        failures.append(f"{name}: ours {ours}, wanted the refusal {reason!r}")
                    continue
                if not isinstance(ours, tuple) or theirs is None:
                    failures.append(f"{name}: ours {ours}, rsvg-convert {theirs}")
                    continue
                close = all(t - 1 <= o <= t for o, t in zip(ours[1:], theirs)) if fraction else False
                if ours[1:] != theirs and not close:
                    failures.append(f"{name}: ours {ours}, rsvg-convert {theirs}")
            counts["svg"] = len(cases)

    total = sum(counts.values())
    print("corpus: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())) + f"; {total} files")
    print(f"damaged files: {agreed} answered alike, {lenient} measured where heif-info refuses, "
          f"{stricter} refused where heif-info measures")
    for failure in failures:
        print("MISMATCH " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
