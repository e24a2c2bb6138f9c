#!/usr/bin/python3
"""Makes the BMP and DDS fixtures again, with their reference decodes.

Run with Debian's python3 (it needs python3-pil), imagemagick, netpbm and
libsquish0 installed:  tests/System/Graphics/imageFiles/make_bmp_dds.py

Every fixture is written by an outside program: ImageMagick, netpbm's
ppmtobmp, Pillow, or libsquish's block encoder wrapped in a DDS header here.
A few are derived from those by rewriting headers only (other header sizes,
top-down rows, other channel orders); the pixels stay the maker's. Each file
the library reads gets NAME.rgba: width x height RGBA bytes, rows top first,
decoded by a program other than its maker where one reads it. Where both
outside decoders read a file they must agree at the file's own precision.
"""

import ctypes
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
BMP = os.path.join(HERE, "bmp")
DDS = os.path.join(HERE, "dds")
# The real ImageMagick; a wrapper elsewhere on PATH may change pictures.
CONVERT = "/usr/bin/convert"


def source(width, height, seed):
    """An RGBA picture with every channel varying and an alpha gradient."""
    picture = Image.new("RGBA", (width, height))
    for y in range(height):
        for x in range(width):
            r = (x * 19 + y * 7 + seed * 31) % 256
            g = (y * 37 + x * 3 + seed * 11) % 256
            b = (x * x * 5 + y * 11 + seed) % 256
            a = (x * 255) // max(1, width - 1) if seed % 2 else (y * 255) // max(1, height - 1)
            picture.putpixel((x, y), (r, g, b, a))
    return picture


def two_colours(width, height):
    picture = Image.new("RGB", (width, height))
    for y in range(height):
        for x in range(width):
            picture.putpixel((x, y), (200, 40, 10) if (x * 3 + y * 5) % 7 < 3 else (20, 180, 230))
    return picture


def run(*command, **kw):
    return subprocess.run(command, check=True, **kw)


def magick(picture, out, *options):
    with tempfile.NamedTemporaryFile(suffix=".png") as png:
        picture.save(png.name)
        run(CONVERT, png.name, *options, out)


def netpbm(picture, out, *options):
    with tempfile.NamedTemporaryFile(suffix=".ppm") as ppm:
        picture.convert("RGB").save(ppm.name)
        with open(out, "wb") as target:
            run("ppmtobmp", *options, ppm.name, stdout=target, stderr=subprocess.DEVNULL)


def pillow_rgba(path):
    picture = Image.open(path)
    picture.load()
    return picture.size, picture.convert("RGBA").tobytes()


def magick_rgba(path):
    size = run(CONVERT, path + "[0]", "-format", "%w %h", "info:", capture_output=True).stdout.split()
    data = run(CONVERT, path + "[0]", "-depth", "8", "rgba:-", capture_output=True).stdout
    return (int(size[0]), int(size[1])), data


def agree(a, b, bits, tolerance=0):
    """Two RGBA decodes agree on the top bits of each channel."""
    if len(a) != len(b):
        return False
    for i, (x, y) in enumerate(zip(a, b)):
        n = bits[i % 4]
        if n == 0:
            continue
        if abs((x >> (8 - n)) - (y >> (8 - n))) > tolerance:
            return False
    return True


def reference(path, maker, bits, tolerance=0, decoder=None, check=None, alone=False, opaque=False):
    """Stores the reference decode of a fixture the library reads: by the
    decoder that did not make it, checked against the other where it reads."""
    decoders = {"pillow": pillow_rgba, "magick": magick_rgba}
    choice = decoder or ("magick" if maker == "pillow" else "pillow")
    other = "pillow" if choice == "magick" else "magick"
    try:
        size, data = decoders[choice](path)
    except Exception:  # only the maker reads this variant
        choice, other = other, choice
        size, data = decoders[choice](path)
    try:
        if alone:
            raise ValueError(other + " misreads it")
        other_size, other_data = decoders[other](path)
        checked = "checked against " + other
    except Exception as error:  # the other decoder does not read this variant
        other_size, other_data = size, data
        checked = str(error) if alone else other + " does not read it"
    if other_size != size or not agree(data, other_data, check or bits, tolerance):
        sys.exit("%s: %s and %s decode it differently" % (path, choice, other))
    assert len(data) == size[0] * size[1] * 4
    if opaque:
        data = bytes(255 if i % 4 == 3 else v for i, v in enumerate(data))
    with open(path + ".rgba", "wb") as out:
        out.write(data)
    print("%-28s by %-6s reference %-6s %s" % (os.path.basename(path), maker, choice, checked))


