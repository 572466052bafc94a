"""Compares the PNG, WebP and JPEG XL header readers with other programs'
readers on a corpus written by the formats' own tools.

    web_header_differential.py PROBE

PROBE is picture_header_probe. The corpus is made in a temporary folder:
PNGs of every colour type and depth and APNGs (Pillow, and libpng through
dwebp and djxl), WebPs lossy,
lossless, with alpha, animated and with Exif orientations in both byte
orders, with and without the "Exif" mark (cwebp, img2webp, webpmux, Pillow),
JPEG XLs of every way of writing the size, bare and in the container, from
PNG and from JPEG, animated and in each orientation (cjxl); then damaged
forms of them: cut within the header, single header bytes changed, and cut
behind the header.

The other readers: Pillow for PNG; webpinfo for a WebP's size and Pillow
for its Exif orientation (applied by ImageOps.exif_transpose); djxl for a
JPEG XL, whose decoded picture (orientation applied) Pillow measures.
Every upright size of a whole file or one with a header byte changed must
be theirs, and what they refuse must be refused. A cut file is no longer
whole for a decoder, but a header reader may still find all it needs: it
must measure as the whole file does or be refused, and be refused when the
cut lies within the fields at the start that the format fixes (a PNG's IHDR,
a WebP's first chunk header and frame header, a JPEG XL's mark and the first
bytes of its size header).

Exits 77 (skipped) when a tool is missing, unless VIMBO_REFERENCE_TOOLS is
"required".
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77
TOOLS = ["cwebp", "img2webp", "webpmux", "webpinfo", "cjxl", "djxl"]


def missing_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow (python3-pil)")
    return missing


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)


def exif_tiff(orientation, big_endian, mark):
    """A TIFF structure whose first directory holds the orientation."""
    e = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack(e + "I", 0)
    return (b"Exif\0\0" if mark else b"") + tiff


class Corpus:
    def __init__(self, folder):
        self.folder = folder
        # (path, kind, whole): kind "whole", "changed" (a header byte),
        # "cut-within" or "cut-behind" (the header); whole: the file it was cut from
        self.files = []
        self.count = 0

    def path(self, name):
        self.count += 1
        return os.path.join(self.folder, "%04d-%s" % (self.count, name))

    def add(self, path, kind="whole", whole=None):
        if os.path.exists(path):
            self.files.append((path, kind, whole))
        else:
            raise RuntimeError("the tool wrote no " + path)

    def derived(self, name, data, kind, whole=None):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        self.add(path, kind, whole)


def picture(size, mode="RGB", seed=0):
    from PIL import Image

    im = Image.new("RGB", size)
    w, h = size
    # A few colours, so that encoders keep the sides as they are.
    px = im.load()
    for x in range(min(w, 64)):
        for y in range(min(h, 64)):
            px[x, y] = ((x * 37 + seed * 50) % 256, (y * 53) % 256, (x * y + seed) % 256)
    return im.convert(mode) if mode != "RGB" else im


def make_png(corpus):
    modes = ["1", "L", "LA", "P", "RGB", "RGBA", "I;16"]
    sizes = [(1, 1), (17, 3), (3, 17), (640, 480), (1, 1000)]
    for mode in modes:
        for size in sizes:
            im = picture(size, "I" if mode == "I;16" else mode)
            path = corpus.path("%s-%dx%d.png" % (mode.replace(";", ""), *size))
            im.save(path)
            corpus.add(path)
    # APNG: the canvas is the first frame's (IHDR's) size.
    for size, frames in (((40, 30), 3), ((7, 90), 2), ((300, 1), 4)):
        ims = [picture(size, seed=i) for i in range(frames)]
        path = corpus.path("anim-%dx%d.png" % size)
        ims[0].save(path, save_all=True, append_images=ims[1:], duration=80)
        corpus.add(path)


def make_webp(corpus):
    from PIL import Image

    sources = {}

    def png(size, mode="RGB", seed=0):
        key = (size, mode, seed)
        if key not in sources:
            sources[key] = corpus.path("src-%dx%d-%s-%d.png" % (size[0], size[1], mode, seed))
            picture(size, mode, seed).save(sources[key])
        return sources[key]

    def cwebp(name, source, *options):
        path = corpus.path(name)
        r = run("cwebp", "-quiet", *options, source, "-o", path)
        if r.returncode != 0:
            raise RuntimeError("cwebp: " + r.stderr.decode())
        corpus.add(path)
        return path

    for size in [(1, 1), (17, 3), (3, 17), (640, 480), (16383, 2)]:
        cwebp("lossy-%dx%d.webp" % size, png(size), "-q", "40")
    for size in [(1, 1), (17, 3), (3, 17), (640, 480), (16383, 1)]:
        cwebp("lossless-%dx%d.webp" % size, png(size), "-lossless")
    alpha = cwebp("alpha-lossy-33x21.webp", png((33, 21), "RGBA"), "-q", "40")
    cwebp("alpha-lossless-33x21.webp", png((33, 21), "RGBA"), "-lossless")
    # Animations: img2webp and Pillow.
    anims = []
    for size, mixed in (((50, 40), "-lossy"), ((9, 70), "-mixed")):
        path = corpus.path("anim-%dx%d.webp" % size)
        frames = [png(size, seed=i) for i in range(3)]
        args = ["img2webp", mixed, "-d", "80"]
        for f in frames:
            args += [f]
        r = run(*args, "-o", path)
        if r.returncode != 0:
            raise RuntimeError("img2webp: " + r.stderr.decode())
        corpus.add(path)
        anims.append(path)
    ims = [picture((120, 45), seed=i) for i in range(3)]
    path = corpus.path("anim-pillow-120x45.webp")
    ims[0].save(path, save_all=True, append_images=ims[1:], duration=80)
    corpus.add(path)
    # Exif orientations, set by webpmux on a lossy, a lossless, an
    # animated and an extended file.
    bases = [
        cwebp("exif-base-lossy-60x20.webp", png((60, 20)), "-q", "40"),
        cwebp("exif-base-lossless-21x9.webp", png((21, 9)), "-lossless"),
        anims[0],
        alpha,
    ]
    for i, base in enumerate(bases):
        for orientation in range(1, 9):
            for big_endian in (False, True):
                mark = (orientation + i) % 2 == 0
                exif = corpus.path("o%d.exif" % orientation)
                with open(exif, "wb") as f:
                    f.write(exif_tiff(orientation, big_endian, mark))
                path = corpus.path(
                    "exif%d-%s-%s.webp" % (orientation, "mm" if big_endian else "ii", i)
                )
                r = run("webpmux", "-set", "exif", exif, base, "-o", path)
                if r.returncode != 0:
                    raise RuntimeError("webpmux: " + r.stderr.decode())
                corpus.add(path)
    # Pillow writes the Exif chunk itself.
    for orientation in (3, 6, 8):
        exif = Image.Exif()
        exif[0x0112] = orientation
        path = corpus.path("pillow-exif%d.webp" % orientation)
        picture((80, 30)).save(path, exif=exif.tobytes(), quality=40)
        corpus.add(path)


def make_png_by_decoders(corpus):
    """PNGs and APNGs that libpng writes, through the decoders of the other
    formats: dwebp of WebPs (RGB, RGBA) and djxl of JPEG XLs (a still one,
    an animation)."""
    webps = [p for p, k, _ in corpus.files if p.endswith(".webp") and "lossy-640" in p
             or p.endswith("alpha-lossless-33x21.webp")]
    for webp in webps:
        path = corpus.path(os.path.basename(webp) + ".png")
        if run("dwebp", "-quiet", webp, "-o", path).returncode != 0:
            raise RuntimeError("dwebp failed on " + webp)
        corpus.add(path)
    jxls = [p for p, k, _ in corpus.files if p.endswith(("511x3-c0.jxl", "anim-30x20.jxl"))]
    for jxl in jxls:
        path = corpus.path(os.path.basename(jxl) + ".png")
        if run("djxl", jxl, path).returncode != 0:
            raise RuntimeError("djxl failed on " + jxl)
        corpus.add(path)


def make_jxl(corpus):
    from PIL import Image

    def cjxl(name, source, *options):
        path = corpus.path(name)
        r = run("cjxl", source, path, "--quiet", *options)
        if r.returncode != 0:
            raise RuntimeError("cjxl: " + r.stderr.decode())
        corpus.add(path)

    # Each way of writing the size: 8-pixel units, 9 to 30 bits, each ratio.
    sizes = [(8, 8), (256, 8), (256, 256), (264, 8), (511, 3), (512, 3), (8192, 2), (9000, 1),
             (120, 100), (400, 300), (300, 200), (1280, 720), (250, 200), (200, 100),
             (300, 300), (5, 7), (7, 5)]
    for size in sizes:
        source = corpus.path("src-%dx%d.png" % size)
        picture(size).save(source)
        for container in ("0", "1"):
            cjxl("%dx%d-c%s.jxl" % (size[0], size[1], container), source, "-e", "1",
                 "--container=" + container)
    # From JPEG: the reconstruction data in a container, the codestream in
    # parts.
    for size in [(64, 48), (17, 300)]:
        source = corpus.path("src-%dx%d.jpg" % size)
        picture(size).save(source, quality=60)
        cjxl("from-jpeg-%dx%d.jxl" % size, source)
    # Orientations, from a JPEG's and a PNG's Exif.
    for orientation in range(1, 9):
        exif = Image.Exif()
        exif[0x0112] = orientation
        jpeg = corpus.path("src-o%d.jpg" % orientation)
        picture((40, 16)).save(jpeg, exif=exif.tobytes(), quality=60)
        cjxl("o%d-from-jpeg.jxl" % orientation, jpeg)
        png = corpus.path("src-o%d.png" % orientation)
        picture((36, 10)).save(png, exif=exif.tobytes())
        cjxl("o%d-from-png.jxl" % orientation, png, "-e", "1")
        cjxl("o%d-from-png-bare.jxl" % orientation, png, "-e", "1", "--container=0")
    # Animations.
    for size in [(30, 20), (8, 64)]:
        ims = [picture(size, seed=i) for i in range(3)]
        apng = corpus.path("src-anim-%dx%d.png" % size)
        ims[0].save(apng, save_all=True, append_images=ims[1:], duration=80)
        cjxl("anim-%dx%d.jxl" % size, apng, "-e", "1")
        gif = corpus.path("src-anim-%dx%d.gif" % size)
        ims[0].save(gif, save_all=True, append_images=ims[1:], duration=80)
        cjxl("anim-gif-%dx%d.jxl" % size, gif, "-e", "1")


def fixed_end(data):
    """Where the fields at the start that the format fixes end: a file cut
    before them holds no size."""
    if data.startswith(b"\x89PNG"):
        return 33  # signature, IHDR and its checksum
    if data.startswith(b"RIFF"):
        return 25 if data[12:16] == b"VP8L" else 30
    if data.startswith(b"\xff\x0a"):
        return 4  # no size header fits in fewer than 9 bits
    start = codestream_start(data)
    return (start or len(data)) + 4


def codestream_start(data):
    at = 12
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"jxlc":
            return at + 8
        if kind == b"jxlp":
            return at + 12
        if size < 8:
            return None
        at += size
    return None


def damage(corpus):
    """Damaged forms of the whole files."""
    wholes = [p for p, k, _ in corpus.files if k == "whole"]
    for path in wholes:
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        end = fixed_end(data)
        for cut in sorted({1, 2, 5, end // 2, end - 1, end, end + 7}):
            if 0 < cut < len(data):
                kind = "cut-within" if cut < end else "cut-behind"
                corpus.derived("cut%d-%s" % (cut, name), data[:cut], kind, path)
        # Half the file: a WebP's Exif chunk, at its end, is then gone.
        exif = data.startswith(b"RIFF") and data[12:16] == b"VP8X" and data[20] & 0x08
        if len(data) > end + 1 and not exif:
            corpus.derived("half-%s" % name, data[: (end + len(data)) // 2],
                           "cut-behind", path)
        changes = []
        if data.startswith(b"\x89PNG"):
            changes = [(29, 0x01), (18, 0x40), (1, 0x20)]  # checksum, width, signature
        elif data.startswith(b"RIFF"):
            tag = data[12:16]
            changes = [(11, 0x01), (14, 0x02)]  # "WEBP", the chunk's tag
            if tag == b"VP8 ":
                changes += [(23, 0x01), (20, 0x01)]  # start code, key frame bit
            elif tag == b"VP8L":
                changes += [(20, 0x01), (24, 0x80)]  # signature, version
        elif data.startswith(b"\xff\x0a"):
            changes = [(1, 0x01)]
        else:
            changes = [(5, 0x01), (9, 0x01)]  # the signature box
            start = codestream_start(data)
            if start is not None:
                changes += [(start - 5 if data[start - 5] == ord("p") else start - 1, 0x04),
                            (start, 0x01)]  # the box's type, the mark
        for at, mask in changes:
            if at < len(data):
                changed = bytearray(data)
                changed[at] ^= mask
                corpus.derived("x%d-%s" % (at, name), bytes(changed), "changed")


def reference(path, folder):
    """The other readers' upright size, or None when they refuse."""
    from PIL import Image, ImageOps

    with open(path, "rb") as f:
        head = f.read(16)
    try:
        if head.startswith(b"\x89PNG"):
            with Image.open(path) as im:
                if im.format != "PNG":
                    return None
                return im.size
        if head.startswith(b"RIFF"):
            r = run("webpinfo", "-quiet", path)
            out = run("webpinfo", path).stdout.decode()
            if r.returncode != 0 or "No error detected" not in out:
                return None
            size = None
            for line in out.splitlines():
                line = line.strip()
                if line.startswith("Canvas size"):
                    w, h = line.split("size")[1].split("x")
                    size = (int(w), int(h))
                    break
                if line.startswith("Width:") and size is None:
                    size = (int(line.split(":")[1]), None)
                elif line.startswith("Height:") and size and size[1] is None:
                    size = (size[0], int(line.split(":")[1]))
            with Image.open(path) as im:
                if im.size != size:
                    raise RuntimeError("webpinfo and Pillow differ on %s" % path)
                return ImageOps.exif_transpose(im).size
        out = os.path.join(folder, "decoded.png")
        if os.path.exists(out):
            os.remove(out)
        r = run("djxl", path, out)
        if r.returncode != 0:
            return None
        with Image.open(out) as im:
            return im.size
    except (OSError, SyntaxError, ValueError):
        return None


