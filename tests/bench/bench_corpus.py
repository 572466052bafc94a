"""The picture corpus of the measuring figures (scripts/bench.sh).

    make(folder) -> {count: [relative names]} for 1, 400, 4000, 10000, 40000

400 pictures like a photographer's and a Web author's folder: 200 camera
JPEGs of 4000x3000 (an EXIF block with orientation and a 320x240 thumbnail
in front of the frame header, as cameras write it; progressive ones, turned
ones, CMYK with an Adobe segment, one with an XMP block before the EXIF
one, some plain JFIF), 100 GIFs (still and animated) and 100 BMPs (24-bit,
8-bit palette, one top-down). About twenty distinct files are made and
every corpus names them through hard links (the programs compared read the
same files, from a warm cache).
"""

import os
import shutil
import struct
import subprocess

SIZES = (1, 400, 4000, 10000, 40000)


def _run(*args):
    subprocess.run(["convert", *args], check=True, stdout=subprocess.DEVNULL)


def _segments(jpeg):
    """The segments of a JPEG after SOI up to SOS: [(marker, bytes with header)], rest."""
    pos, out = 2, []
    while True:
        marker = jpeg[pos + 1]
        if marker == 0xDA:
            return out, jpeg[pos:]
        length = struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        out.append((marker, jpeg[pos:pos + 2 + length]))
        pos += 2 + length