# ---------------------------------------------------------------- BMP

def bmp_fields(data):
    header = struct.unpack_from("<I", data, 14)[0]
    offset = struct.unpack_from("<I", data, 10)[0]
    return header, offset


def rewrite_header(data, size, keep_alpha=True):
    """The file with an info header of another size: 40 (bit-field masks
    after it), 52, 56, 108 or 124. Masks stay at file offset 54, alpha at 66."""
    header, offset = bmp_fields(data)
    fields = struct.unpack_from("<I", data, 30)[0] == 3
    masks = bytes(data[54:70] if header >= 56 else data[54:66] + b"\0" * 4) if fields else b"\0" * 16
    if not keep_alpha:
        masks = masks[:12] + b"\0" * 4
    palette = data[14 + header + (12 if header == 40 and fields else 0):offset]
    body = bytearray(data[14:54])
    struct.pack_into("<I", body, 0, size)
    if size == 40:
        extra = masks[:12] if fields else b""
    else:
        extra = b""
        body += masks[:size - 40] if size <= 56 else masks + b"\0" * (size - 56)
        if size > 56:
            struct.pack_into("<I", body, 56, 0x73524742)  # sRGB colour space
    new_offset = 14 + len(body) + len(extra) + len(palette)
    pixels = data[offset:]
    out = bytearray(b"BM") + struct.pack("<IHHI", new_offset + len(pixels), 0, 0, new_offset)
    return bytes(out + body + extra + palette + pixels)


def top_down(data):
    """The same picture with its rows stored top first."""
    header, offset = bmp_fields(data)
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    stride = (width * bits + 31) // 32 * 4
    rows = [data[offset + r * stride:offset + (r + 1) * stride] for r in range(height)]
    out = bytearray(data[:offset]) + b"".join(reversed(rows))
    struct.pack_into("<i", out, 22, -height)
    return bytes(out)


def swap_red_blue32(data):
    """A 32-bit bit-field file with red and blue exchanged in masks and pixels."""
    header, offset = bmp_fields(data)
    out = bytearray(data)
    red, green, blue = struct.unpack_from("<III", out, 54)
    struct.pack_into("<III", out, 54, blue, green, red)
    for i in range(offset, len(out) - 3, 4):
        out[i], out[i + 2] = out[i + 2], out[i]
    return bytes(out)