def probe(program, paths):
    results = {}
    for i in range(0, len(paths), 200):
        r = subprocess.run([program] + paths[i:i + 200], stdout=subprocess.PIPE, check=True)
        for line in r.stdout.decode().splitlines():
            fields = line.split("\t")
            if fields[1] == "refused":
                results[fields[0]] = None
            else:
                results[fields[0]] = (int(fields[2]), int(fields[3]))
    return results


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    missing = missing_tools()
    if missing:
        if os.environ.get("VIMBO_REFERENCE_TOOLS") == "required":
            print("FAILED: the reference tools are required and missing: " + ", ".join(missing))
            return 1
        print("SKIPPED: the reference tools are missing: " + ", ".join(missing))
        return SKIPPED
    with tempfile.TemporaryDirectory() as folder:
        corpus = Corpus(folder)
        make_png(corpus)
        make_webp(corpus)
        make_jxl(corpus)
        make_png_by_decoders(corpus)
        damage(corpus)
        ours = probe(sys.argv[1], [p for p, _, _ in corpus.files])
        faults = []
        counts = {}
        for path, kind, whole in corpus.files:
            got = ours[path]
            counts[kind] = counts.get(kind, 0) + 1
            name = os.path.basename(path)
            if kind in ("whole", "changed"):
                expected = reference(path, folder)
                if kind == "whole" and expected is None:
                    faults.append("%s: the other reader refuses a whole file" % name)
                elif got != expected:
                    faults.append("%s: %s, the other reader %s" % (name, got, expected))
            elif kind == "cut-within" and got is not None:
                faults.append("%s: %s for a file cut within its header" % (name, got))
            elif got is not None and got != reference(whole, folder):
                faults.append("%s: %s, the whole file %s" % (name, got,
                                                           reference(whole, folder)))
        print("compared %d files: %s" % (len(corpus.files), ", ".join(
            "%d %s" % (n, k) for k, n in sorted(counts.items()))))
        for fault in faults:
            print("FAULT " + fault)
        return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