def _exif(orientation, thumbnail):
    """An APP1 Exif segment: IFD0 with Orientation, IFD1 pointing at the thumbnail."""
    ifd0 = 8
    ifd1 = ifd0 + 2 + 12 + 4
    thumb_at = ifd1 + 2 + 2 * 12 + 4
    tiff = b"II*\x00" + struct.pack("<I", ifd0)
    tiff += struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack("<I", ifd1)
    tiff += struct.pack("<H", 2)
    tiff += struct.pack("<HHII", 0x0201, 4, 1, thumb_at)
    tiff += struct.pack("<HHII", 0x0202, 4, 1, len(thumbnail))
    tiff += struct.pack("<I", 0)
    body = b"Exif\x00\x00" + tiff + thumbnail
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def _xmp():
    body = (b"http://ns.adobe.com/xap/1.0/\x00" + b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
            b"<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + b" " * 2000 + b"</x:xmpmeta>")
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def _camera(path, photo, thumbnail, orientation=1, xmp=False):
    """Rewrites a JPEG as a camera writes it: no JFIF, the EXIF block first."""
    with open(photo, "rb") as f:
        data = f.read()
    segments, rest = _segments(data)
    kept = b"".join(s for m, s in segments if m != 0xE0)
    head = (_xmp() if xmp else b"") + _exif(orientation, thumbnail)
    with open(path, "wb") as f:
        f.write(b"\xff\xd8" + head + kept + rest)


def _photo(work, name, seed, extra=()):
    path = os.path.join(work, name)
    _run("-size", "640x480", "-seed", str(seed), "plasma:fractal", "-resize", "4000x3000!",
         "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "88", *extra, path)
    return path


def _distinct(work):
    """The distinct pictures: [(file, kind)]."""
    made = []
    thumb = os.path.join(work, "thumb.jpg")
    base = _photo(work, "base0.jpg", 1)
    _run(base, "-resize", "320x240", "-quality", "90", thumb)
    with open(thumb, "rb") as f:
        thumbnail = f.read()
    photos = [base] + [_photo(work, "base%d.jpg" % i, i + 1) for i in range(1, 4)]
    progressive = [_photo(work, "prog%d.jpg" % i, 10 + i, ("-interlace", "JPEG"))
                   for i in range(2)]
    for i, p in enumerate(photos):
        out = os.path.join(work, "camera%d.jpg" % i)
        _camera(out, p, thumbnail)
        made.append((out, "jpeg camera"))
    for i, orientation in enumerate((6, 8)):
        out = os.path.join(work, "turned%d.jpg" % i)
        _camera(out, photos[i], thumbnail, orientation)
        made.append((out, "jpeg turned"))
    for i, p in enumerate(progressive):
        out = os.path.join(work, "progressive%d.jpg" % i)
        _camera(out, p, thumbnail)
        made.append((out, "jpeg progressive"))
    cmyk = os.path.join(work, "cmyk.jpg")
    _run(photos[2], "-colorspace", "CMYK", "-quality", "85", cmyk)
    made.append((cmyk, "jpeg cmyk"))
    xmp = os.path.join(work, "xmp.jpg")
    _camera(xmp, photos[3], thumbnail, 6, xmp=True)
    made.append((xmp, "jpeg xmp"))
    for i in range(2):
        out = os.path.join(work, "web%d.jpg" % i)
        _run(photos[i], "-resize", "1600x1200", "-quality", "85", out)
        made.append((out, "jpeg web"))
    for i, size in enumerate(("640x480", "800x600", "320x240")):
        out = os.path.join(work, "still%d.gif" % i)
        _run("-size", size, "-seed", str(30 + i), "plasma:fractal", "-colors", "128", out)
        made.append((out, "gif"))
    for i in range(2):
        out = os.path.join(work, "animated%d.gif" % i)
        frames = []
        for k in range(8):
            frames += ["(", "-size", "320x240", "-seed", str(40 + 8 * i + k), "plasma:fractal",
                       ")"]
        _run("-delay", "10", *frames, "-colors", "64", "-loop", "0", out)
        made.append((out, "gif animated"))
    for i, size in enumerate(("1024x768", "640x480")):
        out = os.path.join(work, "rgb%d.bmp" % i)
        _run("-size", size, "-seed", str(50 + i), "plasma:fractal", "-type", "TrueColor",
             "BMP3:" + out)
        made.append((out, "bmp"))
    pal = os.path.join(work, "palette.bmp")
    _run("-size", "800x600", "-seed", "60", "plasma:fractal", "-colors", "200", "-type",
         "Palette", "BMP3:" + pal)
    made.append((pal, "bmp"))
    topdown = os.path.join(work, "topdown.bmp")
    shutil.copyfile(made[-3][0], topdown)
    with open(topdown, "r+b") as f:
        f.seek(22)
        height = struct.unpack("<i", f.read(4))[0]
        f.seek(22)
        f.write(struct.pack("<i", -abs(height)))
    made.append((topdown, "bmp top-down"))
    return made


def make(folder):
    """Makes the corpora under folder; gives {count: [names relative to folder]}."""
    work = os.path.join(folder, "distinct")
    os.makedirs(work, exist_ok=True)
    made = _distinct(work)
    jpegs = [p for p, k in made if k.startswith("jpeg")]
    gifs = [p for p, k in made if k.startswith("gif")]
    bmps = [p for p, k in made if k.startswith("bmp")]
    base = os.path.join(folder, "c400")
    os.makedirs(base)
    names = []
    for kind, sources, count, suffix in (("photo", jpegs, 200, "jpg"), ("anim", gifs, 100, "gif"),
                                         ("bitmap", bmps, 100, "bmp")):
        for i in range(count):
            name = "%s%03d.%s" % (kind, i, suffix)
            os.link(sources[i % len(sources)], os.path.join(base, name))
            names.append(name)
    names.sort()
    corpora = {}
    for count in SIZES:
        if count <= 400:
            corpora[count] = [os.path.join("c400", n) for n in names[:count]]
            continue
        sub = "c%d" % count
        os.makedirs(os.path.join(folder, sub))
        listed = []
        for i in range(count):
            source = names[i % len(names)]
            name = "%05d-%s" % (i, source)
            os.link(os.path.join(base, source), os.path.join(folder, sub, name))
            listed.append(os.path.join(sub, name))
        corpora[count] = listed
    return corpora, made


WEB_SIZES = (1, 4000, 40000)


def _web_distinct(work):
    """The formats of today's Web, each as the tools that make them write it:
    [(path, kind)]."""
    made = []

    def tool(*argv):
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    for i, (width, height) in enumerate(((1920, 1080), (800, 600), (64, 64), (1200, 1600))):
        source = os.path.join(work, "src%d.png" % i)
        _run("-size", "%dx%d" % (width, height), "gradient:#%02x3060-#c0%02x40" % (i * 40, i * 30),
             source)
        outputs = [
            ("png", source, None),
            ("webp lossy", os.path.join(work, "w%d.webp" % i),
             ["cwebp", "-quiet", "-q", "70", source, "-o"]),
            ("webp lossless", os.path.join(work, "wl%d.webp" % i),
             ["cwebp", "-quiet", "-lossless", "-z", "0", source, "-o"]),
            ("avif", os.path.join(work, "a%d.avif" % i),
             ["avifenc", "-s", "10", source]),
            ("heif", os.path.join(work, "h%d.heic" % i), ["heif-enc", "-q", "40", source, "-o"]),
            ("jxl", os.path.join(work, "j%d.jxl" % i), ["cjxl", "-e", "1", "-q", "80", source]),
            ("jxl container", os.path.join(work, "jc%d.jxl" % i),
             ["cjxl", "-e", "1", "-q", "80", "--container=1", source]),
        ]
        for kind, path, argv in outputs:
            if argv is not None:
                tool(*argv, path)
            made.append((path, kind))
        svg = os.path.join(work, "s%d.svg" % i)
        with open(svg, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                    'viewBox="0 0 %d %d"><rect width="100%%" height="100%%" fill="#369"/></svg>\n'
                    % (width, height, width, height))
        made.append((svg, "svg"))
    return made


def make_web(folder):
    """Makes corpora of the Web's formats under folder; gives
    ({count: [names relative to folder]}, [(path, kind)])."""
    work = os.path.join(folder, "web-distinct")
    os.makedirs(work, exist_ok=True)
    made = _web_distinct(work)
    corpora = {}
    for count in WEB_SIZES:
        sub = "web%d" % count
        os.makedirs(os.path.join(folder, sub))
        listed = []
        for i in range(count):
            source = made[i % len(made)][0]
            name = "%05d-%s" % (i, os.path.basename(source))
            os.link(source, os.path.join(folder, sub, name))
            listed.append(os.path.join(sub, name))
        corpora[count] = listed
    return corpora, made