def make_bmp():
    os.makedirs(BMP, exist_ok=True)
    for name in os.listdir(BMP):
        os.remove(os.path.join(BMP, name))
    a, b, c = source(13, 7, 1), source(6, 5, 2), source(33, 9, 3)
    files = []  # (name, maker, channel bits r g b a) of the files read

    def made(name, maker, bits, **kw):
        files.append((name, maker, bits, kw))
        return os.path.join(BMP, name)

    opaque = lambda p: p.convert("RGB")
    # ImageMagick
    magick(opaque(a), made("im_v5_rgb24_13x7.bmp", "magick", (8, 8, 8, 0)))
    magick(opaque(b), "BMP3:" + made("im_v3_rgb24_6x5.bmp", "magick", (8, 8, 8, 0)), "-type", "truecolor")
    magick(a, made("im_v5_argb32_13x7.bmp", "magick", (8, 8, 8, 8)))
    magick(c, made("im_v5_argb32_33x9.bmp", "magick", (8, 8, 8, 8)))
    magick(opaque(a), made("im_v5_rgb565_13x7.bmp", "magick", (5, 6, 5, 0)), "-define", "bmp:subtype=RGB565")
    magick(opaque(c), made("im_v5_rgb565_33x9.bmp", "magick", (5, 6, 5, 0)), "-define", "bmp:subtype=RGB565")
    magick(opaque(b), made("im_v5_rgb555_6x5.bmp", "magick", (5, 5, 5, 0)), "-define", "bmp:subtype=RGB555")
    # Pillow leaves out the alpha of 16-bit files: only ImageMagick gives it.
    alpha16 = {"decoder": "magick", "check": (5, 5, 5, 0)}
    magick(a, made("im_v5_argb1555_13x7.bmp", "magick", (5, 5, 5, 1), **alpha16), "-define", "bmp:subtype=ARGB1555")
    magick(a, made("im_v5_argb4444_13x7.bmp", "magick", (4, 4, 4, 4)), "-define", "bmp:subtype=ARGB4444")
    magick(b, made("im_v5_argb4444_6x5.bmp", "magick", (4, 4, 4, 4)), "-define", "bmp:subtype=ARGB4444")
    magick(opaque(a), "BMP3:" + made("im_v3_pal8_13x7.bmp", "magick", (8, 8, 8, 0)), "-type", "palette",
           "-compress", "none")
    magick(opaque(b), made("im_v5_pal8_6x5.bmp", "magick", (8, 8, 8, 0)), "-type", "palette", "-compress", "none")
    magick(two_colours(13, 7), "BMP3:" + made("im_v3_pal1_13x7.bmp", "magick", (8, 8, 8, 0)), "-type", "palette")
    magick(opaque(a), "BMP2:" + made("im_os2_rgb24_13x7.bmp", "magick", (8, 8, 8, 0)))
    magick(opaque(b), "BMP2:" + made("im_os2_pal8_6x5.bmp", "magick", (8, 8, 8, 0)), "-type", "palette")
    # netpbm
    netpbm(a, made("nb_rgb24_13x7.bmp", "netpbm", (8, 8, 8, 0)), "-bpp=24")
    netpbm(c.convert("RGB").quantize(200).convert("RGB"), made("nb_pal8_33x9.bmp", "netpbm", (8, 8, 8, 0)), "-bpp=8")
    netpbm(two_colours(33, 9), made("nb_pal1_33x9.bmp", "netpbm", (8, 8, 8, 0)), "-bpp=1")
    netpbm(b, made("nb_os2_rgb24_6x5.bmp", "netpbm", (8, 8, 8, 0)), "-os2", "-bpp=24")
    netpbm(a, made("nb_os2_pal8_13x7.bmp", "netpbm", (8, 8, 8, 0)), "-os2", "-bpp=8")
    netpbm(two_colours(13, 7), made("nb_os2_pal1_13x7.bmp", "netpbm", (8, 8, 8, 0)), "-os2", "-bpp=1")
    # Pillow
    opaque(b).save(made("pil_rgb24_6x5.bmp", "pillow", (8, 8, 8, 0)))
    opaque(c).convert("P").save(made("pil_pal8_33x9.bmp", "pillow", (8, 8, 8, 0)))
    two_colours(13, 7).convert("1").save(made("pil_pal1_13x7.bmp", "pillow", (8, 8, 8, 0)))
    # Pillow puts alpha into the unused byte of an uncompressed 32-bit file;
    # the format (and Pillow reading it back) leaves that byte out, where
    # ImageMagick guesses it is alpha.
    a.save(made("pil_xrgb32_13x7.bmp", "pillow", (8, 8, 8, 0), decoder="pillow"))

    # Headers rewritten, pixels kept.
    def derive(name, origin, change, bits, **kw):
        with open(os.path.join(BMP, origin), "rb") as f:
            data = change(f.read())
        with open(made(name, "derived", bits, **kw), "wb") as f:
            f.write(data)

    derive("drv_v3_rgb565_13x7.bmp", "im_v5_rgb565_13x7.bmp", lambda d: rewrite_header(d, 40), (5, 6, 5, 0))
    # Pillow does not read 52-byte headers, and ImageMagick takes the four
    # bytes after one as an alpha mask: its colours are the reference.
    derive("drv_v2_rgb555_6x5.bmp", "im_v5_rgb555_6x5.bmp", lambda d: rewrite_header(d, 52), (5, 5, 5, 0),
           opaque=True)
    derive("drv_v3a_argb1555_13x7.bmp", "im_v5_argb1555_13x7.bmp", lambda d: rewrite_header(d, 56), (5, 5, 5, 1),
           **alpha16)
    derive("drv_v4_argb32_13x7.bmp", "im_v5_argb32_13x7.bmp", lambda d: rewrite_header(d, 108), (8, 8, 8, 8))
    derive("drv_v3_xrgb32_13x7.bmp", "im_v5_argb32_13x7.bmp", lambda d: rewrite_header(d, 40, False),
           (8, 8, 8, 0))
    derive("drv_v4_abgr32_13x7.bmp", "drv_v4_argb32_13x7.bmp", swap_red_blue32, (8, 8, 8, 8))
    derive("drv_v4_pal8_13x7.bmp", "im_v3_pal8_13x7.bmp", lambda d: rewrite_header(d, 108), (8, 8, 8, 0))
    derive("drv_top_rgb24_13x7.bmp", "nb_rgb24_13x7.bmp", top_down, (8, 8, 8, 0))
    derive("drv_top_pal8_6x5.bmp", "im_v5_pal8_6x5.bmp", top_down, (8, 8, 8, 0))
    derive("drv_top_pal1_33x9.bmp", "nb_pal1_33x9.bmp", top_down, (8, 8, 8, 0))
    derive("drv_top_argb32_13x7.bmp", "im_v5_argb32_13x7.bmp", top_down, (8, 8, 8, 8))
    derive("drv_top_rgb565_13x7.bmp", "im_v5_rgb565_13x7.bmp", top_down, (5, 6, 5, 0))

    for name, maker, bits, kw in files:
        reference(os.path.join(BMP, name), maker, bits, **kw)

    # Variants the reader refuses; no reference.
    magick(opaque(a), "BMP3:" + os.path.join(BMP, "no_im_pal4_13x7.bmp"), "-colors", "16", "-type", "palette",
           "-compress", "none")
    magick(opaque(a), "BMP3:" + os.path.join(BMP, "no_im_rle8_13x7.bmp"), "-type", "palette", "-compress", "RLE")
    # ImageMagick's old-header 5:6:5 writer says bit fields but stores no masks.
    magick(opaque(a), "BMP3:" + os.path.join(BMP, "no_im_v3_nomasks_13x7.bmp"), "-define", "bmp:subtype=RGB565")
    sixteen = a.convert("RGB").quantize(16).convert("RGB")
    netpbm(sixteen, os.path.join(BMP, "no_nb_pal4_13x7.bmp"), "-bpp=4")
    netpbm(sixteen, os.path.join(BMP, "no_nb_os2_pal4_13x7.bmp"), "-os2", "-bpp=4")


