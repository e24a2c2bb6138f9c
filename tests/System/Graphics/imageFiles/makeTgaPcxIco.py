#!/usr/bin/python3
"""Makes the TGA, PCX and ICO fixtures in tga/, pcx/ and ico/ beside this
script with ImageMagick, netpbm and Pillow (Debian's imagemagick, netpbm and
python3-pil), plus a few by hand for variants none of them writes, and stores
what an independent decoder reads from each.

Each folder gets a references.txt with one line per fixture:
    file index width height outcome bits
outcome "read" has a <file>.<index>.rgba beside it: the picture ImageMagick
decodes (with -auto-orient, so the file's origin is honoured), top row
first, four bytes per pixel. Pillow decodes every read fixture too and must
agree, except where noted below. outcome "refused" marks a variant the
reader does not read. bits is the precision of the file's channels (5 for
1:5:5:5 pixels and colour map entries), at which pictures are compared.

Run it with Debian's /usr/bin/python3 from anywhere; it rewrites the folders.
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = "/usr/bin/convert"

# Fixtures for which Pillow (9.4) is no witness, with the reason.
PILLOW_MISREADS = {
    "tga/nb_p8_map15.tga": "reads 15-bit colour maps as grey",
    "tga/hand_a1r5g5b5.tga": "drops the alpha bit of 16-bit pixels",
}
# Fixtures whose channels came from 5 bits: decoders widen them differently.
FIVE_BITS = {"tga/im_rgb16.tga", "tga/hand_a1r5g5b5.tga", "tga/hand_x1r5g5b5_rle.tga", "tga/nb_p8_map15.tga"}


def run(args, stdin=None):
    return subprocess.run(args, input=stdin, check=True, capture_output=True).stdout


def gradient(width, height):
    """Every pixel different, with an alpha gradient that runs across and down."""
    picture = Image.new("RGBA", (width, height))
    for y in range(height):
        for x in range(width):
            alpha = min(255, (x * 255) // (width - 1) + y * 3)
            picture.putpixel((x, y), ((x * 19 + 7) % 256, (y * 37 + x * 5) % 256, (250 - x * 11 - y * 3) % 256, alpha))
    return picture


def stripes(width, height):
    """Long runs of equal pixels that cross row ends, for the run-length files."""
    picture = Image.new("RGBA", (width, height))
    for y in range(height):
        for x in range(width):
            band = (y * width + x) // 17
            picture.putpixel((x, y), ((band * 70) % 256, (band * 40 + 30) % 256, (200 - band * 25) % 256,
                                      (band * 60 + 15) % 256))
    return picture


def decode_with_imagemagick(path, index):
    return run([CONVERT, "%s[%d]" % (path, index), "-auto-orient", "-depth", "8", "rgba:-"])


def open_with_pillow(path, index):
    picture = Image.open(path)
    # Pillow orders an icon's frames by size: the directory entry's size finds it.
    if hasattr(picture, "ico"):
        with open(path, "rb") as icon:
            entry = icon.read(6 + 16 * (index + 1))[-16:]
        return picture.ico.getimage((entry[0] or 256, entry[1] or 256))
    if index:
        picture.seek(index)
    return picture


def agree(name, a, b, five_bits, with_alpha):
    shift = 3 if five_bits else 0
    for i, (x, y) in enumerate(zip(a, b)):
        if i % 4 == 3 and not with_alpha:
            continue
        if x >> shift != y >> shift:
            sys.exit("%s: ImageMagick and Pillow disagree at byte %d (%d, %d)" % (name, i, x, y))


class Folder:
    def __init__(self, name):
        self.name = name
        self.path = os.path.join(HERE, name)
        os.makedirs(self.path, exist_ok=True)
        for old in os.listdir(self.path):
            os.remove(os.path.join(self.path, old))
        self.lines = []

    def add(self, file, data, outcome="read", indices=(0,), alpha=True):
        path = os.path.join(self.path, file)
        with open(path, "wb") as out:
            out.write(data)
        key = self.name + "/" + file
        for index in indices:
            if outcome == "refused":
                self.lines.append("%s %d 0 0 refused 8" % (file, index))
                continue
            reference = decode_with_imagemagick(path, index)
            if key not in PILLOW_MISREADS:
                agree(key, reference, open_with_pillow(path, index).convert("RGBA").tobytes(), key in FIVE_BITS,
                      alpha)
            width, height = open_with_pillow(path, index).size
            assert len(reference) == width * height * 4, key
            with open("%s.%d.rgba" % (path, index), "wb") as out:
                out.write(reference)
            self.lines.append("%s %d %d %d read %d" % (file, index, width, height, 5 if key in FIVE_BITS else 8))

    def close(self):
        with open(os.path.join(self.path, "references.txt"), "w") as out:
            out.write("\n".join(self.lines) + "\n")


def saved(picture, format, **options):
    out = io.BytesIO()
    picture.save(out, format, **options)
    return out.getvalue()


def tga_header(image_type, width, height, bits, descriptor, map_type=0, first=0, length=0, entry=0, id_field=b""):
    return struct.pack("<BBBHHBHHHHBB", len(id_field), map_type, image_type, first, length, entry, 0, 0, width,
                       height, bits, descriptor) + id_field


def pixel1555(r, g, b, a):
    return struct.pack("<H", (a >= 128) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))


def make_tga(work, colour, runs):
    folder = Folder("tga")
    rgb = colour.convert("RGB")
    png = os.path.join(work, "colour.png")
    colour.save(png)
    runs_png = os.path.join(work, "runs.png")
    runs.save(runs_png)
    runs_pam = run(["pngtopam", "-alphapam", runs_png])
    runs_ppm = run(["pngtopam", runs_png])

    # Pillow: bottom-up by default.
    folder.add("pil_rgb24.tga", saved(rgb, "TGA"))
    folder.add("pil_rgb24_top.tga", saved(rgb, "TGA", orientation=1))
    folder.add("pil_rgba32.tga", saved(colour, "TGA"))
    folder.add("pil_rgba32_rle.tga", saved(runs, "TGA", compression="tga_rle"))
    folder.add("pil_rgb24_rle.tga", saved(runs.convert("RGB"), "TGA", compression="tga_rle"))
    folder.add("pil_p8.tga", saved(rgb.quantize(40), "TGA"))
    folder.add("pil_grey8.tga", saved(rgb.convert("L"), "TGA"))
    folder.add("pil_grey_alpha16.tga", saved(colour.convert("LA"), "TGA"), "refused")
    folder.add("pil_p8_rle.tga", saved(rgb.quantize(40), "TGA", compression="tga_rle"), "refused")
    folder.add("pil_grey8_rle.tga", saved(rgb.convert("L"), "TGA", compression="tga_rle"), "refused")

    # ImageMagick stores rows top first whatever origin it declares, so its
    # files are asked for that origin.
    im = [CONVERT, png, "-orient", "TopLeft"]
    folder.add("im_rgb24.tga", run([CONVERT, png, "-alpha", "off", "-orient", "TopLeft", "tga:-"]))
    folder.add("im_rgba32.tga", run(im + ["tga:-"]))
    folder.add("im_rgba32_rle.tga", run([CONVERT, runs_png, "-orient", "TopLeft", "-compress", "RLE", "tga:-"]))
    folder.add("im_rgb16.tga", run([CONVERT, png, "-alpha", "off", "-orient", "TopLeft", "-depth", "5", "tga:-"]))
    folder.add("im_p8.tga", run([CONVERT, png, "-alpha", "off", "-colors", "30", "-type", "Palette", "-orient",
                                 "TopLeft", "tga:-"]))
    folder.add("im_grey8.tga", run([CONVERT, png, "-alpha", "off", "-type", "Grayscale", "-orient", "TopLeft",
                                    "tga:-"]))
    folder.add("im_p8_rle.tga", run([CONVERT, png, "-alpha", "off", "-colors", "30", "-type", "Palette",
                                     "-compress", "RLE", "-orient", "TopLeft", "tga:-"]), "refused")

    # netpbm: bottom-up, with an ID field; its 32-bit files declare no alpha
    # bits but hold alpha, and other programs read it.
    ppm_bytes, pam_bytes = run(["pngtopam", png]), run(["pngtopam", "-alphapam", png])
    folder.add("nb_rgb24.tga", run(["pamtotga", "-rgb", "-norle", "-name", "colour"], ppm_bytes))
    folder.add("nb_rgb24_rle.tga", run(["pamtotga", "-rgb"], runs_ppm))
    folder.add("nb_rgba32.tga", run(["pamtotga", "-norle"], pam_bytes))
    folder.add("nb_rgba32_rle.tga", run(["pamtotga"], runs_pam))
    folder.add("nb_p8.tga", run(["pamtotga", "-cmap", "-norle"], ppm_bytes))
    folder.add("nb_p8_map15.tga", run(["pamtotga", "-cmap16", "-norle"], ppm_bytes))
    folder.add("nb_grey8.tga", run(["pamtotga", "-norle"], run(["ppmtopgm"], ppm_bytes)))
    folder.add("nb_p8_rle.tga", run(["pamtotga", "-cmap"], ppm_bytes), "refused")

    # By hand: 1:5:5:5 with the alpha bit declared, run-length 16-bit, the
    # origin at the right, a colour map that starts past entry 0, and the
    # variants the reader refuses.
    width, height = colour.size
    pixels = [colour.getpixel((x, y)) for y in range(height) for x in range(width)]
    bottom_up = [colour.getpixel((x, y)) for y in reversed(range(height)) for x in range(width)]
    folder.add("hand_a1r5g5b5.tga", tga_header(2, width, height, 16, 0x21) + b"".join(pixel1555(*p) for p in pixels))
    body = bytearray()
    for y in reversed(range(runs.height)):
        for x in range(runs.width):
            body += bytes([0x80]) + pixel1555(*runs.getpixel((x, y))[:3], 255)
    folder.add("hand_x1r5g5b5_rle.tga", tga_header(10, runs.width, runs.height, 16, 0) + bytes(body))
    right = b"".join(bytes([b, g, r, a]) for y in range(height) for (r, g, b, a) in
                     (colour.getpixel((x, y)) for x in reversed(range(width))))
    folder.add("hand_rgba32_top_right.tga", tga_header(2, width, height, 32, 0x38) + right)
    indexed = rgb.quantize(20)
    entries = indexed.getpalette()[:60]
    shifted = bytes(i + 100 for i in indexed.tobytes())
    shifted_map = b"".join(bytes([entries[3 * i + 2], entries[3 * i + 1], entries[3 * i]]) for i in range(20))
    folder.add("hand_p8_first100.tga",
               tga_header(1, width, height, 8, 0x20, 1, 100, 20, 24, b"first entry") + shifted_map + shifted)
    argb_map = b"".join(bytes([entries[3 * i + 2], entries[3 * i + 1], entries[3 * i], 128]) for i in range(20))
    folder.add("hand_p8_map_alpha.tga", tga_header(1, width, height, 8, 0x28, 1, 0, 20, 32) + argb_map +
               indexed.tobytes(), "refused")
    folder.add("hand_rgb15.tga", tga_header(2, width, height, 15, 0) + b"".join(pixel1555(*p) for p in bottom_up),
               "refused")
    folder.add("hand_index16.tga", tga_header(1, width, height, 16, 0, 1, 0, 20, 24) + shifted_map +
               bytes(2 * width * height), "refused")
    folder.add("hand_interleaved.tga", tga_header(2, width, height, 24, 0x40) + bytes(3 * width * height), "refused")
    folder.close()


def make_pcx(work, colour):
    folder = Folder("pcx")
    rgb = colour.convert("RGB")
    png = os.path.join(work, "colour.png")
    rgb.save(png)
    folder.add("pil_rgb24.pcx", saved(rgb, "PCX"))
    folder.add("pil_p8.pcx", saved(rgb.quantize(40), "PCX"))
    folder.add("pil_grey8.pcx", saved(rgb.convert("L"), "PCX"))
    folder.add("pil_1bit.pcx", saved(rgb.convert("1"), "PCX"), "refused")
    folder.add("im_rgb24.pcx", run([CONVERT, png, "pcx:-"]))
    folder.add("im_p8.pcx", run([CONVERT, png, "-colors", "30", "-type", "Palette", "pcx:-"]))
    folder.add("im_rgba32.pcx", run([CONVERT, os.path.join(work, "alpha.png"), "pcx:-"]), "refused")
    ppm_bytes = run(["pngtopam", png])
    folder.add("nb_rgb24.pcx", run(["ppmtopcx", "-24bit"], ppm_bytes))
    folder.add("nb_p8.pcx", run(["ppmtopcx", "-8bit"], ppm_bytes))
    folder.add("nb_p4_planes.pcx", run(["ppmtopcx"], run(["pnmquant", "16"], ppm_bytes)), "refused")
    folder.close()


def make_ico(work, colour):
    folder = Folder("ico")
    rgb = colour.convert("RGB")
    png, ppm = os.path.join(work, "colour.png"), os.path.join(work, "colour.ppm")
    small = os.path.join(work, "small.png")
    rgb.save(png)
    rgb.save(ppm)
    rgb.resize((5, 3)).save(small)
    # The AND mask's transparency is not kept, so the fixtures are opaque.
    folder.add("im_p4.ico", run([CONVERT, png, "-colors", "16", "ico:-"]))
    folder.add("im_p8.ico", run([CONVERT, png, "-colors", "200", "-type", "Palette", "ico:-"]))
    folder.add("im_two.ico", run([CONVERT, small, "-colors", "16", png, "-colors", "200", "-type", "Palette", "ico:-"]),
               indices=(0, 1))
    folder.add("im_1bit.ico", run([CONVERT, png, "-colors", "2", "-type", "Palette", "ico:-"]), "refused")
    folder.add("im_rgba32.ico", run([CONVERT, os.path.join(work, "alpha.png"), "ico:-"]), "refused")
    ppm_bytes = run(["pngtopam", png])
    folder.add("nb_p4.ico", run(["ppmtowinicon"], run(["pnmquant", "16"], ppm_bytes)))
    folder.add("nb_p8.ico", run(["ppmtowinicon"], ppm_bytes))
    folder.add("nb_1bit.ico", run(["ppmtowinicon"], run(["pnmquant", "2"], ppm_bytes)), "refused")
    folder.add("nb_rgba32.ico", run(["pamtowinicon"], run(["pngtopam", "-alphapam", os.path.join(work, "alpha.png")])),
               "refused")
    folder.add("pil_png.ico", saved(colour, "ICO", sizes=[colour.size]), "refused")
    folder.close()


def main():
    colour = gradient(13, 7)
    runs = stripes(21, 5)
    with tempfile.TemporaryDirectory() as work:
        colour.save(os.path.join(work, "alpha.png"))
        make_tga(work, colour, runs)
        make_pcx(work, colour)
        make_ico(work, colour)


if __name__ == "__main__":
    main()