# ---------------------------------------------------------------- DDS

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PIXELFORMAT, DDSD_LINEARSIZE = 1, 2, 4, 0x1000, 0x80000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 1, 4, 0x40


def squish_dds(picture, out, kind):
    """libsquish's blocks of the picture in a DDS file of one surface."""
    squish = ctypes.CDLL("libsquish.so.0")
    compress = squish._ZN6squish13CompressImageEPKhiiPviPf
    compress.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
    width, height = picture.size
    flags = {"DXT1": 1, "DXT3": 2, "DXT5": 4}[kind] | 32  # cluster fit
    size = ((width + 3) // 4) * ((height + 3) // 4) * (8 if kind == "DXT1" else 16)
    blocks = ctypes.create_string_buffer(size)
    compress(picture.convert("RGBA").tobytes(), width, height, blocks, flags, None)
    header = struct.pack("<4sIIIIIII44s", b"DDS ", 124,
                         DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE,
                         height, width, size, 0, 0, b"")
    header += struct.pack("<II4sIIIII", 32, DDPF_FOURCC, kind.encode(), 0, 0, 0, 0, 0)
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    with open(out, "wb") as f:
        f.write(header + blocks.raw)


def dds_masks(data, masks, flags):
    out = bytearray(data)
    struct.pack_into("<I", out, 80, flags)
    struct.pack_into("<IIII", out, 92, *masks)
    return out


def make_dds():
    os.makedirs(DDS, exist_ok=True)
    for name in os.listdir(DDS):
        os.remove(os.path.join(DDS, name))
    a, b, c = source(13, 7, 1), source(6, 5, 2), source(33, 9, 3)
    files = []

    def made(name, maker, bits, tolerance=0, **kw):
        files.append((name, maker, bits, tolerance, kw))
        return os.path.join(DDS, name)

    # Block decoders round differently, so the two outside decoders may differ a
    # little on compressed files.
    no_mips = ("-define", "dds:mipmaps=0")
    magick(a, made("im_dxt1_13x7.dds", "magick", (8, 8, 8, 8), 1), "-define", "dds:compression=dxt1", *no_mips)
    magick(c, made("im_dxt1_33x9.dds", "magick", (8, 8, 8, 8), 1), "-define", "dds:compression=dxt1")
    magick(a, made("im_dxt5_13x7.dds", "magick", (8, 8, 8, 8), 1), "-define", "dds:compression=dxt5", *no_mips)
    magick(b, made("im_dxt5_6x5.dds", "magick", (8, 8, 8, 8), 1), "-define", "dds:compression=dxt5")
    magick(a, made("im_argb32_13x7.dds", "magick", (8, 8, 8, 8)), "-define", "dds:compression=none", *no_mips)
    magick(c, made("im_argb32_33x9.dds", "magick", (8, 8, 8, 8)), "-define", "dds:compression=none")
    squish_dds(a, made("sq_dxt1_13x7.dds", "squish", (8, 8, 8, 8), 1), "DXT1")
    squish_dds(c, made("sq_dxt3_33x9.dds", "squish", (8, 8, 8, 8), 1), "DXT3")
    squish_dds(b, made("sq_dxt3_6x5.dds", "squish", (8, 8, 8, 8), 1), "DXT3")
    squish_dds(c, made("sq_dxt5_33x9.dds", "squish", (8, 8, 8, 8), 1), "DXT5")
    a.save(made("pil_argb32_13x7.dds", "pillow", (8, 8, 8, 8)))
    b.save(made("pil_argb32_6x5.dds", "pillow", (8, 8, 8, 8)))

    def derive(name, origin, change, bits, **kw):
        with open(os.path.join(DDS, origin), "rb") as f:
            data = change(f.read())
        with open(made(name, "derived", bits, **kw), "wb") as f:
            f.write(data)

    # No alpha flag: the fourth byte is not alpha. Pillow reads such a surface
    # as 24-bit pixels, so only ImageMagick is asked.
    derive("drv_xrgb32_13x7.dds", "pil_argb32_13x7.dds",
           lambda d: dds_masks(d, (0xFF0000, 0xFF00, 0xFF, 0), DDPF_RGB), (8, 8, 8, 0), decoder="magick",
           alone=True)

    def swapped(d):
        out = dds_masks(d, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), DDPF_RGB | DDPF_ALPHAPIXELS)
        for i in range(128, len(out) - 3, 4):
            out[i], out[i + 2] = out[i + 2], out[i]
        return out

    # ImageMagick takes every 32-bit surface as blue, green, red, alpha
    # whatever its masks say, so only Pillow is asked.
    derive("drv_abgr32_13x7.dds", "im_argb32_13x7.dds", swapped, (8, 8, 8, 8), decoder="pillow", alone=True)

    for name, maker, bits, tolerance, kw in files:
        reference(os.path.join(DDS, name), maker, bits, tolerance, **kw)

    # Variants the reader refuses.
    a.convert("RGB").save(os.path.join(DDS, "no_pil_rgb24_13x7.dds"))
    magick(a.convert("RGB"), os.path.join(DDS, "no_im_rgb24_13x7.dds"), "-define", "dds:compression=none",
           *no_mips)


if __name__ == "__main__":
    make_bmp()
    make_dds()
